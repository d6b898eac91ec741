#!/bin/sh
# Plays one application whose descriptor asks for the gpu render mode (with
# OpenGL forced, TUVO_GL=1: on a machine whose only OpenGL is llvmpipe the
# gpu mode is otherwise drawn in software) and the same one asking for cpu,
# headless, and compares their frames: pixels
# away from edges agree closely, few edge pixels differ more (the GPU's
# stencil coverage against the rasterizer's area coverage). Without an EGL
# device the gpu run falls back to software and the frames are equal. With
# a virtual X server, the gpu application also plays in its window, at the
# movie's size: the frames the window shows (read back from the EGL window
# surface it presents into) are the headless gpu frames of the same number;
# the cpu application's window shows the headless cpu frames. With weston
# as well, both windows open once more on a Wayland compositor (weston's X11
# backend, in the virtual X server: its headless backend offers no seat,
# which SDL's Wayland driver cannot start without) and show the same.
# Usage: gpu_modes.sh MOVIEC TUVO_PLAYER DESCRIPTION [XVFB_RUN [WESTON]]
set -eu
moviec=$1
player=$2
description=$3
xvfb=${4:-}
weston=${5:-}
tests=$(cd "$(dirname "$0")/../../../../tools/tests" && pwd)  # where frame_compare.py lies
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for mode in gpu cpu; do
    app="$work/$mode"
    mkdir -p "$app/META-INF/TUVO" "$work/png-$mode"
    "$moviec" -o "$app/main.swf" "$description"
    cat > "$app/META-INF/TUVO/application.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<application xmlns="http://ns.korvani.com/tuvo/application/51.1">
  <id>com.example.shapes</id>
  <filename>Shapes</filename>
  <versionNumber>1.0.0</versionNumber>
  <initialWindow><content>main.swf</content><renderMode>$mode</renderMode></initialWindow>
</application>
XML
    # The gpu application draws through llvmpipe only when GL is forced.
    forced=$([ $mode = gpu ] && echo 1 || echo 0)
    TUVO_GL=$forced LIBGL_ALWAYS_SOFTWARE=1 "$player" --headless --png "$work/png-$mode" --frames 12 "$app" > /dev/null
done
python3 "$tests/frame_compare.py" modes "$work/png-gpu" "$work/png-cpu"
if [ -n "$xvfb" ]; then
    size=$(sed -n 's/^movie .*width=\([0-9]*\) height=\([0-9]*\).*/\1,\2/p' "$description")
    mkdir -p "$work/png-window"
    TUVO_GL=1 LIBGL_ALWAYS_SOFTWARE=1 "$xvfb" -a "$player" --size "$size" --png "$work/png-window" --frames 3 --advance 60000 "$work/gpu" \
        > /dev/null 2> "$work/window.err" || { cat "$work/window.err"; exit 1; }
    cat "$work/window.err" >&2
    # Where EGL draws the stage at all, it presents into the window.
    if grep -q "no surface over the window" "$work/window.err"; then
        exit 1
    fi
    python3 "$tests/frame_compare.py" window "$work/png-window" "$work/png-gpu"
    # The cpu application's window shows the software frames through SDL.
    mkdir -p "$work/png-window-cpu"
    LIBGL_ALWAYS_SOFTWARE=1 "$xvfb" -a "$player" --size "$size" --png "$work/png-window-cpu" --frames 3 --advance 60000 \
        "$work/cpu" > /dev/null
    python3 "$tests/frame_compare.py" window "$work/png-window-cpu" "$work/png-cpu"
fi
if [ -n "$xvfb" ] && [ -n "$weston" ]; then
    # wayland.sh WESTON PLAYER SIZE PNG_DIR APP: a compositor on a private
    # runtime folder, the application's window on it, the compositor gone
    # after.
    cat > "$work/wayland.sh" <<'SH'
set -eu
weston=$1
export XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
"$weston" --backend=x11-backend.so --use-pixman --socket=tuvo-0 --no-config --idle-time=0 \
    > "$XDG_RUNTIME_DIR/weston.log" 2>&1 &
compositor=$!
trap 'kill $compositor 2>/dev/null; wait $compositor 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
waited=0
until [ -S "$XDG_RUNTIME_DIR/tuvo-0" ]; do
    waited=$((waited + 1))
    if [ $waited -gt 200 ] || ! kill -0 $compositor 2>/dev/null; then
        echo "weston did not start:"; cat "$XDG_RUNTIME_DIR/weston.log"; exit 1
    fi
    sleep 0.05
done
WAYLAND_DISPLAY=tuvo-0 SDL_VIDEODRIVER=wayland "$2" --size "$3" --png "$4" --frames 3 --advance 60000 "$5"
SH
    for mode in gpu cpu; do
        mkdir -p "$work/png-wayland-$mode"
        forced=$([ $mode = gpu ] && echo 1 || echo 0)
        TUVO_GL=$forced LIBGL_ALWAYS_SOFTWARE=1 "$xvfb" -a sh "$work/wayland.sh" "$weston" "$player" "$size" \
            "$work/png-wayland-$mode" "$work/$mode" > /dev/null 2> "$work/wayland.err" ||
            { cat "$work/wayland.err"; exit 1; }
        cat "$work/wayland.err" >&2
        if [ $mode = gpu ] && grep -q "no surface over the window" "$work/wayland.err"; then
            exit 1
        fi
        python3 "$tests/frame_compare.py" window "$work/png-wayland-$mode" "$work/png-$mode"
    done
fi
