#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# viradava-uchenik.exe under Wine on private X servers, once under Openbox (1280 x 800) and once
# without a window manager on a small screen (1024 x 600), once more at 144 dots per inch,
# driven with xdotool through a whole test; and once with a test named in Russian on the command
# line, through to the end of the session (WM_ENDSESSION) with the working copy wiped. The whole
# tests:
#   - the start window, Ctrl+O, the open dialog with the filter of tests, a name that does not
#     exist («Файл ... не существует!» in a box with the program's caption), then the test;
#   - the testing window maximised, «Выбери ответ.» when nothing is picked, answers by their
#     digits and Enter, one confirmed with Space, one by the mouse (two of them wrong), the
#     result window with the count, the grade and the wrong list the core gives, and its close
#     ending the program with the working copy gone;
#   - the class journal of the school's setting: the name box, a record after every answer and at
#     the end, a test left in the middle recorded as abandoned, and a folder that cannot be
#     reached: the record kept on this computer and the result window's quiet line;
#   - every control of the three windows where the layout tables put it, with the tables' font
#     (the program's hidden --dump-layout: each control's rectangle from GetWindowRect and
#     MapWindowPoints beside its row of the table, at the scale the window chose).
#   - a timed test (TimeLimit=1) named on the command line: the countdown where the table puts
#     it, saying the minute left, and the test ending itself at zero with every question wrong
#     (made with the t4t.exe that T4T_EXE names; skipped without it).
# Usage: drive.sh PROGRAM.exe TEST.t4t SOURCE.txt [SHOTS_DIR]. SOURCE.txt is the test's plain
# text, for its right answers. With SHOTS_DIR the Openbox drive saves its screenshots there.
# Exits 77 (skipped) when a tool is missing.
set -uo pipefail

program=$(realpath "$1")
test_file=$2
source_file=$3
shots=${4:-}
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  rm -f "$shots"/windows-*.png
fi
for tool in wine wineserver Xvfb xdotool xprop openbox import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done

readonly caption="Ученик - Viradava"
readonly start_title="Viradava - Ученик"
readonly result_title="Viradava - Ученик - Результат"

