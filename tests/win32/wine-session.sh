#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts (start) or stops (stop) the one wine server the Windows tests share,
# in WINEPREFIX (made at the first start). The server and wine's own
# background programs get no pipe of the test's: ctest would wait for them.
set -eu
case "${1:-}" in
  start)
    # A server already running (of an earlier run) serves as well.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine wineboot -i </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 64
    ;;
esac
