#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What each Debian package holds: exactly what the install rules put into its component, the two
# together everything `cmake --install` puts down, the pupils' package nothing of t4t; the control
# fields; the copyright file and the changelog as Debian wants them.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need dpkg-deb dpkg-parsechangelog cmp gzip tar readelf

pupils=$(deb_of viradava-uchenik)
teachers=$(deb_of viradava-uchitel)
deb_files "$pupils" >"$scratch/pupils"
deb_files "$teachers" >"$scratch/teachers"

installed_files uchenik >"$scratch/uchenik"
installed_files uchitel >"$scratch/uchitel"
installed_files >"$scratch/all"
same_lines "viradava-uchenik holds other files than the component uchenik installs" \
  "$scratch/uchenik" "$scratch/pupils"
same_lines "viradava-uchitel holds other files than the component uchitel installs" \
  "$scratch/uchitel" "$scratch/teachers"
LC_ALL=C sort -u "$scratch/pupils" "$scratch/teachers" >"$scratch/both"
same_lines "cmake --install puts down files that are in neither package (an install rule without COMPONENT?)" \
  "$scratch/all" "$scratch/both"
shared=$(LC_ALL=C comm -12 "$scratch/pupils" "$scratch/teachers")
[ -z "$shared" ] || fail "files in both packages, which dpkg refuses to install together: $shared"

# has LIST PATH...: each path is in the list.
has() {
  local list=$1 path
  shift
  for path; do
    grep -qxF "$path" "$scratch/$list" || fail "$list package lacks $path"
  done
}
has pupils /usr/bin/viradava-uchenik \
  /usr/share/applications/viradava.desktop \
  /usr/share/mime/packages/viradava.xml \
  /usr/share/metainfo/org.example.viradava.uchenik.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/viradava.svg \
  /usr/share/icons/hicolor/scalable/mimetypes/application-x-viradava-test.svg \
  /usr/share/man/man1/viradava-uchenik.1.gz /usr/share/man/ru/man1/viradava-uchenik.1.gz \
  /usr/share/doc/viradava-uchenik/copyright /usr/share/doc/viradava-uchenik/changelog.gz
for size in 16 32 48 128; do
  has pupils "/usr/share/icons/hicolor/${size}x${size}/apps/viradava.png" \
    "/usr/share/icons/hicolor/${size}x${size}/mimetypes/application-x-viradava-test.png"
