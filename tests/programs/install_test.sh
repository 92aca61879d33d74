#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installation: `cmake --install` into a fresh prefix, the list of what it put there, and
# the checks a distribution makes of it: desktop entries, AppStream metadata, the manual page,
# the icon theme, and the installed programs answering from their new home.
#
#   install_test.sh <build dir> <caption>
set -uo pipefail
build=$1 caption=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"

echo "installed into <prefix>:"
listing=$(cd "$prefix" && find . -mindepth 1 \( -type f -o -type l \) -printf '%M %P%l\n' |
  sed 's/\(^l[^ ]* [^ ]*\.gz\)\(.*\.gz\)$/\1 -> \2/' | sort -k2)
echo "$listing" | sed 's/^/  /'

expected=(
  bin/quandelscope
  bin/quandelscope-sim
  share/applications/de.quelvaron.Quandelscope.desktop
  share/applications/de.quelvaron.Quandelscope.Simulation.desktop
  share/doc/quandelscope/README.md
  share/doc/quandelscope/changelog.gz
  share/doc/quandelscope/panel.md
  share/doc/quandelscope/panel.png
  share/doc/quandelscope/copyright
  share/icons/hicolor/32x32/apps/quandelscope.png
  share/icons/hicolor/64x64/apps/quandelscope.png
  share/icons/hicolor/128x128/apps/quandelscope.png
  share/man/man1/quandelscope.1.gz
  share/man/man1/quandelscope-sim.1.gz
  share/metainfo/de.quelvaron.Quandelscope.metainfo.xml
  share/quandelscope/quandelscope.ico
)
actual=$(cd "$prefix" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | sort)
[ "$actual" = "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
  fail "the installed files differ from the expected list: $(diff <(echo "$actual") <(printf '%s\n' "${expected[@]}" | sort) | tr '\n' ' ')"
[ "$(readlink "$prefix/share/man/man1/quandelscope-sim.1.gz")" = quandelscope.1.gz ] ||
  fail "quandelscope-sim.1.gz does not name quandelscope.1.gz"
for p in quandelscope quandelscope-sim; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"
done

echo
echo "desktop-file-validate:"
for entry in "$prefix"/share/applications/*.desktop; do
  if out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ]; then
    echo "  $(basename "$entry"): valid"
  else
    fail "$(basename "$entry"): $out"
  fi
  exec_name=$(sed -n 's/^Exec=//p' "$entry")
  [ -x "$prefix/bin/$exec_name" ] || fail "$(basename "$entry") starts $exec_name, which is not installed"
done
names=$(sed -n 's/^Name=//p' "$prefix"/share/applications/*.desktop | sort -u | wc -l)
[ "$names" -eq 2 ] || fail "the two desktop entries carry the same name"

echo
echo "appstreamcli validate --no-net:"
if out=$(appstreamcli validate --no-net "$prefix"/share/metainfo/*.xml 2>&1); then
  echo "$out" | sed 's/^/  /'
else
  echo "$out" | sed 's/^/  /'
  fail "appstreamcli validate"
fi

echo
echo "man -l (warnings on):"
for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  lines=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | wc -l)
  if [ -z "$warnings" ] && [ "$lines" -gt 40 ]; then
    echo "  $(basename "$page"): $lines lines, no warnings"
  else
    fail "$(basename "$page"): $lines lines; $warnings"
  fi
done
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/quandelscope.1.gz" 2>/dev/null)
for section in NAME SYNOPSIS OPTIONS "PORT ACCESS" FILES "EXIT STATUS"; do
  echo "$page" | grep -q "^$section" || fail "the manual page has no section $section"
done
for word in quandelscope-sim QUELVARO.INI quandelscope-sim.ini /dev/parport "group lp" root; do
  echo "$page" | tr -s ' \n' ' ' | grep -q -F -- "$word" || fail "the manual page does not mention $word"
done

echo
echo "icons:"
for size in 32 64 128; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/quandelscope.png
  description=$(file -b "$icon")
  echo "  ${size}x${size}: $description"
  case $description in "PNG image data, $size x $size,"*) ;; *) fail "$icon is not a $size x $size PNG" ;; esac
done

echo
echo "the installed programs:"
for p in quandelscope quandelscope-sim; do
  version=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$p" --version)
  echo "  $p --version: $version"
  case $version in "$caption"*) ;; *) fail "$p --version shows '$version', not $caption" ;; esac
done

[ "$failures" -eq 0 ] && echo "installation as expected" || echo "$failures failed"
[ "$failures" -eq 0 ]
