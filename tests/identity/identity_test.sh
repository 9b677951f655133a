#!/bin/sh
# SPDX-License-Identifier: MIT
# What the program says it is: one version everywhere (each staged
# command's --version, the program's without a display as its --help; the
# VERSION section of every assembled script, which carries its licence too;
# the man pages; the AppStream release), metainfo that appstreamcli
# accepts, and an icon at every hicolor size, rendered from the SVG.
# Usage: identity_test.sh BUILD_DIR VERSION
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
  grep -q '^SPDX-License-Identifier: MIT$' "$template" || fail "$template: no SPDX licence line in its POD"
done
[ "$count" -eq 7 ] || fail "found $count assembled scripts, not 7"

for page in "$build"/man/*.1; do
  [ -e "$page" ] || fail "no man pages in $build/man"
  grep -q "^\.TH [^ ]* 1 \"[0-9-]*\" \"Perl-qorver $version\"" "$page" || fail "$page: .TH does not name $version"
done
for metainfo in "$build"/*.metainfo.xml; do
  [ -e "$metainfo" ] || fail "no AppStream metainfo in $build"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "$metainfo: no release $version"
  appstreamcli validate --no-net --pedantic "$metainfo" >"$build/metainfo-validate.log" 2>&1 ||
    fail "appstreamcli rejects $metainfo: $(cat "$build/metainfo-validate.log")"
done

for size in 16 24 32 48 64 128 256; do
  png="$stage/icons/hicolor/${size}x$size/apps/perl-qorver.png"
  [ -s "$png" ] || fail "no ${size}x$size icon"
  [ "$(identify -format '%wx%h' "$png")" = "${size}x$size" ] || fail "$png is not ${size}x$size"
done
cmp -s "$stage/icons/hicolor/scalable/apps/perl-qorver.svg" "$(dirname "$0")/../../packaging/perl-qorver.svg" ||
  fail "the staged scalable icon is not packaging/perl-qorver.svg"
echo "version $version everywhere; metainfo valid; icons at every size"
