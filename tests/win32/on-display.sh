#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# on-display.sh PREFIX PROGRAM.exe [ARGUMENTS...]: a cross-built test program whose windows must
# really be made and drawn, under Wine on a private X server (Xvfb, 1280 x 1024, 96 dots per
# inch, no window manager), in the Wine prefix PREFIX of its own (made on first use). The
# program's exit status is this script's; 77 (skipped) when a tool is missing.
set -uo pipefail
prefix=$1
shift
for tool in wine wineserver Xvfb; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
export WINEPREFIX=$prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
cleanup() {
  wineserver -k 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "FAIL: Xvfb did not start"
  exit 1
fi
export DISPLAY=":$(head -1 "$display_file")"
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  wineboot --init >/dev/null 2>&1 || true
  wineserver --wait || true
fi
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
wine "$@"
