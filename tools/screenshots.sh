#!/bin/sh
# SPDX-License-Identifier: MIT
# Takes a PNG of the main window for each of its nine settings pages: the two
# upper pages (shown with the first lower page) and the seven lower pages,
# then the last page under each of the four built-in skins.
# The program runs on a private Xvfb from a scratch copy of the staged tree,
# so the staged files are never touched.
# Usage: tools/screenshots.sh <build-dir> [out-dir]   (default out-dir: screenshots/)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 <build-dir> [out-dir]" >&2
  exit 2
fi
stage=$(cd "$1" && pwd)/stage
out=${2:-"$here/screenshots"}
if [ ! -x "$stage/perl-qorver" ]; then
  echo "$stage/perl-qorver not found: build the program first" >&2
  exit 1
fi
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is needed (packages xvfb, xdotool, imagemagick)" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
xvfb_pid=
prog_pid=
cleanup() {
  if [ -n "$prog_pid" ]; then kill "$prog_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A display of our own; -displayfd tells us which number it took.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
n=0
while [ ! -s "$work/display" ]; do
  n=$((n + 1))
  if [ "$n" -gt 100 ]; then echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; fi
  sleep 0.05
done
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

cp -R "$stage" "$work/stage"
(cd "$work/stage" && exec ./perl-qorver) >"$work/program.log" 2>&1 &
prog_pid=$!

main_window=
n=0
while [ -z "$main_window" ]; do
  n=$((n + 1))
  if [ "$n" -gt 100 ] || ! kill -0 "$prog_pid" 2>/dev/null; then
    echo "the main window did not appear" >&2
    cat "$work/program.log" >&2
    exit 1
  fi
  sleep 0.1
  main_window=$(xdotool search --onlyvisible --name '^#!/perl -qorver$' 2>/dev/null | head -n1 || true)
done
sleep 0.5

# An alert about missing defaults would stand in front of the pages.
for alert in $(xdotool search --onlyvisible --name '^Alert\.\.$' 2>/dev/null || true); do
  xdotool windowunmap --sync "$alert"
done

# Without a window manager the keyboard follows the pointer unless the focus
# is set; set it, and park the pointer off the window so that no tip shows.
xdotool windowfocus --sync "$main_window"
xdotool mousemove 0 0
eval "$(xdotool getwindowgeometry --shell "$main_window")"

shot() {
  sleep 0.4
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$1.png"
  echo "$out/$1.png"
}

# Start-up leaves the focus in Site Name, on the first upper page; the
# notebook takes Ctrl+Page Down from a field of its page.
shot upper-0-compilation-settings
xdotool key --clearmodifiers ctrl+Next
shot upper-1-style-settings

# The first lower tab starts right of the 60-pixel image strip at the
# window's left edge; a click on it shows the first lower page and leaves
# the focus in that notebook, which then takes Ctrl+Page Down as well.
xdotool mousemove $((X + 60 + 12)) $((Y + HEIGHT - 8)) click 1
xdotool mousemove 0 0
page=0
for name in feedback referral mailing-list site-search message-board guestbook member-login; do
  [ "$page" -gt 0 ] && xdotool key --clearmodifiers ctrl+Next
  shot "lower-$page-$name"
  page=$((page + 1))
done

# The last page once more under each built-in skin (Options > Skins, Alt+1
# to Alt+4), each chosen on top of the one before, as a user would.
skin=1
for name in night light sky blood; do
  xdotool key --clearmodifiers "alt+$skin"
  shot "skin-$skin-$name"
  skin=$((skin + 1))
done
