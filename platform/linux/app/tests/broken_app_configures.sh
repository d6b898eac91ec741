#!/bin/sh
# Two applications of one's own in one build folder, one whose movie names
# a document class that has no file: the configuration goes on, saying
# which application and which file; the other keeps its target; the broken
# one's target fails with the same words; once the file is there, the
# build configures again and the application has its player.
# Usage: broken_app_configures.sh CMAKE PROJECT_DIR
set -u
cmake=$1
project=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
cp -r "$project/examples/pool-lights" "$work/good-app"
cp -r "$project/examples/pool-lights" "$work/broken-app"
sed -i 's/class=PoolLights/class=lights.Missing/' "$work/broken-app/pool-lights.movie"
"$cmake" -S "$project" -B "$work/b" -G Ninja -DTUVO_BUILD_BENCH=OFF -DTUVO_BUILD_PLAYER_TESTS=OFF \
    "-DTUVO_APPS=$work/good-app;$work/broken-app" > "$work/out" 2>&1 ||
    fail "the broken application stopped the configuration: $(tail -20 "$work/out")"
# CMake wraps a warning's lines.
tr -s ' \n' '  ' < "$work/out" |
    grep -q "the application broken-app: the document class lights.Missing has no file lights/Missing.as" ||
    fail "the configuration does not name the application and its file: $(grep -A3 Warning "$work/out")"
grep -q "apps/good-app/good-app:" "$work/b/build.ninja" || fail "the good application has no player target"
"$cmake" --build "$work/b" --target app_broken_app > "$work/built" 2>&1 && fail "the broken application built"
grep -q "error: the application broken-app: the document class lights.Missing has no file" "$work/built" ||
    fail "its build does not say why: $(tail -5 "$work/built")"
mkdir -p "$work/broken-app/src/lights"
sed 's/^package {/package lights {/; s/class PoolLights/class Missing/; s/function PoolLights/function Missing/' \
    "$work/broken-app/src/PoolLights.as" > "$work/broken-app/src/lights/Missing.as"
"$cmake" --build "$work/b" --target build.ninja > "$work/again" 2>&1 || fail "no configuration again: $(tail -5 "$work/again")"
grep -q "apps/broken-app/broken-app:" "$work/b/build.ninja" ||
    fail "the mended application has no player target: $(tail -5 "$work/again")"
echo "a broken application left the others and the configuration alone"
