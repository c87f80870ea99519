#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The file type of tests as a desktop meets it: the pupils' package unpacked into a root of its
# own, its mime and menu databases made there as dpkg's triggers make them under /usr, and the
# freedesktop tools asked with nothing but that root (and an empty home) to look in. A .t4t is
# application/x-viradava-test, whatever its name's letters; that type opens with the program's
# desktop entry, which desktop-file-validate passes; the icons both name are there.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need dpkg-deb update-mime-database update-desktop-database desktop-file-validate xdg-mime \
  mimetype file

type=application/x-viradava-test
root="$scratch/root"
home="$scratch/home"
mkdir -p "$root" "$home" "$scratch/files"
dpkg-deb -x "$(deb_of viradava-uchenik)" "$root"
share="$root/usr/share"

# A desktop of nobody in particular: xdg-mime asks the generic tools (mimetype, the menu
# databases), and nothing of the machine's own /usr/share or of a home's settings gets in.
desktop() {
  env -i PATH="$PATH" LC_ALL=C.UTF-8 HOME="$home" XDG_DATA_HOME="$home/.local/share" \
    XDG_CONFIG_HOME="$home/.config" XDG_CONFIG_DIRS="$home/etc" XDG_DATA_DIRS="$share" "$@"
}
for made in mime/packages/viradava.xml applications/viradava.desktop; do
  [ -f "$share/$made" ] || { echo "FAIL: the pupils' package has no $made" >&2; exit 1; }
done
desktop update-mime-database "$share/mime"
desktop update-desktop-database "$share/applications"

example="$share/viradava/examples/geografiya.t4t"
for name in geografiya.t4t "Контрольная по географии 7а.t4t" GEOGRAFIYA.T4T; do
  cp "$example" "$scratch/files/$name"
  got=$(desktop xdg-mime query filetype "$scratch/files/$name")
  [ "$got" = "$type" ] || fail "xdg-mime takes «$name» for «$got», not $type"
done
# The name makes the type, not the contents: a backup of a test is no test to open.
cp "$example" "$scratch/files/geografiya.t4t.bak"
got=$(desktop xdg-mime query filetype "$scratch/files/geografiya.t4t.bak")
[ "$got" != "$type" ] || fail "xdg-mime takes a .t4t.bak for a test"

got=$(desktop xdg-mime query default "$type")
[ "$got" = viradava.desktop ] || fail "$type opens with «$got», not viradava.desktop"

entry="$share/applications/viradava.desktop"
if ! desktop-file-validate "$entry" >"$scratch/validate" 2>&1 || [ -s "$scratch/validate" ]; then
  fail "desktop-file-validate does not pass the desktop entry"
  cat "$scratch/validate" >&2
fi
# key NAME: the value of a key of the entry's [Desktop Entry] group.
key() { sed -n "/^\[Desktop Entry\]/,/^\[/s/^$1=//p" "$entry"; }
[ "$(key Exec)" = "viradava-uchenik %f" ] || fail "Exec is «$(key Exec)», not «viradava-uchenik %f»"
[ -x "$root/usr/bin/$(key Exec | cut -d' ' -f1)" ] || fail "Exec names no program of the package"
[ "$(key MimeType)" = "$type;" ] || fail "MimeType is «$(key MimeType)», not «$type;»"

# The database's own record of the type: both comments, and the icon it names.
record="$share/mime/application/x-viradava-test.xml"
check "the mime database has no record of $type" test -f "$record"
check "the type's English comment is missing" grep -qF '<comment>Viradava test</comment>' "$record"
check "the type's Russian comment is missing" \
  grep -qF '<comment xml:lang="ru">Тест Viradava</comment>' "$record"
check "the mime database names no icon for $type" \
  grep -qxF "$type:application-x-viradava-test" "$share/mime/icons"

# icons NAME CONTEXT: the icon at every size, each picture the size its folder says.
icons() {
  local size png
  check "no scalable icon $1" test -f "$share/icons/hicolor/scalable/$2/$1.svg"
  for size in 16 32 48 128; do
    png="$share/icons/hicolor/${size}x${size}/$2/$1.png"
    if [ ! -f "$png" ]; then
      fail "no ${size}x${size} icon $1"
    elif ! file -b "$png" | grep -q "PNG image data, $size x $size,"; then
      fail "$png is not a ${size}x${size} PNG: $(file -b "$png")"
    fi
  done
}
icons "$(key Icon)" apps
icons application-x-viradava-test mimetypes

finish
