#!/usr/bin/env python3
"""The overview menu's cue timers on the virtual clock, headless:

- the wireless switch, made while the first visit's cue list still runs,
  replaces that list's timer: none of its polls follow the switch; the
  wireless narration's timer shows the antenna kit at its first poll after
  8.8 s and ends, and 1.6 s later the fade has left the kit and its cables
  shown and the RS-485 wire and the switch gone; no timer polls after that;
- skip ends the cue timer at once and shows the whole picture.

    guide_narration.py GUIDE_PLAYER
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guide_run  # noqa: E402

# The cue list's "buttons" (27.6 s) shows the switch; its "blank" (29 s)
# would end the list: the switch at 28.5 s falls between the two.
TO_SWITCH_MS = 28500
POLL_MS = 300


def polls(lines, handler):
    return [l for l in lines if l.startswith("@%s channel pos: " % handler)]


def alpha(lines, path):
    return guide_run.field(guide_run.query(lines, path), "alpha")


def main():
    faults = []
    journey = guide_run.Journey(sys.argv[1])
    journey.tap("overview", "OvBtn", frames=1)
    journey.step("first visit", "advance %d" % (TO_SWITCH_MS - 42))
    journey.tap("switch", "wirelessBtn", frames=1)
    # The antenna cue falls at the first poll after 8.8 s of the narration.
    journey.step("to the antenna cue", "advance %d" % (8800 + POLL_MS + 100))
    journey.step("fade", "advance 1600", "query antennae", "query ant_cables", "query RS485", "query wirelessBtn")
    journey.step("after", "advance 10000")
    try:
        steps = journey.run()
    except guide_run.JourneyError as e:
        sys.exit(str(e))
    first, switch, cue, fade, after = steps[1], steps[2], steps[3], steps[4], steps[5]
    if "thing @ Menu = buttons" not in first or "thing @ Menu = blank" in first:
        faults.append("the switch did not come between the cues buttons and blank")
    if polls(switch + cue + fade + after, "timerHandler1"):
        faults.append("the first visit's cue timer still polls after the switch")
    if not polls(cue, "timerHandler3"):
        faults.append("no timer polls the wireless narration")
    shown = [i for i, l in enumerate(cue) if l == "thing @ Menu = antennae"]
    if len(shown) != 1 or "@abortTimer" not in cue[shown[0]:]:
        faults.append("the antenna cue did not show the kit once and end its timer: %r" % [
            l for l in cue if l.startswith("thing") or l == "@abortTimer"])
    for path, want in (("antennae", "1"), ("ant_cables", "1"), ("RS485", "0"), ("wirelessBtn", "0")):
        got = alpha(fade, path)
        if got != want:
            faults.append("after the fade %s has alpha %s, not %s" % (path, got, want))
    if any(l.startswith("@timerHandler") for l in fade + after):
        faults.append("a cue timer polls after the antenna cue")

    journey = guide_run.Journey(sys.argv[1])
    journey.tap("overview", "OvBtn", frames=1)
    journey.step("narration", "advance 2000")
    journey.tap("skip", "skipitBtn", frames=1)
    journey.step("after", "advance 5000", "query skipitBtn", "query wirelessBtn", "query RS485", "query captions")
    try:
        steps = journey.run()
    except guide_run.JourneyError as e:
        sys.exit(str(e))
    if not polls(steps[1], "timerHandler1"):
        faults.append("no cue timer polls before the skip")
    if any(l.startswith("@timerHandler") for l in steps[2] + steps[3]):
        faults.append("the cue timer polls after the skip")
    for path, want in (("skipitBtn", "false"), ("wirelessBtn", "true"), ("RS485", "true"), ("captions", "true")):
        got = guide_run.field(guide_run.query(steps[3], path), "visible")
        if got != want:
            faults.append("after the skip %s is visible=%s, not %s" % (path, got, want))
    if faults:
        sys.exit("\n".join(faults))
    print("the cue timers end at the switch, the antenna cue and skip")


if __name__ == "__main__":
    main()
