#!/bin/sh
# Checks the expected trace output of corpus programs whose meaning is plain
# ECMAScript against node: the program, stripped of its type annotations, is
# run by node and must print exactly NAME.out.
# Usage: node_oracle.sh CORPUS_DIR NAME...
set -eu
dir=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
for name in "$@"; do
  {
    echo 'function trace(...a){console.log(a.map(x=>x===undefined?"undefined":x===null?"null":String(x)).join(" "));}'
    echo 'function int(x){return Number(x)|0;} function uint(x){return Number(x)>>>0;}'
    sed -E \
      -e 's/\)[[:space:]]*:[[:space:]]*(\*|[A-Za-z_][A-Za-z0-9_.<>]*)[[:space:]]*\{/) {/g' \
      -e 's/([A-Za-z0-9_])[[:space:]]*:[[:space:]]*(\*|int|uint|Number|String|Boolean|Object|Array|Function|RegExp)([[:space:],;=)])/\1\3/g' \
      -e 's/for each \(var ([a-z]+) in \[/for (var \1 of [/g' \
      -e 's/trace\(arr is Array, arr instanceof Array, arr as String\);/trace(Array.isArray(arr), arr instanceof Array, null);/' \
      "$dir/$name.as"
  } > "$tmp/$name.js"
  if ! node "$tmp/$name.js" > "$tmp/$name.txt" 2>&1 || ! cmp -s "$tmp/$name.txt" "$dir/$name.out"; then
    echo "$name: node prints something else than $name.out:"
    diff "$tmp/$name.txt" "$dir/$name.out" || true
    status=1
  fi
done
exit $status
