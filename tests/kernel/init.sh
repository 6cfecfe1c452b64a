#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# The kernel tests' virtual machine: PID 1 of the initramfs that
# scripts/kernel-test builds. It loads the USB modules (dummy_hcd, the printer
# gadget, usblp), then runs each scenario against a printer played by
# usbrefirm-gadget-printer on the gadget side of dummy_hcd, which the same
# kernel's host side enumerates as a real USB printer. Each scenario prints one
# row "KT|name|PASS or FAIL|seconds|what was seen" on the console; the last
# line is "KT-END". "kt.only=a,b" on the kernel command line runs only those.

/bin/busybox --install -s /bin
export PATH=/usr/bin:/bin
export HOME=/root LANG=C.UTF-8
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /tmp /run/lock /root /dev/pts
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
mkdir -p /run/lock

for module in /mods/*.ko; do
  insmod "$module" || echo "KT|setup|FAIL|0|insmod $module failed"
done
mount -t configfs configfs /sys/kernel/config

VID=1a2b
PID=3c4d
PACKAGES=/kt/pkg
ONLY=$(sed -n 's/.*kt\.only=\([^ ]*\).*/\1/p' /proc/cmdline)

# ---- helpers ----------------------------------------------------------------

now_ms() { awk '{printf "%d", $1 * 1000}' /proc/uptime; }

# A row of the table; the detail keeps to one line.
row() { echo "KT|$1|$2|$3|$(echo "$4" | tr '\n|' ' /' | cut -c1-150)"; }

# Waits up to $2 tenths of a second for the test "$1" to hold.
wait_for() {
  tries=0
  while ! eval "$1"; do
    tries=$((tries + 1))
    [ "$tries" -ge "$2" ] && return 1
    usleep 100000
  done
  return 0
}

