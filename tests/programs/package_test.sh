#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: built with CPack from the build tree into a fresh directory, shown with
# dpkg-deb --info and --contents, and checked by lintian. Every tag lintian still gives has
# its reason below; a tag without one fails the test, so a new one is looked at.
#
#   package_test.sh <build dir>
set -uo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Tag (or tag and the first word of its detail), then why it stays.
declare -A reasons=(
  [binary-has-unneeded-section]="CPack strips with plain strip, which keeps .comment (the compiler's name); it takes a few bytes"
  [hardening-no-bindnow]="Debian's default build flags leave bindnow off as well; lazy binding keeps the start-up short"
  [hardening-no-fortify-functions]="_FORTIFY_SOURCE comes with the packager's flags (dpkg-buildflags), not with CMake's build types"
  [spelling-error-in-binary Programm]="German, in the panel's texts as the program shows them (\"Dieses Programm ...\")"
)

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; fail "cpack"; }
package=$(ls "$out"/*.deb 2>/dev/null | head -n 1)
[ -n "$package" ] || { fail "no package built"; exit 1; }
echo "package: $(basename "$package")"
echo
echo "dpkg-deb --info:"
dpkg-deb --info "$package" | sed 's/^/  /'
echo
echo "dpkg-deb --contents:"
dpkg-deb --contents "$package" | awk '{ $3 = ""; $4 = ""; $5 = ""; print }' | sed 's/^/  /'

control=$(dpkg-deb --field "$package")
contents=$(dpkg-deb --contents "$package")
echo "$control" | grep -q '^Depends: .*libqt6widgets6' || fail "Depends does not name the Qt libraries"
echo "$control" | grep -q '^Depends: .*libc6' || fail "Depends was not computed from the programs"
echo "$control" | grep -A20 '^Description:' | grep -q 'group lp' ||
  fail "the description does not name the group lp"
for path in ./usr/bin/quandelscope ./usr/bin/quandelscope-sim ./usr/share/man/man1/quandelscope.1.gz \
  ./usr/share/applications/de.quelvaron.Quandelscope.desktop \
  ./usr/share/metainfo/de.quelvaron.Quandelscope.metainfo.xml \
  ./usr/share/doc/quandelscope/copyright; do
  echo "$contents" | grep -q " $path\( \|$\)" || fail "the package lacks $path"
done
dpkg-deb --fsys-tarfile "$package" | tar -xO ./usr/share/doc/quandelscope/copyright 2>/dev/null |
  grep -q '^License: GPL-3+$' || fail "the copyright file does not name the licence"
echo "$contents" | awk '{ print $2 }' | grep -v -x root/root &&
  fail "files not owned by root"

echo
echo "lintian:"
tags=$(lintian --pedantic --display-info --display-experimental "$package" 2>&1 |
  grep -v 'running with root privileges' | grep -E '^[A-Z]: ')
echo "$tags" | grep -q '^E: ' && fail "lintian reports an error"
if [ -z "$tags" ]; then
  echo "  no tags"
else
  while read -r level _ tag detail; do
    word=${detail%% *}
    reason=${reasons["$tag $word"]:-${reasons[$tag]:-}}
    if [ -n "$reason" ]; then
      echo "  $level $tag $detail"
      echo "      why: $reason"
    else
      echo "  $level $tag $detail"
      fail "lintian tag $tag has no reason here"
    fi
  done <<<"$tags"
fi

[ "$failures" -eq 0 ] && echo "package as expected" || echo "$failures failed"
[ "$failures" -eq 0 ]
