#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The packages the other packaging tests look at: cpack with GENERATOR (DEB or RPM) into
# $VIRADAVA_PACKAGES_DIR/<generator>, from the build's own CPack configuration. The cleanup test
# removes them again.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
generator=$1
case $generator in
  DEB) need cpack dpkg-deb dpkg-shlibdeps ;;
  RPM) need cpack rpmbuild ;;
esac
out="$VIRADAVA_PACKAGES_DIR/$(echo "$generator" | tr '[:upper:]' '[:lower:]')"
rm -rf "$out"
if ! cpack -G "$generator" -B "$out" --config "$VIRADAVA_BUILD_DIR/CPackConfig.cmake" \
     >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack -G $generator"
fi
finish
