#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shipped udev rule against emulated USB devices: udev's own rule engine
# (udevadm test) runs the system's rules and ours on each device of an emulated
# testbed, and the test reads which devices got the uaccess tag. The rule must
# tag the printers of both routes (usblp nodes, USB devices with a
# printer-class interface) and nothing else.
#
# The rule is put in place in a private mount namespace: a folder holding only
# it is mounted over /etc/udev/rules.d, and an empty /run over the real one, as
# udev keeps a device's tags from one event to the next in /run/udev. Neither
# the machine's own rules and records nor the test change anything outside.
# Usage: UdevRuleTest.sh BIN_DIR SOURCE_DIR
# Exits with 77 (skipped) without udevadm or a way to make a mount namespace.
set -euo pipefail

kSkipped=77
kRulesDir=/etc/udev/rules.d

if [ "${1:-}" != --in-namespace ]; then
  if ! command -v udevadm >/dev/null; then
    echo "skipped: udevadm is not installed (scripts/install-deps installs udev)"
    exit "$kSkipped"
  fi
  if [ ! -d "$kRulesDir" ]; then
    echo "skipped: $kRulesDir does not exist"
    exit "$kSkipped"
  fi
  # As root a mount namespace of its own; otherwise one inside a user namespace.
  for how in "unshare -m" "unshare -r -m"; do
    if $how true 2>/dev/null; then exec $how bash "$0" --in-namespace "$@"; fi
  done
  echo "skipped: no private mount namespace can be made here (unshare)"
  exit "$kSkipped"
fi
shift
bin="$(cd "$1" && pwd)"
source="$(cd "$2" && pwd)"

rules="$(mktemp -d)"
trap 'rm -rf "$rules"' EXIT
cp "$source/data/70-usbrefirm.rules" "$rules/"
mount --bind "$rules" "$kRulesDir"
mount -t tmpfs tmpfs /run

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Prints "DEVPATH TAGS" for every usbmisc node and USB device of the testbed
# that the emulator makes for the printer settings given, as udev would tag
# them when they are added. Runs inside the emulator, which adds the testbed.
tags_of_emulated() { # printer settings
  "$bin/usbrefirm-emulate" --printer "$1" -- bash -c '
    for device in /sys/class/usbmisc/* /sys/bus/usb/devices/*; do
      [ -e "$device" ] || continue
      path="$(cd "$device" && pwd -P)"
      tags="$(udevadm test --action=add "$path" 2>/dev/null | sed -n "s/^CURRENT_TAGS=//p")"
      echo "${path#/sys} ${tags:-:}"
    done'
}

# expect SETTINGS KIND TAGGED: the devices of that kind (lp: usbmisc lp
# nodes; device: USB devices) are tagged uaccess or not (yes/no), and at least
# one of that kind exists.
expect() {
  local settings=$1 kind=$2 tagged=$3 pattern seen=0 line path tags
  case $kind in
    lp) pattern='/usbmisc/lp[0-9]+$' ;;
    device) pattern='/[0-9]+-[0-9.]+$' ;;
  esac
  while read -r path tags; do
    [[ $path =~ $pattern ]] || continue
    seen=1
    if [[ $tags == *:uaccess:* ]]; then line=yes; else line=no; fi
    [ "$line" = "$tagged" ] || fail "$settings: $path tagged uaccess: $line, expected $tagged ($tags)"
  done < <(tags_of_emulated "$settings")
  [ "$seen" -eq 1 ] || fail "$settings: the emulator made no $kind device"
}

# A printer on the usblp driver: its node is the device the program opens.
expect "vid=1a2b,pid=3c4d" lp yes
# A printer that no usblp driver serves: its USB device, which libusb opens.
expect "vid=1a2b,pid=3c4d,route=libusb" device yes
# A printer with both: both nodes.
expect "vid=1a2b,pid=3c4d,route=both" lp yes
expect "vid=1a2b,pid=3c4d,route=both" device yes
# A USB device without a printer interface (mass storage) stays as it was.
expect "vid=1a2b,pid=3c4d,route=libusb,class=08" device no

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "the rule tags what it should on every emulated device"
