#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The AppStream metadata: appstreamcli passes it strictly, alone and with the package it comes
# in (the desktop entry it launches); so it does the same metadata with screenshots listed, each
# of them a picture in docs/. What it says agrees with the package: the version, the program, the
# file type.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need appstreamcli dpkg-deb xmllint
with_screenshots=$1

root="$scratch/root"
mkdir -p "$root"
dpkg-deb -x "$(deb_of viradava-uchenik)" "$root"
metainfo=$(find "$root/usr/share/metainfo" -name '*.metainfo.xml')
[ "$(echo "$metainfo" | wc -l)" -eq 1 ] || { echo "FAIL: not one metadata file: $metainfo" >&2; exit 1; }

# validate WHAT COMMAND...: appstreamcli fails on anything above a pedantic hint.
validate() {
  local what=$1
  shift
  if ! appstreamcli "$@" --no-net --strict --explain >"$scratch/appstream" 2>&1; then
    fail "appstreamcli does not pass $what"
    cat "$scratch/appstream" >&2
  fi
}
validate "the metadata" validate "$metainfo"
validate "the pupils' package as a tree" validate-tree "$root"
validate "the metadata with screenshots" validate "$with_screenshots"

# xpath FILE EXPRESSION: the text the expression selects.
xpath() { xmllint --xpath "$2" "$1"; }
images=$(xpath "$with_screenshots" '//screenshot/image/text()')
[ "$(echo "$images" | wc -l)" -eq 3 ] || fail "three screenshots expected, found: $images"
for image in $images; do
  [ -f "$VIRADAVA_SOURCE_DIR/docs/$(basename "$image")" ] || fail "no docs/$(basename "$image") for $image"
done
[ "$(xpath "$with_screenshots" 'count(//screenshot/caption[@xml:lang="ru"])')" -eq 3 ] ||
  fail "a screenshot lacks its Russian caption"
[ "$(xpath "$metainfo" 'count(//screenshots)')" -eq 0 ] ||
  fail "the metadata lists screenshots though the build was given no address for them"

[ "$(xpath "$metainfo" 'string(/component/id)').metainfo.xml" = "$(basename "$metainfo")" ] ||
  fail "$(basename "$metainfo") is not named after the component's id"
version=$(xpath "$metainfo" 'string(//releases/release[1]/@version)')
[ "$version" = "$VIRADAVA_VERSION" ] || fail "the latest release in the metadata is $version, not $VIRADAVA_VERSION"
binary=$(xpath "$metainfo" 'string(//provides/binary)')
[ -x "$root/usr/bin/$binary" ] || fail "the metadata provides «$binary», which the package lacks"
mediatype=$(xpath "$metainfo" 'string(//provides/mediatype)')
[ "$mediatype" = "$(xpath "$root/usr/share/mime/packages/viradava.xml" \
  'string(//*[local-name()="mime-type"]/@type)')" ] ||
  fail "the metadata's media type «$mediatype» is not the type the package defines"
for language in en ru; do
  if [ $language = en ]; then selector='not(@xml:lang)'; else selector='@xml:lang="ru"'; fi
  [ "$(xpath "$metainfo" "count(/component/summary[$selector])")" -eq 1 ] ||
    fail "the metadata has no summary in $language"
  [ "$(xpath "$metainfo" "count(/component/description/p[$selector])")" -ge 2 ] ||
    fail "the metadata has no description in $language"
done

finish
