#!/bin/sh
# The example application as its user plays it, headless: its player
# (built by add_player_application, as scripts/build-app builds one's own)
# plays the application directory it lies in. The trace says what the
# document class did at its start, at two clicks on the lamp and at the
# Timer's ticks between them; the frames show what it drew (the pool and
# the lamp with the drawing API, the status in a text field), read back
# from the PNG files with Python's zlib.
# Usage: play_pool_lights.sh APP_PLAYER
set -u
player=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
pixels() { python3 "$here/../../tools/tests/png_pixels.py" "$@" || fail "the frame could not be read"; }
background="#0b2a3f"
# The last frame written to a folder.
last_frame() { ls "$1" | sort | tail -n 1; }

# On: a click on the lamp (60,60), two seconds of the Timer.
mkdir "$work/on"
"$player" --headless --png "$work/on" --frames 2 --tap 60,60 --advance 2100 > "$work/out" 2> "$work/err" ||
    fail "the run with the lamp on failed: $(cat "$work/out" "$work/err")"
cat > "$work/expected" <<'END'
Pool lights: the lamp is off
welcome: Good evening at the pool.
lamp on (clicked at 60,60)
tick 1: lights on for 1 s
tick 2: lights on for 2 s
END
diff -u "$work/expected" "$work/out" || fail "the trace with the lamp on differs"
frame="$work/on/$(last_frame "$work/on")"
[ "$(pixels "$frame" 5,5 60,60 150,170 | tr '\n' ' ')" = "$background #ffd23f #1b6fa8 " ] ||
    fail "the background, the lit lamp and the pool: $(pixels "$frame" 5,5 60,60 150,170 | tr '\n' ' ')"
# The status text ("Lights on, 2 s") is drawn in its field at (100,40).
points=""
for x in $(seq 102 2 220); do
    for y in $(seq 44 2 62); do points="$points $x,$y"; done
done
# shellcheck disable=SC2086
[ "$(pixels "$frame" $points | grep -vc "^$background\$")" -gt 20 ] || fail "no text in the status field"

# Off again: the second click stops the Timer, and no tick follows.
mkdir "$work/off"
"$player" --headless --png "$work/off" --frames 2 --tap 60,60 --advance 1100 --tap 60,60 --advance 1500 \
    > "$work/out" 2> "$work/err" || fail "the run with the lamp off failed: $(cat "$work/out" "$work/err")"
cat > "$work/expected" <<'END'
Pool lights: the lamp is off
welcome: Good evening at the pool.
lamp on (clicked at 60,60)
tick 1: lights on for 1 s
lamp off (clicked at 60,60)
END
diff -u "$work/expected" "$work/out" || fail "the trace with the lamp off differs"
frame="$work/off/$(last_frame "$work/off")"
[ "$(pixels "$frame" 60,60)" = "#4a4a4a" ] || fail "the lamp is not dark: $(pixels "$frame" 60,60)"
echo "the example application plays as it should"
