#!/usr/bin/env python3
"""Checks that the guide's narrations speak each line at its cue: decoded by
ffmpeg (the oracle), a narration is quiet in the 150 ms before each line's
time (after the first) and has speech within the 400 ms after it, and it
lasts its script's length.

    narration_timing.py SCRIPT_DIR MP3_DIR
"""
import array
import glob
import os
import subprocess
import sys

RATE = 22050


def samples(mp3):
    pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", mp3, "-f", "s16le", "-ac", "1", "-ar", str(RATE), "-"],
                         check=True, stdout=subprocess.PIPE).stdout
    return array.array("h", pcm)


def loudest(track, start_ms, end_ms):
    a = max(0, start_ms * RATE // 1000)
    b = min(len(track), end_ms * RATE // 1000)
    return max((abs(v) for v in track[a:b]), default=0)


def main():
    scripts, mp3s = sys.argv[1], sys.argv[2]
    faults = []
    for script in sorted(glob.glob(os.path.join(scripts, "*.txt"))):
        name = os.path.splitext(os.path.basename(script))[0]
        length, starts = None, []
        for line in open(script, encoding="utf-8"):
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "length":
                length = int(words[1])
            else:
                starts.append(int(words[0]))
        track = samples(os.path.join(mp3s, name + ".mp3"))
        seconds = len(track) * 1000 // RATE
        if abs(seconds - length) > 100:
            faults.append("%s lasts %d ms, not %d" % (name, seconds, length))
        for i, t in enumerate(starts):
            if i > 0 and loudest(track, t - 150, t - 10) > 600:
                faults.append("%s is not quiet before its line at %d ms" % (name, t))
            if loudest(track, t, t + 400) < 2000:
                faults.append("%s has no speech after its line at %d ms" % (name, t))
    if faults:
        sys.exit("\n".join(faults))
    print("every line starts at its cue")


if __name__ == "__main__":
    main()
