#!/bin/sh
# The root-load-events application, compiled ahead of time: its document
# class's constructor listens to its LoaderInfo, and the movie, which
# arrived whole, is announced after the first frame's "exitFrame": "init",
# then "complete", once, with the movie's whole size loaded.
# Usage: root_load_events.sh APP_PLAYER
set -u
dir=$(dirname "$1")
size=$(wc -c < "$dir/root-load-events.swf") || exit 1
size=$(echo $size)
out=$("$1" --headless --frames 3 2>&1) || { echo "the run failed: $out"; exit 1; }
want="constructor $size/$size same true
exitFrame 1
init $size/$size content true target true
complete $size/$size content true target true
enterFrame 2
exitFrame 2
enterFrame 3
exitFrame 3"
got=$(echo "$out" | grep -E '^(constructor|open|progress|init|complete|ioError|enterFrame|exitFrame) ')
[ "$got" = "$want" ] || { echo "heard:"; echo "$got"; echo "wanted:"; echo "$want"; echo "the run said:"; echo "$out"; exit 1; }
echo "the root's LoaderInfo heard init and complete after the first frame"
