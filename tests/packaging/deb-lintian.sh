#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# lintian on both Debian packages: no error and no warning. The informational tags it prints
# stay visible in the test's output.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need lintian

pupils=$(deb_of viradava-uchenik)
teachers=$(deb_of viradava-uchitel)
# Run from the scratch folder: lintian looks for a debian/ folder around it otherwise.
cd "$scratch"
if ! lintian --fail-on error,warning --display-info --show-overrides "$pupils" "$teachers" \
     >"$scratch/lintian.log" 2>&1; then
  fail "lintian found errors or warnings"
fi
grep -v 'running with root privileges is not recommended' "$scratch/lintian.log" || true
finish
