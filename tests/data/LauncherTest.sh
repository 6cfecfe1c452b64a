#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usbrefirm-open as the desktop starts it (a display in the environment, no
# terminal on standard error).
#   silent-notified         the example package (silent) against an emulated
#                           printer, with a notification service on a private
#                           session bus: exit 0, and one notification that
#                           names the update.
#   silent-without-service  the same with no notification service on the bus:
#                           the run's exit status all the same, nothing hangs.
#   silent-ends-startup     the same on a virtual X server, started with
#                           DESKTOP_STARTUP_ID as a launcher starts it: the
#                           startup-notification "remove" message for that id
#                           reaches the root window once the run has ended.
#   no-package-message      a folder without Refirm.ini on a virtual X server:
#                           a dialog says so in words (its picture is kept as
#                           launcher-no-package.png in USBREFIRM_SCREENSHOT_DIR,
#                           default TMPDIR); Escape closes it; exit 66.
# Usage: LauncherTest.sh SCENARIO BIN_DIR TEST_TOOLS_DIR SOURCE_DIR
# Exits with 77 (skipped) when a tool the scenario needs is missing.
set -euo pipefail

kSkipped=77
title="USB Printer Firmware Update"

need() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (scripts/install-deps installs it)"
      exit "$kSkipped"
    fi
  done
}

if [ "${1:-}" = no-package-message ] || [ "${1:-}" = silent-ends-startup ] &&
  [ "${2:-}" != --on-display ]; then
  need xvfb-run xauth xdotool
  [ "$1" = no-package-message ] && need zenity
  scenario=$1
  shift
  exec env -u WAYLAND_DISPLAY -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 \
    xvfb-run -a -n $((1000 + RANDOM % 30000)) -s "-screen 0 800x600x24 -noreset" \
    bash "$0" "$scenario" --on-display "$@"
fi
scenario=$1
shift
[ "$1" = --on-display ] && shift
bin="$(cd "$1" && pwd)"
tools="$(cd "$2" && pwd)"
stub="$tools/usbrefirm-notification-stub"
source="$(cd "$3" && pwd)"
launcher="$source/data/usbrefirm-open"
export PATH="$bin:$PATH"

work="$(mktemp -d)"
# The printer's lock in this run's own folder.
export USBREFIRM_LOCK_DIRECTORY="$work"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAILED ($scenario): $*" >&2
  for file in "$work"/*.txt; do
    [ -s "$file" ] && sed "s|^|  ${file##*/}: |" "$file" >&2
  done
  exit 1
}

# The example package (silent: GUILEVEL=-1, one file per condition), with no
# restart wait.
silent_package() {
  mkdir -p "$work/package"
  cp -r "$source/example/." "$work/package/"
  sed -i 's/^RFM_TIME=.*/RFM_TIME=0/' "$work/package/Refirm.ini"
}

# Runs the launcher on the package against one emulated printer of its model,
# with a display named (none is opened) and standard error in a file.
run_silent_package() {
  local status=0
  DISPLAY=${DISPLAY:-:99} "$bin/usbrefirm-emulate" --printer vid=1a2b,pid=3c4d,serial=NOTE1,version=0x0105 \
    --record "$work/record.json" -- "$launcher" "$work/package/Refirm.ini" \
    2>"$work/stderr.txt" >"$work/stdout.txt" || status=$?
  echo "$status"
}

# Runs this scenario again on a session bus of its own (dbus-run-session),
# in English.
in_private_session() {
  [ -n "${LAUNCHER_TEST_IN_SESSION:-}" ] && return 0
  need dbus-run-session
  rm -rf "$work"
  exec env LANG=C.UTF-8 LC_ALL= LC_MESSAGES= LAUNCHER_TEST_IN_SESSION=1 \
    dbus-run-session -- bash "$0" "$scenario" "$@"
}

case $scenario in
  silent-notified)
    in_private_session "$@"
    silent_package
    "$stub" >"$work/notifications.txt" 2>"$work/stub.txt" &
    stub_pid=$!
    for _ in $(seq 100); do
      grep -q '^ready$' "$work/notifications.txt" 2>/dev/null && break
      sleep 0.1
    done
    grep -q '^ready$' "$work/notifications.txt" || fail "the notification stub did not start"
    status="$(run_silent_package)"
    # The notification call is synchronous: it has arrived by now.
    kill "$stub_pid"
    wait "$stub_pid" 2>/dev/null || true
    [ "$status" = 0 ] || fail "exit status $status, expected 0"
    grep -q '"commands":\["status","identity","header","data"\]' "$work/record.json" ||
      fail "the printer was not updated: $(cat "$work/record.json")"
    expected="$(printf 'Firmware update finished\tdone, exit status 0 (updated, or nothing to do): 1 printer updated\torg.usbrefirm.usbrefirm\t1')"
    notes="$(grep -v '^ready$' "$work/notifications.txt" || true)"
    [ "$notes" = "$expected" ] || fail "notifications: '$notes', expected '$expected'"
    # The line of the run is passed on to the launcher's own standard error.
    grep -q '^usbrefirm: done, exit status 0' "$work/stderr.txt" || fail "no closing line"
    [ ! -s "$work/stdout.txt" ] || fail "something on standard output"
    ;;
  silent-without-service)
    in_private_session "$@"
    silent_package
    status="$(run_silent_package)"
    [ "$status" = 0 ] || fail "exit status $status, expected 0"
    ;;
  silent-ends-startup)
    silent_package
    "$tools/usbrefirm-startup-monitor" 60 >"$work/startup.txt" &
    monitor_pid=$!
    for _ in $(seq 100); do
      grep -q '^ready$' "$work/startup.txt" 2>/dev/null && break
      sleep 0.1
    done
    status="$(DESKTOP_STARTUP_ID='test-launch 42_TIME7' run_silent_package)"
    [ "$status" = 0 ] || fail "exit status $status, expected 0"
    wait "$monitor_pid" || fail "no startup-notification message"
    message="$(grep -v '^ready$' "$work/startup.txt")"
    [ "$message" = 'remove: ID="test-launch 42_TIME7"' ] || fail "message: '$message'"
    ;;
  no-package-message)
    # shellcheck source=tests/e2e/keyboard/WindowKeys.sh
    . "$source/tests/e2e/keyboard/WindowKeys.sh"
    mkdir "$work/empty"
    "$launcher" "$work/empty" 2>"$work/stderr.txt" &
    launcher_pid=$!
    window="$(wait_for_window "^$title\$" 1 30 "$launcher_pid")" || fail "no dialog appeared"
    sleep 1 # drawn
    picture="${USBREFIRM_SCREENSHOT_DIR:-${TMPDIR:-/tmp}}/launcher-no-package.png"
    "$bin/usbrefirm-grab-screen" "$picture" || fail "no screenshot"
    echo "screenshot: $picture"
    # Escape is the dialog's Close.
    press_keys "$window" Escape
    wait_until_hidden "$window" 10 || { kill "$launcher_pid"; fail "Escape did not close it"; }
    status=0
    wait "$launcher_pid" || status=$?
    [ "$status" = 66 ] || fail "exit status $status, expected 66"
    grep -q "no Refirm.ini" "$work/stderr.txt" || fail "no line on standard error"
    ;;
  *)
    echo "unknown scenario $scenario" >&2
    exit 64
    ;;
esac
echo "passed: $scenario"
