#!/bin/sh
# tuvo-player runs only ActionScript compiled into its executable: a movie
# whose DoABC holds byte code, and one whose DoABC names a script block the
# player does not carry (moviec --abc of a block as3c just wrote), each
# make it say so once and name the road that builds a player for the
# application; their document class is then not found, and they end as
# invalid content (exit status 2).
# Usage: uncompiled.sh MOVIEC AS3C TUVO_PLAYER
set -u
moviec=$1
as3c=$2
player=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

expect_refused() {
    what=$1
    movie=$2
    words=$3
    "$player" --headless --frames 2 "$movie" > "$work/out" 2> "$work/err"
    status=$?
    [ "$status" -eq 2 ] || fail "$what: exit status $status, not 2"
    [ "$(grep -c '^Uncompiled ActionScript: ' "$work/err")" -eq 1 ] ||
        fail "$what: not one notice on standard error: $(cat "$work/err")"
    grep -q "$words" "$work/err" && grep -q "scripts/build-app DIR" "$work/err" ||
        fail "$what: the notice does not say what and how: $(cat "$work/err")"
}

# Two DoABC records of byte code (an ABC block's version word 16, 46): one
# notice for both.
cat > "$work/bytecode.movie" <<'END'
movie width=40 height=40 version=10 class=Main
tag 82 long hex="01000000 00 10002e00 0000000000000000"
tag 82 long hex="01000000 00 10002e00 0000000000000000"
frame
END
"$moviec" -o "$work/bytecode.swf" "$work/bytecode.movie" || fail "moviec failed"
expect_refused "byte code" "$work/bytecode.swf" "holds ActionScript byte code"

printf 'package { import zarvel.display.Sprite; public class Main extends Sprite {} }\n' > "$work/Main.as"
"$as3c" -o "$work/Main.abc" "$work/Main.as" || fail "as3c failed"
printf 'movie width=40 height=40 class=Main\nframe\n' > "$work/reference.movie"
"$moviec" --abc "$work/Main.abc" -o "$work/reference.swf" "$work/reference.movie" || fail "moviec --abc failed"
expect_refused "a block not compiled in" "$work/reference.swf" "not compiled into this player"
echo "uncompiled ActionScript refused with its road"
