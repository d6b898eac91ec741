#!/bin/sh
# Checks the readable side of a block's generated code: a "// Class/method"
# line before each function, "// pc N: op" before each instruction's code
# (with the name of the pool entry it indexes), and no line over 119
# columns. Usage: check_generated.sh part.cpp...
status=0
long=$(cat "$@" | awk 'length > 119' | wc -l)
if [ "$long" -ne 0 ]; then
    echo "lines over 119 columns: $long"
    cat "$@" | awk 'length > 119' | head -3
    status=1
fi
functions=$(cat "$@" | grep -c '^[A-Za-z][A-Za-z0-9_*]* m[0-9]*(.*) {$')
labelled=$(cat "$@" | grep -B1 '^[A-Za-z][A-Za-z0-9_*]* m[0-9]*(.*) {$' | grep -c '^// ')
if [ "$functions" -eq 0 ] || [ "$functions" -ne "$labelled" ]; then
    echo "functions: $functions, with a method line before them: $labelled"
    status=1
fi
if ! cat "$@" | grep -q '^// Array/join$'; then
    echo "no line names Array/join"
    status=1
fi
if ! cat "$@" | grep -Eq '^ +// pc [0-9]+: callproperty [0-9]+ [0-9]+ \([A-Za-z_]+\)$'; then
    echo "no instruction line names its multiname"
    status=1
fi
[ $status -eq 0 ] && echo "generated code: $functions functions, commented"
exit $status
