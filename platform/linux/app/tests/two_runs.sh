#!/bin/sh
# Plays one movie twice in tuvo-player --headless with the same input and
# compares the frames (PNG files) and the trace byte for byte.
# Usage: two_runs.sh MOVIEC TUVO_PLAYER DESCRIPTION
set -eu
moviec=$1
player=$2
description=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$moviec" -o "$work/movie.swf" "$description"
for run in 1 2; do
    mkdir "$work/png$run"
    "$player" --headless --png "$work/png$run" --frames 3 --tap 10,10 --advance 100 "$work/movie.swf" > "$work/trace$run"
done
count=$(ls "$work/png1" | wc -l)
[ "$count" -ge 4 ] || { echo "expected at least 4 frames, got $count"; exit 1; }
[ -f "$work/png1/frame-0001.png" ] || { echo "no frame-0001.png"; exit 1; }
for f in "$work/png1"/*; do
    cmp "$f" "$work/png2/$(basename "$f")"
done
cmp "$work/trace1" "$work/trace2"
echo "two runs, $count frames each, identical"
