#!/bin/sh
# The text-editing application in its window under a virtual X server,
# typed into by xdotool as a user types: the letters go into the focused
# field; Ctrl+A, Ctrl+C, Ctrl+V and Ctrl+X select all, copy to the X
# clipboard (read back with xclip), paste from it (also what another
# program put there) and cut; no other chord of Ctrl types (Ctrl+1 and
# Ctrl+B leave the text as it was, though X reports "1" for Ctrl+1); with a
# German layout AltGr+Q types "@". Then the same application headless: the
# same chords from its key script do the same.
# Usage: window_text_editing.sh APP_PLAYER XVFB_RUN
set -u
player=$1
xvfb=$2
tests=$(cd "$(dirname "$0")/../../../../tools/tests" && pwd)  # where window_app.sh lies
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/inside.sh" <<'SH'
set -u
player=$1
work=$2
. "$3/window_app.sh"
start_app
expect "ready"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool type --delay 20 "hello"
expect "change hello"
xdotool key ctrl+a
expect "keyUp 65 selection 0-5"
xdotool key ctrl+c
expect "keyUp 67 selection 0-5"
[ "$(xclip -o -selection clipboard)" = "hello" ] || fail "the X clipboard holds \"$(xclip -o -selection clipboard)\", not the copy"
xdotool key End
expect "keyUp 35 selection 5-5"
xdotool key ctrl+v
expect "change hellohello"
xdotool key ctrl+1 ctrl+b
expect "keyUp 66 selection 10-10"
xdotool key ctrl+a ctrl+x
expect "change "
[ "$(xclip -o -selection clipboard)" = "hellohello" ] || fail "the cut left \"$(xclip -o -selection clipboard)\" on the X clipboard"
printf 'from xclip' | xclip -i -selection clipboard
xdotool key ctrl+v
expect "change from xclip"
setxkbmap de || fail "no German layout to type AltGr with"
xdotool key ISO_Level3_Shift+q
expect "change from xclip@"
kill $run 2>/dev/null
wait $run 2>/dev/null
# Nothing else went into the field: every change is one of those above.
grep '^change ' "$work/out" > "$work/changes"
printf 'change h\nchange he\nchange hel\nchange hell\nchange hello\nchange hellohello\nchange \nchange from xclip\nchange from xclip@\n' > "$work/expected"
diff -u "$work/expected" "$work/changes" || fail "the field changed otherwise"
SH
"$xvfb" -a sh "$work/inside.sh" "$player" "$work" "$tests" || exit 1

"$player" --headless --frames 2 --key h --key i --key control+a --key control+c --key end --key control+v \
    --key control+1 --key control+b --key control+a --key control+x --key control+v --key control+v \
    --frames 1 > "$work/headless" 2> "$work/headless_err" || { echo "the headless run failed: $(cat "$work/headless_err")"; exit 1; }
grep '^change ' "$work/headless" > "$work/changes"
printf 'change h\nchange hi\nchange hihi\nchange \nchange hihi\nchange hihihihi\n' > "$work/expected"
diff -u "$work/expected" "$work/changes" || { echo "the headless run's changes differ"; exit 1; }
echo "the shortcuts edited the field and the X clipboard; no other chord typed"
