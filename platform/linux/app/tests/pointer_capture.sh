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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/inside.sh" <<'SH'
set -u
player=$1
work=$2
fail() {
    echo "$*"
    echo "the application said: $(cat "$work/out")"
    echo "its errors: $(cat "$work/err")"
    kill $run 2>/dev/null
    exit 1
}
# waitfor LINE: waits (at most 60 s) for the application to trace LINE.
waitfor() {
    deadline=$(( $(date +%s) + 60 ))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        grep -qx "$1" "$work/out" && return 0
        kill -0 $run 2>/dev/null || fail "the application ended"
        sleep 0.05
    done
    fail "the application did not trace \"$1\""
}
"$player" --advance 120000 > "$work/out" 2> "$work/err" &
run=$!
window=""
deadline=$(( $(date +%s) + 60 ))
while [ "$(date +%s)" -lt "$deadline" ]; do
    window=$(xdotool search --onlyvisible --name '^capture$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && xwininfo -id "$window" > /dev/null 2>&1 && break
    kill -0 $run 2>/dev/null || fail "the application ended"
    sleep 0.05
done
[ -n "$window" ] || fail "no visible window named capture"
waitfor ready
xdotool mousemove --window "$window" 60 60 mousedown 1
waitfor "down 60,60"
xdotool mousemove --window "$window" 100 60
sleep 0.2
xdotool mousemove --window "$window" 300 60
waitfor "outside pressed"
xdotool mouseup 1
waitfor "up 300,60"
waitfor "releaseOutside 300,60"
xdotool mousemove --window "$window" 300 90
sleep 0.5
xdotool mousemove --window "$window" 80 90
sleep 0.5
grep -q "outside released" "$work/out" && fail "a move outside the window after the release reached the stage"
kill $run 2>/dev/null
wait $run 2>/dev/null
echo "the release outside the window reached the stage, and the window held the pointer no longer"
SH
"$xvfb" -a sh "$work/inside.sh" "$player" "$work"
