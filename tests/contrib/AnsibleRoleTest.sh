#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The role usbrefirm and its example playbook, as an administrator runs them,
# on this machine (-c local) against an emulated printer: the collected report
# names the printer and its new version, and the printer received the
# firmware; then the same with the updater's silent run.
# Usage: AnsibleRoleTest.sh CONTRIB_ANSIBLE TOOL EMULATE UPDATER
set -u
contrib=$(realpath "$1") tool=$(realpath "$2") emulate=$(realpath "$3") updater=$(realpath "$4")
if ! command -v ansible-playbook >/dev/null; then
  echo "SKIP: ansible-playbook is not installed (scripts/install-deps installs ansible-core)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir "$scratch/package"
cat > "$scratch/package/Refirm.ini" <<INI
[CONFIG]
TITLE=Role test
JAPANESE_EULA=eula_jp.txt
ENGLISH_EULA=eula_en.txt
MODEL=TEST-MODEL
GUILEVEL=-1
RFM_TIME=0
CONDITION_NUM=1
[TEST-MODEL]
VID=0x1A2B
PID=0x3C4D
DRIVER_NAME=usblp
VERSIONCHECK=1
[CONDITION1]
LOWERVERSION=0x0100
UPPERVERSION=0x0199
FILE_NUM=1
RFM=fw.bin
INI
"$tool" pack --version 2.10 --pattern 65536 "$scratch/package/fw.bin" >/dev/null || exit 1

# play MODE: the playbook under the emulator, with one printer at version 1.05.
play() {
  export ANSIBLE_LOCAL_TEMP="$scratch/ansible-local" ANSIBLE_REMOTE_TEMP="$scratch/ansible-remote"
  export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
  "$emulate" --printer vid=1a2b,pid=3c4d,serial=ROLE1,version=0x0105 \
    --record "$scratch/$1.records" -- \
    ansible-playbook -c local -i localhost, "$contrib/update-printers.yml" \
      -e "usbrefirm_package=$scratch/package" -e "usbrefirm_package_dest=$scratch/copy-$1" \
      -e "usbrefirm_tool=$tool" -e "usbrefirm_updater=$updater" -e "usbrefirm_mode=$1" \
      -e "usbrefirm_report=$scratch/report-$1" > "$scratch/$1.log" 2>&1
}

if ! play tool; then
  fail "the playbook failed in tool mode"; cat "$scratch/tool.log"
fi
line=$(cat "$scratch/report-tool.txt" 2>/dev/null)
[[ $line == $'localhost\t/dev/usb/lp0\tROLE1\tdone\t1.05\t2.10\t-' ]] ||
  fail "tool report: '$line'"
grep -q '"serial": "ROLE1"' "$scratch/report-tool.json" 2>/dev/null || fail "no ROLE1 in the JSON report"
grep -q '"dataReceived":65536' "$scratch/tool.records" || fail "the printer did not receive the data"

if ! play silent; then
  fail "the playbook failed in silent mode"; cat "$scratch/silent.log"
fi
line=$(cat "$scratch/report-silent.txt" 2>/dev/null)
[[ $line == $'localhost\t-\t-\tstatus 0\t-\t-\t-' ]] || fail "silent report: '$line'"
grep -q '"dataReceived":65536' "$scratch/silent.records" || fail "the silent run sent no data"

[[ $failures -eq 0 ]] && echo "the role updated the emulated printer and reported it"
exit $((failures > 0))
