#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_stream_decoders: small FLV files, their
sound made by FFmpeg in each format a stream's sound stage decodes (ADPCM,
PCM, G.711 A-law and mu-law, Nellymoser, Speex, MP3) beside Sorenson
pictures, and pictures of VP6 with and without alpha taken from the frames
of fuzz_vp6's seeds (split at FF FE), written into FLV video tags here.

    make-stream-decoders-seeds.py OUTPUT_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOUND = {
    "adpcm": ["-c:a", "adpcm_swf", "-ar", "22050"],
    "pcm": ["-c:a", "pcm_s16le", "-ar", "11025"],
    "alaw": ["-c:a", "pcm_alaw", "-ar", "8000"],
    "mulaw": ["-c:a", "pcm_mulaw", "-ar", "8000"],
    "nellymoser": ["-c:a", "nellymoser", "-ar", "16000"],
    "speex": ["-c:a", "libspeex", "-ar", "16000"],
    "mp3": ["-c:a", "libmp3lame", "-ar", "22050", "-b:a", "32k"],
}


def ffmpeg_flv(out, sound):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=32x32:r=10:d=0.3",
                    "-f", "lavfi", "-i", "sine=f=440:d=0.3", "-c:v", "flv1", "-b:v", "50k"] + sound +
                   ["-ac", "1", "-f", "flv", out], check=True)


def tag(kind, timestamp, payload):
    head = bytes([kind]) + struct.pack(">I", len(payload))[1:] + struct.pack(">I", timestamp)[1:] + \
        bytes([timestamp >> 24 & 0xFF]) + b"\0\0\0"
    return head + payload + struct.pack(">I", len(payload) + 11)


def flv(tags):
    return b"FLV\x01\x05" + struct.pack(">I", 9) + struct.pack(">I", 0) + b"".join(tags)


def vp6_frames(name):
    data = open(os.path.join(HERE, "corpus", "fuzz_vp6", name), "rb").read()[1:]
    return [f for f in data.split(b"\xff\xfe") if f]


if __name__ == "__main__":
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for name, sound in SOUND.items():
            path = os.path.join(scratch, name + ".flv")
            ffmpeg_flv(path, sound)
            data = open(path, "rb").read()
            with open(os.path.join(out, "spark_" + name + ".flv"), "wb") as f:
                f.write(data[:4000])
    frames = vp6_frames("bool_2x2")
    tags = []
    for i, frame in enumerate(frames):
        key = 1 if not frame[0] & 0x80 else 2
        tags.append(tag(9, 40 * i, bytes([key << 4 | 4, 0]) + frame))
    with open(os.path.join(out, "vp6.flv"), "wb") as f:
        f.write(flv(tags))
    tags = []
    for i, frame in enumerate(vp6_frames("huffman_2x2")):
        key = 1 if not frame[0] & 0x80 else 2
        # VP6 with alpha: the offset of the alpha frame, the colour frame,
        # then the same frame again as its alpha.
        tags.append(tag(9, 40 * i, bytes([key << 4 | 5, 0]) + struct.pack(">I", len(frame))[1:] + frame + frame))
    with open(os.path.join(out, "vp6_alpha.flv"), "wb") as f:
        f.write(flv(tags))
