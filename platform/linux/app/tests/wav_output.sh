#!/bin/sh
# tuvo-player --headless --wav: a movie that starts a sound is played for a
# second of virtual time; ffprobe reads the WAV file as 44.1 kHz 16-bit
# stereo of 44,100 frames a second of the run, the sound is in it, and a
# second run writes the same bytes. A --wav path that cannot be made fails
# the run before it starts.
# Usage: wav_output.sh MOVIEC TUVO_PLAYER
set -eu
moviec=$1
player=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=0.3" -c:a pcm_s16le -bitexact \
    "$work/tone.wav"
cat > "$work/movie.movie" <<MOVIE
movie width=20 height=20 rate=10 version=10
sound S file=$work/tone.wav
frame
  sound S
frame count=30
MOVIE
"$moviec" -o "$work/movie.swf" "$work/movie.movie"
for run in 1 2; do
    "$player" --headless --wav "$work/run$run.wav" --advance 1000 "$work/movie.swf"
done
cmp "$work/run1.wav" "$work/run2.wav"
info=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,duration_ts -of csv=p=0 "$work/run1.wav")
[ "$info" = "pcm_s16le,44100,2,44100" ] || { echo "unexpected stream: $info"; exit 1; }
# The tone (of an eighth of full scale, -18 dB) is in it.
peak=$(ffmpeg -v info -nostdin -i "$work/run1.wav" -af volumedetect -f null - 2>&1 | sed -n 's/.*max_volume: \(-*[0-9.]*\) dB.*/\1/p')
awk -v p="$peak" 'BEGIN { exit !(p > -30) }' || { echo "no sound in the file (peak $peak dB)"; exit 1; }
if "$player" --headless --wav "$work/missing/x.wav" --advance 10 "$work/movie.swf" 2> "$work/error"; then
    echo "a --wav path that cannot be made did not fail"
    exit 1
fi
grep -q "missing/x.wav" "$work/error" || { echo "the error does not name the file"; cat "$work/error"; exit 1; }
echo "the WAV file holds the second the run mixed"
