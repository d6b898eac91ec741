#!/bin/sh
# Runs one program with tuvo-shell and compares its standard output with the
# expected trace output. Usage: run_program.sh SHELL PROGRAM.as EXPECTED.out [OPTIONS...]
shell=$1; program=$2; expected=$3; shift 3
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
"$shell" "$@" "$program" > "$out"
status=$?
if [ $status -ne 0 ]; then
    echo "tuvo-shell exited with status $status" >&2
    exit 1
fi
diff -u "$expected" "$out"