# The host side's view of the printer: its USB device directory in sysfs.
usb_device() {
  for d in /sys/bus/usb/devices/*; do
    [ -f "$d/idVendor" ] || continue
    if [ "$(cat "$d/idVendor")" = "$VID" ] && [ "$(cat "$d/idProduct")" = "$PID" ]; then
      echo "$d"
      return 0
    fi
  done
  return 1
}

usbfs_node() {
  d=$(usb_device) || return 1
  printf '/dev/bus/usb/%03d/%03d\n' "$(cat "$d/busnum")" "$(cat "$d/devnum")"
}

# Starts the gadget-side printer and waits until the host has its node:
# /dev/usb/lp0 on the usblp route, the usbfs node on the libusb route.
start_printer() {
  route=$1
  shift
  rm -f /tmp/record.json /tmp/ready /tmp/gadget.err
  usbrefirm-gadget-printer --record /tmp/record.json --ready /tmp/ready "$@" 2>/tmp/gadget.err &
  GADGET=$!
  if ! wait_for '[ -f /tmp/ready ]' 100; then
    echo "gadget printer did not start: $(cat /tmp/gadget.err)"
    return 1
  fi
  if [ "$route" = usblp ]; then
    wait_for '[ -c /dev/usb/lp0 ]' 100 || { echo "no /dev/usb/lp0 appeared"; return 1; }
  else
    wait_for 'usbfs_node >/dev/null && [ -c "$(usbfs_node)" ]' 100 ||
      { echo "no usbfs node appeared"; return 1; }
    [ -e /dev/usb/lp0 ] && { echo "usblp still bound: /dev/usb/lp0 exists"; return 1; }
  fi
  return 0
}

# Stops the printer; its record is then in /tmp/record.json.
stop_printer() {
  kill -TERM "$GADGET" 2>/dev/null
  wait "$GADGET" 2>/dev/null
  wait_for '[ ! -e /dev/usb/lp0 ]' 50
  wait_for '! usb_device >/dev/null' 50
}

# A field of the record: a number, a string's text, or a list as written.
field() { sed -n "s/.*\"$1\":\"\{0,1\}\([^\",]*\).*/\1/p" /tmp/record.json; }
commands() { sed -n 's/.*"commands":\[\([^]]*\)\].*/\1/p' /tmp/record.json | tr -d '"'; }

# Runs the updater silently in a package folder: status in $RC, standard
# error in /tmp/err.$2, seconds in $SECONDS_TAKEN.
run_updater() {
  started=$(now_ms)
  (cd "$PACKAGES/$1" && usbrefirm >/tmp/out."${2:-0}" 2>/tmp/err."${2:-0}")
  RC=$?
  SECONDS_TAKEN=$(( ($(now_ms) - started) / 100 ))
  SECONDS_TAKEN="$((SECONDS_TAKEN / 10)).$((SECONDS_TAKEN % 10))"
}

# The same under strace, which shows what the kernel answered the updater's
# system calls: the first line of /tmp/trace with the answer $2, a regular
# expression (e.g. "= -1 ENODEV", "= 0 \(Timeout\)"), goes to $SEEN.
run_traced() {
  started=$(now_ms)
  (cd "$PACKAGES/$1" && strace -f -qq -o /tmp/trace -e trace=openat,write,read,ioctl,poll,ppoll \
    usbrefirm >/tmp/out.0 2>/tmp/err.0)
  RC=$?
  SECONDS_TAKEN=$(( ($(now_ms) - started) / 100 ))
  SECONDS_TAKEN="$((SECONDS_TAKEN / 10)).$((SECONDS_TAKEN % 10))"
  SEEN=$(grep -m 1 -E "$2" /tmp/trace | sed 's/^[0-9]* *//; s/, \(".\{12\}\)[^"]*"\.*/, \1..."/' | cut -c1-100)
}

# The SHA-256 of a firmware file's data (everything after its 128-byte header).
data_sha() { tail -c +129 "$PACKAGES/$1" | sha256sum | cut -d' ' -f1; }

# Collects failed checks of one scenario.
check() {
  if ! eval "$1"; then
    FAILED="$FAILED; $2"
  fi
}

run_scenario() {
  name=$1
  if [ -n "$ONLY" ] && ! echo ",$ONLY," | grep -q ",$name,"; then
    return
  fi
  FAILED=""
  rm -f /tmp/trace
  begun=$(now_ms)
  "scenario_$(echo "$name" | tr - _)" >/tmp/scenario.log 2>&1
  status=$?
  took=$(( ($(now_ms) - begun) / 100 ))
  took="$((took / 10)).$((took % 10))"
  [ "$status" -ne 0 ] && FAILED="$FAILED; setup: $(tail -n 2 /tmp/scenario.log)"
  [ -n "$GADGET" ] && kill -0 "$GADGET" 2>/dev/null && stop_printer
  GADGET=""
  if [ -z "$FAILED" ]; then
    row "$name" PASS "$took" "$(cat /tmp/note 2>/dev/null)"
  else
    row "$name" FAIL "$took" "${FAILED#; } [$(cat /tmp/note 2>/dev/null)]"
    {
      cat /tmp/scenario.log
      echo "record: $(cat /tmp/record.json 2>/dev/null)"
      echo "updater's standard error: $(head -c 600 /tmp/err.0 2>/dev/null)"
      echo "gadget printer's standard error: $(head -c 300 /tmp/gadget.err 2>/dev/null)"
      [ -f /tmp/trace ] && grep -v "^[0-9]* *\(openat\|read\)(.*\(/lib\|/etc\|/proc\|/sys\|/usr\)" /tmp/trace | tail -n 6
    } | sed "s/^/  | $name: /" | tail -n 20
  fi
  rm -f /tmp/note
}

note() { echo "$*" >/tmp/note; }

# ---- the usblp route --------------------------------------------------------

scenario_usblp_update() {
  start_printer usblp --printer vid=$VID,pid=$PID,serial=KT-UPDATE,version=0x0150 || return 1
  run_updater main
  stop_printer
  check '[ "$RC" = 0 ]' "exit $RC, expected 0: $(head -c 200 /tmp/err.0)"
  check '[ "$(commands)" = "status,identity,header,data" ]' "commands $(commands)"
  check '[ "$(field dataReceived)" = 1048576 ]' "data $(field dataReceived) bytes"
  check '[ "$(field dataSha256)" = "$(data_sha main/fw/main.bin)" ]' "SHA-256 differs"
  note "exit $RC in ${SECONDS_TAKEN} s, 1 MiB, SHA-256 equal on the gadget side"
}

scenario_usblp_second_open() {
  start_printer usblp --printer vid=$VID,pid=$PID,serial=KT-BUSY,version=0x0150 || return 1
  exec 3<>/dev/usb/lp0
  second=$( (exec 4<>/dev/usb/lp0) 2>&1)
  run_traced main "= -1 EBUSY"
  exec 3>&-
  stop_printer
  check 'echo "$second" | grep -qi "busy"' "second open: '$second'"
  check '[ "$RC" = 4 ]' "exit $RC, expected 4"
  check 'echo "$SEEN" | grep -q "lp0"' "the updater's open was not refused with EBUSY"
  check 'grep -q "has the printer.s node open" /tmp/err.0' "no notice of the holder: $(head -c 200 /tmp/err.0)"
  check '[ -z "$(commands)" ]' "the printer received $(commands)"
  note "exit $RC, names the holder; $SEEN"
}

scenario_usblp_two_updaters() {
  start_printer usblp --printer vid=$VID,pid=$PID,serial=KT-TWICE,version=0x0150 || return 1
  (cd "$PACKAGES/main" && usbrefirm >/tmp/out.1 2>/tmp/err.1; echo $? >/tmp/rc.1) &
  first=$!
  (cd "$PACKAGES/main" && usbrefirm >/tmp/out.2 2>/tmp/err.2; echo $? >/tmp/rc.2) &
  second=$!
  wait $first $second
  stop_printer
  statuses=$(cat /tmp/rc.1 /tmp/rc.2 | sort | tr '\n' ' ')
  check '[ "$statuses" = "0 4 " ]' "exit statuses $statuses, expected 0 and 4"
  check '[ "$(commands)" = "status,identity,header,data" ]' "commands $(commands)"
  check '[ "$(field dataSha256)" = "$(data_sha main/fw/main.bin)" ]' "SHA-256 differs"
  note "exit statuses ${statuses}; one update, SHA-256 equal"
}

scenario_usblp_unplug() {
  start_printer usblp --printer vid=$VID,pid=$PID,serial=KT-UNPLUG,version=0x0150 \
    --fault kind=unplug,at=data:262144 || return 1
  # usblp: the write under way was taken whole; the poll for its end reports
  # the hang-up, or the next write fails ENODEV (which comes first depends on
  # when the hub notices the disconnect; a transfer cut short fails EIO).
  run_traced main "= -1 (ENODEV|EIO)|revents=[A-Z|]*(POLLHUP|POLLERR)"
  stop_printer
  check '[ "$RC" = 4 ]' "exit $RC, expected 4"
  check '[ "$(field dataReceived)" -le 262144 ]' "data $(field dataReceived) bytes after the unplug"
  check '[ "$(commands)" = "status,identity,header,data" ]' "commands $(commands)"
  check '[ -n "$SEEN" ]' "the updater saw no ENODEV, EIO or hang-up"
  note "exit $RC, printer got $(field dataReceived) bytes; $SEEN"
}

# What an open usblp node answers once its printer is gone: the kernel's own
# behaviour, which the emulator's lp nodes follow.
scenario_usblp_node_after_unplug() {
  start_printer usblp --printer vid=$VID,pid=$PID,serial=KT-GONE,version=0x0150 \
    --fault kind=unplug,at=command:0 || return 1
  exec 3<>/dev/usb/lp0
  printf '\033\340\000\000\000\017\000' >&3
  wait_for '[ ! -e /dev/usb/lp0 ]' 50
  written=$( (echo x >&3) 2>&1)
  readback=$(dd bs=16 count=1 <&3 2>&1 >/dev/null | head -n 1)
  reopen=$( (exec 4<>/dev/usb/lp0) 2>&1)
  exec 3>&-
  stop_printer
  check 'echo "$written" | grep -q "No such device"' "write: $written"
  check 'echo "$readback" | grep -q "No such device"' "read: $readback"
  check 'echo "$reopen" | grep -q "No such file\\|nonexistent"' "open: $reopen"
  note "write: $(echo "$written" | sed 's/.*: //'); read: $(echo "$readback" | sed 's/.*: //'); open: $(echo "$reopen" | sed 's/.*: //')"
}

scenario_usblp_swap() {
  start_printer usblp --printer vid=$VID,pid=$PID,serial=KT-FIRST,version=0x0150 \
    --fault kind=swap,at=command:1,serial=KT-OTHER || return 1
  run_updater main
  stop_printer
  check '[ "$RC" = 4 ]' "exit $RC, expected 4"
  check '[ "$(commands)" = "status,identity" ]' "the other unit received: $(commands)"
  check '[ "$(field dataReceived)" = 0 ]' "data reached the other unit"
  note "exit $RC in ${SECONDS_TAKEN} s; the unit with serial KT-OTHER received nothing"
}

scenario_usblp_stall() {
  start_printer usblp --printer vid=$VID,pid=$PID,serial=KT-STALL,version=0x0150 \
    --fault kind=noreply,at=data:65536 || return 1
  run_traced main "= 0 \(Timeout\)"
  stop_printer
  check '[ "$RC" = 4 ]' "exit $RC, expected 4"
  check '[ "${SECONDS_TAKEN%.*}" -ge 7 ] && [ "${SECONDS_TAKEN%.*}" -lt 20 ]' "took ${SECONDS_TAKEN} s, expected the 7 s time-out"
  check '[ "$(field dataReceived)" = 65536 ]' "data $(field dataReceived) bytes"
  check '[ -n "$SEEN" ]' "the updater's poll never timed out"
  note "exit $RC after ${SECONDS_TAKEN} s, printer read 65536 bytes; $SEEN"
}

scenario_usblp_stale_reply() {
  start_printer usblp --printer vid=$VID,pid=$PID,serial=KT-STALE,version=0x0200 \
    --fault kind=longreply,at=command:0,stale=0x0099 || return 1
  run_updater stale
  stop_printer
  check '[ "$RC" = 0 ]' "exit $RC, expected 0: $(head -c 200 /tmp/err.0)"
  check '[ "$(field dataSha256)" = "$(data_sha stale/fw/for200.bin)" ]' "not the firmware for 2.00"
  note "exit $RC; the stale identity (0.99) after the status reply was dropped, firmware for 2.00 sent"
}

scenario_usblp_restart() {
  start_printer usblp --printer vid=$VID,pid=$PID,serial=KT-RESTART,version=0x0150,restart=1 || return 1
  run_updater restart
  back=no
  [ -c /dev/usb/lp0 ] && back=yes
  stop_printer
  check '[ "$RC" = 0 ]' "exit $RC, expected 0: $(head -c 200 /tmp/err.0)"
  check '[ "$(field restarts)" = 1 ]' "restarts $(field restarts)"
  check '[ "$(field version)" = 0x0200 ]' "version $(field version) after the restart"
  check '[ "$back" = yes ]' "the printer was not back at /dev/usb/lp0"
  check '[ "$(commands)" = "status,identity,header,data" ]' "commands $(commands)"
  check '[ "${SECONDS_TAKEN%.*}" -ge 3 ]' "took ${SECONDS_TAKEN} s, less than RFM_TIME=3"
  note "exit $RC after ${SECONDS_TAKEN} s (RFM_TIME=3); back as 2.00 at /dev/usb/lp0, nothing sent after"
}

# The package tool lists the printer on the node it found, with the version
# the printer reported: $1 the route, $2 the node expected.
tool_list() {
  (cd "$PACKAGES/main" && usbrefirm-tool list >/tmp/list.out 2>/tmp/list.err)
  RC=$?
  check '[ "$RC" = 0 ]' "exit $RC, expected 0: $(head -c 200 /tmp/list.err)"
  check 'grep -q "$2" /tmp/list.out' "no line with the serial $2: $(cat /tmp/list.out)"
  check 'grep -q "1.50" /tmp/list.out' "no version 1.50: $(cat /tmp/list.out)"
  check 'grep -q "$3" /tmp/list.out' "the node is not $3: $(cat /tmp/list.out)"
  note "exit $RC; $(grep "$2" /tmp/list.out | tr -s '\t ' ' ' | cut -c1-100)"
}

scenario_usblp_tool_list() {
  start_printer usblp --printer vid=$VID,pid=$PID,serial=KT-LIST,version=0x0150 || return 1
  tool_list usblp KT-LIST /dev/usb/lp0
  stop_printer
}

# ---- the libusb route -------------------------------------------------------

scenario_libusb_tool_list() {
  start_printer libusb --printer vid=$VID,pid=$PID,serial=KT-LIBLIST,version=0x0150 || return 1
  tool_list libusb KT-LIBLIST "$(usbfs_node)"
  stop_printer
}


scenario_libusb_update() {
  start_printer libusb --printer vid=$VID,pid=$PID,serial=KT-LIBUSB,version=0x0150 || return 1
  run_updater main
  stop_printer
  check '[ "$RC" = 0 ]' "exit $RC, expected 0: $(head -c 200 /tmp/err.0)"
  check '[ "$(commands)" = "status,identity,header,data" ]' "commands $(commands)"
  check '[ "$(field dataSha256)" = "$(data_sha main/fw/main.bin)" ]' "SHA-256 differs"
  note "exit $RC in ${SECONDS_TAKEN} s through usbfs, 1 MiB, SHA-256 equal"
}

scenario_libusb_unplug() {
  start_printer libusb --printer vid=$VID,pid=$PID,serial=KT-LIBUNPLUG,version=0x0150 \
    --fault kind=unplug,at=data:262144 || return 1
  run_traced main "= -1 ENODEV"
  stop_printer
  check '[ "$RC" = 4 ]' "exit $RC, expected 4"
  check '[ "$(field dataReceived)" -le 262144 ]' "data $(field dataReceived) bytes after the unplug"
  check '[ -n "$SEEN" ]' "the updater saw no ENODEV"
  note "exit $RC, printer got $(field dataReceived) bytes; $SEEN"
}

scenario_libusb_claimed() {
  start_printer libusb --printer vid=$VID,pid=$PID,serial=KT-CLAIMED,version=0x0150 || return 1
  node=$(usbfs_node)
  rm -f /tmp/held /tmp/release
  mkfifo /tmp/release
  hold-printer "$node" 3 4 3>/tmp/held 4</tmp/release &
  holder=$!
  exec 5>/tmp/release
  wait_for '[ -s /tmp/held ]' 100
  held=$(head -n 1 /tmp/held)
  run_traced main "= -1 EBUSY"
  exec 5>&-
  wait $holder
  stop_printer
  check '[ "$held" = 0 ]' "the holder could not claim: $(cat /tmp/held)"
  check '[ "$RC" = 4 ]' "exit $RC, expected 4"
  check '[ -z "$(commands)" ]' "the printer received $(commands)"
  check '[ -n "$SEEN" ]' "the updater's claim was not refused with EBUSY"
  note "exit $RC, names hold-printer; $SEEN"
}

# ---- the run ----------------------------------------------------------------

echo "KT-BEGIN $(uname -r)"
for name in usblp-update usblp-second-open usblp-two-updaters usblp-unplug \
  usblp-node-after-unplug usblp-swap \
  usblp-stall usblp-stale-reply usblp-restart usblp-tool-list; do
  run_scenario "$name"
done
# The libusb route: the printer has no usblp node.
rmmod usblp
for name in libusb-update libusb-unplug libusb-claimed libusb-tool-list; do
  run_scenario "$name"
done
echo "KT-END"
sync
poweroff -f
