#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The check from the command line, as a technician runs it: `quandelscope-sim --check` with no
# display, on a healthy box and on three faulty ones, without a programmer, with a sibling busy
# with the box, stopped by Ctrl-C; the report as a table and as JSON valid against its schema;
# every check one line in the results journal, which moves aside at its size limit.
#
#   check_test.sh <quandelscope-sim> <registry_window_holder> <schema> <validate_report.py>
set -uo pipefail
simulation=$1 holder=$2 schema=$3 validate=$4

work=$(mktemp -d)
holder_pid=
check_pid=
cleanup() {
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  [ -n "$check_pid" ] && kill -9 "$check_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
failures=0
fail() {
  echo "    FAIL: $*"
  failures=$((failures + 1))
}

# Never the user's journal, session or display.
export XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
journal=$XDG_STATE_HOME/quandelscope/journal.jsonl
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE)
# The check raises its priority as the panel's start does; run by root, as in CI, that would be
# granted and its busy waits would take a core from everything else. Here it is refused, as
# wherever the system grants less.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && command -v prlimit >/dev/null; then
  no_display=(setpriv --bounding-set -sys_nice prlimit --rtprio=0:0 --nice=0:0 -- "${no_display[@]}")
fi

box() {  # box <[Faults] lines...>: an instant box with these faults
  printf '[Simulator]\nRealtime=0\nTrace=%s\n[Faults]\n' "$work/trace.txt" >quandelscope-sim.ini
  for line in "$@"; do printf '%s\n' "$line" >>quandelscope-sim.ini; done
  rm -f trace.txt
}

lines() { [ -f "$journal" ] && wc -l <"$journal" || echo 0; }

# check <label> <expected status> [options...]: runs the check, its table in out.txt, its JSON
# in report.json, and looks at the status, the journal and the schema.
check() {
  local label=$1 want=$2
  shift 2
  local before
  before=$(lines)
  "${no_display[@]}" timeout 60 "$simulation" --check --json report.json "$@" >out.txt 2>err.txt
  local status=$?
  printf '%-34s status %-3s' "$label" "$status"
  if [ "$status" -ne "$want" ]; then
    echo
    fail "status $status, wanted $want"
    sed 's/^/    /' out.txt err.txt
    return
  fi
  echo " ok"
  if [ -z "${rotating:-}" ]; then
    [ "$(lines)" -eq $((before + 1)) ] || fail "the journal did not get exactly one line"
  fi
  python3 "$validate" "$schema" report.json >validate.txt || {
    fail "the report does not match the schema"
    sed 's/^/    /' validate.txt
  }
  [ "$(tail -n 1 "$journal")" = "$(cat report.json)" ] || fail "the journal's line is not the report"
}

expect_out() { grep -qF -- "$1" out.txt || fail "the table lacks: $1"; }
expect_json() {
  python3 -c "import json,sys; r=json.load(open('report.json')); sys.exit(0 if ($1) else 1)" ||
    fail "the JSON report lacks: $1"
}

box
check "healthy box" 0
expect_out "Result: every test passed (exit status 0)"
expect_json "[t['name'] for t in r['tests']] == ['Suche', 'Kabeltest', 'BitToggle'] and r['findings'] == []"
[ ! -e QUELVARO.INI ] || fail "the check wrote QUELVARO.INI"
[ ! -s err.txt ] || fail "standard error, no terminal, is not empty: $(head -c 200 err.txt)"
# On a terminal the progress is drawn there, each bar full at the end of its test.
if command -v script >/dev/null; then
  "${no_display[@]}" script -qec "'$simulation' --check >/dev/null" /dev/null >tty.txt 2>&1
  grep -qF "Kabeltest [##############################]" tty.txt || fail "no progress on a terminal"
fi
# The trace ends with the switch-off: the last transfer takes register 4 to 0.
[ "$(grep ' reg ' trace.txt | tail -n 1 | cut -d' ' -f2-)" = "reg 4 0x00" ] ||
  fail "the trace does not end with the switch-off"

box DataStuckLow=0x08
check "socket D3 stuck at 0" 1
expect_out "Kabeltest   FAILED       100000    50000"
expect_out "D3 (socket pin 17) is stuck at 0"
expect_json "any(f['kind'] == 'stuck-at-0' and f['line'] == 'D3' and f['socket_pin'] == 17 and f['db25_pin'] == 5 and f['test'] == 'Kabeltest' for f in r['findings'])"

box CableStatusStuckLow=0x20
check "cable PaperOut stuck at 0" 1
expect_out "read-back line PaperOut (DB-25 pin 12) is stuck at 0"
expect_json "any(f['kind'] == 'read-back-stuck-at-0' and f['signal'] == 'PaperOut' and f['db25_pin'] == 12 for f in r['findings'])"
expect_json "not any(f['kind'] == 'stuck-at-0' for f in r['findings'])"

box DataBridge=2,3
check "socket D2 and D3 bridged" 1
expect_out "D2 (socket pin 15) and D3 (socket pin 17) are bridged"
expect_json "any(f['kind'] == 'bridged' and f['line'] == 'D2' and f['other']['line'] == 'D3' for f in r['findings'] if f['test'] == 'Kabeltest')"

box NoAnswer=0xFF
check "no programmer" 3
expect_out "Result: no programmer answered the search (exit status 3)"
expect_json "r['outcome'] == 'no-programmer' and [t['name'] for t in r['tests']] == ['Suche']"

# This run's port from the command line: nothing answers at 0x278, and QUELVARO.INI stays.
box
printf '[Hardware]\r\nPortAdress=378\r\n' >QUELVARO.INI
check "--port 278 (no box there)" 3 --port 278
expect_json "r['port']['base'] == '0x278'"
[ "$(cat QUELVARO.INI)" = "$(printf '[Hardware]\r\nPortAdress=378\r')" ] || fail "QUELVARO.INI changed"
rm -f QUELVARO.INI

