#!/bin/sh
# The window-events application's window under a virtual X server, driven by
# xdotool: what the desktop hands the application.
# - The wheel, vertical and horizontal, reaches the object under the pointer
#   as "mouseWheel" and "mouseWheelHorizontal" with three lines a notch; a
#   text field under it hears the event and does not scroll of itself.
# - Ctrl with the wheel is the zoom gesture at the pointer (begun by the
#   first notch, ended when Ctrl is let go), and a drag with the button
#   held is the pan gesture, in the gesture input mode; in the touch-point
#   mode the button is a finger (its touch begins, moves and ends), and
#   Ctrl with the wheel puts one down for the zoom's length, so content
#   that takes the gesture mode on a touch (the guide) hears the zoom.
# - Focus going to another window sends "deactivate" to the window and the
#   application and the player plays on (its timer ticks); the window
#   hidden pauses it until it shows again. Neither is told on standard error.
# - At the desktop's scale factor of 2 (Xft.dpi 192), the window opens at
#   twice the stage's size, the stage keeps its size with a content scale
#   factor of 2, and a press lands where the stage shows it.
# Usage: window_events.sh APP_PLAYER XVFB_RUN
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
    kill $run $holder 2>/dev/null
    exit 1
}
# waitfor LINE: waits (at most 60 s) for the application to trace LINE
# after the lines it traced before (their count in $seen), then counts it.
seen=0
waitfor() {
    deadline=$(( $(date +%s) + 60 ))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        at=$(tail -n +$((seen + 1)) "$work/out" | grep -nxF -m 1 "$1" | cut -d: -f1)
        if [ -n "$at" ]; then
            seen=$((seen + at))
            return 0
        fi
        kill -0 $run 2>/dev/null || fail "the application ended"
        sleep 0.05
    done
    fail "the application did not trace \"$1\" (after line $seen)"
}
ticks() { grep -c '^tick ' "$work/out"; }
# A client that stays connected: the server forgets its resources (the
# scale factor set below) when its last client goes.
xev -root > /dev/null 2>&1 &
holder=$!
# start: the application in its window ($run, $window).
start() {
    seen=0
    "$player" --advance 120000 > "$work/out" 2> "$work/err" &
    run=$!
    window=""
    deadline=$(( $(date +%s) + 60 ))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        window=$(xdotool search --onlyvisible --name '^window-events$' 2>/dev/null | head -n 1)
        [ -n "$window" ] && xwininfo -id "$window" > /dev/null 2>&1 && break
        kill -0 $run 2>/dev/null || fail "the application ended"
        sleep 0.05
    done
    [ -n "$window" ] || fail "no visible window named window-events"
}
start
waitfor "ready 160x120 scale 1"
xdotool windowfocus --sync "$window"

# The wheel: away from the user and towards, over the box, the field and
# nothing; to the left and the right.
xdotool mousemove --window "$window" 60 60 click 4
waitfor "wheel box 3 at 60,60"
xdotool click 5
waitfor "wheel box -3 at 60,60"
xdotool mousemove --window "$window" 120 50 click 5 click 5
waitfor "wheel field -3 at 120,50 scrollV 1"
waitfor "wheel field -3 at 120,50 scrollV 1"
xdotool mousemove --window "$window" 20 100 click 4
waitfor "wheel null 3 at 20,100"
xdotool mousemove --window "$window" 60 60 click 7
waitfor "wheel horizontal box 3"
xdotool click 6
waitfor "wheel horizontal box -3"

# The gesture mode: Ctrl and the wheel zoom, a drag pans.
xdotool key g
waitfor "mode gesture"
xdotool keydown ctrl click 4 click 4 click 5 keyup ctrl
waitfor "zoom begin 1.100 at 60,60"
waitfor "zoom update 1.100 at 60,60"
waitfor "zoom update 0.909 at 60,60"
waitfor "zoom end 1.000 at 60,60"
xdotool mousedown 1
waitfor "down 60,60"
xdotool mousemove --window "$window" 70 65
waitfor "pan begin 10,5"
xdotool mousemove --window "$window" 75 75
waitfor "pan update 5,10"
xdotool mouseup 1
waitfor "pan end 0,0"
grep -q '^wheel.*1.100\|^touch' "$work/out" && fail "the zoom's wheel or the drag reached other listeners"

# The touch-point mode: the button is a finger.
xdotool key t
waitfor "mode touchPoint"
xdotool mousemove --window "$window" 50 50 mousedown 1
waitfor "touchBegin 50,50 primary"
waitfor "down 50,50"
xdotool mousemove --window "$window" 55 52
waitfor "touchMove 55,52"
xdotool mouseup 1
waitfor "touchEnd 55,52"

# Touch points that turn to gestures on a touch's begin, as the guide's
# pinch zoom: Ctrl and the wheel put a finger down first, so the zoom that
# follows is heard; the mode is back at the zoom's end, and the finger
# lifts.
xdotool key z
waitfor "mode touchPoint"
xdotool mousemove --window "$window" 60 60 keydown ctrl click 4 keyup ctrl
waitfor "touchBegin 60,60 primary"
waitfor "mode gesture"
waitfor "zoom begin 1.100 at 60,60"
waitfor "zoom end 1.000 at 60,60"
waitfor "mode touchPoint"
waitfor "touchEnd 60,60"

# Focus to another window (the root): "deactivate", and the timer ticks on.
xdotool windowfocus --sync "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')"
waitfor "window deactivate"
waitfor "application deactivate"
before=$(ticks)
sleep 1
[ "$(ticks)" -gt $((before + 2)) ] || fail "the timer stopped while another window had the focus"
xdotool windowfocus --sync "$window"
waitfor "application activate"
waitfor "window activate"

# Hidden, the player pauses; shown again, it plays on.
xdotool windowunmap --sync "$window"
sleep 0.5
before=$(ticks)
sleep 1
[ "$(ticks)" -le $((before + 1)) ] || fail "the timer ticked on while the window was hidden"
xdotool windowmap --sync "$window"
sleep 1
[ "$(ticks)" -gt $((before + 2)) ] || fail "the timer did not tick again once the window showed"
# (The sound library may say there is no sound card: not the player's.)
grep -qi "paused\|resumed" "$work/err" && fail "the player told its pause on standard error"
kill $run 2>/dev/null
wait $run 2>/dev/null

# The desktop at 200 per cent: its resources say Xft.dpi 192.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	192"
start
waitfor "ready 160x120 scale 2"
geometry=$(xwininfo -id "$window" | sed -n 's/^ *Width: \([0-9]*\)$/\1/p; s/^ *Height: \([0-9]*\)$/x\1/p' | tr -d '\n')
[ "$geometry" = "320x240" ] || fail "the window is $geometry device pixels, not 320x240"
xdotool mousemove --window "$window" 120 120 mousedown 1 mouseup 1
waitfor "down 60,60"
kill $run $holder 2>/dev/null
wait $run 2>/dev/null
echo "the wheel, the zoom and pan gestures, the finger, the focus, the hidden window and the scale factor all reached the application"
SH
"$xvfb" -a sh "$work/inside.sh" "$player" "$work"
