#!/bin/sh
# A path of TUVO_PROGRAMS that names no file stops the configuration with
# its name, and the configuration after it (given nothing new) goes on
# with the paths that were right.
# Usage: userpaths.sh CMAKE PROJECT_DIR
set -u
cmake=$1
project=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
good="$project/CMakeLists.txt"
"$cmake" -S "$project" -B "$work/b" "-DTUVO_PROGRAMS=$good;$work/missing.as" > "$work/out" 2>&1 &&
    fail "a missing main file was taken: $(cat "$work/out")"
grep -q "TUVO_PROGRAMS names what is not a main file" "$work/out" && grep -q "$work/missing.as" "$work/out" ||
    fail "the refusal does not name the missing file: $(cat "$work/out")"
"$cmake" -S "$project" -B "$work/b" > "$work/out" 2>&1 || fail "the next configure failed too: $(cat "$work/out")"
grep -q "programs: $good\$" "$work/out" || fail "the right path was not kept: $(cat "$work/out")"
"$cmake" -S "$project" -B "$work/b" "-DTUVO_PROGRAMS=$project" > "$work/out" 2>&1 &&
    fail "a directory was taken as a main file"
echo "bad paths refused and taken out of the cache"
