#!/bin/sh
# The desktop window under a virtual X server, driven by xdotool: it opens
# at the movie's size, named after the movie's file; a press where a button
# is drawn shows the button's down state in the frames the window shows;
# once the window is twice as large the stage is shown twice as large (its
# default scale mode shows it whole) and a press at twice the button's place
# presses it again.
# Usage: window_input.sh MOVIEC TUVO_PLAYER XVFB_RUN
set -u
moviec=$1
player=$2
xvfb=$3
tests=$(cd "$(dirname "$0")/../../../../tools/tests" && pwd)  # where png_pixels.py lies
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/buttons.movie" <<'MOVIE'
movie width=160 height=120 rate=30 version=13 background=#ffffff
shape Red
  fill f solid #ff0000
  path fill=f "M 0 0 H 40 V 40 H 0 Z"
end
shape Blue
  fill f solid #0000ff
  path fill=f "M 0 0 H 40 V 40 H 0 Z"
end
button Press
  state Red up over hit depth=1
  state Blue down depth=1
end
frame
  place Press depth=1 x=40 y=40
frame
MOVIE
"$moviec" -o "$work/buttons.swf" "$work/buttons.movie" || { echo "moviec failed"; exit 1; }

# shows.py TESTS_DIR DIR WIDTH HEIGHT X Y RRGGBB: waits (at most 60 s) for a frame the
# window showed, of that size, with that colour at x,y.
cat > "$work/shows.py" <<'PY'
import os, sys, time
sys.path.insert(0, sys.argv.pop(1))
from png_pixels import pixels

def pixel(path, x, y):
    # A frame shown before the window's resize is smaller than the place asked for.
    rows = pixels(path)
    if not rows or y >= len(rows) or x >= len(rows[0]):
        return (len(rows[0]) if rows else 0), len(rows), None
    return len(rows[0]), len(rows), "%02x%02x%02x" % rows[y][x]

folder, width, height, x, y, colour = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
seen = None
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    frames = sorted(f for f in os.listdir(folder) if f.endswith(".png"))
    for name in frames[-3:-1]:  # the newest may still be written
        seen = (name,) + pixel(os.path.join(folder, name), x, y)
        if seen[1:] == (width, height, colour):
            sys.exit(0)
    time.sleep(0.1)
print("no frame of %dx%d showed %s at %d,%d; the last seen: %s" % (width, height, colour, x, y, seen))
sys.exit(1)
PY

cat > "$work/inside.sh" <<'SH'
set -u
player=$1
work=$2
tests=$3
# A failure says what the server had and what the player said, so that a
# run elsewhere tells why.
fail() {
    echo "$*"
    echo "the player's errors: $(cat "$work/err")"
    echo "the server's windows:"
    xwininfo -root -tree 2>&1 | sed -n '/child/,$p' | head -n 20
    kill $run 2>/dev/null
    exit 1
}
mkdir "$work/png"
"$player" --png "$work/png" --advance 60000 "$work/buttons.swf" > "$work/out" 2> "$work/err" &
run=$!
window=""
size=""
# The window is the visible one of that name that still answers: one found
# while the desktop's window is being set up may be gone a moment later. A
# loaded machine may take many seconds to start the player: the wait is
# bounded by a minute, not by a count of polls.
deadline=$(( $(date +%s) + 60 ))
while [ "$(date +%s)" -lt "$deadline" ]; do
    window=$(xdotool search --onlyvisible --name '^buttons\.swf$' 2>/dev/null | head -n 1)
    if [ -n "$window" ]; then
        size=$(xwininfo -id "$window" 2>/dev/null | sed -n 's/^ *Width: \([0-9]*\)$/\1/p;s/^ *Height: \([0-9]*\)$/\1/p' | tr '\n' ' ')
        [ -n "$size" ] && break
    fi
    kill -0 $run 2>/dev/null || fail "the player ended: $(cat "$work/err")"
    sleep 0.05
done
[ -n "$window" ] || fail "no visible window named buttons.swf"
[ "$size" = "160 120 " ] || fail "the window opened at $size, not at the movie's 160 x 120"
python3 "$work/shows.py" "$tests" "$work/png" 160 120 60 60 ff0000 || fail "the button's up state"
xdotool mousemove --window "$window" 60 60 mousedown 1
python3 "$work/shows.py" "$tests" "$work/png" 160 120 60 60 0000ff || fail "a press on the button"
xdotool mouseup 1 mousemove --window "$window" 5 5
python3 "$work/shows.py" "$tests" "$work/png" 160 120 60 60 ff0000 || fail "the release"
xdotool windowsize "$window" 320 240
python3 "$work/shows.py" "$tests" "$work/png" 320 240 120 120 ff0000 || fail "the stage shown twice as large"
xdotool mousemove --window "$window" 120 120 mousedown 1
python3 "$work/shows.py" "$tests" "$work/png" 320 240 120 120 0000ff || fail "a press on the button twice as large"
xdotool mouseup 1
kill $run 2>/dev/null
wait $run 2>/dev/null
echo "the window opened at the movie's size and took presses where the button is drawn"
SH
"$xvfb" -a sh "$work/inside.sh" "$player" "$work" "$tests"
