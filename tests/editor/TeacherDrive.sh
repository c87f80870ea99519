#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A teacher's whole way, with the real programs on private X servers (Xvfb, 1280 x 1024), once
# under Openbox and once without a window manager, by the keyboard alone (xdotool):
#   - in viradava-redaktor, a new test of 10 questions in Russian, four answers each, the right
#     one chosen for each but question 7;
#   - saved through the save dialog with the path typed in, t4t check names question 7 as the
#     only problem; the teacher goes to it from the problems panel (Alt+3, Enter) and chooses its
#     right answer, so a panel that named another question leaves the test unfixed;
#   - the preview (F5) stepped to the last question and closed; saved again (Ctrl+S);
#   - t4t check is clean and t4t show gives the 10 questions as typed;
#   - viradava-uchenik runs the saved test answered right for 7 questions and wrong for 3; its
#     class journal (turned on in the private setting) holds 10 answers and the result window's
#     count 10, right 7, grade 4, and the result window is wholly on the screen.
# Each drive has its own HOME and XDG directories, so no setting of this machine is read.
# Run by CTest: TeacherDrive.sh EDITOR PROGRAM T4T. Exits 77 (skipped) when a tool is missing.
# With VIRADAVA_DRIVE_SHOTS=DIR it also saves the screen at the problems, the preview and the
# result window.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/XDrive.sh"

editor=$(realpath "$1")
program=$(realpath "$2")
t4t=$(realpath "$3")
for tool in Xvfb xdotool xwininfo xprop openbox setxkbmap; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done

readonly screen_width=1280 screen_height=1024
readonly editor_title="Редактор тестов - Viradava"
readonly start_title="Viradava - Ученик"
readonly result_title="Viradava - Ученик - Результат"
readonly test_name="Контрольная.t4t"
# The question left without a right answer at first.
readonly unmarked=7

# The test as the teacher types it: question, four answers, the right one, and the answer the
# pupil gives (right for all but questions 2, 5 and 9: 7 of 10, grade 4).
questions=(
  "Сколько будет 2+2?|4|5|3|22|1|1"
  "Столица Франции?|Лион|Париж|Марсель|Ницца|2|1"
  "Какое число чётное?|7|9|12|15|3|3"
  "Сколько дней в неделе?|5|6|8|7|4|4"
  "Какой цвет у неба днём?|голубой|зелёный|красный|чёрный|1|2"
  "Кто написал Евгения Онегина?|Толстой|Пушкин|Гоголь|Чехов|2|2"
  "Сколько минут в часе?|100|30|60|90|3|3"
  "Самая длинная река Европы?|Волга|Дон|Днепр|Урал|1|1"
  "Сколько ног у паука?|6|4|10|8|4|1"
  "Какая буква последняя в алфавите?|ю|я|э|ь|2|2"
)

start_work_folder

# What the saved test must show: the same questions through t4t encrypt and t4t show.
{
  echo "[INFO]"
  echo "NumberOfQuestions=${#questions[@]}"
  for i in "${!questions[@]}"; do
    IFS='|' read -r text a1 a2 a3 a4 right _ <<<"${questions[$i]}"
    printf '[Question_%d]\nQuestion=%s\nAnswer_1=%s\nAnswer_2=%s\nAnswer_3=%s\nAnswer_4=%s\n' \
      $((i + 1)) "$text" "$a1" "$a2" "$a3" "$a4"
    echo "Right=$right"
  done
} >"$work/expected.txt"
mkdir "$work/expected"
"$t4t" encrypt "$work/expected.txt" "$work/expected/$test_name" >/dev/null || exit 1
"$t4t" show "$work/expected/$test_name" >"$work/expected.show" || exit 1

failures=0
log() { echo "$*" >>"$work/$display_name.log"; }
fail() {
  echo "FAIL $display_name: $*" >>"$work/$display_name.log"
  shot "failed-$((++failures))"
}

# shot WHAT: the screen into $VIRADAVA_DRIVE_SHOTS, if set.
shot() {
  [ -n "${VIRADAVA_DRIVE_SHOTS:-}" ] || return 0
  mkdir -p "$VIRADAVA_DRIVE_SHOTS"
  import -window root "$VIRADAVA_DRIVE_SHOTS/teacher-$display_name-$1.png"
}

