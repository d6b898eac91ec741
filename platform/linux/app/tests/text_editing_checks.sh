#!/bin/sh
# The text-editing application's checks of its text fields, which it
# traces as it starts (the lines before "ready"), headless, against the
# lines expected of them.
# Usage: text_editing_checks.sh APP_PLAYER EXPECTED
set -u
player=$1
expected=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$player" --headless --frames 2 > "$work/out" 2> "$work/err" || { echo "the run failed: $(cat "$work/err")"; exit 1; }
sed '/^ready$/,$d' "$work/out" > "$work/checks"
diff -u "$expected" "$work/checks" || { echo "the checks' trace differs (errors: $(cat "$work/err"))"; exit 1; }
echo "$(wc -l < "$work/checks") lines as expected"
