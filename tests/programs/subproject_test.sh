#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The project as another project's subproject: a tiny outer project takes it in with
# add_subdirectory, configures (every path of the tree must come from the project, not from the
# outer source folder) and builds the resources: the resource compiler, which includes from src/,
# run at build time on the images of res/. Only the programs are built there: no tests, no benchmarks.
#
#   subproject_test.sh <source dir> <C++ compiler>
set -euo pipefail
source=$1 compiler=$2
outer=$(mktemp -d)
trap 'rm -rf "$outer"' EXIT
cat >"$outer/CMakeLists.txt" <<OUTER
cmake_minimum_required(VERSION 3.25)
project(outer LANGUAGES CXX)
add_subdirectory("$source" quandelscope)
OUTER
cmake -S "$outer" -B "$outer/build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE=Debug -DQS_WERROR=ON >"$outer/configure.log" 2>&1 ||
  { cat "$outer/configure.log"; exit 1; }
cmake --build "$outer/build" --target qs_res >"$outer/build.log" 2>&1 ||
  { cat "$outer/build.log"; exit 1; }
targets=$(cmake --build "$outer/build" --target help | sed -n 's/: .*//p')
for wanted in quandelscope quandelscope-sim; do
  grep -q -x "$wanted" <<<"$targets" || { echo "no target $wanted"; exit 1; }
done
for unwanted in ui_tests link_tests link_bench; do
  if grep -q -x "$unwanted" <<<"$targets"; then echo "the subproject builds $unwanted"; exit 1; fi
done
[ -f "$outer/build/quandelscope/res/image_resources.cpp" ] || { echo "the images were not compiled"; exit 1; }
grep -q 'quandelscope/bin' "$outer/build/build.ninja" || { echo "programs not under quandelscope/bin"; exit 1; }
echo "configured and built as a subproject: programs under <outer build>/quandelscope/bin, no tests"
