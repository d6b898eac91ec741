#!/bin/sh
# Every program and tool of the tree answers --version with one line,
# "NAME (Tuvo) VERSION", the project's version, and exit status 0.
# Usage: versions.sh VERSION PROGRAM...
set -u
version=$1
shift
status=0
for program in "$@"; do
    case "$program" in
    *.py) out=$(python3 "$program" --version 2>&1) ;;
    *) out=$("$program" --version 2>&1) ;;
    esac
    code=$?
    name=$(basename "$program")
    if [ $code -ne 0 ] || [ "$out" != "$name (Tuvo) $version" ]; then
        echo "$program --version: status $code, \"$out\" (expected \"$name (Tuvo) $version\")"
        status=1
    fi
done
[ $status -eq 0 ] && echo "$# programs answer --version with $version"
exit $status