work=$(mktemp -d)
xvfb_pid=
wm_pid=
failures=0
cleanup() {
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($mode): $*"
  failures=$((failures + 1))
}

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# start_xvfb WIDTHxHEIGHT: a private display from :140 on, away from the other drives' :99.
start_xvfb() {
  local n=140
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 "${1}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=:$n
  for _ in $(seq 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
  done
}
stop_xvfb() {
  wineserver -k 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}
start_xvfb 1280x800

# Wine as a Russian Windows: its dialogs in Russian, its ANSI code page 1251, which the program
# must not need for its texts and paths. Every Wine command runs so, since each one sets the
# prefix's locale again.
wine_ru() { LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 "$@"; }
# A fresh Wine prefix, with grey-scale smoothed fonts as a Windows desktop shows them.
wine_ru timeout 120 wineboot -i >/dev/null 2>&1
wine_ru wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothing /t REG_SZ /d 2 /f >/dev/null 2>&1
wine_ru wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothingType /t REG_DWORD /d 1 /f \
  >/dev/null 2>&1
timeout 60 wineserver -w

mkdir -p "$work/tests"
cp "$test_file" "$work/tests/geografiya.t4t"
mapfile -t rights < <(sed -n 's/^Right=\([0-9]*\).*/\1/p' "$source_file")
wrong_for() { echo $(((rights[$1] % 4) + 1)); }
windows_path() { echo "Z:${1//\//\\}"; }

# The UTF-8 title of a window: Wine gives the old WM_NAME in the ANSI code page, which is no
# Russian to X.
title_of() {
  xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}
# window_with TITLE MIN_WIDTH: a visible window of this title (an extended regular expression)
# at least this wide, within 20 s.
window_with() {
  local id width
  for _ in $(seq 200); do
    for id in $(xdotool search --onlyvisible --name "." 2>/dev/null); do
      title_of "$id" | grep -Eqx "$1" || continue
      width=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
      if [ "${width:-0}" -ge "$2" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}
# gone TITLE: no visible window of this title is left, within 10 s.
gone() {
  local id shown
  for _ in $(seq 100); do
    shown=false
    for id in $(xdotool search --onlyvisible --name "." 2>/dev/null); do
      title_of "$id" | grep -Eqx "$1" && shown=true
    done
    $shown || return 0
    sleep 0.1
  done
  return 1
}
# focus ID: the keys go to this window, with or without a window manager.
focus() {
  local x y
  if [ "$mode" = openbox ]; then
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
  else
    # Without a window manager the keys go where the pointer is.
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove $((X + 5)) $((Y + 5))
    xdotool windowfocus --sync "$1" 2>/dev/null
  fi
  sleep 0.3
}
# The screenshots are of the 96-DPI drive under Openbox, and of the small screen's testing window;
# each is kept in the drive's own folder too, so that the end can tell that none was taken over.
shot_name() {
  [ -n "$shots" ] || return 1
  case $mode in
  openbox) echo "windows-$1.png" ;;
  bare) [ "$1" = testing ] && echo windows-testing-1024x600.png ;;
  *) return 1 ;;
  esac
}
shot() {
  local name
  name=$(shot_name "$1") || return 0
  sleep 0.8
  mkdir -p "$work/shots-$mode"
  import -window root "$shots/$name"
  cp "$shots/$name" "$work/shots-$mode/$name"
}
# window_shot NAME ID: the window with its frame.
window_shot() {
  local name
  name=$(shot_name "$1") || return 0
  sleep 0.8
  mkdir -p "$work/shots-$mode"
  import -frame -window "$2" "$shots/$name" 2>/dev/null || import -window "$2" "$shots/$name"
  cp "$shots/$name" "$work/shots-$mode/$name"
}
# check_shots: every screenshot is the one its drive took, the 96-DPI one under Openbox, or the
# small screen's; a later drive (at 144 DPI) wrote over none.
check_shots() {
  [ -n "$shots" ] || return 0
  mode=shots
  local file name from
  for file in "$shots"/windows-*.png; do
    name=$(basename "$file")
    from=openbox
    [ "$name" = windows-testing-1024x600.png ] && from=bare
    cmp -s "$file" "$work/shots-$from/$name" || fail "$name is not the picture of the $from drive"
  done
}
# close_box TEXT: a box of the program's caption is up; it is closed with Enter.
close_box() {
  local box
  if ! box=$(window_with "$caption" 50); then
    fail "no box «$caption» for «$1»"
    return 1
  fi
  focus "$box"
  shot "$2"
  xdotool key Return
  gone "$caption" || fail "the box «$1» did not close"
}

# click_control ID NAME: a click in the middle of a control of the testing window's bottom frame,
# found where the window says it put it (its dump).
click_control() {
  local gx gy x y w h
  read -r _ _ gx gy _ < <(grep "^Form2 GroupBox3 " "$dump")
  read -r _ _ x y w h _ < <(grep "^Form2 $2 " "$dump")
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + gx + x + w / 2)) $((Y + gy + y + h / 2)) click 1
  sleep 0.3
}
# said FORM LABEL: what a label of the window says, from its dump.
said() { sed -n "s/^$1 text $2 //p" "$dump" | tail -1; }

