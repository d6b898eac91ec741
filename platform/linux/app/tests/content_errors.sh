#!/bin/sh
# Content the headless shell cannot play as it stands ends with status 2
# and the reason on standard error: a DefineButton2 record cut short (the
# player's message of error 2136 with the movie's URL), and a movie file
# that ends before the length its header declares (it plays what arrived).
# Usage: content_errors.sh MOVIEC TUVO_PLAYER BUTTON_DESCRIPTION
set -u
moviec=$1
player=$2
description=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
"$moviec" -o "$work/button.swf" "$description" || fail "moviec failed"
"$player" --headless --frames 2 "$work/button.swf" > "$work/out" 2> "$work/err" ||
    fail "the whole movie did not play: $(cat "$work/err")"

# cut.py IN OUT N: the movie with the last N bytes of its DefineButton2
# record (tag 34) cut off, the record's and the file's lengths made to fit.
cat > "$work/cut.py" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:3] == b"FWS"
bits = data[8] >> 3
at = 8 + (5 + 4 * bits + 7) // 8 + 4
out = bytearray(data[:at])
while at < len(data):
    code, size = struct.unpack("<H", data[at:at + 2])[0] >> 6, struct.unpack("<H", data[at:at + 2])[0] & 63
    head = 2
    if size == 63:
        size, head = struct.unpack("<I", data[at + 2:at + 6])[0], 6
    body = data[at + head:at + head + size]
    if code == 34:
        body = body[:len(body) - int(sys.argv[3])]
    out += struct.pack("<HI", code << 6 | 63, len(body)) + body
    at += head + size
out[4:8] = struct.pack("<I", len(out))
open(sys.argv[2], "wb").write(out)
PY
python3 "$work/cut.py" "$work/button.swf" "$work/cut-button.swf" 6 || fail "the record could not be cut"
"$player" --headless --frames 2 "$work/cut-button.swf" > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 2 ] || fail "a cut DefineButton2: exit status $status, not 2"
grep -qx "tuvo-player: the movie's content is not valid: Error #2136: The SWF file app:/cut-button.swf contains invalid data." \
    "$work/err" || fail "a cut DefineButton2: not the reason: $(cat "$work/err")"

size=$(wc -c < "$work/button.swf")
head -c $((size - 20)) "$work/button.swf" > "$work/short.swf"
"$player" --headless --frames 2 "$work/short.swf" > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 2 ] || fail "a truncated movie: exit status $status, not 2"
grep -qx "tuvo-player: $work/short.swf is truncated: $((size - 20)) of its $size bytes are there" "$work/err" ||
    fail "a truncated movie: not the reason: $(cat "$work/err")"
echo "content errors end with status 2 and their reason"
