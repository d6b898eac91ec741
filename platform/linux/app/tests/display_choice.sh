#!/bin/sh
# Which display draws the stage, as tuvo-player --verbose tells it, headless
# on this machine's OpenGL (Mesa's llvmpipe where there is no GPU): the
# automatic render mode stays with the software rasterizer, an application
# asking for gpu or direct gets OpenGL from a GPU and the software
# rasterizer where OpenGL is only software (unless TUVO_GL=1 takes that),
# cpu stays in software, and --gl forces OpenGL in every mode; without
# --verbose nothing is told. The frames
# of the forced runs are compared with the software run's, so that the line
# names the display that drew them (the GPU's edges differ).
# Usage: display_choice.sh MOVIEC TUVO_PLAYER DESCRIPTION
set -eu
moviec=$1
player=$2
description=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
app() {  # app NAME RENDER_MODE_ELEMENT
    mkdir -p "$work/$1/META-INF/TUVO"
    "$moviec" -o "$work/$1/main.swf" "$description"
    cat > "$work/$1/META-INF/TUVO/application.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<application xmlns="http://ns.korvani.com/tuvo/application/51.1">
  <id>com.example.display</id>
  <initialWindow><content>main.swf</content>$2</initialWindow>
</application>
XML
}
app auto ""
app gpu "<renderMode>gpu</renderMode>"
app direct "<renderMode>direct</renderMode>"
app cpu "<renderMode>cpu</renderMode>"
# expect NAME "OPTIONS" "STDERR LINE" ["OTHER LINE"]: the run's standard
# error is that line alone (or the other one); $environment holds the run's
# settings.
environment=
expect() {
    mkdir -p "$work/png-$1$2"
    # shellcheck disable=SC2086
    env $environment "$player" --headless $2 --png "$work/png-$1$2" --frames 3 "$work/$1" > /dev/null 2> "$work/err"
    if [ "$(cat "$work/err")" != "$3" ] && { [ $# -lt 4 ] || [ "$(cat "$work/err")" != "$4" ]; }; then
        echo "$1 $2: expected \"$3\", got:"
        cat "$work/err"
        exit 1
    fi
}
size=$(sed -n 's/^movie .*width=\([0-9]*\) height=\([0-9]*\).*/\1x\2/p' "$description")
soft="tuvo-player: stage display $size: software rasterizer"
gl="tuvo-player: stage display $size: OpenGL"
expect auto --verbose "$soft (automatic render mode in a window)"
onGpu="$gl (the application's render mode asks for OpenGL)"
onSoftwareGl="$soft (the application's render mode asks for OpenGL, and the only OpenGL here is a software rasterizer)"
expect gpu --verbose "$onGpu" "$onSoftwareGl"
gpuLine=$(cat "$work/err")
expect direct --verbose "$gpuLine"
expect cpu --verbose "$soft (the application's render mode asks for software drawing)"
expect auto "--verbose --gl" "$gl (--gl asks for OpenGL)"
expect cpu "--gl --verbose" "$gl (--gl asks for OpenGL)"
expect gpu "" ""
environment=TUVO_GL=1
expect gpu "--verbose --png-frames 1,2,3" "$onGpu"
expect cpu --verbose "$soft (the application's render mode asks for software drawing)"
environment=TUVO_GL=0
expect gpu "--verbose --png-frames 1,2" "$gpuLine"
environment=""
# The forced runs drew through GL: their frames are alike, and not all of
# them equal the software run's.
for f in "$work/png-auto--verbose --gl"/*.png; do
    cmp -s "$f" "$work/png-gpu--verbose --png-frames 1,2,3/$(basename "$f")" ||
        { echo "--gl frame $(basename "$f") is not the TUVO_GL one"; exit 1; }
done
[ -f "$work/png-auto--verbose/frame-0001.png" ] || { echo "no frames written"; exit 1; }
if cmp -s "$work/png-auto--verbose --gl/frame-0001.png" "$work/png-auto--verbose/frame-0001.png"; then
    echo "--gl drew the same frame as the software rasterizer"
    exit 1
fi
echo "display choices as expected"
