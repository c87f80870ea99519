#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on private X servers (Xvfb, 1280 x 1024), under Openbox and without a window
# manager, driven with xdotool through a whole test of two questions, several times over, since
# what it checks went wrong only now and then:
#   - the box «Выбери ответ.» (confirm with nothing picked) has its frame's middle at the
#     screen's and is wide enough for the whole caption «Ученик - Viradava» in Openbox's title
#     bar, beside the window's icon and its three buttons; so is the name box a test given on
#     the command line brings up where the school's journal asks the pupil's name;
#   - the result window with every answer right is 382 pixels high with its frame, the frame
#     wholly on the screen, centred across on the start window, and in the same place each time.
# Run by CTest: WindowManagerDrive.sh PROGRAM T4T. Exits 77 (skipped) when a tool is missing.
# With VIRADAVA_DRIVE_SHOTS=DIR it also saves the screen with the box and with the result window.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/XDrive.sh"

program=$1
t4t=$2
for tool in Xvfb xdotool xwininfo xprop openbox convert fc-match; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done

readonly screen_width=1280 screen_height=1024
readonly caption="Ученик - Viradava"
readonly start_title="Viradava - Ученик"
readonly result_title="Viradava - Ученик - Результат"
readonly openbox_runs=4 bare_runs=3

start_work_folder

cat >"$work/test.txt" <<'EOF'
[INFO]
NumberOfQuestions=2
[Question_1]
Question=Сколько будет 2+2?
Answer_1=4
Answer_2=5
Answer_3=3
Answer_4=22
Right=1
[Question_2]
Question=Столица Франции?
Answer_1=Лион
Answer_2=Париж
Answer_3=Марсель
Answer_4=Ницца
Right=2
EOF
"$t4t" encrypt "$work/test.txt" "$work/test.t4t" >/dev/null || exit 1
# The school's setting of the name box's runs: a journal that asks the pupil's name.
mkdir -p "$work/journal" "$work/journal-setting/viradava"
printf '[Journal]\nFolder=%s\nAskName=1\n' "$work/journal" \
  >"$work/journal-setting/viradava/viradava.conf"

# What Openbox needs for the caption: its text in Openbox's title font (sans, bold, 8 points, as
# its default theme says) and about 100 pixels for the icon and the three buttons beside it.
title_font=$(fc-match -f '%{file}' 'sans:bold')
caption_width=$(convert -font "$title_font" -pointsize 8 -density 96 label:"$caption" \
  -format '%w' info:)
readonly needed_width=$((caption_width + 100))

# Each drive writes its findings here, one line each, and its failures as "FAIL ...".
log() { echo "$*" >>"$work/$display_name.log"; }
fail() { echo "FAIL $display_name run $run: $*" >>"$work/$display_name.log"; }

# drive NAME WINDOW_MANAGER RUNS: a private X server, the window manager if any, and the runs.
# Run in a subshell of its own, which takes its X server, window manager and program with it
# however it ends.
xvfb= wm_pid= program_pid=
drive() {
  trap 'kill $program_pid $wm_pid $xvfb 2>/dev/null; wait' EXIT
  trap 'exit 1' TERM INT
  display_name=$1
  local wm=$2 runs=$3 number="$work/$1.display"
  if ! start_x "${screen_width}x$screen_height" "$number"; then
    fail "no X server"
    return
  fi
  wm_pid=
  if [ "$wm" = openbox ] && ! start_openbox; then
    fail "Openbox did not start"
    kill "$xvfb"
    return
  fi
  for run in $(seq "$runs"); do
    drive_once "$wm"
    name_box_once
  done
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  wm_pid= xvfb=
}

