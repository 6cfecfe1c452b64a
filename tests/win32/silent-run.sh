#!/bin/sh
# SPDX-License-Identifier: MIT
# The silent run of usbrefirm.exe in a copy of a package folder, under wine,
# on a machine with no printer of the package's model: exit status 1, nothing
# on standard output, and one line on standard error naming the failure.
# Usage: silent-run.sh USBREFIRM_EXE PACKAGE_DIR SCRATCH_DIR
set -eu
exe="$1" package="$2" scratch="$3"
rm -rf "$scratch"
mkdir -p "$scratch"
cp -R "$package"/. "$scratch"/
cd "$scratch"
status=0
wine "$exe" >stdout.txt 2>stderr.txt </dev/null || status=$?
lines=$(grep -c . stderr.txt || true)
echo "exit status $status; standard error:"
cat stderr.txt
if [ "$status" -ne 1 ]; then
  echo "FAIL: the silent run without a printer exits with $status, not 1"
  exit 1
fi
if [ -s stdout.txt ]; then
  echo "FAIL: the silent run wrote on standard output"
  exit 1
fi
if [ "$lines" -ne 1 ] || ! grep -q 'no suitable printer' stderr.txt; then
  echo "FAIL: standard error has $lines lines, not the one naming the failure"
  exit 1
fi