done
for example in "$VIRADAVA_SOURCE_DIR"/examples/*.txt; do
  name=$(basename "$example" .txt)
  [ "$name" = CMakeLists ] || has pupils "/usr/share/viradava/examples/$name.t4t"
done
has teachers /usr/bin/t4t /usr/share/man/man1/t4t.1.gz /usr/share/man/ru/man1/t4t.1.gz \
  /usr/bin/viradava-redaktor /usr/share/applications/viradava.redaktor.desktop \
  /usr/share/mime/packages/viradava-redaktor.xml \
  /usr/share/icons/hicolor/scalable/apps/viradava-redaktor.svg \
  /usr/share/man/man1/viradava-redaktor.1.gz /usr/share/man/ru/man1/viradava-redaktor.1.gz \
  /usr/share/doc/viradava-uchitel/copyright /usr/share/doc/viradava-uchitel/changelog.gz
for size in 16 32 48 128; do
  has teachers "/usr/share/icons/hicolor/${size}x${size}/apps/viradava-redaktor.png"
done

# The point of two packages: a pupil's machine gets no tool that prints the right answers.
if grep -E '/(t4t|viradava-redaktor)(\.1\.gz)?$' "$scratch/pupils"; then
  fail "the pupils' package carries t4t or the editor"
fi
if grep -E '/viradava-uchenik(\.1\.gz)?$' "$scratch/teachers"; then
  fail "the teachers' package carries the pupils' program"
fi

# field DEB NAME: one control field.
field() { dpkg-deb -f "$1" "$2"; }
arch=$(dpkg --print-architecture)
for deb in "$pupils" "$teachers"; do
  [ "$(field "$deb" Version)" = "$VIRADAVA_VERSION" ] || fail "$deb: Version is not $VIRADAVA_VERSION"
  [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$deb: Architecture is not $arch"
  [ "$(field "$deb" Section)" = education ] || fail "$deb: Section is not education"
done
[ "$(field "$pupils" Package)" = viradava-uchenik ] || fail "the pupils' package is not viradava-uchenik"
[ "$(field "$teachers" Package)" = viradava-uchitel ] || fail "the teachers' package is not viradava-uchitel"
pupils_depends=$(field "$pupils" Depends)
teachers_depends=$(field "$teachers" Depends)
for needed in fonts-liberation libqt6charts6 libqt6widgets6; do
  [[ ", $pupils_depends," == *", $needed "* || ", $pupils_depends," == *", $needed,"* ]] ||
    fail "viradava-uchenik does not depend on $needed: $pupils_depends"
done
[[ $(field "$pupils" Recommends) == *qt6-translations-l10n* ]] ||
  fail "viradava-uchenik does not recommend Qt's translations"
# The lesson: its server's libraries, and the daemon that announces and finds lessons.
for needed in libsqlite3-0 libavahi-client3; do
  [[ ", $teachers_depends," == *", $needed "* || ", $teachers_depends," == *", $needed,"* ]] ||
    fail "viradava-uchitel does not depend on $needed: $teachers_depends"
done
for package in "$pupils" "$teachers"; do
  [[ $(field "$package" Recommends) == *avahi-daemon* ]] ||
    fail "$(basename "$package") does not recommend avahi-daemon"
done
# The editor needs Qt; t4t itself links none of it.
for needed in fonts-liberation libqt6widgets6 libqt6printsupport6; do
  [[ ", $teachers_depends," == *", $needed "* || ", $teachers_depends," == *", $needed,"* ]] ||
    fail "viradava-uchitel does not depend on $needed: $teachers_depends"
done
dpkg-deb --fsys-tarfile "$teachers" | tar -xO ./usr/bin/t4t >"$scratch/t4t"
if readelf -d "$scratch/t4t" | grep -q 'NEEDED.*libQt6'; then
  fail "t4t links Qt, which it does not need"
fi
[[ $teachers_depends != *viradava-uchenik* ]] ||
  fail "viradava-uchitel depends on the pupils' package"
[[ $pupils_depends != *viradava-uchitel* && $(field "$pupils" Recommends) != *viradava-uchitel* ]] ||
  fail "viradava-uchenik pulls in the teachers' package"

# gz_is_plain FILE: gzip without the original name or a time stamp (gzip -n), as lintian wants.
gz_is_plain() {
  local header
  header=$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')
  [ "${header:0:4}" = 1f8b ] && [ $((0x${header:6:2} & 0x08)) -eq 0 ] &&
    [ "${header:8:8}" = 00000000 ]
}
for deb in "$pupils" "$teachers"; do
  package=$(field "$deb" Package)
  root="$scratch/root-$package"
  mkdir -p "$root"
  dpkg-deb -x "$deb" "$root"
  doc="$root/usr/share/doc/$package"
  check "$package: the copyright file is not packaging/debian/copyright" \
    cmp -s "$VIRADAVA_SOURCE_DIR/packaging/debian/copyright" "$doc/copyright"
  check "$package: the changelog is not packaging/debian/changelog" \
    cmp -s "$VIRADAVA_SOURCE_DIR/packaging/debian/changelog" <(gzip -dc "$doc/changelog.gz")
  while IFS= read -r -d '' gz; do
    gz_is_plain "$gz" || fail "$package: ${gz#"$root"} keeps a name or a time stamp (not gzip -n)"
  done < <(find "$root" -name '*.gz' -print0)
done

# The changelog's latest entry is this version; the copyright file is machine-readable and says
# GPL-3 or later, with the full text where Debian keeps it.
changelog="$VIRADAVA_SOURCE_DIR/packaging/debian/changelog"
[ "$(dpkg-parsechangelog -l "$changelog" -S Version)" = "$VIRADAVA_VERSION" ] ||
  fail "the latest changelog entry is not $VIRADAVA_VERSION"
copyright="$VIRADAVA_SOURCE_DIR/packaging/debian/copyright"
[ "$(head -n 1 "$copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'License: GPL-3+' "$copyright" || fail "the copyright file does not say GPL-3+"
grep -qF '/usr/share/common-licenses/GPL-3' "$copyright" ||
  fail "the copyright file does not point to the GPL's text"
check "LICENSE is not the GPL version 3" \
  grep -q '^ *GNU GENERAL PUBLIC LICENSE$' "$VIRADAVA_SOURCE_DIR/LICENSE"
check "LICENSE is not the GPL version 3" \
  grep -q '^ *Version 3, 29 June 2007$' "$VIRADAVA_SOURCE_DIR/LICENSE"

finish