drive_once() {
  local wm=$1 runtime="$work/$display_name-runtime-$run" start dialog testing box
  local result box_geometry result_geometry start_geometry
  mkdir -m 0700 "$runtime"
  (cd "$work" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime" \
    XDG_CONFIG_HOME="$work" XDG_CONFIG_DIRS="$work" "$program") >/dev/null 2>&1 &
  program_pid=$!

  if ! start=$(window_with "$start_title" 300); then
    fail "no start window"
    kill "$program_pid"
    return
  fi
  start_geometry=$(settled "$start")
  xdotool windowfocus --sync "$start" 2>/dev/null
  local before
  before=$(xdotool search --onlyvisible --name . 2>/dev/null | sort)
  xdotool key ctrl+o
  # The open dialog: the window that was not there before Ctrl+O.
  dialog=
  for _ in $(seq 100); do
    dialog=$(comm -13 <(echo "$before") \
      <(xdotool search --onlyvisible --name . 2>/dev/null | sort) | head -1)
    [ -n "$dialog" ] && break
    sleep 0.05
  done
  sleep 0.3
  xdotool type --delay 2 "$work/test.t4t"
  xdotool key Return
  if ! testing=$(window_with "$start_title" 500); then
    fail "no testing window"
    kill "$program_pid"
    return
  fi
  sleep 0.3

  # Confirm with nothing picked.
  xdotool key Return
  if box=$(window_with "$caption"); then
    box_geometry=$(settled "$box")
    log "run $run box: $box_geometry"
    shot box
    check_box $box_geometry
    xdotool key Return
    gone "$box"
  else
    fail "no box «Выбери ответ.»"
  fi

  xdotool key 1 Return
  sleep 0.2
  xdotool key 2 Return
  if result=$(window_with "$result_title" 500); then
    result_geometry=$(settled "$result")
    log "run $run result: $result_geometry"
    shot result
    check_result $start_geometry $result_geometry
  else
    fail "no result window"
  fi
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=
}

# name_box_once: the program started with the test on its command line, as a double-click starts
# it, where the school's journal asks the pupil's name: the name box comes up over the start
# window, and is centred as the message boxes are; Escape takes the pupil back.
name_box_once() {
  local runtime="$work/$display_name-name-runtime-$run" box start
  mkdir -m 0700 "$runtime"
  (cd "$work" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime" \
    XDG_CONFIG_HOME="$work" XDG_CONFIG_DIRS="$work/journal-setting" "$program" \
    "$work/test.t4t") >/dev/null 2>&1 &
  program_pid=$!
  if box=$(window_with "$caption"); then
    box_geometry=$(settled "$box")
    log "run $run name box: $box_geometry"
    shot name-box
    check_box $box_geometry
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Escape
    gone "$box" || fail "the name box stays after Escape"
  else
    fail "no name box"
  fi
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=
}

# shot WHAT: the screen into $VIRADAVA_DRIVE_SHOTS, if set.
shot() {
  [ -n "${VIRADAVA_DRIVE_SHOTS:-}" ] || return 0
  mkdir -p "$VIRADAVA_DRIVE_SHOTS"
  import -window root "$VIRADAVA_DRIVE_SHOTS/$display_name-$run-$1.png"
}

# check_box X Y WIDTH HEIGHT
check_box() {
  local dx=$((2 * $1 + $3 - screen_width)) dy=$((2 * $2 + $4 - screen_height)) up=6
  # Twice the distance of the middles: 2 pixels are a pixel of rounding. Now and then, on a
  # window manager just started, the frame Qt reports for the box is not yet the one it gets,
  # and the box stays 2 pixels above the middle: 6 allows that. The first box such a window
  # manager frames has once in a while (about one drive in four on a loaded machine) stayed a
  # title bar, 20 pixels, above the middle: the first run allows that much upwards. Both still
  # catch a box placed by a guess of the frame, which was 50 pixels off.
  [ "$run" -eq 1 ] && [ -n "$wm_pid" ] && up=44
  [ ${dx#-} -le 6 ] && [ "$dy" -le 6 ] && [ "$dy" -ge "-$up" ] ||
    fail "box at $1,$2 $3x$4 is not centred on the ${screen_width}x$screen_height screen"
  [ "$3" -ge "$needed_width" ] ||
    fail "box $3 wide, the caption needs $needed_width"
}

# check_result START_X START_Y START_WIDTH START_HEIGHT X Y WIDTH HEIGHT
check_result() {
  local start_middle=$((2 * $1 + $3)) middle=$((2 * $5 + $7))
  [ "$8" -eq 382 ] || fail "result window $8 high with its frame, not 382"
  [ "$5" -ge 0 ] && [ "$6" -ge 0 ] && [ $(($5 + $7)) -le $screen_width ] &&
    [ $(($6 + $8)) -le $screen_height ] ||
    fail "result window at $5,$6 $7x$8 is not wholly on the screen"
  local d=$((middle - start_middle))
  [ ${d#-} -le 2 ] || fail "result window at $5 is not centred across on the start window"
  echo "$5 $6 $7 $8" >>"$work/$display_name.places"
}

(drive openbox-a openbox "$openbox_runs") &
pids+=($!)
(drive openbox-b openbox "$openbox_runs") &
pids+=($!)
(drive bare none "$bare_runs") &
pids+=($!)
wait "${pids[@]}"
pids=()

status=0
for name in openbox-a openbox-b bare; do
  cat "$work/$name.log" 2>/dev/null
  grep -q '^FAIL' "$work/$name.log" 2>/dev/null && status=1
  expected=$([ "$name" = bare ] && echo $bare_runs || echo $openbox_runs)
  count=$(grep -c ' result: ' "$work/$name.log" 2>/dev/null)
  if [ "${count:-0}" -ne "$expected" ]; then
    echo "FAIL $name: $count of $expected runs reached the result window"
    status=1
  fi
done
# The same place every time, with a window manager and without one.
for kind in openbox bare; do
  places=$(cat "$work/$kind"*.places 2>/dev/null | sort -u | wc -l)
  if [ "$places" -gt 1 ]; then
    echo "FAIL $kind: the result window came out in $places places:"
    sort -u "$work/$kind"*.places
    status=1
  fi
done
[ $status -eq 0 ] && echo "All drives as expected."
exit $status
