#!/bin/sh
# Runs a command under a virtual X server of its own and returns its status.
# The server picks a free display number itself (-displayfd) and says which:
# two test runs on one machine (a landing's and a developer's, or CI's) that
# start servers at the same moment never share one. xvfb-run -a looks for a
# free number by its lock files, so two starting together could take the same
# one, and a test then drove the other run's server.
# Usage: with_xvfb.sh [-a] COMMAND [ARGUMENTS...]   (-a is accepted and ignored)
set -u
[ "${1:-}" = "-a" ] && shift
[ $# -gt 0 ] || { echo "usage: with_xvfb.sh [-a] COMMAND [ARGUMENTS...]" >&2; exit 2; }
dir=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
cleanup() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# The number comes as a line once the server listens; a loaded machine may
# take many seconds to start it.
display=""
deadline=$(( $(date +%s) + 60 ))
while [ "$(date +%s)" -lt "$deadline" ]; do
    display=$(sed -n '1{/^[0-9][0-9]*$/p}' "$dir/display")
    [ -n "$display" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "with_xvfb.sh: the X server did not start: $(cat "$dir/log")" >&2
        exit 1
    fi
    sleep 0.05
done
[ -n "$display" ] || { echo "with_xvfb.sh: the X server gave no display within a minute" >&2; exit 1; }
# The command's windows open on this server whatever display the caller's
# session names: SDL would take a Wayland compositor named by
# WAYLAND_DISPLAY before X, and the test would look for them here in vain.
unset WAYLAND_DISPLAY
DISPLAY=":$display" SDL_VIDEODRIVER=x11 "$@"