# A sibling of the family busy with the box.
"$holder" hold QuelvaronDevil >holder.txt &
holder_pid=$!
for _ in $(seq 100); do grep -q ready holder.txt 2>/dev/null && break; sleep 0.05; done
check "a sibling's busy window" 4
grep -q "QuelvaronDevil" err.txt || fail "the refusal does not say why"
expect_json "r['outcome'] == 'port-unusable' and r['tests'] == []"
kill "$holder_pid"
wait "$holder_pid" 2>/dev/null
holder_pid=

# Ctrl-C during the cable test, on a box in real time (the test would take half a minute).
box
sed -i 's/^Realtime=0/Realtime=1/' quandelscope-sim.ini
# A shell without job control starts its background commands with Ctrl-C ignored, and the
# program keeps a signal ignored that it was started with: the check is started with the
# terminal's default instead, as from an interactive shell.
"${no_display[@]}" python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$simulation" --check --json report.json >out.txt 2>err.txt &
check_pid=$!
before=$(lines)
for _ in $(seq 200); do
  [ -f trace.txt ] && [ "$(grep -c ' reg 10 ' trace.txt)" -gt 200 ] && break
  sleep 0.05
done
# Meanwhile a second check is turned away: the first one holds the box.
mkdir -p second && cp quandelscope-sim.ini second/
(cd second && "${no_display[@]}" "$simulation" --check >out.txt 2>err.txt)
status=$?
printf '%-34s status %-3s' "a second check meanwhile" "$status"
if [ "$status" -eq 4 ]; then echo " ok"; else echo; fail "status $status, wanted 4"; fi
kill -INT "$check_pid"
wait "$check_pid"
status=$?
check_pid=
printf '%-34s status %-3s' "SIGINT during Kabeltest" "$status"
if [ "$status" -eq 130 ]; then echo " ok"; else echo; fail "status $status, wanted 130"; fi
expect_json "r['outcome'] == 'cancelled' and r['exit_status'] == 130"
expect_json "[(t['name'], t['outcome']) for t in r['tests']] == [('Suche', 'passed'), ('Kabeltest', 'cancelled'), ('BitToggle', 'not-run')]"
expect_out "Result: cancelled (exit status 130)"
[ "$(grep ' reg ' trace.txt | tail -n 1 | cut -d' ' -f2-)" = "reg 4 0x00" ] ||
  fail "the trace does not end with the switch-off"
grep ' reg ' trace.txt | tail -n 60 | grep -q ' reg 6 0x00' || fail "no address switch-off in the trace"
# One line each: the turned-away check's and the cancelled one's.
[ "$(lines)" -eq $((before + 2)) ] || fail "the journal does not hold both checks"
[ "$(tail -n 1 "$journal")" = "$(cat report.json)" ] || fail "the cancelled check's line is not last"
python3 "$validate" "$schema" report.json >/dev/null || fail "the cancelled report does not match"

# The whole journal is valid, and the validator does see a broken report.
python3 "$validate" "$schema" "$journal" >validate.txt || fail "the journal does not match: $(cat validate.txt)"
sed 's/"outcome":"cancelled"/"outcome":"maybe"/' report.json >broken.json
python3 "$validate" "$schema" broken.json >/dev/null && fail "the validator passes a broken report"

# --journal shows the last entries, newest last.
"${no_display[@]}" "$simulation" --journal 2 >out.txt 2>err.txt || fail "--journal failed"
[ "$(wc -l <out.txt)" -eq 4 ] || fail "--journal 2 did not print a heading and two entries"
expect_out "cancelled"

# At its limit of 1 MiB the journal moves aside, and a new one starts with the next check.
rm -f "$journal".1
python3 -c "
import sys
limit = 1024 * 1024
line = open(sys.argv[1]).readline()
with open(sys.argv[1], 'a') as f:
    while f.tell() + len(line) <= limit - 10: f.write(line)
    f.write('x' * (limit - 11 - f.tell()) + '\n')  # no record: passed over when read
" "$journal"
[ "$(wc -c <"$journal")" -eq $((1024 * 1024 - 10)) ] || fail "the journal was not filled"
box
rotating=1 check "the journal at its size limit" 0
[ -f "$journal.1" ] && [ "$(wc -c <"$journal.1")" -le $((1024 * 1024)) ] || fail "no old journal kept"
[ "$(wc -l <"$journal")" -eq 1 ] || fail "the new journal does not start with one line"

# A journal that cannot be written is said once; the check goes on and says its result.
box
mkdir -p unwritable && printf 'x' >unwritable/state
XDG_STATE_HOME=$work/unwritable/state "${no_display[@]}" "$simulation" --check >out.txt 2>err.txt
status=$?
printf '%-34s status %-3s' "journal not writable" "$status"
[ "$status" -eq 0 ] && echo " ok" || { echo; fail "status $status"; }
[ "$(grep -c 'results journal' err.txt)" -eq 1 ] || fail "the journal's failure is not said once"

# --json - : the report alone on standard output, one line, valid.
box
"${no_display[@]}" "$simulation" --check --json - >out.json 2>err.txt
[ $? -eq 0 ] && [ "$(wc -l <out.json)" -eq 1 ] || fail "--json - did not give one line"
python3 "$validate" "$schema" out.json >/dev/null || fail "--json - is not a valid report"

# Options of the check need the check.
"${no_display[@]}" "$simulation" --json x.json >out.txt 2>err.txt
[ $? -eq 2 ] && grep -q -- "--json needs --check" err.txt || fail "--json without --check not refused"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "every check ran as expected"