# new_window BEFORE: the first visible window not in BEFORE (a sorted list of ids), waiting up
# to 30 s.
new_window() {
  local id deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    id=$(comm -13 <(echo "$1") <(xdotool search --onlyvisible --name . 2>/dev/null | sort) |
      head -1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

visible_windows() { xdotool search --onlyvisible --name . 2>/dev/null | sort; }

# until_true SECONDS COMMAND...: polls the command every 0.05 s until it succeeds, by the clock.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$deadline" ]; do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# russian_keyboard: the layouts for type_text, set once the program's window is up: set before
# the program started, Cyrillic letters were lost now and then without a window manager.
russian_keyboard() { setxkbmap -layout ru,us || fail "setxkbmap did not set the layouts"; }

exited() { ! kill -0 "$1" 2>/dev/null; }
check_clean() { "$t4t" check "$1" >/dev/null 2>&1; }
titled() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# type_text TEXT: types into the focused field. The keyboard has the Russian layout first and
# the English one second, so every letter has a key of its own and xdotool need not remap keys
# while typing (letters it types by remapping a key came out lost now and then).
type_text() { xdotool type --delay 8 -- "$1"; }

# choose_right K: from the question's text, Tab past the four answers to the round buttons (one
# stop, at the button that had the focus last, in whichever question), Up to the first, Down to
# the K-th, Space chooses it.
choose_right() {
  xdotool key alt+2 Tab Tab Tab Tab Tab Up Up Up
  for _ in $(seq $(($1 - 1))); do
    xdotool key Down
  done
  xdotool key space
}

# The editor: the test typed in, saved, fixed, previewed, saved again.
teacher() {
  local home=$1 saved="$1/$test_name" window dialog preview i text a1 a2 a3 a4 right
  (cd "$home" && exec "${environment[@]}" "$editor") >"$home/editor.log" 2>&1 &
  editor_pid=$!
  if ! window=$(window_with "Новый тест - $editor_title" 500); then
    fail "no editor window"
    return 1
  fi
  xdotool windowfocus --sync "$window" 2>/dev/null
  russian_keyboard
  # The first question is there in a new test; each further one is added with Ctrl+Shift+N,
  # which puts the cursor into its text. Tab goes from the text through answers а) to г).
  for i in "${!questions[@]}"; do
    IFS='|' read -r text a1 a2 a3 a4 right _ <<<"${questions[$i]}"
    if [ "$i" -eq 0 ]; then
      xdotool key alt+2
    else
      xdotool key ctrl+shift+n
    fi
    type_text "$text"
    xdotool key Tab
    type_text "$a1"
    xdotool key Tab
    type_text "$a2"
    xdotool key Tab
    type_text "$a3"
    xdotool key Tab
    type_text "$a4"
    [ $((i + 1)) -ne $unmarked ] && choose_right "$right"
  done

  local before
  before=$(visible_windows)
  xdotool key ctrl+s
  if ! dialog=$(new_window "$before"); then
    fail "no save dialog"
    return 1
  fi
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  # The name field has the suggested name; the teacher types the whole path over it.
  xdotool key ctrl+a
  type_text "$saved"
  xdotool key Return
  if ! until_true 20 titled "$test_name - $editor_title"; then
    fail "the editor's title never named $test_name, saved"
    return 1
  fi
  # Without a window manager nobody gives the focus back to the editor when a dialog closes.
  gone "$dialog"
  xdotool windowfocus --sync "$window" 2>/dev/null
  local problems
  problems=$("$t4t" check "$saved" 2>&1 | grep '^вопрос')
  log "problems before the fix: $problems"
  if [ "$(echo "$problems" | wc -l)" -ne 1 ] ||
    ! echo "$problems" | grep -q "^вопрос $unmarked: .*(Right)"; then
    fail "t4t check did not name only question $unmarked without its right answer: $problems"
  fi
  shot problems

  # The teacher goes to the problem from the panel and chooses the right answer there.
  IFS='|' read -r _ _ _ _ _ right _ <<<"${questions[$((unmarked - 1))]}"
  xdotool key alt+3 Return
  choose_right "$right"
  xdotool key ctrl+s
  if ! until_true 20 check_clean "$saved"; then
    fail "still not clean after the fix: $("$t4t" check "$saved" 2>&1)"
  fi
  if ! until_true 20 titled "$test_name - $editor_title"; then
    fail "the title still has the unsaved mark after Ctrl+S"
  fi

  # The preview opens at the question shown (7): back to the first, then on to the last.
  xdotool key F5
  if ! preview=$(window_with "Просмотр: $test_name" 300); then
    fail "no preview"
  else
    xdotool windowfocus --sync "$preview" 2>/dev/null
    for _ in $(seq $((unmarked - 1))); do
      xdotool key Prior
    done
    for _ in $(seq $((${#questions[@]} - 1))); do
      xdotool key Next
    done
    sleep 0.3
    shot preview
    xdotool key Escape
    gone "$preview" || fail "the preview did not close on Escape"
  fi
  xdotool windowfocus --sync "$window" 2>/dev/null

  "$t4t" show "$saved" >"$home/saved.show" 2>&1
  if ! cmp -s "$work/expected.show" "$home/saved.show"; then
    fail "t4t show differs from the questions typed:"
    diff "$work/expected.show" "$home/saved.show" >>"$work/$display_name.log"
  fi
  # Unchanged since the save, the editor closes without asking.
  xdotool key ctrl+q
  if until_true 20 exited "$editor_pid"; then
    wait "$editor_pid"
    local status=$?
    [ $status -eq 0 ] || fail "the editor ended with status $status: $(tail -5 "$home/editor.log")"
  else
    fail "the editor did not close on Ctrl+Q"
  fi
  editor_pid=
  log "editor done"
}

# answers_in RECORD_DIR N: the journal's record holds N answers.
answers_in() {
  local record
  record=$(ls "$1"/*.json 2>/dev/null | head -1)
  [ -n "$record" ] && [ "$(grep -o '"chosen"' "$record" | wc -l)" -eq "$2" ]
}

# The pupil: the saved test opened through the open dialog, answered as the list says.
pupil() {
  local home=$1 saved="$1/$test_name" journal="$1/journal" start dialog testing result i chosen
  mkdir -p "$journal" "$home/config/viradava"
  printf '[Journal]\nFolder=%s\nAskName=0\n' "$journal" >"$home/config/viradava/viradava.conf"
  (cd "$home" && exec "${environment[@]}" "$program") >"$home/program.log" 2>&1 &
  program_pid=$!
  if ! start=$(window_with "$start_title" 300); then
    fail "no start window"
    return 1
  fi
  xdotool windowfocus --sync "$start" 2>/dev/null
  russian_keyboard
  local before
  before=$(visible_windows)
  xdotool key ctrl+o
  if ! dialog=$(new_window "$before"); then
    fail "no open dialog"
    return 1
  fi
  xdotool windowfocus --sync "$dialog" 2>/dev/null
  type_text "$saved"
  xdotool key Return
  gone "$dialog"
  if ! testing=$(window_with "$start_title" 500); then
    fail "no testing window"
    return 1
  fi
  for i in "${!questions[@]}"; do
    IFS='|' read -r _ _ _ _ _ _ chosen <<<"${questions[$i]}"
    xdotool key "$chosen" Return
    until_true 15 answers_in "$journal" $((i + 1)) || fail "answer $((i + 1)) not in the journal"
  done
  if ! result=$(window_with "$result_title" 300); then
    fail "no result window"
    return 1
  fi
  read -r x y w h < <(settled "$result")
  log "result window: $x $y $w $h"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le $screen_width ] &&
    [ $((y + h)) -le $screen_height ] || fail "result window at $x,$y ${w}x$h is off the screen"
  shot result
  local record
  record=$(ls "$journal"/*.json | head -1)
  for field in 'total:10' 'right:7' 'grade:4'; do
    grep -Eq "\"${field%%:*}\" *: *\"${field#*:}\"" "$record" ||
      fail "the result is not ${field/:/ }: $(tr -d '\n ' <"$record" | grep -o '"result":{[^}]*}')"
  done
  grep -Eq '"state" *: *"finished"' "$record" || fail "the attempt is not finished"
  # The questions answered wrongly, as the result window lists them: 2, 5 and 9.
  local wrong
  wrong=$(tr -d '\n ' <"$record" | grep -Eo '"question":[0-9]+,"chosen":[1-4],"right":false' |
    sed 's/"question":\([0-9]*\),.*/\1/' | tr '\n' ' ')
  [ "$wrong" = "2 5 9 " ] || fail "wrong answers recorded for questions $wrong, not 2 5 9"
  log "pupil done"
}

# drive NAME WINDOW_MANAGER: a private X server, the window manager if any, the teacher, the
# pupil. Run in a subshell of its own, which takes its X server and programs with it however it
# ends.
xvfb= wm_pid= editor_pid= program_pid=
drive() {
  trap 'kill $editor_pid $program_pid $wm_pid $xvfb 2>/dev/null; wait' EXIT
  trap 'exit 1' TERM INT
  display_name=$1
  local wm=$2 home="$work/$1"
  mkdir -p "$home/config" "$home/state" "$home/data" "$home/cache"
  mkdir -m 0700 "$home/runtime"
  if ! start_x "${screen_width}x$screen_height" "$home/display"; then
    fail "no X server"
    return
  fi
  environment=(env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$home" LANG=C.UTF-8
    XDG_CONFIG_HOME="$home/config" XDG_CONFIG_DIRS="$home/config" XDG_STATE_HOME="$home/state"
    XDG_DATA_HOME="$home/data" XDG_DATA_DIRS=/usr/share XDG_CACHE_HOME="$home/cache"
    XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb)
  # The sanitizers' options of the tree that runs the drive, if any.
  local name
  for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!name:-}" ] && environment+=("$name=${!name}")
  done
  if [ "$wm" = openbox ] && ! start_openbox; then
    fail "Openbox did not start"
    return
  fi
  teacher "$home" && pupil "$home"
}

(drive openbox openbox) &
pids+=($!)
(drive bare none) &
pids+=($!)
wait "${pids[@]}"
pids=()

status=0
for name in openbox bare; do
  cat "$work/$name.log" 2>/dev/null
  grep -q '^FAIL' "$work/$name.log" 2>/dev/null && status=1
  if ! grep -q 'pupil done' "$work/$name.log" 2>/dev/null; then
    echo "FAIL $name: the drive did not reach the end"
    status=1
  fi
done
[ $status -eq 0 ] && echo "All drives as expected."
exit $status
