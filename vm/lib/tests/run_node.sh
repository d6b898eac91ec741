#!/bin/sh
# Runs a script test that is plain ECMAScript with node, trace printing its
# values as strings joined by spaces, and compares the output with the
# expected trace output of tuvo-shell. A "public::" qualifier (which picks
# a prototype function over a builtin class's own method) is dropped for
# node. Usage: run_node.sh NODE PROGRAM.as EXPECTED.out
node=$1; program=$2; expected=$3
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
"$node" -e 'function trace(...values) { console.log(values.map(String).join(" ")); }
eval(require("fs").readFileSync(process.argv[1], "utf8").replace(/public::/g, ""));' "$program" > "$out" || exit 1
diff -u "$expected" "$out"
