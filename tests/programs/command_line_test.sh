#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The command line of the built programs: --help and --version answer on standard output
# without a display, any other argument is refused with one line and status 2, and a start
# without a display says so in one line with status 1 (no abort, no core dump).
#
#   command_line_test.sh <quandelscope> <quandelscope-sim> <caption>
set -uo pipefail
hardware=$1 simulation=$2 caption=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

# Nothing that could reach a window system: the programs must not need one for these answers.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE)

# run <expected status> <what stdout must be: text, "empty" or "usage"> <stderr lines> <program>
#     [arguments...]; the environment comes from $environment.
run() {
  local want_status=$1 want_out=$2 want_err_lines=$3 program=$4
  shift 4
  "${environment[@]}" timeout 20 "$program" "$@" >out.txt 2>err.txt
  local status=$?
  local err_lines
  err_lines=$(wc -l <err.txt)
  local verdict=ok
  [ "$status" -eq "$want_status" ] || verdict="FAIL (status $status)"
  case $want_out in
    empty) [ ! -s out.txt ] || verdict="FAIL (output on stdout)" ;;
    usage) head -n 1 out.txt | grep -q "^Usage: $(basename "$program") " || verdict="FAIL (no usage)" ;;
    *) [ "$(cat out.txt)" = "$want_out" ] || verdict="FAIL (stdout '$(head -c 200 out.txt)')" ;;
  esac
  [ "$err_lines" -eq "$want_err_lines" ] || verdict="FAIL ($err_lines lines on stderr)"
  printf '%-17s %-28s status %-3s %s\n' "$(basename "$program")" "${label:-$*}" "$status" "$verdict"
  [ -s err.txt ] && sed 's/^/    stderr: /' err.txt
  [ "$verdict" = ok ] || failures=$((failures + 1))
  label=
}

unserved=4321
while [ -e /tmp/.X11-unix/X$unserved ]; do unserved=$((unserved + 1)); done

for program in "$hardware" "$simulation"; do
  name=$(basename "$program")
  version=$caption
  [ "$name" = quandelscope-sim ] && version="$caption (simulation)"
  environment=("${no_display[@]}")
  run 0 usage 0 "$program" --help
  run 0 "$version" 0 "$program" --version
  run 0 "$version" 0 "$program" --version --help
  run 2 empty 1 "$program" --bogus
  run 2 empty 1 "$program" --help --bogus
  run 2 empty 1 "$program" -platform offscreen
  label="(one line for 'a<newline>b')" run 2 empty 1 "$program" $'a\nb'
  label="(no arguments, no display)" run 1 empty 1 "$program"
  grep -q "DISPLAY is not set; run it on a desktop with X, or name a Qt platform in QT_QPA_PLATFORM" \
    err.txt || { echo "    FAIL: the line does not say what is missing and how to run"; failures=$((failures + 1)); }
  environment=("${no_display[@]}" DISPLAY=:$unserved)
  label="(DISPLAY=:$unserved, no server)" run 1 empty 1 "$program"
  grep -q "cannot open display :$unserved" err.txt ||
    { echo "    FAIL: the display is not named"; failures=$((failures + 1)); }
  environment=("${no_display[@]}" QT_QPA_PLATFORM=bogus)
  label="(QT_QPA_PLATFORM=bogus)" run 1 empty 1 "$program"
  grep -q "Qt has no platform bogus" err.txt ||
    { echo "    FAIL: the platform is not named"; failures=$((failures + 1)); }
done

# Nothing was started: no settings file, no trace, no core file.
leftovers=$(ls -A)
leftovers=$(echo "$leftovers" | grep -v -x -e out.txt -e err.txt || true)
if [ -n "$leftovers" ]; then
  echo "FAIL: files left in the working directory: $leftovers"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all command-line answers as expected" || echo "$failures failed"
[ "$failures" -eq 0 ]
