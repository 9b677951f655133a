#!/bin/sh
# The whole browser check as one test: every page of the four scripts at
# desktop and phone width, under a private lighttpd on a free port.
# Usage: tests/browser-check/ci.sh BUILD-DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
"$here/../npm-setup.sh"
work="$build/browser-check"
status=0
node "$here/run.js" --build "$build" --work "$work" --port 0 || status=$?
[ "$status" -ne 0 ] && [ -f "$work/shots/report.txt" ] && cat "$work/shots/report.txt"
exit "$status"
