#!/usr/bin/env python3
"""The how-to video screen, headless: the video plays (its picture moves on
the screen) and the screen returns to the how-to menu at its end. A build without the video road (its runtime classes not yet in the player
library: the screen says nothing of the stage video) is skipped.

With "plane" the stage offers a StageVideo plane, as a desktop window does:
the screen then plays the video on it (no Video object is placed), and the
picture moves inside the plane's viewport. Either way the picture lies
under the screen's layers: the title and the pause button above it stay
as they are while the picture moves.

    guide_video.py GUIDE_PLAYER [plane]
"""
import os
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "tests"))
import guide_run  # noqa: E402
import png_pixels  # noqa: E402

SKIP = 77
# The video lasts about 5.3 s.
PAST_THE_END_MS = 7000


# The video screen's StageVideo viewport (stage pixels: x, y, width, height).
VIEWPORT = (54, 90, 532, 944)


# The screen's title strip with the pause button (stage rows), above the
# viewport's window.
TITLE_ROWS = (92, 166)


def column_difference(a, b, left=0, right=None, rows=(90, 1030)):
    """The mean difference of two frames' content columns (y 90 to 1030, or
    the rows given), between the bytes left and right of each row (all of it
    by default)."""
    _, _, rows_a = png_pixels.read(a)
    _, _, rows_b = png_pixels.read(b)
    total = count = 0
    for y in range(rows[0], rows[1], 4):
        ra, rb = rows_a[y], rows_b[y]
        for x in range(left, len(ra) if right is None else right, 12):
            total += abs(ra[x] - rb[x])
            count += 1
    return total / count


def main():
    player = sys.argv[1]
    plane = len(sys.argv) > 2 and sys.argv[2] == "plane"
    faults = []
    with tempfile.TemporaryDirectory() as work:
        journey = guide_run.Journey(player)
        journey.tap("how-to", "howtobtn", frames=2)
        journey.tap("video", "vivedovuvBtn", frames=12)
        journey.step("playing", "advance 2500")
        journey.step("end", "advance %d" % PAST_THE_END_MS)
        try:
            steps = journey.run(png_dir=work, extra=("--stage-video", "1") if plane else ())
        except guide_run.JourneyError as e:
            sys.exit(str(e))
        video = steps[1]
        if not any(l.startswith("@stageVideoState") for l in video):
            print("this build has no video road; skipped")
            sys.exit(SKIP)
        if plane and ("@stageVideoStatetrue" not in video or any(l.startswith("MobileVideo line 73") for l in video)):
            faults.append("with a plane offered the video did not go to it: %r" % video)
        if "@netStatusHandler code == NetStream.Play.Start" not in video:
            faults.append("the video did not start: %r" % [l for l in video if "netStatus" in l])
        # The video screen comes at the fifth frame; its video holds still
        # for a second, then zooms in for two: a frame half a second in and
        # one two and a half seconds later.
        frames = sorted(f for f in os.listdir(work) if f.endswith(".png"))
        early, late = os.path.join(work, frames[17]), os.path.join(work, frames[17 + 60])
        if column_difference(early, late) < 1:
            faults.append("the picture does not move while the video plays")
        if column_difference(early, late, rows=TITLE_ROWS) != 0:
            faults.append("the picture covers the screen's title and pause button")
        if plane:
            # The plane's picture lies inside its viewport (the rows hold
            # three bytes a pixel).
            x, _, w, _ = VIEWPORT
            if column_difference(early, late, 3 * x, 3 * (x + w)) < 1:
                faults.append("the picture does not move inside the plane's viewport")
        end = steps[3]
        if "@netStatusHandler code == NetStream.Play.Stop" not in end:
            faults.append("the video did not end")
        if "at this moment A[4] is [object How2BasixMenu]" not in end:
            faults.append("the end did not go back to the how-to menu")

    if faults:
        sys.exit("\n".join(faults))
    print("the video plays%s and returns to the how-to menu at its end" % (" on a StageVideo plane" if plane else ""))


if __name__ == "__main__":
    main()
