#!/bin/sh
# The text-lines application (lines of system fonts, a box stepping over
# them, new text in one line at frame 6) played headless in software and
# through OpenGL (--gl; llvmpipe where that is the only OpenGL): the lines'
# glyphs are drawn once into each line's cache surface, composited as a
# bitmap in software and as a texture through OpenGL, so every pixel of
# every frame agrees within 4 a channel. Without an EGL device the OpenGL
# run falls back to software and the frames are equal. With a virtual X
# server the application also plays in its window through OpenGL, and the
# frames the window shows are the headless OpenGL frames of the same
# number.
# Usage: text_lines_gl.sh APP_PLAYER [XVFB_RUN]
set -eu
player=$1
xvfb=${2:-}
tests=$(cd "$(dirname "$0")/../../../../tools/tests" && pwd)  # where frame_compare.py lies
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/png-cpu" "$work/png-gl"
LIBGL_ALWAYS_SOFTWARE=1 "$player" --headless --png "$work/png-cpu" --frames 10 > /dev/null
LIBGL_ALWAYS_SOFTWARE=1 "$player" --headless --gl --png "$work/png-gl" --frames 10 > /dev/null
python3 "$tests/frame_compare.py" close 4 "$work/png-gl" "$work/png-cpu"
if [ -n "$xvfb" ]; then
    mkdir -p "$work/png-window"
    LIBGL_ALWAYS_SOFTWARE=1 "$xvfb" -a "$player" --gl --png "$work/png-window" --frames 8 --advance 60000 \
        > /dev/null 2> "$work/window.err" || { cat "$work/window.err"; exit 1; }
    cat "$work/window.err" >&2
    # Where EGL draws the stage at all, it presents into the window.
    if grep -q "no surface over the window" "$work/window.err"; then
        exit 1
    fi
    python3 "$tests/frame_compare.py" window "$work/png-window" "$work/png-gl"
fi
