#!/usr/bin/env python3
"""Makes the how-to video from the guide's own art: the headless player
shows the RS-485 installation page and pinches in on its wire, each frame
written as a PNG; ffmpeg encodes the content column (below the logo bar,
640 x 940) as H.264 at 24 frames a second in 320 x 240, the size of the
video screen's Video object, which stretches it back over the column.

    make_video.py GUIDE_PLAYER OUT.mp4
"""
import glob
import os
import subprocess
import sys
import tempfile

# The wire of the page's picture, in stage pixels.
WIRE = (315, 850)
ZOOM_FRAMES = 54  # 1.01 a frame: from 1 to 1.7


def main():
    player, out = sys.argv[1], sys.argv[2]
    script = ["frames 2", "tap-object INSTALLbtn", "frames 2", "tap-object skipitBtn", "frames 2",
              "tap-object RS485Btn", "frames 1"]
    x, y = WIRE
    # A still second, the pinch, and two seconds on the wire.
    script += ["frames 24", "touch 1,%d,%d,begin" % (x, y), "gesture zoom,%d,%d,begin,1" % (x, y), "frames 1"]
    for _ in range(ZOOM_FRAMES):
        script += ["gesture zoom,%d,%d,update,1.01" % (x, y), "frames 1"]
    script += ["gesture zoom,%d,%d,end,1" % (x, y), "touch 1,%d,%d,end" % (x, y), "frames 48"]
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "video.txt")
        with open(path, "w") as f:
            f.write("\n".join(script) + "\n")
        frames = os.path.join(work, "frames")
        os.mkdir(frames)
        subprocess.run([player, "--headless", "--size", "640,1136", "--time-zone", "UTC", "--epoch", "1754827200000",
                        "--storage", os.path.join(work, "storage"), "--png", frames, "--script", path],
                       check=True, stdout=subprocess.DEVNULL)
        shot = sorted(glob.glob(os.path.join(frames, "frame-*.png")))
        # The frames of the page: from the one after the tap on RS485Btn.
        first = len(shot) - (24 + 1 + ZOOM_FRAMES + 48)
        if first < 1:
            sys.exit("the player wrote %d frames, too few for the video" % len(shot))
        os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-framerate", "24", "-start_number", str(first + 1), "-i",
                        os.path.join(frames, "frame-%04d.png"), "-vf", "crop=640:940:0:90,scale=320:240",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-profile:v", "baseline", "-movflags", "+faststart",
                        out], check=True)


if __name__ == "__main__":
    main()
