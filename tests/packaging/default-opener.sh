#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Which program a double-click on a test starts, as the freedesktop tools (xdg-mime, which
# xdg-open asks on a desktop of nobody in particular, and GLib's gio, which GNOME's and others'
# file managers use) decide it with no setting naming a default: on a teacher's machine with
# both packages the pupils' program, the editor offered beside it; with the teachers' package
# alone a .t4t is still a test, and the editor opens it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need dpkg-deb update-mime-database update-desktop-database xdg-mime gio

type=application/x-viradava-test
pupils=viradava.desktop
editor=viradava.redaktor.desktop

# machine NAME PACKAGE...: the packages unpacked into a root of their own, with its databases.
machine() {
  local root="$scratch/$1" package
  shift
  mkdir -p "$root" "$root-home"
  for package; do
    dpkg-deb -x "$(deb_of "$package")" "$root"
  done
  desktop "$root" update-mime-database "$root/usr/share/mime"
  desktop "$root" update-desktop-database "$root/usr/share/applications"
  cp "$VIRADAVA_SOURCE_DIR/examples/geografiya.txt" "$root-home/Контрольная 7а.t4t"
}

# desktop ROOT COMMAND...: the command with nothing but that root (and an empty home) to look in.
desktop() {
  local root=$1
  shift
  env -i PATH="$root/usr/bin:$PATH" LC_ALL=C.UTF-8 HOME="$root-home" \
    XDG_DATA_HOME="$root-home/.local/share" XDG_CONFIG_HOME="$root-home/.config" \
    XDG_CONFIG_DIRS="$root-home/etc" XDG_DATA_DIRS="$root/usr/share" "$@"
}

# opener ROOT: the default as xdg-mime and as gio name it, one line each.
opener() {
  desktop "$1" xdg-mime query default "$type"
  desktop "$1" gio mime "$type" >"$scratch/gio"
  sed -n "s/^Default application for .*: //p" "$scratch/gio"
}

# case NAME | packages | the default | the other entries offered
cases=(
  "a teacher's machine with both packages|viradava-uchenik viradava-uchitel|$pupils|$editor"
  "the teachers' package alone|viradava-uchitel|$editor|"
  "the pupils' package alone|viradava-uchenik|$pupils|"
)
n=0
for case in "${cases[@]}"; do
  IFS='|' read -r name packages default offered <<<"$case"
  n=$((n + 1))
  root="$scratch/machine$n"
  # shellcheck disable=SC2086 # the packages are words
  machine "machine$n" $packages

  got=$(desktop "$root" xdg-mime query filetype "$root-home/Контрольная 7а.t4t")
  [ "$got" = "$type" ] || fail "$name: a .t4t is «$got», not $type"
  while read -r got; do
    [ "$got" = "$default" ] || fail "$name: a test opens with «$got», not $default"
  done < <(opener "$root")
  [ "$(opener "$root" | wc -l)" -eq 2 ] || fail "$name: xdg-mime and gio do not both name a default"
  offers=$(desktop "$root" gio mime "$type")
  for entry in $default $offered; do
    grep -qxF "	$entry" <<<"$offers" || fail "$name: $entry is not offered for $type"
  done
done

finish
