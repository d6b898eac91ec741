# What the window tests of an application share, sourced by the script
# that runs under the test X server (with_xvfb.sh) after it set `player`
# (the application's player) and `work` (its folder): start_app starts the
# player in its window, its trace going to $work/out, and sets `run` (its
# process) and `window` (its visible window, waited for at most a minute:
# a loaded machine may take long to start it); expect LINE waits as long
# for the trace to hold LINE; fail says why with what the player said.
run=""
window=""
fail() {
    echo "$*"
    echo "the trace so far:"; cat "$work/out"
    echo "the player's errors: $(cat "$work/err")"
    [ -n "$run" ] && kill $run 2>/dev/null
    exit 1
}
expect() {
    deadline=$(( $(date +%s) + 60 ))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        grep -qxF "$1" "$work/out" && return 0
        kill -0 $run 2>/dev/null || fail "the player ended before \"$1\""
        sleep 0.05
    done
    fail "no \"$1\" in the trace"
}
start_app() {
    "$player" --advance 120000 > "$work/out" 2> "$work/err" &
    run=$!
    deadline=$(( $(date +%s) + 60 ))
    while [ "$(date +%s)" -lt "$deadline" ] && [ -z "$window" ]; do
        window=$(xdotool search --onlyvisible --pid $run 2>/dev/null | head -n 1)
        kill -0 $run 2>/dev/null || fail "the player ended"
        [ -z "$window" ] && sleep 0.05
    done
    [ -n "$window" ] || fail "no visible window of the player"
}
