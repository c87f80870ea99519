# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers of the whole-program drives on private X servers (sourced, not run): waiting for
# windows by polling, reading where the window manager put them, and starting an Xvfb of one's
# own and Openbox on it.

# start_work_folder: a scratch folder in $work, gone with the drive's end together with the
# programs whose ids the drive puts into pids.
start_work_folder() {
  work=$(mktemp -d)
  pids=()
  trap cleanup EXIT
}

cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$work"
}

# window_with TITLE [MIN_WIDTH]: the id of a visible window of this title, waiting up to 30 s.
window_with() {
  local id width deadline=$((SECONDS + 30))
  # By the clock, not by a count of looks: on a loaded machine a look itself takes long, and a
  # program's start (fonts, the X connection) can take seconds.
  while [ "$SECONDS" -lt "$deadline" ]; do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      width=$(xwininfo -id "$id" 2>/dev/null | sed -n 's/^ *Width: //p')
      if [ "${width:-0}" -ge "${2:-0}" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.05
  done
  return 1
}

# gone ID: waits until the window is no longer visible.
gone() {
  local deadline=$((SECONDS + 15))
  while [ "$SECONDS" -lt "$deadline" ]; do
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
    sleep 0.05
  done
  return 1
}

# outer ID: "x y width height" of the window with the frame the window manager put round it.
outer() {
  local x y w h left=0 right=0 top=0 bottom=0 extents
  read -r x y w h < <(xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}')
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ,)
  [ -n "$extents" ] && read -r left right top bottom <<<"$extents"
  echo $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))
}

# settled ID: outer once it has stayed the same for a few readings.
settled() {
  local last now same=0
  last=$(outer "$1")
  for _ in $(seq 40); do
    sleep 0.05
    now=$(outer "$1")
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ $same -ge 4 ] && break
    else
      same=0
      last=$now
    fi
  done
  echo "$last"
}

# start_x WIDTHxHEIGHT NUMBER_FILE: an Xvfb in the background, its pid in $xvfb and DISPLAY set
# to it. Xvfb picks a free display itself and writes its number, so that drives side by side
# never take the same one. Fails when no display came up within 15 s.
start_x() {
  local n= deadline=$((SECONDS + 15))
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$2" >/dev/null 2>&1 &
  xvfb=$!
  while [ "$SECONDS" -lt "$deadline" ]; do
    n=$(cat "$2" 2>/dev/null)
    [ -n "$n" ] && break
    sleep 0.05
  done
  [ -n "$n" ] || return 1
  export DISPLAY=":$n"
}

# start_openbox: Openbox on $DISPLAY, its pid in $wm_pid; fails when it has not taken the screen
# within 15 s.
start_openbox() {
  local deadline=$((SECONDS + 15))
  openbox --sm-disable --config-file /dev/null >/dev/null 2>&1 &
  wm_pid=$!
  while [ "$SECONDS" -lt "$deadline" ]; do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  return 1
}
