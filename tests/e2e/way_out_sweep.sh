#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The ways out of the built quandelscope-sim, with the runs of two signals close behind each
# other (back to back, 2 ms and 5 ms apart) made many times over, and every run's ending in one
# table: relays, volts and lines at the end of the trace, whether the settings were saved, and
# the exit status. The suite makes those runs twice each; this makes them as often as asked.
#
#   tests/e2e/way_out_sweep.sh [build directory] [repetitions]    (build/default, 20)
set -eu
build=${1:-build/default}
repetitions=${2:-20}
log=$(mktemp)
trap 'rm -f "$log" "$log.rows"' EXIT
status=0
QS_WAYOUT_REPEAT=$repetitions "$build/bin/e2e_tests" --gtest_filter='WayOutEndToEnd.*:ProgramEndToEnd.OfTwoCopies*' \
  >"$log" 2>&1 || status=$?
# The tables, one header for all of them.
awk '/^way out / { if (!seen) print; seen = 1; table = 1; next }
     NF == 0 || /^\[/ || /^\// { table = 0; next }
     table { print }' "$log" >"$log.rows"
cat "$log.rows"
rows=$(($(grep -c . "$log.rows" || true) - 1))
dark=$(grep -cE ' all +VCC 0\.00 V, VPP 0\.00 V +all low ' "$log.rows" || true)
echo
echo "$dark of $rows runs ended with every relay open, both supplies at 0 V and every line low"
grep -E '^\[  (PASSED|FAILED) ' "$log" || true
exit $status