# check_layout DUMP: every control where its table row puts it, in the font of the row.
check_layout() {
  local form name x y w h tx ty tw th font tfont seen=0
  while read -r form name x y w h _ tx ty tw th _ font kind tfont; do
    [ "$name" = client ] || [ "$name" = text ] && continue
    seen=$((seen + 1))
    if [ "$x $y" != "$tx $ty" ]; then
      fail "$form $name at $x,$y, the table says $tx,$ty"
    elif [ "$tw" != auto ] && [ "$w $h" != "$tw $th" ]; then
      fail "$form $name is ${w}x$h, the table says ${tw}x$th"
    fi
    if [ "$kind" = max ]; then
      [ "$font" -le "$tfont" ] && [ "$font" -ge 11 ] ||
        fail "$form $name font $font, the table's largest is $tfont"
    elif [ "$font" != "$tfont" ]; then
      fail "$form $name font $font, the table says $tfont"
    fi
  done <"$1"
  for form in Form1 Form2 Form31; do
    grep -q "^$form client" "$1" || fail "no layout of $form"
  done
  # The start and result windows at the monitor's DPI (as a factor of 96); the testing window at
  # that, or smaller where the drawing (1017 x 697) does not fit, the largest that fits.
  local cw ch factor expected dpi
  for form in Form1 Form31; do
    read -r _ _ _ _ _ factor < <(grep "^$form client" "$1")
    [ "${factor:-0}" = "$2" ] || fail "$form drawn at ${factor:-none}/1000, not at the DPI's $2/1000"
  done
  dpi=$2
  read -r _ _ cw ch _ factor < <(grep "^Form2 client" "$1")
  expected=$(awk -v w="${cw:-0}" -v h="${ch:-0}" -v d="$dpi" 'BEGIN {
    d /= 1000; f = w / (1017 * d); if (h / (697 * d) < f) f = h / (697 * d); if (f > 1) f = 1
    printf "%d", d * f * 1000 + 0.5 }')
  if [ "${factor:-0}" -lt $((expected - 1)) ] || [ "${factor:-0}" -gt $((expected + 1)) ]; then
    fail "the testing window's scale is ${factor:-none}/1000 in ${cw}x$ch, not $expected/1000"
  fi
  echo "($mode) the testing window drawn at $factor/1000 in ${cw}x$ch"
  echo "($mode) $seen controls checked against the layout tables"
}

