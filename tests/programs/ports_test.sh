#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quandelscope --ports as a technician runs it: on this machine, and on machine trees made here
# (QUANDELSCOPE_MACHINE_ROOT, the test aid that names a directory standing for the machine's
# root). No display is needed; the status is 0 when the configured base is ready, else 4.
# quandelscope-sim --ports says that the simulation needs no port.
#
#   ports_test.sh <quandelscope> <quandelscope-sim>
set -uo pipefail
hardware=$1 simulation=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE
            -u QUANDELSCOPE_MACHINE_ROOT)

fail() {
  echo "FAIL: $*"
  sed 's/^/    | /' out.txt
  failures=$((failures + 1))
}

# expect <status> <line that must stand in the output> <command...>
expect() {
  local want_status=$1 want_line=$2
  shift 2
  timeout 20 "$@" >out.txt 2>err.txt
  local status=$? before=$failures
  [ "$status" -eq "$want_status" ] || fail "$* gave status $status, not $want_status"
  grep -q -F -x -e "$want_line" out.txt || fail "$* does not say '$want_line'"
  [ -s err.txt ] && sed 's/^/    stderr: /' err.txt
  [ "$failures" -eq "$before" ] && echo "ok: $want_line (status $status)"
}

# This machine has no printer port (the build machines have none); the test reads only.
if ls /proc/sys/dev/parport/parport* >/dev/null 2>&1; then
  echo "skipped: this machine has printer ports, so the no-port verdict is not expected"
else
  expect 4 "Printer ports (configured base 0x378):" "${no_display[@]}" "$hardware" --ports
  grep -q "^Not ready: this machine has no parallel port" out.txt ||
    fail "this machine's verdict is not the no-port one"
fi

expect 0 "quandelscope-sim needs no printer port: its programmer box is simulated, at whatever" \
  "${no_display[@]}" "$simulation" --ports

# A machine with one port at 0x378 through ppdev, for the user who runs this test.
tree=$work/machine
mkdir -p "$tree/proc/sys/dev/parport/parport0/devices" "$tree/dev" "$tree/etc" \
  "$tree/proc/self" "$tree/sys/module/parport_pc"
printf '888\t1912\n' >"$tree/proc/sys/dev/parport/parport0/base-addr"
printf 'PCSPP,TRISTATE,EPP\n' >"$tree/proc/sys/dev/parport/parport0/modes"
printf 'none\n' >"$tree/proc/sys/dev/parport/parport0/devices/active"
printf 'Character devices:\n  1 mem\n 99 ppdev\n\nBlock devices:\n  8 sd\n' >"$tree/proc/devices"
: >"$tree/dev/parport0"
chmod 0660 "$tree/dev/parport0"
uid=$(id -u) gid=$(id -g)
printf 'Pid:\t4000\nUid:\t%s\t%s\t%s\t%s\nGid:\t%s\t%s\t%s\t%s\nGroups:\t%s\nCapEff:\t0000000000000000\n' \
  "$uid" "$uid" "$uid" "$uid" "$gid" "$gid" "$gid" "$gid" "$gid" >"$tree/proc/self/status"
printf 'tech:x:%s:%s::/home/tech:/bin/sh\n' "$uid" "$gid" >"$tree/etc/passwd"
printf 'lp:x:%s:tech\n' "$gid" >"$tree/etc/group"

with_tree=("${no_display[@]}" QUANDELSCOPE_MACHINE_ROOT="$tree")
expect 0 "Ready: the port at 0x378 is /dev/parport0, through ppdev" \
  "${with_tree[@]}" "$hardware" --ports
grep -q "^  parport0  0x378   /dev/parport0    group lp 0660 .* PCSPP,TRISTATE,EPP$" out.txt ||
  fail "the table has no line for parport0"
grep -q -x "ppdev: loaded" out.txt || fail "ppdev is not reported loaded"

# The same machine without ppdev: the command that loads it.
printf 'Character devices:\n  1 mem\n\nBlock devices:\n  8 sd\n' >"$tree/proc/devices"
rm "$tree/dev/parport0"
expect 4 "  Run: sudo modprobe ppdev" "${with_tree[@]}" "$hardware" --ports

# The configured base comes from the settings file in the working directory.
printf '[Hardware]\nPortAdress=278\n' >QUELVARO.INI
expect 4 "Not ready: no port at 0x278; this machine's port is at 0x378 (parport0)" \
  "${with_tree[@]}" "$hardware" --ports
rm -f QUELVARO.INI

[ "$failures" -eq 0 ] && echo "all --ports answers as expected" || echo "$failures failed"
[ "$failures" -eq 0 ]
