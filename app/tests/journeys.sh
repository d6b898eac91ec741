#!/bin/sh
# Journeys through the guide as a user takes them, headless on the virtual
# clock in UTC: the start of a fresh installation, the overview menu's
# narration cues, and usage counts that outlive the player (two runs on one
# storage). Taps name the buttons by their instance paths.
# Usage: journeys.sh GUIDE_PLAYER
set -u
guide=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
run() {
    "$guide" --headless --size 640,1136 --time-zone UTC "$@" > "$work/out" 2> "$work/err" ||
        fail "the guide failed: $(cat "$work/out" "$work/err")"
    if grep -q "Error" "$work/out" "$work/err"; then
        fail "an error was reported: $(grep -B2 -A4 Error "$work/out" "$work/err")"
    fi
}
# 10 August 2025, 12:00 UTC
aug10=1754827200000
# 18 August 2025, 10:00 UTC
aug18=1755511200000

# A fresh installation: a user code is made, the next period starts on 19
# August, the home screen is recorded.
run --epoch $aug10 --frames 2
sed -n 1,12p "$work/out" | sed 's/^USER: [0-9A-Za-z]\{7\}$/USER: <code>/' > "$work/start"
cat > "$work/expected" <<'END'
USER: <code>
 
@PeriodData  NPSTime: Tue Aug 19 00:00:00 GMT+0000 2025
@createInitData nowTime: Sun Aug 10 12:00:00 GMT+0000 2025
init NPSTime is: Tue Aug 19 00:00:00 GMT+0000 2025
A.length 6
 
@ holdnames, counter = 1
@ holdnames, A.length = 6
@holdnames A[5].name = [object Splash_screen]
@holdnames INSTANCENAME = Splash_
END
diff -u "$work/expected" "$work/start" || fail "the start-up differs"

# The overview menu on its first visit: the picture builds at the cues in
# the narration's order, and the cue list ends after "blank".
run --epoch $aug10 --frames 2 --tap-object OvBtn --advance 31000
grep "^thing @ Menu = \|^newcall count: 18\|^@abortTimer" "$work/out" > "$work/cues"
cat > "$work/expected" <<'END'
thing @ Menu = arrow
thing @ Menu = SW
thing @ Menu = router
thing @ Menu = PA
thing @ Menu = Ethernet
thing @ Menu = RS485
thing @ Menu = captions
thing @ Menu = buttons
thing @ Menu = blank
newcall count: 18
@abortTimer
END
diff -u "$work/expected" "$work/cues" || fail "the narration cues differ"
grep -q "^child 3: \[object CustomTimer\]$" "$work/out" || fail "no cue timer among the root's children"
grep -q "^WiredOverview 1$" "$work/out" || fail "the overview menu was not counted"

# Usage counts outlive the player: the how-to menu, Updates1 and Updates2
# in one run; the next run on the same storage counts on from there.
mkdir "$work/storage"
run --epoch $aug18 --storage "$work/storage" --frames 2 --tap-object howtobtn --frames 2 --tap-object updateBtn --frames 2 \
    --tap-object taphereBtn --frames 2
grep -q "^Updates 2$" "$work/out" || fail "Updates1 and Updates2 were not counted: $(grep '^Updates' "$work/out")"
run --epoch $aug18 --storage "$work/storage" --frames 2 --tap-object howtobtn --frames 2 --tap-object updateBtn --frames 2
grep -q "^A (@RCD)$" "$work/out" || fail "the second run did not read the stored period start"
grep -q "^Updates 3$" "$work/out" || fail "the counts of the first run were lost: $(grep '^Updates' "$work/out")"
echo "the guide's journeys pass"
