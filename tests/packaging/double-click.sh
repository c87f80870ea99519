#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A double-click on a test in a file manager, as xdg-open does it: the pupils' package unpacked
# into a root of its own with its mime and menu databases, a private X server, and xdg-open asked
# to open a .t4t with nothing but that root to look in. The program must come up with that test
# started: its testing window on the screen and the working copy made; told to go, it wipes it.
# Once on a pupil's machine, once on a teacher's, with the teachers' package (and its editor,
# which opens tests too) beside it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need dpkg-deb update-mime-database update-desktop-database xdg-open Xvfb xdotool

root="$scratch/root"
home="$scratch/home"
runtime="$scratch/runtime"
share="$root/usr/share"

xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

n=120
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!

desktop() {
  env -i PATH="$root/usr/bin:$PATH" LC_ALL=C.UTF-8 HOME="$home" DISPLAY=":$n" \
    XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CONFIG_DIRS="$home/etc" XDG_STATE_HOME="$home/.local/state" XDG_DATA_DIRS="$share" "$@"
}
for _ in $(seq 50); do
  desktop xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done
# double_click NAME PACKAGE...: the packages unpacked into a fresh root, and a test opened there.
double_click() {
  local name=$1 package
  shift
  rm -rf "$root" "$home" "$runtime" "$scratch/files"
  mkdir -p "$root" "$home" "$runtime" "$scratch/files"
  chmod 0700 "$runtime"
  for package; do
    dpkg-deb -x "$(deb_of "$package")" "$root"
  done
  desktop update-mime-database "$share/mime"
  desktop update-desktop-database "$share/applications"

  test_file="$scratch/files/Контрольная по географии.t4t"
  cp "$share/viradava/examples/geografiya.t4t" "$test_file"
  desktop xdg-open "$test_file" >"$scratch/open.log" 2>&1 &
  opener=$!

  copy="$runtime/ZIDuduZare.tmp"
  for _ in $(seq 100); do
    [ -f "$copy" ] && break
    sleep 0.1
  done
  check "$name: the test opened from xdg-open was not started: no working copy" test -f "$copy"
  # The testing window, by its caption: the start window has handed the test over to it.
  window=$(timeout 10 env DISPLAY=":$n" xdotool search --sync --onlyvisible \
    --name '^Viradava - Ученик$' 2>/dev/null | head -1 || true)
  check "$name: the testing window did not come up" test -n "$window"

  program_pid=$(pgrep -f "$root/usr/bin/viradava-uchenik" | head -1 || true)
  if [ -n "$program_pid" ]; then
    check "$name: the program was not given the test's path" \
      grep -qF "$test_file" "/proc/$program_pid/cmdline"
    kill -TERM "$program_pid"
    for _ in $(seq 50); do
      kill -0 "$program_pid" 2>/dev/null || break
      sleep 0.1
    done
    program_pid=
    check "$name: the working copy stayed after the program was told to go" test ! -e "$copy"
  else
    fail "$name: no program of the package runs after xdg-open"
    cat "$scratch/open.log" >&2
  fi
  # An editor a double-click started in the program's place has no working copy to wipe.
  local editor_pid
  editor_pid=$(pgrep -f "$root/usr/bin/viradava-redaktor" | head -1 || true)
  if [ -n "$editor_pid" ]; then
    fail "$name: xdg-open started the editor, not the program"
    kill -TERM "$editor_pid"
  fi
  wait "$opener" 2>/dev/null || true
}

double_click "a pupil's machine" viradava-uchenik
double_click "a teacher's machine" viradava-uchenik viradava-uchitel
finish
