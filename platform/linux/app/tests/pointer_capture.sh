#!/bin/sh
# An application's window under a virtual X server, driven by xdotool: a
# press on the application's box, a drag that leaves the window and the
# release out there. The window holds the pointer from the press to the
# release, so the stage hears the moves outside it and the release
# ("mouseUp" on the stage, "releaseOutside" on the box, at the pointer's
# place outside); after the release it holds it no more, so a move outside
# the window reaches nothing.
# Usage: pointer_capture.sh APP_PLAYER XVFB_RUN
set -u
player=$1
xvfb=$2
tests=$(cd "$(dirname "$0")/../../../../tools/tests" && pwd)  # where window_app.sh lies
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/inside.sh" <<'SH'
set -u
player=$1
work=$2
. "$3/window_app.sh"
start_app
expect ready
xdotool mousemove --window "$window" 60 60 mousedown 1
expect "down 60,60"
xdotool mousemove --window "$window" 100 60
sleep 0.2
xdotool mousemove --window "$window" 300 60
expect "outside pressed"
xdotool mouseup 1
expect "up 300,60"
expect "releaseOutside 300,60"
xdotool mousemove --window "$window" 300 90
sleep 0.5
xdotool mousemove --window "$window" 80 90
sleep 0.5
grep -q "outside released" "$work/out" && fail "a move outside the window after the release reached the stage"
kill $run 2>/dev/null
wait $run 2>/dev/null
echo "the release outside the window reached the stage, and the window held the pointer no longer"
SH
"$xvfb" -a sh "$work/inside.sh" "$player" "$work" "$tests"
