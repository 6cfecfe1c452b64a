# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Helpers (sourced by bash) that watch usbrefirm's windows on an X display and
# press keys in them as a user would, with xdotool. They are meant for a
# virtual X server without a window manager: nobody moves the keyboard focus
# there, so a window is given the focus before keys are pressed in it.
#
# Set USBREFIRM_GRAB to the usbrefirm-grab-screen program before using
# exit_enabled or wait_until_exit_enabled.

# Visible windows whose title matches the extended regular expression (any
# letter case), bottom to top, one id a line.
visible_windows() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null || true
}

# wait_for_window PATTERN [COUNT [SECONDS [PID]]]: waits until at least COUNT
# visible windows match PATTERN (default 1) and prints the topmost one; fails
# after SECONDS (default 20), or as soon as process PID has ended.
wait_for_window() {
  local pattern=$1 count=${2:-1} seconds=${3:-20} program=${4:-} found
  local deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if [ -n "$program" ] && ! kill -0 "$program" 2>/dev/null; then
      echo "the program ended before a window titled /$pattern/ appeared" >&2
      return 1
    fi
    found="$(visible_windows "$pattern")"
    if [ -n "$found" ] && [ "$(printf '%s\n' "$found" | wc -l)" -ge "$count" ]; then
      printf '%s\n' "$found" | tail -n 1
      return 0
    fi
    sleep 0.1
  done
  echo "no window titled /$pattern/ appeared within $seconds s" >&2
  return 1
}

# wait_until_hidden WINDOW [SECONDS]: waits until WINDOW is no longer shown.
wait_until_hidden() {
  local window=$1 deadline=$((SECONDS + ${2:-20}))
  while [ "$SECONDS" -lt "$deadline" ]; do
    visible_windows '' | grep -qx "$window" || return 0
    sleep 0.1
  done
  echo "window $window is still shown" >&2
  return 1
}

# focus_window WINDOW: gives WINDOW the keyboard focus, as a window manager
# does when it activates a window.
focus_window() {
  timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
}

# press_keys WINDOW KEY...: focuses WINDOW and types the keys (xdotool names:
# Tab, space, Return, alt+a) one after the other.
press_keys() {
  local window=$1
  shift
  focus_window "$window"
  xdotool key --delay 100 "$@"
}

# dark_pixels PPM X Y WIDTH HEIGHT LIMIT: how many pixels of the rectangle of a
# binary PPM picture are darker than LIMIT (0-255) in every colour.
dark_pixels() {
  local ppm=$1 x=$2 y=$3 width=$4 height=$5 limit=$6 header pictureWidth
  header="$(head -c 64 "$ppm" | head -n 3)"
  pictureWidth="$(printf '%s\n' "$header" | sed -n 2p | cut -d' ' -f1)"
  local start=$(($(printf '%s\n' "$header" | wc -c) + y * pictureWidth * 3))
  tail -c +$((start + 1)) "$ppm" | head -c $((height * pictureWidth * 3)) |
    od -An -v -tu1 -w$((pictureWidth * 3)) |
    awk -v x="$x" -v w="$width" -v limit="$limit" '{
      for (i = x; i < x + w; i++) {
        j = i * 3 + 1
        if ($j < limit && $(j + 1) < limit && $(j + 2) < limit) n++
      }
    } END { print n + 0 }'
}

# button_row_pixels WINDOW LIMIT [right]: pixels darker than LIMIT in the bottom
# quarter of the main window on the screen, where its buttons sit (Detail left
# of the middle, Exit right of it); with "right" only in the right half.
button_row_pixels() {
  # X to WINDOW are set by xdotool's geometry report.
  # shellcheck disable=SC2034
  local window=$1 limit=$2 half=${3:-} picture X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" || return 1
  picture="$(mktemp --suffix=.ppm)"
  if ! "$USBREFIRM_GRAB" "$picture" 2>/dev/null; then
    rm -f "$picture"
    return 1
  fi
  local band=$((HEIGHT / 4)) left=$X width=$WIDTH
  if [ "$half" = right ]; then
    left=$((X + WIDTH / 2))
    width=$((WIDTH / 2))
  fi
  dark_pixels "$picture" "$left" $((Y + HEIGHT - band)) "$width" "$band" "$limit"
  rm -f "$picture"
}

# buttons_shown WINDOW: true when the main window shows its buttons (they are
# hidden while the run works).
buttons_shown() {
  local count
  count="$(button_row_pixels "$1" 200)" && [ "$count" -ge 10 ]
}

# exit_enabled WINDOW: true when the main window's Exit button is usable: an
# enabled button's caption is drawn dark, a disabled one's grey.
exit_enabled() {
  local count
  count="$(button_row_pixels "$1" 96 right)" && [ "$count" -ge 10 ]
}

# wait_until_exit_enabled WINDOW PROGRAM_PID [SECONDS]: waits until the main
# window's Exit button is usable (the run and its wait are over); fails after
# SECONDS (default 30) or when the program ended first.
wait_until_exit_enabled() {
  local window=$1 program=$2 deadline=$((SECONDS + ${3:-30}))
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$program" 2>/dev/null || {
      echo "the program ended before Exit was enabled" >&2
      return 1
    }
    exit_enabled "$window" && return 0
    sleep 0.2
  done
  echo "Exit was not enabled within the time" >&2
  return 1
}

# stop_program PID: ends a program started in the background through
# usbrefirm-emulate, which does not pass signals on: its children first, then
# the emulator itself, which then writes its record.
stop_program() {
  local program=$1 child
  for child in $(pgrep -P "$program" 2>/dev/null); do kill "$child" 2>/dev/null || true; done
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
}

# wait_for_end PID [SECONDS]: waits until process PID has ended; fails after
# SECONDS (default 10). A background job's status is then read with wait.
wait_for_end() {
  local program=$1 deadline=$((SECONDS + ${2:-10}))
  while kill -0 "$program" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
