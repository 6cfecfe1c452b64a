#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs usbrefirm.exe under wine in a copy of a package folder (with GUILEVEL
# set as given) on a machine with no printer of the package's model, and
# checks its exit status, that standard output stays empty, and that standard
# error has one line, matching PATTERN.
# Usage: package-run.sh USBREFIRM_EXE PACKAGE_DIR SCRATCH_DIR GUILEVEL STATUS PATTERN
set -eu
exe="$1" package="$2" scratch="$3" guilevel="$4" expected="$5" pattern="$6"
rm -rf "$scratch"
mkdir -p "$scratch"
cp -R "$package"/. "$scratch"/
cd "$scratch"
sed -i "s/^GUILEVEL=.*/GUILEVEL=$guilevel/" Refirm.ini
status=0
wine "$exe" >stdout.txt 2>stderr.txt </dev/null || status=$?
lines=$(grep -c . stderr.txt || true)
echo "GUILEVEL=$guilevel: exit status $status; standard error:"
cat stderr.txt
if [ "$status" -ne "$expected" ]; then
  echo "FAIL: exit status $status, not $expected"
  exit 1
fi
if [ -s stdout.txt ]; then
  echo "FAIL: the run wrote on standard output"
  exit 1
fi
if [ "$lines" -ne 1 ] || ! grep -q "$pattern" stderr.txt; then
  echo "FAIL: standard error has $lines lines, not the one line saying '$pattern'"
  exit 1
fi
