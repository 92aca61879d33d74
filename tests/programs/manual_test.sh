#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual page as it lies in the build tree, before any installation: man -l opens each of
# its three names there (the page, the compressed page and the simulator's link to it), and the
# page points to the panel's guide.
#
#   manual_test.sh <build dir>
set -uo pipefail
data=$1/data
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for page in quandelscope.1 quandelscope.1.gz quandelscope-sim.1.gz; do
  if ! text=$(MANWIDTH=100 man -l "$data/$page" 2>&1); then
    fail "man -l $page: $text"
    continue
  fi
  echo "$text" | grep -q '^QUANDELSCOPE(1)' || fail "$page does not open as QUANDELSCOPE(1)"
  echo "$text" | grep -q 'docs/panel.md' || fail "$page does not point to docs/panel.md"
  echo "  man -l $page: $(echo "$text" | grep -c '') lines"
done
[ -e "$data/quandelscope-sim.1.gz" ] || fail "quandelscope-sim.1.gz points to a missing file"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all good"
