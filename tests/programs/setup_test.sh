#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the README's two commands install: scripts/run-sim only what building and running the
# programs needs, scripts/test the rest as well; each prints exactly one install line when run
# by a user who is not root, and nothing when everything is there. Run against stand-ins for
# dpkg-query, id, apt-get and cmake, so that nothing is installed or built.
#
#   setup_test.sh <source dir>
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# What building and running the programs needs, and what only the tests and checks need.
program_packages="g++ cmake ninja-build pkg-config qt6-base-dev libgl-dev libxcb1-dev fonts-dejavu-core fonts-dejavu-extra"
test_packages="libgtest-dev libgmock-dev libbenchmark-dev qt6-base-private-dev xvfb xdotool x11-utils clang libclang-rt-14-dev clang-format desktop-file-utils appstream lintian man-db dpkg-dev file"
lean_packages="openbox"

mkdir -p "$work/bin"
# dpkg-query -W -f=... PACKAGE: installed when PACKAGE is a line of $FAKE_INSTALLED.
cat >"$work/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
package=${!#}
if grep -qx -- "$package" "$FAKE_INSTALLED" 2>/dev/null; then
  printf 'install ok installed'
else
  echo "dpkg-query: no packages found matching $package" >&2
  exit 1
fi
EOF
cat >"$work/bin/id" <<'EOF'
#!/usr/bin/env bash
[ "$1" = -u ] && echo "$FAKE_UID"
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_LOG"
EOF
# A build that stops at once: these tests are about what comes before it.
cat >"$work/bin/cmake" <<'EOF'
#!/usr/bin/env bash
echo "cmake $*" >>"$FAKE_LOG"
exit 3
EOF
chmod +x "$work/bin"/*

# Runs a command of the sources with the stand-ins: $1 the user id, $2 the installed packages
# (one word list), the rest the command. Leaves its output in $work/out and $work/err, its
# status in $status, the calls of apt-get and cmake in $work/log.
run() {
  local uid=$1 installed=$2
  shift 2
  printf '%s\n' $installed >"$work/installed"
  : >"$work/log"
  (cd "$source_dir" && PATH="$work/bin:$PATH" FAKE_UID=$uid FAKE_INSTALLED="$work/installed" \
    FAKE_LOG="$work/log" "$@" >"$work/out" 2>"$work/err" </dev/null)
  status=$?
}
lines() { grep -c '' "$1"; }
words() { tr ' ' '\n' | grep -v '^$' | sort; }
same_packages() { [ "$(echo "$1" | words)" = "$(echo "$2" | words)" ]; }

echo "a user who is not root, on a machine without any of the packages:"
for command in "scripts/run-sim" "scripts/setup programs"; do
  run 1000 "" $command
  [ $status -ne 0 ] || fail "$command succeeded without its packages"
  [ "$(lines "$work/out")" -eq 1 ] || fail "$command printed $(lines "$work/out") lines: $(cat "$work/out")"
  line=$(cat "$work/out")
  case "$line" in
    "sudo apt-get install -y "*) ;;
    *) fail "$command printed no install line: $line" ;;
  esac
  same_packages "${line#sudo apt-get install -y }" "$program_packages" ||
    fail "$command installs other packages than the programs need: $line"
  for p in $test_packages $lean_packages; do
    echo " $line " | grep -q " $p " && fail "$command installs the test package $p"
  done
  [ ! -s "$work/log" ] || fail "$command went on to: $(cat "$work/log")"
  echo "  $command: $line"
done
for command in "scripts/test" "scripts/setup" "scripts/setup all"; do
  run 1000 "" $command
  [ $status -ne 0 ] || fail "$command succeeded without its packages"
  [ "$(lines "$work/out")" -eq 1 ] || fail "$command printed $(lines "$work/out") lines: $(cat "$work/out")"
  line=$(cat "$work/out")
  expected="sudo apt-get install -y $program_packages $test_packages && sudo apt-get install -y --no-install-recommends $lean_packages"
  [ "$line" = "$expected" ] || fail "$command printed: $line"
  [ ! -s "$work/log" ] || fail "$command went on to: $(cat "$work/log")"
  echo "  $command: one line"
done

echo "a user who is not root, with the programs' packages there:"
run 1000 "$program_packages" scripts/run-sim
[ ! -s "$work/out" ] || fail "run-sim printed: $(cat "$work/out")"
grep -q "^cmake --preset programs" "$work/log" || fail "run-sim did not configure the programs preset: $(cat "$work/log")"
echo "  run-sim goes on to: $(head -n1 "$work/log")"
run 1000 "$program_packages" scripts/test
[ "$(cat "$work/out")" = "sudo apt-get install -y $test_packages && sudo apt-get install -y --no-install-recommends $lean_packages" ] ||
  fail "test printed: $(cat "$work/out")"
run 1000 "$program_packages $test_packages" scripts/test
[ "$(cat "$work/out")" = "sudo apt-get install -y --no-install-recommends $lean_packages" ] ||
  fail "test without openbox printed: $(cat "$work/out")"
echo "  test without openbox: $(cat "$work/out")"
run 1000 "$program_packages $test_packages $lean_packages" scripts/test
[ ! -s "$work/out" ] || fail "test with everything there printed: $(cat "$work/out")"
grep -q "^cmake --preset default" "$work/log" || fail "test did not configure the default preset: $(cat "$work/log")"

echo "root, on a machine without any of the packages:"
run 0 "" scripts/run-sim
grep "^apt-get install" "$work/log" >"$work/installs"
[ "$(lines "$work/installs")" -eq 1 ] || fail "run-sim as root: $(cat "$work/log")"
same_packages "$(sed 's/^apt-get install -y -qq //' "$work/installs")" "$program_packages" ||
  fail "run-sim as root installed: $(cat "$work/installs")"
grep -q "^cmake --preset programs" "$work/log" || fail "run-sim as root did not go on to build"
echo "  run-sim: $(cat "$work/installs")"
run 0 "" scripts/test
grep "^apt-get install" "$work/log" >"$work/installs"
[ "$(cat "$work/installs")" = "apt-get install -y -qq $program_packages $test_packages
apt-get install -y -qq --no-install-recommends $lean_packages" ] || fail "test as root installed: $(cat "$work/installs")"

run 1000 "" scripts/setup everything
[ $status -eq 2 ] || fail "an unknown set was not refused"

echo
if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all good"
