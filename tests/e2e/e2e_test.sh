#!/bin/sh
# SPDX-License-Identifier: MIT
# The whole product end to end, as its users meet it. In a temporary copy of
# the staged runtime tree holding the settings of a real-looking site, the
# program is started on this display and Compile Project is pressed through
# its accelerator; perl-qorver-tryout then serves what it wrote (the scripts
# in a cgi-bin under lighttpd, the snippets pasted into pages, a recording
# sendmail) and headless Chromium uses the site as a visitor (visit.js).
# Screenshots go to BUILD/e2e-shots/.
# Usage: e2e_test.sh BUILD_DIR   (run under tests/support/with-xvfb.sh)
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
stage="$build/stage"
shots="$build/e2e-shots"
work=$(mktemp -d)
program=""
tryout=""
# shellcheck disable=SC2317  # called by the trap below
cleanup() {
  for p in $program $tryout; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }

# The browser side's npm packages (tests/package.json), shared with the
# browser check.
"$here/../npm-setup.sh" || fail "tests/npm-setup.sh could not install the npm packages"

tree="$work/tree"
mkdir -p "$tree"
for dir in templates ref faq skins; do cp -R "$stage/$dir" "$tree/$dir"; done
mkdir -p "$tree/proj"
for kind in feedback referral maillist search msgboard guestbook login; do mkdir -p "$tree/output/$kind"; done
cp "$here/riverside.pqref" "$tree/ref/defaults.pqref"

# The window: started in the tree, Compile Project by its accelerator.
(cd "$tree" && exec "$stage/perl-qorver") >"$work/program.log" 2>&1 &
program=$!
n=0
until window=$(xdotool search --onlyvisible --name '^#!/perl -qorver$' 2>/dev/null | head -n1) && [ -n "$window" ]; do
  n=$((n + 1))
  [ "$n" -le 200 ] || fail "no main window: $(cat "$work/program.log")"
  sleep 0.05
done
xdotool mousemove --window "$window" 200 200 windowfocus "$window" 2>/dev/null || true
xdotool key alt+g
# Compile Project syncs each of its files to disk: on a disk busy with other
# work that alone can take many seconds, so the message gets a minute.
n=0
until xdotool search --name '^Alert\.\.$' >/dev/null 2>&1; do
  n=$((n + 1))
  [ "$n" -le 1200 ] || fail "Compile Project showed no message within a minute: $(cat "$work/program.log")"
  sleep 0.05
done
sleep 0.3
rm -rf "$shots"
mkdir -p "$shots"
import -window root "$shots/window-compiled.png" || true
missing=""
for kind in feedback referral maillist search msgboard guestbook login; do
  [ -s "$tree/output/$kind/$kind.cgi" ] || missing="$missing $kind"
done
[ -z "$missing" ] || fail "Compile Project wrote no script for:$missing"
kill "$program"
wait "$program" 2>/dev/null || true
program=""

# A page for the search to find, as any site has.
mkdir -p "$work/site/htdocs"
cat >"$work/site/htdocs/breads.html" <<'HTML'
<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Our breads</title></head>
<body><main><h1>Our breads</h1><p>Sourdough baked every morning from our own starter.</p></main></body></html>
HTML

port=$(perl -MIO::Socket::INET -e 'print IO::Socket::INET->new(LocalAddr=>"127.0.0.1",LocalPort=>0,Listen=>1)->sockport')
perl "$stage/perl-qorver-tryout" --tree "$tree" --work "$work/site" --port "$port" --no-open \
  >"$work/tryout.out" 2>"$work/tryout.log" &
tryout=$!
n=0
until [ -s "$work/tryout.out" ]; do
  n=$((n + 1))
  [ "$n" -le 200 ] || fail "perl-qorver-tryout did not start: $(cat "$work/tryout.log")"
  kill -0 "$tryout" 2>/dev/null || fail "perl-qorver-tryout stopped: $(cat "$work/tryout.log")"
  sleep 0.05
done
url=$(head -n1 "$work/tryout.out")

status=0
node "$here/visit.js" "$url" "$shots" "$work/site" "$tree/faq/index.html" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- scripts' error log" >&2
  tail -n 40 "$work/site/scripts-stderr.log" >&2 2>/dev/null || true
fi
exit "$status"