# drive MODE [DPI]: a whole test, without a window manager unless MODE is openbox, on a monitor
# of DPI dots per inch (96 unless given).
drive() {
  mode=$1
  local dpi=${2:-96}
  # Nothing of a drive that failed half-way is left to be taken for this one's.
  wineserver -k 2>/dev/null
  wine_ru wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -w
  local dump=$work/dump-$mode.txt start testing result k
  rm -f "$dump"
  (cd "$work/tests" && exec env LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 wine "$program" --dump-layout "$(windows_path "$dump")") \
    >"$work/wine-$mode.log" 2>&1 &
  local wine_pid=$!
  if ! start=$(window_with "$start_title" 300); then
    fail "no start window"
    return
  fi
  focus "$start"
  window_shot form1 "$start"

  # A name that is not there: the handler says so, the start window stays.
  xdotool key ctrl+o
  local dialog
  if ! dialog=$(window_with "(Открыть|Open)" 300); then
    fail "Ctrl+O opened no dialog"
    return
  fi
  focus "$dialog"
  xdotool type --delay 20 "nothing-here.t4t"
  window_shot open-dialog "$dialog"
  xdotool key Return
  close_box "Файл ... не существует!" missing-file || return
  window_with "$start_title" 300 >/dev/null || fail "the start window went after a missing file"

  focus "$start"
  xdotool key ctrl+o
  dialog=$(window_with "(Открыть|Open)" 300) || { fail "the second Ctrl+O opened no dialog"; return; }
  focus "$dialog"
  xdotool type --delay 20 "geografiya.t4t"
  xdotool key Return

  if ! testing=$(window_with "$start_title" 900); then
    fail "no testing window"
    return
  fi
  if [ "$mode" != openbox ]; then
    # What a window manager would do for a maximised window.
    local size
    size=$(xdotool getdisplaygeometry)
    xdotool windowmove "$testing" 0 0 windowsize "$testing" "${size% *}" "${size#* }"
  fi
  focus "$testing"
  sleep 0.5
  # The plain copy the test is read from, while the test runs.
  local copy=
  for _ in $(seq 50); do
    copy=$(find "$WINEPREFIX/drive_c" -name 'ZIDuduZare.tmp' 2>/dev/null | head -1)
    [ -n "$copy" ] && break
    sleep 0.1
  done
  [ -n "$copy" ] || fail "no working copy under drive_c while the test runs"
  xdotool key Return
  close_box "Выбери ответ." no-answer || return
  focus "$testing"
  xdotool key "$(wrong_for 0)"
  shot testing
  xdotool key Return
  sleep 0.4
  for k in $(seq 1 $((${#rights[@]} - 1))); do
    if [ "$k" = 1 ]; then
      # The second question by the mouse: its box, then «ответил(а)».
      click_control "$testing" "StaticText${rights[$k]}"
      click_control "$testing" Button1
      focus "$testing"
      continue
    fi
    if [ "$k" = 2 ]; then
      # The third confirmed with Space. (The letters а-г are not typed here: xdotool would have
      # to remap a key for each, which Wine does not always see in time.)
      xdotool key "${rights[$k]}"
      sleep 0.2
      xdotool key space
      sleep 0.4
      continue
    fi
    if [ "$k" = 3 ]; then xdotool key "$(wrong_for 3)"; else xdotool key "${rights[$k]}"; fi
    sleep 0.2
    xdotool key Return
    sleep 0.4
  done
  if ! result=$(window_with "$result_title" 500); then
    fail "no result window after the last answer"
    return
  fi
  sleep 1
  window_shot result "$result"
  shot result-screen
  gone "$start_title" || fail "the testing window is still shown beside the result"
  # The result of two wrong answers, the first and the fourth (the list as the core writes it,
  # each number after a blank), graded as the core grades: over 80 % right is 5, over 64 % 4,
  # over 50 % 3, else 2.
  local total=${#rights[@]} right=$((${#rights[@]} - 2)) grade=2
  [ $((right * 100)) -gt $((total * 50)) ] && grade=3
  [ $((right * 100)) -gt $((total * 64)) ] && grade=4
  [ $((right * 100)) -gt $((total * 80)) ] && grade=5
  local label value expected
  for label in "Label11 geografiya.t4t" "Label6 $total" "Label7 $right" "Label9 $grade" \
    "Label5  1 4"; do
    expected=${label#* }
    value=$(said Form31 "${label%% *}")
    [ "$value" = "$expected" ] || fail "the result window's ${label%% *} says «$value», not «$expected»"
  done

  focus "$result"
  xdotool key alt+F4 2>/dev/null
  sleep 1
  if kill -0 "$wine_pid" 2>/dev/null; then
    # Without a window manager Alt+F4 reaches no one: the window is closed as one would close it.
    xdotool windowclose "$result" 2>/dev/null || xdotool windowkill "$result" 2>/dev/null
  fi
  for _ in $(seq 100); do
    kill -0 "$wine_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$wine_pid" 2>/dev/null && fail "the program did not end when the result window closed"
  [ -n "$copy" ] && [ -e "$copy" ] && fail "the working copy is still there: $copy"
  wineserver -k 2>/dev/null
  check_layout "$dump" $((dpi * 1000 / 96))
}

# end_session: the program started with a test named in Russian on its command line, and the
# session ended under it (logout, shutdown): WM_ENDSESSION wipes the working copy. Wine runs in
# the run's own UTF-8 locale here, so that the name reaches the program as it is; its ANSI code
# page (1252) has no Cyrillic at all, so only the W functions can open the test.
end_session() {
  mode=endsession
  wineserver -k 2>/dev/null
  local dump=$work/dump-$mode.txt name="Тест по географии.t4t" testing copy=
  rm -f "$dump"
  cp "$test_file" "$work/tests/$name"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  wine "$program" --dump-layout "$(windows_path "$dump")" "$(windows_path "$work/tests/$name")" \
    >"$work/wine-$mode.log" 2>&1 &
  local wine_pid=$!
  if ! testing=$(window_with "$start_title" 900); then
    fail "the test named on the command line did not open"
    return
  fi
  for _ in $(seq 50); do
    copy=$(find "$WINEPREFIX/drive_c" -name 'ZIDuduZare.tmp' 2>/dev/null | head -1)
    [ -n "$copy" ] && [ -n "$(said Form2 Label11)" ] && break
    sleep 0.1
  done
  [ "$(said Form2 Label11)" = "$name" ] || fail "the testing window names the test «$(said Form2 Label11)»"
  if [ -z "$copy" ]; then
    fail "no working copy under drive_c while the test runs"
    return
  fi
  timeout 30 wineboot --end-session >/dev/null 2>&1
  for _ in $(seq 50); do
    [ -e "$copy" ] || break
    sleep 0.1
  done
  [ -e "$copy" ] && fail "the working copy outlived the end of the session: $copy"
  kill "$wine_pid" 2>/dev/null
  wineserver -k 2>/dev/null
  echo "($mode) the copy of «$name» wiped when the session ended"
}

# timed: a test of one minute, not answered, ends itself when its minute is over.
timed() {
  mode=timed
  if [ -z "${T4T_EXE:-}" ]; then
    echo "($mode) skipped: T4T_EXE names no t4t.exe"
    return
  fi
  wineserver -k 2>/dev/null
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  local dump=$work/dump-$mode.txt source=$work/timed.txt left n
  rm -f "$dump"
  printf '[INFO]\r\nNumberOfQuestions=3\r\nTimeLimit=1\r\nShuffleQuestions=1\r\n' >"$source"
  for n in 1 2 3; do
    printf '[Question_%s]\r\nQuestion=Q%s\r\nAnswer_1=a\r\nAnswer_2=b\r\nAnswer_3=c\r\nAnswer_4=d\r\nRight=1\r\n' \
      "$n" "$n" >>"$source"
  done
  if ! wine "$T4T_EXE" encrypt "$(windows_path "$source")" "$(windows_path "$work/tests/timed.t4t")" \
    >"$work/t4t-$mode.log" 2>&1; then
    fail "t4t.exe could not make the timed test: $(cat "$work/t4t-$mode.log")"
    return
  fi
  wine "$program" --dump-layout "$(windows_path "$dump")" "$(windows_path "$work/tests/timed.t4t")" \
    >"$work/wine-$mode.log" 2>&1 &
  local wine_pid=$!
  if ! window_with "$start_title" 900 >/dev/null; then
    fail "the timed test did not open"
    return
  fi
  for _ in $(seq 50); do
    [ -n "$(said Form2 TimeLeft)" ] && break
    sleep 0.1
  done
  left=$(said Form2 TimeLeft)
  case "$left" in
  "Осталось 1:00" | "Осталось 0:59") ;;
  *) fail "the countdown says «$left»" ;;
  esac
  local x y w h tx ty tw th
  if read -r _ _ x y w h _ tx ty tw th _ < <(grep "^Form2 TimeLeft " "$dump"); then
    [ "$x $y $w $h" = "$tx $ty $tw $th" ] ||
      fail "the countdown at $x,$y ${w}x$h, the table says $tx,$ty ${tw}x$th"
  else
    fail "no countdown in the testing window's layout"
  fi
  # Nobody answers: within the minute and a little the result window comes by itself.
  sleep 55
  if ! window_with "$result_title" 300 >/dev/null || ! gone "$start_title"; then
    fail "the timed test did not end itself"
  else
    for _ in $(seq 50); do
      [ -n "$(said Form31 Label9)" ] && break
      sleep 0.1
    done
    [ "$(said Form31 Label5)" = " 1 2 3" ] || fail "the wrong list reads «$(said Form31 Label5)»"
    [ "$(said Form31 Label7)" = "0" ] || fail "right answers «$(said Form31 Label7)»"
    [ "$(said Form31 Label9)" = "2" ] || fail "the grade «$(said Form31 Label9)»"
  fi
  kill "$wine_pid" 2>/dev/null
  wineserver -k 2>/dev/null
  echo "($mode) the countdown «$left» where the table puts it, the test ended by its clock"
}

# answered_in FOLDER N: the one record in the journal folder holds N answers.
answered_in() {
  local record
  record=$(ls "$1"/*.json 2>/dev/null | head -1)
  [ -n "$record" ] && [ "$(grep -o '"chosen"' "$record" | wc -l)" -eq "$2" ]
}

# close_window ID PID: the window closed as the pupil closes it, Alt+F4 (which reaches the window
# under the pointer without a window manager), or else through X.
close_window() {
  focus "$1"
  xdotool key alt+F4 2>/dev/null
  sleep 1
  if kill -0 "$2" 2>/dev/null; then
    xdotool windowclose "$1" 2>/dev/null || xdotool windowkill "$1" 2>/dev/null
  fi
}

# journal: the school keeps a class journal in a folder (%APPDATA%\viradava\viradava.conf), as
# the Linux program's is kept: the name box before the test, Enter from the name to the class and
# from the class to the test, every answer in the record a moment after it, and at the end the
# result as the result window shows it; then a test left in the middle, the testing window closed,
# is recorded as abandoned.
journal() {
  mode=journal
  wineserver -k 2>/dev/null
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  local appdata folder=$work/journal dump=$work/dump-$mode.txt box testing result k record
  appdata=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Roaming' | head -1)
  if [ -z "$appdata" ]; then
    fail "no AppData\\Roaming in the Wine prefix"
    return
  fi
  mkdir -p "$appdata/viradava" "$folder"
  printf '[Journal]\r\nFolder=%s\r\nAskName=1\r\n' "$(windows_path "$folder")" \
    >"$appdata/viradava/viradava.conf"
  rm -f "$dump"
  wine "$program" --dump-layout "$(windows_path "$dump")" "$(windows_path "$work/tests/geografiya.t4t")" \
    >"$work/wine-$mode.log" 2>&1 &
  local wine_pid=$!
  if ! box=$(window_with "$caption" 200); then
    fail "no name box before the test"
    return
  fi
  focus "$box"
  # Latin letters: xdotool types Cyrillic by remapping keys, which Wine does not always see.
  xdotool type --delay 30 "Ivanova Maria"
  xdotool key Return
  xdotool type --delay 30 "7a"
  xdotool key Return
  if ! testing=$(window_with "$start_title" 900); then
    fail "no testing window after the name box"
    return
  fi
  local size
  size=$(xdotool getdisplaygeometry)
  xdotool windowmove "$testing" 0 0 windowsize "$testing" "${size% *}" "${size#* }"
  focus "$testing"
  sleep 0.5
  until_answered() {
    for _ in $(seq 100); do
      answered_in "$folder" "$1" && return 0
      sleep 0.1
    done
    return 1
  }
  for k in "${!rights[@]}"; do
    if [ "$k" = 1 ]; then xdotool key "$(wrong_for 1)"; else xdotool key "${rights[$k]}"; fi
    sleep 0.2
    xdotool key Return
    until_answered $((k + 1)) || fail "answer $((k + 1)) is not in the journal"
  done
  if ! result=$(window_with "$result_title" 500); then
    fail "no result window after the last answer"
    return
  fi
  sleep 1
  local shown_height
  shown_height=$(xdotool getwindowgeometry "$result" 2>/dev/null | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
  record=$(ls "$folder"/*.json 2>/dev/null | head -1)
  local total=${#rights[@]} right=$((${#rights[@]} - 1)) grade=2
  [ $((right * 100)) -gt $((total * 50)) ] && grade=3
  [ $((right * 100)) -gt $((total * 64)) ] && grade=4
  [ $((right * 100)) -gt $((total * 80)) ] && grade=5
  for field in "state:finished" "name:Ivanova Maria" "class:7a" "file:geografiya.t4t" \
    "total:$total" "right:$right" "grade:$grade"; do
    grep -Eq "\"${field%%:*}\" *: *\"${field#*:}\"" "$record" ||
      fail "the record has no ${field%%:*} «${field#*:}»: $(tr -d '\n' <"$record" | head -c 600)"
  done
  local wrong
  wrong=$(tr -d '\n ' <"$record" | grep -Eo '"question":[0-9]+,"chosen":[1-4],"right":false' |
    sed 's/"question":\([0-9]*\),.*/\1/' | tr '\n' ' ')
  [ "$wrong" = "2 " ] || fail "wrong answers recorded for questions «$wrong», not 2"
  close_window "$result" "$wine_pid"
  for _ in $(seq 100); do
    kill -0 "$wine_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$wine_pid" 2>/dev/null && fail "the program did not end when the result window closed"
  echo "($mode) the finished attempt recorded: $(basename "$record")"

  # Left in the middle, without the name box: the record says abandoned.
  wineserver -k 2>/dev/null
  rm -f "$folder"/*.json
  printf '[Journal]\r\nFolder=%s\r\nAskName=0\r\n' "$(windows_path "$folder")" \
    >"$appdata/viradava/viradava.conf"
  wine "$program" "$(windows_path "$work/tests/geografiya.t4t")" >>"$work/wine-$mode.log" 2>&1 &
  wine_pid=$!
  if ! testing=$(window_with "$start_title" 900); then
    fail "no testing window without the name box"
    return
  fi
  focus "$testing"
  sleep 0.5
  xdotool key "${rights[0]}"
  sleep 0.2
  xdotool key Return
  until_answered 1 || fail "the first answer is not in the journal"
  close_window "$testing" "$wine_pid"
  for _ in $(seq 100); do
    kill -0 "$wine_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$wine_pid" 2>/dev/null && fail "the program did not end when the testing window closed"
  record=$(ls "$folder"/*.json 2>/dev/null | head -1)
  grep -Eq '"state" *: *"abandoned"' "$record" 2>/dev/null ||
    fail "the attempt left in the middle is not recorded as abandoned"
  echo "($mode) the attempt left in the middle recorded as abandoned"

  # A folder on a drive that is not there: the record is kept on this computer, in
  # %LOCALAPPDATA%\Viradava\journal, and the result window says so in a line of its own below
  # the rest, taller by it than with the folder reachable.
  wineserver -k 2>/dev/null
  local spool
  spool=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -path '*/AppData/Local/Viradava' | head -1)
  [ -n "$spool" ] && rm -rf "$spool/journal"
  printf '[Journal]\r\nFolder=Q:\\journal\r\nAskName=0\r\n' >"$appdata/viradava/viradava.conf"
  wine "$program" "$(windows_path "$work/tests/geografiya.t4t")" >>"$work/wine-$mode.log" 2>&1 &
  wine_pid=$!
  if ! testing=$(window_with "$start_title" 900); then
    fail "no testing window with the journal's folder away"
    return
  fi
  xdotool windowmove "$testing" 0 0 windowsize "$testing" "${size% *}" "${size#* }"
  focus "$testing"
  sleep 0.5
  for k in "${!rights[@]}"; do
    if [ "$k" = 1 ]; then xdotool key "$(wrong_for 1)"; else xdotool key "${rights[$k]}"; fi
    sleep 0.2
    xdotool key Return
    sleep 0.4
  done
  if ! result=$(window_with "$result_title" 500); then
    fail "no result window with the journal's folder away"
    return
  fi
  sleep 1
  local kept_height
  kept_height=$(xdotool getwindowgeometry "$result" 2>/dev/null | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
  [ "${kept_height:-0}" -gt "${shown_height:-0}" ] ||
    fail "the result window is ${kept_height:-?} high with the record kept here, not taller than ${shown_height:-?}"
  spool=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -path '*/AppData/Local/Viradava' | head -1)
  record=$(ls "$spool"/journal/*.json 2>/dev/null | head -1)
  grep -Eq '"state" *: *"finished"' "$record" 2>/dev/null ||
    fail "no finished record kept in %LOCALAPPDATA%\\Viradava\\journal"
  close_window "$result" "$wine_pid"
  wineserver -k 2>/dev/null
  rm -f "$appdata/viradava/viradava.conf"
  echo "($mode) the record kept on this computer, the result window ${kept_height}, not ${shown_height}, high"
}

openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
sleep 1
drive openbox
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null
wm_pid=
# Without a window manager on a 1024 x 600 netbook: the testing window scales its layout down,
# and the tables' places are checked at that scale.
stop_xvfb
start_xvfb 1024x600
drive bare
# A monitor of 144 dots per inch (150 %): every window larger by half, the testing window scaled
# down from that to fit 1280 x 800.
stop_xvfb
start_xvfb 1280x800
drive hidpi 144
end_session
journal
timed
check_shots

if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "PASS"
