#!/bin/sh
# SPDX-License-Identifier: MIT
# The installed program as a user meets it: `cmake --install` into a fresh
# prefix, the desktop entry valid, its Exec line started on a display with
# an empty home, the main window mapped from a per-user copy of the tree,
# and nothing written under the prefix. A newer install refreshes what the
# program ships and keeps what the user changed.
# Usage: install_test.sh BUILD_DIR   (run under tests/support/with-xvfb.sh)
set -eu
build=$1
work=$(mktemp -d)
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=tests/support/main-window.sh
. "$(dirname "$0")/../support/main-window.sh"

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"
for f in bin/perl-qorver bin/perl-qorver-compile bin/perl-qorver-tryout \
  share/icons/hicolor/48x48/apps/perl-qorver.png share/icons/hicolor/scalable/apps/perl-qorver.svg \
  share/man/man1/perl-qorver.1.gz share/doc/perl-qorver/copyright share/perl-qorver/tree/ref/defaults.pqref \
  share/perl-qorver/tree/templates/feedback/feedback.cgi.pqtmplt; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
entry="$prefix/share/applications/perl-qorver.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"

exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -x "$exec_line" ] || fail "the desktop entry's Exec ($exec_line) is not an installed program"
(cd "$prefix" && find . | sort) >"$work/before"

home="$work/home"
mkdir -p "$home"
HOME=$home XDG_DATA_HOME="" "$exec_line" >"$work/program.log" 2>&1 &
pid=$!
pq_wait_for_main_window "$pid" "$work/program.log" 10
tree="$home/.local/share/perl-qorver"
[ -f "$tree/ref/defaults.pqref" ] || fail "no per-user tree in $tree"
[ -d "$tree/output/feedback" ] || fail "the per-user tree has no output folders"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""
(cd "$prefix" && find . | sort) >"$work/after"
cmp -s "$work/before" "$work/after" || fail "files appeared under the prefix: $(diff "$work/before" "$work/after")"

# A later version: shipped files refreshed, the user's own kept.
echo "my own defaults" >"$tree/ref/defaults.pqref"
echo "my project" >"$tree/proj/Mine"
echo "stale" >"$tree/templates/feedback/feedback.readme.pqtmplt"
echo "9.9.9" >"$prefix/share/perl-qorver/VERSION"
HOME=$home "$prefix/bin/perl-qorver-compile" --help >/dev/null || fail "perl-qorver-compile --help"
[ "$(cat "$tree/ref/defaults.pqref")" = "my own defaults" ] || fail "a newer version overwrote the user's defaults"
[ "$(cat "$tree/proj/Mine")" = "my project" ] || fail "a newer version touched a saved project"
cmp -s "$tree/templates/feedback/feedback.readme.pqtmplt" \
  "$prefix/share/perl-qorver/tree/templates/feedback/feedback.readme.pqtmplt" ||
  fail "a newer version did not refresh the shipped templates"

# The installed compile command works in the per-user tree.
cp "$prefix/share/perl-qorver/tree/ref/defaults.pqref" "$tree/proj/Site"
HOME=$home "$prefix/bin/perl-qorver-compile" Site feedback >/dev/null || fail "installed perl-qorver-compile"
[ -s "$tree/output/feedback/feedback.cgi" ] || fail "installed perl-qorver-compile wrote no script"
echo "install test passed"
