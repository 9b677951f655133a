#!/bin/sh
# The window as a screen reader sees it: the program started on this display
# inside a D-Bus session of its own, with the accessibility bus, and its
# accessible tree walked over AT-SPI (walk-tree.py).
# Usage: a11y_test.sh BUILD_DIR   (under tests/support/with-xvfb.sh)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
stage="$1/stage"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cp -R "$stage/." "$work/"
# The display must answer before the program starts on it.
n=0
until xdotool getdisplaygeometry >/dev/null 2>&1; do
  n=$((n + 1))
  if [ "$n" -gt 100 ]; then echo "the display $DISPLAY does not answer" >&2; exit 1; fi
  sleep 0.05
done
# The toolkit's bridge to the accessibility bus is what is tested here.
unset NO_AT_BRIDGE
export GTK_A11Y=atk
exec dbus-run-session -- /usr/bin/python3 "$here/walk-tree.py" "$work/perl-qorver" "$work"
