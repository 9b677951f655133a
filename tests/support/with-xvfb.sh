#!/bin/sh
# Runs one test program on a display of its own: a private Xvfb picked with
# -displayfd, so parallel test binaries never share a pointer or a focus.
# With --wm first, openbox manages the display as a desktop's window manager
# would (stacking, raising on click); the test waits for it to be ready.
# With --theme NAME, the toolkit draws with that theme (GTK_THEME) instead
# of the light Adwaita.
# Usage: with-xvfb.sh [--wm] [--theme NAME] program [args]
set -eu
wm=no
theme=Adwaita
if [ "${1:-}" = "--wm" ]; then
  wm=yes
  shift
fi
if [ "${1:-}" = "--theme" ]; then
  theme=$2
  shift 2
fi
fifo_dir=$(mktemp -d)
wm_pid=
trap 'kill $wm_pid "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT INT TERM
exec 3>"$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$fifo_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
n=0
while [ ! -s "$fifo_dir/display" ]; do
  n=$((n + 1))
  if [ "$n" -gt 100 ]; then echo "Xvfb did not start" >&2; cat "$fifo_dir/xvfb.log" >&2; exit 1; fi
  sleep 0.05
done
DISPLAY=":$(head -n1 "$fifo_dir/display")"
export DISPLAY
if [ $wm = yes ]; then
  openbox --sm-disable >"$fifo_dir/wm.log" 2>&1 &
  wm_pid=$!
fi
export GSETTINGS_BACKEND=memory GTK_THEME="$theme" NO_AT_BRIDGE=1 G_DEBUG=fatal-criticals
"$@"
