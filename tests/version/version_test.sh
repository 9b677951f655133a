#!/bin/sh
# SPDX-License-Identifier: MIT
# One version everywhere: each staged command's --version (the program's
# without a display, as its --help), the VERSION section of every assembled
# script, the man pages and the AppStream release all say the project's.
# Usage: version_test.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
stage="$build/stage"
fail() { echo "FAIL: $*" >&2; exit 1; }

for command in perl-qorver perl-qorver-compile perl-qorver-tryout perl-qorver-publish; do
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$stage/$command" --version) || fail "$command --version failed"
  [ "$said" = "$command $version" ] || fail "$command --version says '$said', not '$command $version'"
done
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$stage/perl-qorver" --help) || fail "perl-qorver --help failed without a display"
case $help in
  "usage: perl-qorver "*) ;;
  *) fail "perl-qorver --help does not start with its usage line: $help" ;;
esac

count=0
for template in "$stage"/templates/*/*.cgi.pqtmplt; do
  count=$((count + 1))
  # The line after "=head1 VERSION" and its blank line.
  line=$(sed -n '/^=head1 VERSION$/{n;n;p;q;}' "$template")
  case $line in
    "Perl-qorver "*" $version") ;;
    *) fail "$template: its VERSION section says '$line'" ;;
  esac
done
[ "$count" -eq 7 ] || fail "found $count assembled scripts, not 7"

for page in "$build"/man/*.1; do
  [ -e "$page" ] || fail "no man pages in $build/man"
  grep -q "^\.TH [^ ]* 1 \"[0-9-]*\" \"Perl-qorver $version\"" "$page" || fail "$page: .TH does not name $version"
done
for metainfo in "$build"/*.metainfo.xml; do
  [ -e "$metainfo" ] || fail "no AppStream metainfo in $build"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "$metainfo: no release $version"
done
echo "version $version everywhere"
