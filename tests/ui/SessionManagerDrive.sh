#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a private X server in a desktop session whose manager dies in the middle of
# a test: the program has registered with the manager (FakeSessionManager, XSMP over ICE), the
# testing window is up, the manager is killed. The program must go on with the test, not spin on
# the broken connection, and still end as usual on a signal to go, with the copy wiped. libICE's
# own handler ended it there with exit(1) and left the plain copy behind.
# Run by CTest: SessionManagerDrive.sh PROGRAM T4T FAKE_MANAGER. Exits 77 when a tool is missing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/XDrive.sh"

program=$1
t4t=$2
manager=$3
for tool in Xvfb xdotool xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done

start_work_folder
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

printf '[INFO]\nNumberOfQuestions=2\n[Question_1]\nQuestion=Один\nAnswer_1=а\nAnswer_2=б\nAnswer_3=в\nAnswer_4=г\nRight=1\n[Question_2]\nQuestion=Два\nAnswer_1=а\nAnswer_2=б\nAnswer_3=в\nAnswer_4=г\nRight=2\n' \
  >"$work/test.txt"
"$t4t" encrypt "$work/test.txt" "$work/test.t4t" >/dev/null || exit 1

if ! start_x 1024x768 "$work/display"; then
  echo "FAIL: no X server"
  exit 1
fi
pids+=("$xvfb")

"$manager" >"$work/manager.out" 2>"$work/manager.err" &
manager_pid=$!
pids+=("$manager_pid")
ids=
for _ in $(seq 200); do
  ids=$(head -1 "$work/manager.out" 2>/dev/null)
  [ -n "$ids" ] && break
  sleep 0.05
done
[ -n "$ids" ] || { echo "FAIL: the session manager did not start"; cat "$work/manager.err"; exit 1; }

runtime="$work/runtime"
mkdir -m 0700 "$runtime"
(cd "$work" && exec env QT_QPA_PLATFORM=xcb SESSION_MANAGER="$ids" ICEAUTHORITY="$work/ICEauthority" \
  XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$work" XDG_CONFIG_DIRS="$work" \
  "$program" "$work/test.t4t") >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

registered=
for _ in $(seq 300); do
  grep -q '^registered' "$work/manager.out" && { registered=1; break; }
  sleep 0.05
done
[ -n "$registered" ] || fail "the program did not register with the session manager"
window_with "Viradava - Ученик" 500 >/dev/null || fail "no testing window"
[ -e "$runtime/ZIDuduZare.tmp" ] || fail "no working copy while the test runs"

# The manager dies as a crashed one does.
kill -KILL "$manager_pid"
wait "$manager_pid" 2>/dev/null
sleep 1

ticks() { awk '{print $14 + $15}' "/proc/$program_pid/stat" 2>/dev/null; }
if kill -0 "$program_pid" 2>/dev/null; then
  # Waiting, not spinning on the broken connection: well under half a second of work in two.
  before=$(ticks)
  sleep 2
  after=$(ticks)
  spent=$(((after - before) * 1000 / $(getconf CLK_TCK)))
  [ "$spent" -lt 500 ] || fail "the program used $spent ms of processor time in 2 s after the manager died"
  [ -e "$runtime/ZIDuduZare.tmp" ] || fail "the working copy is gone while the test goes on"
  kill -TERM "$program_pid"
  wait "$program_pid"
  status=$?
  [ "$status" -eq 0 ] || fail "the program ended with $status on SIGTERM"
  [ -e "$runtime/ZIDuduZare.tmp" ] && fail "the working copy is left after SIGTERM"
else
  wait "$program_pid"
  fail "the program ended with $? when the session manager died"
  [ -e "$runtime/ZIDuduZare.tmp" ] && fail "and left its working copy in plain text"
fi
sed 's/^/program: /' "$work/program.log"
[ "$failures" -eq 0 ] && echo "The test went on without the session manager."
exit $((failures > 0))
