#!/usr/bin/env python3
"""What a user hears of the guide's narrations, headless: the player's mix
(its --wav recording, on the virtual clock) against the narration files as
ffmpeg decodes them (the oracle). Run by the system's python3 (numpy).

- The overview menu speaks its narration from the start, from the tap on;
  the home screen before it is silent.
- The wireless switch replaces it: from the switch on only the wireless
  narration is heard, from its own start, none of the wired one's end.
- Skip stops the narration.

    narration_sound.py GUIDE_PLAYER MP3_DIR
"""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guide_run  # noqa: E402

RATE = 44100
# The taps of a journey come after its first frame and one more: the
# player is at about 83 ms then (two frames at 24 a second).
FIRST_TAP_MS = 83
# A sound starts with the mix after the frame that asked for it.
START_WITHIN_MS = 400
# Below this level (of 32767) the mix counts as silent.
QUIET = 40
# In every 250 ms of a narration the mix may differ from the decoded file
# (scaled to the mix's level) by this share of the file's own loudness,
# both taken below 4 kHz, where the voice is: the two decoders and
# resamplers differ a little (at most 0.15 here, most of it near the
# files' 11 kHz edge, which the filter leaves out), a second voice a lot.
SPEECH_HZ = 4000
WINDOW_MS = 250
ALLOWED_DIFFERENCE = 0.3


def mono(pcm, channels):
    """One channel, below SPEECH_HZ."""
    frames = np.frombuffer(pcm, dtype=np.int16).astype(np.float64)
    track = frames.reshape(-1, channels).mean(axis=1)
    spectrum = np.fft.rfft(track)
    spectrum[np.fft.rfftfreq(len(track), 1.0 / RATE) > SPEECH_HZ] = 0
    return np.fft.irfft(spectrum, len(track))


def decoded(mp3):
    pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", mp3, "-f", "s16le", "-ac", "1", "-ar", str(RATE), "-"],
                         check=True, stdout=subprocess.PIPE).stdout
    return mono(pcm, 1)


def recorded(path):
    with wave.open(path) as w:
        if w.getframerate() != RATE or w.getsampwidth() != 2:
            raise SystemExit("the recording is not 16-bit at %d Hz" % RATE)
        return mono(w.readframes(w.getnframes()), w.getnchannels())


def frame_of(ms):
    return int(ms * RATE // 1000)


def onset(mix, narration, earliest_ms, latest_ms):
    """Where in the mix, between the two times, the narration's first
    seconds line up best (a cross-correlation)."""
    ref = narration[:frame_of(2000)]
    lo, hi = frame_of(earliest_ms), frame_of(latest_ms) + len(ref)
    part = mix[lo:hi]
    size = 1 << int(np.ceil(np.log2(len(part) + len(ref))))
    corr = np.fft.irfft(np.fft.rfft(part, size) * np.conj(np.fft.rfft(ref, size)), size)
    span = len(part) - len(ref) + 1
    return lo + int(np.argmax(corr[:span]))


def differences(mix, start, narration, length_ms):
    """The windows where the mix from `start` is not the narration from
    its beginning: (time in the narration, share)."""
    n = frame_of(length_ms)
    heard, ref = mix[start:start + n], narration[:n]
    if len(heard) < n or len(ref) < n:
        return [(0, float("inf"))]
    gain = np.dot(heard, ref) / np.dot(ref, ref)
    loudness = np.sqrt(np.mean(ref ** 2))
    out = []
    w = frame_of(WINDOW_MS)
    for a in range(0, n - w + 1, w):
        rest = heard[a:a + w] - gain * ref[a:a + w]
        share = np.sqrt(np.mean(rest ** 2)) / loudness
        if share > ALLOWED_DIFFERENCE:
            out.append((a * 1000 // RATE, share))
    return out


def loudest(mix, from_ms, to_ms):
    part = mix[frame_of(from_ms):frame_of(to_ms)]
    return float(np.max(np.abs(part))) if len(part) else 0.0


def play(player, wav, steps):
    journey = guide_run.Journey(player)
    for label, actions in steps:
        journey.step(label, *actions)
    journey.run(extra=["--wav", wav])
    return recorded(wav)


def main():
    player, mp3s = sys.argv[1], sys.argv[2]
    wired = decoded(os.path.join(mp3s, "WiredOverviewAnim.mp3"))
    wireless = decoded(os.path.join(mp3s, "WirelessOverview.mp3"))
    faults = []
    with tempfile.TemporaryDirectory() as work:
        wav = os.path.join(work, "mix.wav")
        # The first visit's picture is whole after 27.1 s, the narration
        # speaks to 31 s: the switch at 28.5 s falls in its last line.
        switch_ms = FIRST_TAP_MS + 28500
        mix = play(player, wav, [("overview", ["tap-object OvBtn", "advance 28500"]),
                                 ("wireless", ["tap-object wirelessBtn", "advance 12000"])])
        if loudest(mix, 0, FIRST_TAP_MS) > QUIET:
            faults.append("the home screen is not silent")
        start = onset(mix, wired, FIRST_TAP_MS, FIRST_TAP_MS + START_WITHIN_MS)
        for at, share in differences(mix, start, wired, switch_ms - start * 1000 // RATE):
            faults.append("the overview narration is not heard at %d ms (%.2f differs)" % (at, share))
        start = onset(mix, wireless, switch_ms, switch_ms + START_WITHIN_MS)
        if start * 1000 // RATE - switch_ms >= START_WITHIN_MS:
            faults.append("the wireless narration does not start at the switch")
        for at, share in differences(mix, start, wireless, 10500):
            faults.append("the wireless narration is not heard alone at %d ms (%.2f differs)" % (at, share))

        # Skip in the second line: the narration stops.
        skip_ms = FIRST_TAP_MS + 5000
        mix = play(player, wav, [("overview", ["tap-object OvBtn", "advance 5000"]),
                                 ("skip", ["tap-object skipitBtn", "advance 3000"])])
        if loudest(mix, skip_ms - 1000, skip_ms) <= QUIET:
            faults.append("the narration is not heard before the skip")
        if loudest(mix, skip_ms + START_WITHIN_MS, skip_ms + 3000) > QUIET:
            faults.append("the narration goes on after the skip")
    if faults:
        sys.exit("\n".join(faults))
    print("the narrations are heard from their starts, replaced at the switch and stopped by skip")


if __name__ == "__main__":
    main()
