#!/bin/sh
# The headless shell's --wheel, --focus-out and --focus-in on the
# window-events application: the wheel's lines reach the object under the
# point (the stage over nothing), and a focus lost and found sends
# "deactivate" and "activate" while the timer ticks on.
# Usage: headless_events.sh APP_PLAYER
set -u
out=$("$1" --headless --frames 2 --wheel 60,60,2 --wheel 20,100,-1,3 --focus-out --advance 1000 --focus-in \
      --advance 100 2>&1) || { echo "the run failed: $out"; exit 1; }
expect() {
    echo "$out" | grep -qxF "$1" || { echo "no \"$1\" in:"; echo "$out"; exit 1; }
}
expect "wheel box 2 at 60,60"
expect "wheel null -1 at 20,100"
expect "wheel horizontal null 3"
expect "window deactivate"
expect "application deactivate"
expect "application activate"
# Five ticks of 200 ms while another window had the focus.
expect "tick 5"
echo "the wheel and the focus reached the application headless"
