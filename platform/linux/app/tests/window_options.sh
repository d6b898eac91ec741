#!/bin/sh
# The player's window options, on an application with two icons and a
# sound: --quality and --fullscreen set the stage before its first frame
# (headless and in a window), an unknown quality is refused; under a
# virtual X server the stage takes the screen's size, the window the larger icon
# (its _NET_WM_ICON, read back with xprop: size and straight ARGB pixels),
# Escape leaves full screen, and with no sound device the run says so in
# one line and the sound library says nothing.
# Usage: window_options.sh APP_PLAYER XVFB_RUN
set -u
app=$1
xvfb=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

out=$("$app" --headless --frames 3 --quality low --fullscreen 2>&1) || fail "the headless run failed: $out"
echo "$out" | grep -qx "quality LOW displayState fullScreenInteractive" || fail "headless: $out"
out=$("$app" --headless --frames 3 --quality 8x8linear 2>&1) || fail "the headless run failed: $out"
echo "$out" | grep -qx "quality 8X8 displayState normal" || fail "headless, windowed: $out"
out=$("$app" --headless --frames 3 --quality shiny 2>&1)
[ $? -eq 2 ] || fail "an unknown quality was taken: $out"
echo "$out" | grep -q 'quality: "shiny" is none of low, medium, high, best' || fail "the refusal: $out"

cat > "$work/inside.sh" <<'SH'
set -u
app=$1
work=$2
fail() {
    echo "$*"
    echo "the player said: $(cat "$work/out" "$work/err")"
    kill $run 2>/dev/null
    exit 1
}
# No sound device: ALSA is asked for a card that is not there.
SDL_AUDIODRIVER=alsa AUDIODEV=hw:99 "$app" --fullscreen --quality medium --advance 60000 > "$work/out" 2> "$work/err" &
run=$!
window=""
for i in $(seq 600); do
    window=$(xdotool search --name "^Window options$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && grep -q "displayState" "$work/out" && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window"
grep -qx "quality MEDIUM displayState fullScreenInteractive" "$work/out" || fail "the stage's state"
# The test server has no window manager to lay the window over the
# screen: the stage takes the screen's size, which the shell asked for.
for i in $(seq 100); do
    grep -qx "stage 1280x1024" "$work/out" && break
    sleep 0.1
done
grep -qx "stage 1280x1024" "$work/out" || fail "the stage did not take the screen's 1280 x 1024"
# 32 x 32, its first row opaque red, its last half blue at half alpha.
icon=$(xprop -id "$window" -notype -f _NET_WM_ICON 32c ' = $0+\n' _NET_WM_ICON | tr -d ' \n' | sed 's/^_NET_WM_ICON=//')
first=$(echo "$icon" | cut -d, -f1-3)
last=$(echo "$icon" | awk -F, '{print $NF}')
[ "$first" = "32,32,4294901760" ] || fail "the icon begins $first"
# The decoder keeps premultiplied pixels: blue at half alpha comes back
# within a few steps of full.
[ $((last >> 8)) -eq $((0x800000)) ] && [ $((last & 255)) -ge 250 ] || fail "the icon's last pixel is $last"
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key --window "$window" Escape
for i in $(seq 100); do
    grep -qx "fullScreen false displayState normal" "$work/out" && break
    sleep 0.1
done
grep -qx "fullScreen false displayState normal" "$work/out" || fail "Escape left no full screen"
kill $run
wait $run 2>/dev/null
grep -q "^ALSA lib" "$work/err" && fail "the sound library spoke"
lines=$(grep -ci "sound" "$work/err")
[ "$lines" -eq 1 ] || fail "$lines lines about sound"
echo "window options: full screen, icon, Escape, one line for the missing sound"
SH
"$xvfb" -a sh "$work/inside.sh" "$app" "$work"
