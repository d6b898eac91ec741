#!/bin/sh
# The headless shell's options and exit statuses, on one small movie:
# --png-frames writes only the frames it names, --png makes its folder; a
# movie or application directory named through a link plays; a movie of a
# huge declared stage plays in 1 GiB; --invalidations
# prints a line per processed frame; bad input exits with 2 and says why on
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

# --png makes its folder (and the folders above it) when they are missing.
"$player" --headless --png "$work/made/png" --frames 2 "$work/movie.swf" > "$work/out" ||
    fail "a run with --png into a missing folder failed: $(cat "$work/out")"
[ "$(ls "$work/made/png" | tr '\n' ' ')" = "frame-0001.png frame-0002.png " ] ||
    fail "--png into a missing folder wrote: $(ls "$work/made/png" 2>&1 | tr '\n' ' ')"

# A movie named through a symbolic link plays, as the file it links to.
ln -s "$work/movie.swf" "$work/link.swf"
mkdir "$work/png-link"
"$player" --headless --png "$work/png-link" --frames 1 "$work/link.swf" > "$work/out" 2> "$work/err" ||
    fail "a movie named through a link did not play: $(cat "$work/err")"
cmp -s "$work/png/frame-0001.png" "$work/png-link/frame-0001.png" ||
    fail "the movie named through a link showed another first frame"

# So does an application directory named through a link (its movie is a
# file of the directory the link leads to).
mkdir -p "$work/app/META-INF/TUVO" "$work/png-app"
cp "$work/movie.swf" "$work/app/main.swf"
cat > "$work/app/META-INF/TUVO/application.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<application xmlns="http://ns.korvani.com/tuvo/application/51.1">
  <id>com.example.options</id>
  <initialWindow><content>main.swf</content></initialWindow>
</application>
XML
ln -s "$work/app" "$work/app-link"
"$player" --headless --png "$work/png-app" --frames 1 "$work/app-link" > "$work/out" 2> "$work/err" ||
    fail "an application named through a link did not play: $(cat "$work/err")"
cmp -s "$work/png/frame-0001.png" "$work/png-app/frame-0001.png" ||
    fail "the application named through a link showed another first frame"

"$player" --headless --invalidations --frames 3 "$work/movie.swf" > "$work/out" || fail "--invalidations failed"
[ "$(grep -c '^frame [0-9]* invalidated' "$work/out")" -eq 3 ] || fail "not one line per frame: $(cat "$work/out")"
grep -Eq '^frame 1 invalidated 0,0,96,64$' "$work/out" || fail "the first frame did not redraw the whole 96 x 64 window"

# A movie declaring a stage of 2^30 twips a side plays in 1 GiB of address
# space: its window is fitted to the stage picture's limit (4096 x 4096).
# (A sanitizer's runtime reserves its shadow memory beyond any such limit:
# a sanitized player plays the movie without one.)
printf 'movie width=53687091 height=53687091 rate=24 version=13\nframe\nframe\n' > "$work/huge.movie"
"$moviec" -o "$work/huge.swf" "$work/huge.movie" || fail "moviec failed on the huge stage"
mkdir "$work/png-huge"
limit="ulimit -v 1048576"
if ldd "$player" 2>/dev/null | grep -Eq 'lib(a|t|ub)san'; then limit=true; fi
($limit && "$player" --headless --png "$work/png-huge" --frames 2 "$work/huge.swf") > "$work/out" 2>&1 ||
    fail "the huge stage did not play in 1 GiB: $(cat "$work/out")"
python3 -c 'import struct, sys; print("%dx%d" % struct.unpack(">II", open(sys.argv[1], "rb").read()[16:24]))' \
    "$work/png-huge/frame-0002.png" > "$work/size"
[ "$(cat "$work/size")" = "4096x4096" ] || fail "the huge stage's frames are $(cat "$work/size"), not 4096x4096"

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
[ "$(cat "$work/err")" = "tuvo-player: unknown option --no-such-option (see --help)" ] ||
    fail "an unknown option: not one line naming it: $(cat "$work/err")"
expect_bad "a missing file" --headless "$work/missing.swf"
printf 'plain text, no movie' > "$work/text.swf"
expect_bad "a file that is no movie" --headless "$work/text.swf"
printf 'x' > "$work/file"
expect_bad "a --png folder that is a file" --headless --png "$work/file" "$work/movie.swf"
expect_bad "a bad frame list" --headless --png "$work/png" --png-frames 0 "$work/movie.swf"
# Without a display server the window says how to run headless, and exits 2.
env -u DISPLAY -u WAYLAND_DISPLAY "$player" "$work/movie.swf" > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 2 ] || fail "without a display server: exit status $status, not 2"
[ "$(wc -l < "$work/err")" -eq 1 ] && grep -q -- "--headless" "$work/err" ||
    fail "without a display server: not one line naming --headless: $(cat "$work/err")"
echo "options and exit statuses as documented"
