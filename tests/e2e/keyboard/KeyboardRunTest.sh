#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The built program in its window modes on a virtual X server, driven only from
# the keyboard as a user would, against one emulated printer.
#   interactive  GUILEVEL=0, EULA=1: the licence is accepted with Tab, Space and
#                Enter; once the run and its wait are over, Enter on Exit ends
#                the program with status 0; the printer received the image.
#   refocus-during-wait
#                the same without licence, the window focused during the restart
#                wait: Enter at the end still presses Exit.
#   hidden       GUILEVEL=-1, a condition offering two files: Enter takes the
#                preselected (alphabetically first) file, Enter confirms it, Enter
#                on the closing message's OK; status 0, the printer got that file.
# Usage: KeyboardRunTest.sh SCENARIO BIN_DIR SOURCE_DIR
# Exits with 77 (skipped) when xvfb-run or xdotool is missing.
set -euo pipefail

kSkipped=77

if [ "${1:-}" != --on-display ]; then
  for tool in xvfb-run xauth xdotool; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (scripts/install-deps installs it)"
      exit "$kSkipped"
    fi
  done
  # A server number drawn at random: two xvfb-run -a starting at once can
  # otherwise take the same one. -noreset: each xdotool poll connects and
  # leaves, and a server that resets when its last client leaves refuses a
  # connection the program makes meanwhile (a desktop always has its window
  # manager connected).
  exec env -u WAYLAND_DISPLAY -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
    xvfb-run -a -n $((1000 + RANDOM % 30000)) -s "-screen 0 1024x768x24 -noreset" bash "$0" --on-display "$@"
fi
shift
scenario=$1
bin="$(cd "$2" && pwd)"
source="$(cd "$3" && pwd)"

# shellcheck source=tests/e2e/keyboard/WindowKeys.sh
. "$source/tests/e2e/keyboard/WindowKeys.sh"
export USBREFIRM_GRAB="$bin/usbrefirm-grab-screen"

package="$(mktemp -d)"
# The printer's lock in this run's own folder (mktemp's, this user's alone),
# so runs side by side never meet at the machine's.
export USBREFIRM_LOCK_DIRECTORY="$package"
program=""
cleanup() {
  if [ -n "$program" ]; then stop_program "$program"; fi
  rm -rf "$package"
}
trap cleanup EXIT

fail() {
  echo "FAILED ($scenario): $*" >&2
  if [ -s "$package/output.txt" ]; then sed 's/^/  program: /' "$package/output.txt" >&2; fi
  exit 1
}

# The example package with the given [CONFIG] values (KEY=VALUE ...).
make_package() {
  cp "$source/example/Refirm.ini" "$source/example/eula_en.txt" "$source/example/eula_jp.txt" \
    "$package/"
  local setting
  for setting in "$@"; do
    sed -i "s/^${setting%%=*}=.*/$setting/" "$package/Refirm.ini"
  done
}

start_program() { # printer settings
  (cd "$package" && exec "$bin/usbrefirm-emulate" --printer "$1" --record "$package/record.json" \
    -- "$bin/usbrefirm" >"$package/output.txt" 2>&1) &
  program=$!
}

