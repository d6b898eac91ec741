#!/bin/sh
# Input text fields of legacy movies (SWF 8 and older: their nodes have no
# script object) typed into headless as a user types: a press or Tab gives
# a field the focus, the keys edit it, and a field bound to a variable
# writes its text there. Each case is a movie's version and fields, the
# input, and the lines --query answers for the fields afterwards. With a
# test X server, the same typing in a window by xdotool, the field's text
# then read from the frames the window showed against a headless run's.
# Usage: legacy_text_input.sh MOVIEC PLAYER [XVFB_RUN]
set -u
moviec=$1
player=$2
xvfb=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# movie VERSION NAME: two fields, "first" at the top bound to v, "second"
# 40 pixels lower bound to w, with the extra attributes of $first_extra
# and $second_extra.
movie() {
    cat > "$work/$2.movie" <<EOF
movie width=200 height=100 rate=24 version=$1
edittext First rect=0,0,150,20 variable=v border $first_extra
edittext Second rect=0,0,150,20 variable=w border $second_extra
place First depth=1 name=first
place Second depth=2 name=second y=40
EOF
    "$moviec" -o "$work/$2.swf" "$work/$2.movie" || { echo "moviec refused $2"; exit 1; }
}

# check NAME EXPECTED INPUT...: plays movie NAME with the input, then
# compares what --query says of both fields.
check() {
    name=$1
    expected=$2
    shift 2
    "$player" --headless --frames 2 "$@" --advance 100 --query first --query second "$work/$name.swf" \
        > "$work/$name.out" 2> "$work/$name.err" || { echo "$name: the run failed: $(cat "$work/$name.err")"; failures=$((failures + 1)); return; }
    grep '^query ' "$work/$name.out" > "$work/$name.got"
    printf '%s\n' "$expected" > "$work/$name.want"
    diff -u "$work/$name.want" "$work/$name.got" > "$work/$name.diff" || { echo "$name:"; cat "$work/$name.diff"; failures=$((failures + 1)); }
}

untouched='query second: (no script object) text="" variable=w value=undefined'

first_extra="" second_extra=""
movie 8 swf8
# A press gives the field the focus; the letters, an arrow and backspace
# edit it, and each edit goes to v.
check swf8 'query first: (no script object) text="ac" variable=v value="ac"
'"$untouched" --tap 10,10 --key a --key b --key c --key left --key backspace
# Tab from nothing goes to the first field, then to the second.
check swf8 'query first: (no script object) text="x" variable=v value="x"
query second: (no script object) text="y" variable=w value="y"' --key tab --key x --key tab --key y
# A press on nothing takes the focus away: the next key types nowhere.
check swf8 'query first: (no script object) text="a" variable=v value="a"
'"$untouched" --tap 10,10 --key a --tap 180,80 --key b
# A press on the second field moves the focus there.
check swf8 'query first: (no script object) text="a" variable=v value="a"
query second: (no script object) text="b" variable=w value="b"' --tap 10,10 --key a --tap 10,50 --key b

# Older content: SWF 5 takes typing the same way.
movie 5 swf5
check swf5 'query first: (no script object) text="ok" variable=v value="ok"
'"$untouched" --tap 10,10 --key o --key k

# A read-only field takes the focus but no typing; a field that cannot be
# selected takes neither, so Tab passes it by.
first_extra=readonly second_extra=noselect
movie 8 locked
check locked 'query first: (no script object) text="" variable=v value=undefined
'"$untouched" --tap 10,10 --key a --tap 10,50 --key b
check locked 'query first: (no script object) text="" variable=v value=undefined
'"$untouched" --key tab --key tab --key c

# A legacy button between the fields takes its turn in the tab order: the
# second Tab goes to it, the third to the second field.
cat > "$work/button.movie" <<EOF
movie width=200 height=120 rate=24 version=8
shape Box
  fill f solid #3366cc
  path fill=f "M 0 0 H 150 V 20 H 0 Z"
end
button Press
  state Box up over down hit depth=1
end
edittext First rect=0,0,150,20 variable=v border
edittext Second rect=0,0,150,20 variable=w border
place First depth=1 name=first
place Press depth=2 name=press y=40
place Second depth=3 name=second y=80
EOF
"$moviec" -o "$work/button.swf" "$work/button.movie" || { echo "moviec refused the button movie"; exit 1; }
check button 'query first: (no script object) text="x" variable=v value="x"
query second: (no script object) text="y" variable=w value="y"' --key tab --key x --key tab --key tab --key y
# Enter on the focused button presses it and leaves the focus there.
check button 'query first: (no script object) text="x" variable=v value="x"
'"$untouched" --key tab --key x --key tab --key enter --key y

# A SWF 10 field of the same movie has its script object, and takes the
# same typing.
first_extra="" second_extra=""
movie 10 swf10
"$player" --headless --frames 2 --tap 10,10 --key a --key b --advance 100 --query first "$work/swf10.swf" \
    > "$work/swf10.out" 2>&1
grep -q '^query first: \[object TextField\].* text="ab"$' "$work/swf10.out" || { echo "swf10: $(cat "$work/swf10.out")"; failures=$((failures + 1)); }

# In a window: a click on the SWF 8 field and typing by xdotool show what
# the same press and keys show headless (the frames are the same pixels).
if [ -n "$xvfb" ]; then
    mkdir "$work/headless_frames" "$work/window_frames"
    "$player" --headless --frames 2 --tap 10,10 --key a --key b --key c --key backspace --frames 2 \
        --png "$work/headless_frames" "$work/swf8.swf" > /dev/null 2>&1
    wanted=$(ls "$work/headless_frames" | tail -n 1)
    cat > "$work/inside.sh" <<'SH'
set -u
player=$1
work=$2
"$player" --advance 120000 --png "$work/window_frames" "$work/swf8.swf" > "$work/out" 2> "$work/err" &
run=$!
window=""
deadline=$(( $(date +%s) + 60 ))
while [ "$(date +%s)" -lt "$deadline" ] && [ -z "$window" ]; do
    window=$(xdotool search --onlyvisible --pid $run 2>/dev/null | head -n 1)
    [ -z "$window" ] && sleep 0.05
done
[ -n "$window" ] || { echo "no visible window: $(cat "$work/err")"; kill $run; exit 1; }
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool mousemove --window "$window" 10 10 click 1
xdotool type --delay 20 "abc"
xdotool key BackSpace
# The newest frame shows the typing once it equals the headless frame.
deadline=$(( $(date +%s) + 60 ))
while [ "$(date +%s)" -lt "$deadline" ]; do
    last=$(ls "$work/window_frames" | tail -n 1)
    [ -n "$last" ] && cmp -s "$work/window_frames/$last" "$work/headless_frames/$3" && { kill $run; exit 0; }
    sleep 0.1
done
echo "the window never showed the typed field (last frame $last)"
kill $run
exit 1
SH
    "$xvfb" -a sh "$work/inside.sh" "$player" "$work" "$wanted" || failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "legacy fields took the focus and the typing, and wrote their variables"
