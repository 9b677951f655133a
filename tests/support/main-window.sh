# SPDX-License-Identifier: MIT
# Sourced by the shell tests that start the program: waits for its main
# window on $DISPLAY. Not run.
# shellcheck shell=sh

# pq_wait_for_main_window PID LOG SECONDS: returns once the main window is
# mapped; fails (through the caller's fail) when the program PID exits
# first or SECONDS pass, showing its LOG.
pq_wait_for_main_window() {
  tries=$(($3 * 20))
  n=0
  until xdotool search --name '^#!/perl -qorver$' >/dev/null 2>&1; do
    n=$((n + 1))
    [ "$n" -le "$tries" ] || fail "no main window after $3 s: $(cat "$2")"
    kill -0 "$1" 2>/dev/null || fail "the program exited: $(cat "$2")"
    sleep 0.05
  done
}
