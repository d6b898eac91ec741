#!/bin/sh
# Runs one program with tuvo-shell and with node (trace printing its values
# converted by String, separated by spaces) and compares the outputs: the
# program is written in what ActionScript and ECMAScript share (a "public::"
# qualifier is dropped for node).
# Usage: run_against_node.sh SHELL PROGRAM.as [OPTIONS...]
shell=$1; program=$2; shift 2
ours=$(mktemp) || exit 1
theirs=$(mktemp) || exit 1
trap 'rm -f "$ours" "$theirs"' EXIT
"$shell" "$@" "$program" > "$ours" || { echo "tuvo-shell failed" >&2; exit 1; }
node -e 'globalThis.trace = (...v) => console.log(v.map(String).join(" "));
(0, eval)(require("fs").readFileSync(process.argv[1], "utf8").replace(/public::/g, ""));' "$program" > "$theirs" || { echo "node failed" >&2; exit 1; }
diff -u "$theirs" "$ours"