# Waits for the program to end after the last key and checks its status.
expect_exit_status() {
  local deadline=$((SECONDS + 10)) status=0
  while kill -0 "$program" 2>/dev/null; do
    if [ -n "$(visible_windows '^Detailed Result$')" ]; then
      fail "Enter opened the detailed result instead of pressing Exit (the focus was on Detail)"
    fi
    [ "$SECONDS" -lt "$deadline" ] || fail "the program did not end after the last key"
    sleep 0.1
  done
  wait "$program" || status=$?
  program=""
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

record_field() { grep -o "\"$1\":[^,]*" "$package/record.json" | head -n 1 | cut -d: -f2- | tr -d '"'; }

# The printer received the whole data of FILE (the image after its 128-byte header).
expect_received() {
  local file=$1 size
  [ -s "$package/record.json" ] || fail "no emulator record"
  size=$(($(stat -c %s "$file") - 128))
  [ "$(record_field dataDeclared)" = "$size" ] || fail "announced $(record_field dataDeclared) bytes, not $size"
  [ "$(record_field dataReceived)" = "$size" ] || fail "received $(record_field dataReceived) of $size bytes"
  [ "$(record_field dataSha256)" = "$(tail -c +129 "$file" | sha256sum | cut -d' ' -f1)" ] ||
    fail "the data received is not that of ${file##*/}"
}

# The example package in the interactive mode, with its two firmware files.
make_interactive_package() { # [CONFIG] values
  make_package GUILEVEL=0 "$@"
  mkdir "$package/FW"
  "$bin/usbrefirm-tool" pack --version 1.10 --pattern 262144 "$package/FW/P100_V110.BIN" >/dev/null
  "$bin/usbrefirm-tool" pack --version 2.00 --pattern 65536 "$package/FW/P100_V200.BIN" >/dev/null
}

kTitle="^Example Printer Firmware Update\$"

interactive() {
  make_interactive_package EULA=1 RFM_TIME=1
  # A link of 256 KiB/s: the transfer takes a second, as a real one takes a while.
  start_program "vid=1a2b,pid=3c4d,serial=KEYS0001,version=0x0105,bps=262144"
  local licence main

  # The main window is shown first, the licence dialog above it with the same title.
  wait_for_window "$kTitle" 1 20 "$program" >/dev/null || fail "the main window did not appear"
  licence="$(wait_for_window "$kTitle" 2 10 "$program")" || fail "the licence dialog did not appear"
  main="$(visible_windows "$kTitle" | grep -vx "$licence" | head -n 1)"
  # OK has the focus; Tab reaches the accept choice, Space takes it, Enter is OK.
  press_keys "$licence" Tab space Return
  wait_until_hidden "$licence" || fail "the licence dialog stayed open"
  # A window manager gives the main window the focus back once the dialog is gone.
  focus_window "$main"
  wait_until_exit_enabled "$main" "$program" 30 || fail "the run did not reach its end"
  press_keys "$main" Return
  expect_exit_status 0
  expect_received "$package/FW/P100_V110.BIN"
}

# The user comes back to the window while the printer restarts (Detail usable,
# Exit not yet): once Exit is enabled, Enter still means Exit.
refocus_during_wait() {
  make_interactive_package EULA=0 RFM_TIME=2
  start_program "vid=1a2b,pid=3c4d,serial=KEYS0003,version=0x0105"
  local main
  main="$(wait_for_window "$kTitle" 1 20 "$program")" || fail "the main window did not appear"
  for _ in $(seq 100); do
    buttons_shown "$main" && break
    sleep 0.1
  done
  focus_window "$main"
  if exit_enabled "$main"; then
    echo "note: the wait was over before the window got the focus; no wait to come back in"
  fi
  wait_until_exit_enabled "$main" "$program" 30 || fail "the run did not reach its end"
  press_keys "$main" Return
  expect_exit_status 0
  expect_received "$package/FW/P100_V110.BIN"
}

hidden() {
  make_package GUILEVEL=-1 RFM_TIME=1 CONDITION_NUM=1
  # The first condition offers two files, listed out of order.
  sed -i '0,/^FILE_NUM=.*/s//FILE_NUM=2/; s/^RFM=fw\\p100_v110.bin$/RFM=b.bin, a.bin/' \
    "$package/Refirm.ini"
  "$bin/usbrefirm-tool" pack --version 1.10 --pattern 65536 "$package/a.bin" >/dev/null
  "$bin/usbrefirm-tool" pack --version 1.20 --pattern 98304 "$package/b.bin" >/dev/null
  local choice confirmation closing
  start_program "vid=1a2b,pid=3c4d,serial=KEYS0002,version=0x0105"

  choice="$(wait_for_window '^Choose the firmware$' 1 20 "$program")" || fail "the file choice did not appear"
  # The sorted list has the focus with its first entry selected; Enter is OK.
  press_keys "$choice" Return
  confirmation="$(wait_for_window '^usbrefirm$' 1 20 "$program")" || fail "no confirmation was asked"
  press_keys "$confirmation" Return
  wait_until_hidden "$confirmation" || fail "the confirmation stayed open"
  wait_until_hidden "$choice" || fail "the file choice stayed open"
  # The hidden main window comes up as the closing message (title USBRefirm).
  closing="$(wait_for_window '^usbrefirm$' 1 30 "$program")" || fail "no closing message"
  press_keys "$closing" Return
  expect_exit_status 0
  expect_received "$package/a.bin"
}

case "$scenario" in
  interactive | hidden) "$scenario" ;;
  refocus-during-wait) refocus_during_wait ;;
  *)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
echo "passed ($scenario)"
