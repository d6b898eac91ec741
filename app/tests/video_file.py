#!/usr/bin/env python3
"""Checks the how-to video the build made: ffprobe reads it as H.264 at 24
frames a second in 320 x 240, a few seconds long, and its first picture,
decoded by ffmpeg, is the RS-485 installation page's column as its golden
frame shows it (to within what the encoding loses).

    video_file.py VIDEO.mp4 GOLDEN_DIR
"""
import json
import os
import subprocess
import sys


def first_picture(source, crop):
    chain = (crop + "," if crop else "") + "scale=80:60:flags=area,format=gray"
    return subprocess.run(["ffmpeg", "-v", "error", "-i", source, "-frames:v", "1", "-vf", chain, "-f", "rawvideo",
                           "-"], check=True, stdout=subprocess.PIPE).stdout


def main():
    video, golden = sys.argv[1], sys.argv[2]
    faults = []
    probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_streams",
                                       "-show_format", video], check=True, stdout=subprocess.PIPE).stdout)
    streams = [s for s in probe["streams"] if s["codec_type"] == "video"]
    if len(streams) != 1:
        sys.exit("%s has %d video streams" % (video, len(streams)))
    s = streams[0]
    if (s["codec_name"], s["width"], s["height"], s["r_frame_rate"]) != ("h264", 320, 240, "24/1"):
        faults.append("the video is %s %dx%d at %s" % (s["codec_name"], s["width"], s["height"], s["r_frame_rate"]))
    seconds = float(probe["format"]["duration"])
    if not 4 <= seconds <= 8:
        faults.append("the video lasts %.2f s" % seconds)
    ours = first_picture(video, None)
    page = first_picture(os.path.join(golden, "RS485Installation.png"), "crop=640:940:0:90")
    if len(ours) != len(page) or not ours:
        faults.append("the pictures could not be compared")
    else:
        difference = sum(abs(a - b) for a, b in zip(ours, page)) / len(ours)
        if difference > 4:
            faults.append("the first picture differs from the page by %.1f of 255 on average" % difference)
    if faults:
        sys.exit("\n".join(faults))
    print("the video is the guide's page in H.264")


if __name__ == "__main__":
    main()
