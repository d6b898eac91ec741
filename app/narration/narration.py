#!/usr/bin/env python3
"""Makes one narration MP3 of the guide from its script: every line
"MILLISECONDS text" is spoken by espeak-ng from that time on, into a mono
track of the script's length (a line "length MILLISECONDS"), encoded by lame.
A cue of the animated menus falls on the words its line starts with; a line
whose speech would run into the next line's time is an error, so the
timing cannot drift from the cues.

    narration.py SCRIPT OUT.mp3 [WORK_DIR]
"""
import os
import subprocess
import sys
import tempfile
import wave

RATE = 22050


def read_script(path):
    length, lines = None, []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            first, _, rest = line.partition(" ")
            if first == "length":
                length = int(rest)
            elif first.isdigit() and rest:
                lines.append((int(first), rest.strip(), number))
            else:
                sys.exit("%s:%d: expected 'MILLISECONDS text' or 'length MILLISECONDS'" % (path, number))
    if length is None:
        sys.exit("%s: no 'length MILLISECONDS' line" % path)
    return length, lines


def speak(text, work, index):
    out = os.path.join(work, "line%d.wav" % index)
    subprocess.run(["espeak-ng", "-v", "en-us", "-s", "165", "-w", out, text], check=True)
    with wave.open(out, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            sys.exit("espeak-ng wrote a WAV other than 16-bit mono")
        frames = w.readframes(w.getnframes())
        rate = w.getframerate()
    if rate != RATE:
        # espeak-ng speaks at 22050 Hz; anything else is resampled by lame
        # only for the whole track, so insist on it here.
        sys.exit("espeak-ng spoke at %d Hz, not %d" % (rate, RATE))
    return frames


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    script, output = sys.argv[1], sys.argv[2]
    length, lines = read_script(script)
    with tempfile.TemporaryDirectory(dir=sys.argv[3] if len(sys.argv) == 4 else None) as work:
        track = bytearray(length * RATE // 1000 * 2)
        for i, (start, text, number) in enumerate(lines):
            speech = speak(text, work, i)
            end = lines[i + 1][0] if i + 1 < len(lines) else length
            at = start * RATE // 1000 * 2
            # Quiet for 200 ms before the next line, so that its cue falls on
            # its first word and not on the tail of this one.
            if at + len(speech) > (end - 200) * RATE // 1000 * 2:
                sys.exit("%s:%d: \"%s\" lasts %d ms, longer than the %d ms before the next line (less 200 ms)" %
                         (script, number, text, len(speech) * 500 // RATE, end - start))
            track[at:at + len(speech)] = speech
        wav = os.path.join(work, "track.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(bytes(track))
        subprocess.run(["lame", "--quiet", "-m", "m", "-b", "32", wav, output], check=True)


if __name__ == "__main__":
    main()
