#!/bin/sh
# The headless shell's options and exit statuses, on one small movie:
# --png-frames writes only the frames it names; --invalidations prints a
# line per processed frame; bad input exits with 2 and says why on
# standard error.
# Usage: shell_options.sh MOVIEC TUVO_PLAYER DESCRIPTION
set -u
moviec=$1
player=$2
description=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
"$moviec" -o "$work/movie.swf" "$description" || fail "moviec failed"

mkdir "$work/png"
"$player" --headless --png "$work/png" --png-frames 1,3 --frames 4 "$work/movie.swf" > "$work/out" ||
    fail "a run with --png-frames failed"
[ "$(ls "$work/png" | tr '\n' ' ')" = "frame-0001.png frame-0003.png " ] ||
    fail "--png-frames 1,3 wrote: $(ls "$work/png" | tr '\n' ' ')"

"$player" --headless --invalidations --frames 3 "$work/movie.swf" > "$work/out" || fail "--invalidations failed"
[ "$(grep -c '^frame [0-9]* invalidated' "$work/out")" -eq 3 ] || fail "not one line per frame: $(cat "$work/out")"
grep -Eq '^frame 1 invalidated 0,0,96,64$' "$work/out" || fail "the first frame did not redraw the whole 96 x 64 window"

# Exit status 2, with the reason, for bad input.
expect_bad() {
    what=$1
    shift
    "$player" "$@" > "$work/out" 2> "$work/err"
    status=$?
    [ "$status" -eq 2 ] || fail "$what: exit status $status, not 2"
    grep -q "^tuvo-player: ..*" "$work/err" || fail "$what: no reason given: $(cat "$work/err")"
}
expect_bad "a bad argument" --headless --tap 5 "$work/movie.swf"
expect_bad "an unknown option" --headless --no-such-option "$work/movie.swf"
expect_bad "a missing file" --headless "$work/missing.swf"
printf 'plain text, no movie' > "$work/text.swf"
expect_bad "a file that is no movie" --headless "$work/text.swf"
expect_bad "a bad frame list" --headless --png "$work/png" --png-frames 0 "$work/movie.swf"
# Without a display server the window says how to run headless, and exits 2.
env -u DISPLAY -u WAYLAND_DISPLAY "$player" "$work/movie.swf" > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 2 ] || fail "without a display server: exit status $status, not 2"
[ "$(wc -l < "$work/err")" -eq 1 ] && grep -q -- "--headless" "$work/err" ||
    fail "without a display server: not one line naming --headless: $(cat "$work/err")"
echo "options and exit statuses as documented"
