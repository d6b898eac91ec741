#!/usr/bin/env python3
"""Pinch zoom and drag of a screen's picture, headless, by scripted touch
and gesture events on the RS-485 overview: the zoom keeps the point under
the first touch where it is, its scale stays within 1 and 1.7, and a drag
released over the navigation bar ends there, after which a pinch zooms
again.

The picture's install button stands for the picture: where its origin
lies on the stage tells the picture's scale and position. Under a zoom by
s about the touched point P, an origin at O before the zoom is at
P + s (O - P) after it.

    guide_zoom.py GUIDE_PLAYER
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guide_run  # noqa: E402

# Quarter pixels: the stage position is read from the device matrix.
TOLERANCE = 0.3
MARK = "Install_menu_Btn"


def stage(lines):
    x, y = guide_run.field(guide_run.query(lines, MARK), "stage").split(",")
    return float(x), float(y)


def main():
    journey = guide_run.Journey(sys.argv[1])
    journey.tap("overview", "OvBtn", frames=2)
    journey.tap("skip", "skipitBtn", frames=2)
    journey.tap("RS-485 overview", "RS485Btn", frames=2)
    journey.step("at rest", "query " + MARK)
    # (label, actions, the total scale after them, the touched point)
    P = (320, 500)
    pinch = [
        ("touch", ["touch 1,320,500,begin"], 1.0),
        ("pinch out", ["gesture zoom,320,500,begin,1.25"], 1.25),
        ("pinch on", ["gesture zoom,320,500,update,1.25"], 1.5625),
        ("past the largest", ["gesture zoom,320,500,update,1.25"], 1.7),
        ("past the smallest", ["gesture zoom,320,500,end,0.5"], 1.0),
    ]
    for label, actions, _ in pinch:
        journey.step(label, *(actions + ["frames 1", "query " + MARK]))
    # A drag by (30, 40), released over the navigation bar; the pointer then
    # moves on without the picture.
    journey.step("drag", "touch 1,320,500,begin", "press 320,500", "frames 1", "move 350,540", "frames 1",
                 "query " + MARK)
    journey.step("release over the bar", "move 320,1080", "release 320,1080", "touch 1,320,1080,end", "frames 1",
                 "query " + MARK)
    journey.step("pointer moves on", "move 100,100", "frames 1", "query " + MARK)
    journey.step("pinch after the drag", "touch 2,300,900,begin", "gesture zoom,300,900,all,1.5", "frames 1",
                 "query " + MARK)
    try:
        steps = journey.run()
    except guide_run.JourneyError as e:
        sys.exit(str(e))
    index = {label: i for i, label in enumerate(journey.steps)}
    rest = stage(steps[index["at rest"]])
    expected = []
    for label, _, scale in pinch:
        expected.append((label, tuple(p + scale * (o - p) for o, p in zip(rest, P))))
    dragged = (rest[0] + 30, rest[1] + 40)
    released = (rest[0], rest[1] + 1080 - 500)
    expected += [("drag", dragged), ("release over the bar", released), ("pointer moves on", released),
                 ("pinch after the drag", tuple(p + 1.5 * (o - p) for o, p in zip(released, (300, 900))))]
    faults = []
    for label, (ex, ey) in expected:
        try:
            x, y = stage(steps[index[label]])
        except guide_run.JourneyError as e:
            faults.append("%s: %s" % (label, e))
            continue
        if abs(x - ex) > TOLERANCE or abs(y - ey) > TOLERANCE:
            faults.append("%s: the picture's mark is at %.2f,%.2f, not %.2f,%.2f" % (label, x, y, ex, ey))
    if faults:
        sys.exit("\n".join(faults))
    print("the pinch keeps its anchor within 1 and 1.7, and a drag ends where it is released")


if __name__ == "__main__":
    main()
