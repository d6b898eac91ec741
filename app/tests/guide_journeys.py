#!/usr/bin/env python3
"""Journeys through the guide's navigation, headless: what the back and home
buttons do with the six-entry history, and the PC and Mac notes that lie
over a screen outside the history; a screen shown again and again by back
steps keeps the display list as it was; the video screen's pause button
and what the background does to its clip.

    guide_journeys.py GUIDE_PLAYER history|notes|again|video
"""
import os
import sys

# The tree stays as it is: no compiled modules beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guide_run  # noqa: E402


class Checks:
    def __init__(self, player):
        self.journey = guide_run.Journey(player)
        self.checks = []

    def tap(self, path, **expect):
        """Taps the object; expect: shows=CLASS (the screen dothis shows;
        None: none),
        back=CLASS (the screen a back step returns to), counter=N (after a
        back step), traces=[lines] (written in the step)."""
        self.journey.tap(path, path)
        self.checks.append((len(self.journey.steps) - 1, expect))

    def visible(self, path, want):
        """The object's own visible flag."""
        self.journey.step("visible " + path, "query " + path)
        self.checks.append((len(self.journey.steps) - 1, {"visible": (path, want)}))

    def gone(self, path):
        self.journey.step("gone " + path, "query " + path)
        self.checks.append((len(self.journey.steps) - 1, {"gone": path}))

    def run(self):
        try:
            steps = self.journey.run()
        except guide_run.JourneyError as e:
            return [str(e)]
        failures = []
        for index, expect in self.checks:
            lines = steps[index]
            where = "step %d (%s)" % (index, self.journey.steps[index])
            shown = guide_run.shown(lines)
            if "shows" in expect and shown != ([expect["shows"]] if expect["shows"] else []):
                failures.append("%s: shows %r, not %s" % (where, shown, expect["shows"]))
            if "back" in expect and "at this moment A[4] is [object %s]" % expect["back"] not in lines:
                failures.append("%s: the back step does not return to %s: %r" % (where, expect["back"], lines))
            if "counter" in expect and "@ gobackto, counter = %d" % expect["counter"] not in lines:
                failures.append("%s: the back step does not leave the count at %d" % (where, expect["counter"]))
            for line in expect.get("traces", []):
                if line not in lines:
                    failures.append("%s: no line %r" % (where, line))
            if "visible" in expect:
                path, want = expect["visible"]
                got = guide_run.field(guide_run.query(lines, path), "visible")
                if got != ("true" if want else "false"):
                    failures.append("%s: %s is visible=%s" % (where, path, got))
            if "gone" in expect and guide_run.query(lines, expect["gone"]) != "none":
                failures.append("%s: %s is still there" % (where, expect["gone"]))
        return failures


def history(player):
    c = Checks(player)
    # Seven nodes deep: the history keeps the last six screens, and five
    # back steps lead through them; then the button hides.
    c.tap("TrubleBtn", shows="TroubleNotice")
    c.visible("backbutton", False)
    c.tap("troubleBtn", shows="TroubleshootMenu", traces=["@ TSMenu, counter = ", "0"])
    c.visible("backbutton", False)
    deep = [("sysnameBtn", "noSeeName_1"), ("existingBtn", "noSeeName_6"), ("yes3", "noSeeName_7"),
            ("yes3", "noSeeName_4"), ("no3", "noSeeName_10"), ("yes3", "noSeeName_25"), ("yes2", "noSeeName_14")]
    for button, screen in deep:
        c.tap(button, shows=screen)
    c.visible("backbutton", True)
    for back, counter in (("noSeeName_25", 4), ("noSeeName_10", 3), ("noSeeName_4", 2), ("noSeeName_7", 1),
                          ("noSeeName_6", 0)):
        c.tap("backbutton", back=back, counter=counter)
    c.visible("backbutton", False)
    # The way on from a screen shown again works: its buttons are wired
    # again, the one used to leave it too.
    c.tap("yes3", shows="noSeeName_7")
    # Home: the history holds the home screen alone.
    c.tap("homebutton", traces=["@TWMAIN, gohome", "@TWMAIN, gohome  after switch"])
    # Back to the symptom menu and on again: the back button of a root's
    # next node leads back while the menu lies in the history, although the
    # menu cleared the count of back steps when it came back.
    c.tap("TrubleBtn", shows="TroubleNotice")
    c.tap("troubleBtn", shows="TroubleshootMenu")
    c.tap("noControlBtn", shows="noControlAS_1")
    c.tap("backbutton", back="TroubleshootMenu", counter=-1)
    c.visible("backbutton", False)
    c.tap("noControlBtn", shows="noControlAS_1")
    c.tap("wirelessBtn", shows="noControlAS_3")
    c.tap("backbutton", back="noControlAS_1")
    c.visible("backbutton", True)
    c.tap("backbutton", back="TroubleshootMenu")
    c.visible("backbutton", False)
    # A connection page leads back to a new notice, and the back button to
    # the notice before it.
    c.tap("homebutton")
    c.tap("TrubleBtn", shows="TroubleNotice")
    c.tap("connectBtn3", shows="TshootConnections2")
    c.visible("backbutton", True)
    c.tap("backbutton", back="TroubleNotice")
    c.tap("connectBtn2", shows="TshootConnections2")
    c.tap("bak2basicsBtn", shows="TroubleNotice")
    # The how-to pages: back through the updates to the menu, which hides
    # the button.
    c.tap("homebutton")
    c.tap("howtobtn", shows="How2BasixMenu")
    c.tap("updateBtn", shows="Updates1")
    c.tap("taphereBtn", shows="Updates2")
    c.tap("taphere_4Btn", shows="Updates4")
    c.tap("backbutton", back="Updates2")
    c.tap("taphere_3Btn", shows="Updates3")
    c.tap("backbutton", back="Updates2")
    c.tap("backbutton", back="Updates1")
    c.tap("backbutton", back="How2BasixMenu")
    c.visible("backbutton", False)
    # The about pages lead back to the first one, whose buttons work again,
    # and home.
    c.tap("homebutton")
    c.tap("AboutBtn", shows="About1")
    c.tap("OviewBtn", shows="About2")
    c.tap("backbtn", back="About1")
    c.tap("troubBtn", shows="About4")
    c.tap("homebtn", traces=["@TWMAIN, gohome"])
    # An installation page and the next, back to the first, and back to the
    # menu.
    c.tap("INSTALLbtn", shows="Wired_Install_Menu")
    c.tap("skipitBtn")
    c.tap("PAbtn", shows="PAInstallation1")
    c.visible("backbutton", False)
    c.tap("Next_Btn", shows="PAInstallation2")
    c.visible("backbutton", True)
    c.tap("backbutton", back="PAInstallation1")
    c.tap("backbutton", back="Wired_Install_Menu")
    return c.run()


def notes(player):
    c = Checks(player)
    c.tap("INSTALLbtn", shows="Wired_Install_Menu")
    c.tap("skipitBtn")
    c.tap("fon", shows="Device_Menu_Install")
    for button, screen, opener in (("pc_btn", "PCInstallation1", "taphereBtn"), ("mac_btn", "MacInstallation1",
                                                                                 "IP4Btn")):
        c.tap(button, shows=screen)
        c.visible("backbutton", False)
        # The note lies over the screen; the screen and the history stay.
        c.tap(opener, shows=None)
        c.visible("okBtn", True)
        c.tap("okBtn")
        c.gone("okBtn")
        # Its OK button shows the back button, which steps back as before.
        c.visible("backbutton", True)
        c.tap("backbutton", back="Device_Menu_Install")
    # A decision-tree node's notes: "u got it" first on some.
    c.tap("homebutton")
    c.tap("TrubleBtn")
    c.tap("troubleBtn")
    c.tap("sysnameBtn", shows="noSeeName_1")
    c.tap("yes4", shows="noSeeName_2")
    c.tap("tapehere4PC", shows=None, traces=["u got it"])
    c.visible("okBtn", True)
    c.tap("okBtn")
    c.gone("okBtn")
    c.tap("taphere4Mac")
    c.visible("okBtn", True)
    c.tap("okBtn")
    c.gone("okBtn")
    c.tap("yes2", shows="noSeeName_3")
    return c.run()


def sizes(steps, indices):
    """The number of display objects below the main timeline at each of the
    steps."""
    return [guide_run.field(guide_run.query(steps[i], "root1"), "below") for i in indices]


def again(player):
    """Forward and back, five times over, on a screen of each kind that
    builds a system map or a backdrop: the display list is as large at
    every return as at the first showing."""
    journey = guide_run.Journey(player)
    rounds = 5
    ways = [
        # A decision-tree node: its tinted backdrop.
        ("noSeeName_1", ["TrubleBtn", "troubleBtn", "sysnameBtn"], ["existingBtn"]),
        # An installation page: its map in install mode.
        ("PAInstallation1", ["homebutton", "INSTALLbtn", "skipitBtn", "PAbtn"], ["Next_Btn"]),
        # The device installation menu: the map it draws itself (the back
        # button of the page it leads to comes with the PC note's OK). The
        # installation menu builds its picture at the first visit only.
        ("Device_Menu_Install", ["homebutton", "INSTALLbtn", "fon"],
         ["pc_btn", "taphereBtn", "okBtn"]),
    ]
    marks = []
    for screen, way, onward in ways:
        for button in way:
            journey.tap(button, button, frames=2)
        journey.step("%s first" % screen, "query root1", "query homebutton")
        at = [len(journey.steps) - 1]
        for i in range(rounds):
            for button in onward:
                journey.tap("%s onward %d %s" % (screen, i, button), button, frames=2)
            journey.tap("%s back %d" % (screen, i), "backbutton", frames=2)
            journey.step("%s again %d" % (screen, i), "query root1")
            at.append(len(journey.steps) - 1)
        marks.append((screen, at))
    try:
        steps = journey.run()
    except guide_run.JourneyError as e:
        return [str(e)]
    failures = []
    for screen, at in marks:
        back = [l for i in at[1:] for l in steps[i - 1] if l.startswith("at this moment A[4] is ")]
        if back != ["at this moment A[4] is [object %s]" % screen] * rounds:
            failures.append("the back steps do not return to %s: %r" % (screen, back))
            continue
        counts = sizes(steps, at)
        if None in counts or len(set(counts)) != 1:
            failures.append("%s: the display list holds %s objects at its showings, one after the other"
                            % (screen, ", ".join(str(c) for c in counts)))
    return failures


def video(player):
    """The video screen's pause button: its label alternates at each tap
    (the picture, a Video object where there is no stage video plane, lets
    the taps through). Sent to the background the clip waits, the button
    offering "play"; back in front a clip the background paused plays on
    to its end (and the screen returns to the how-to menu), while one the
    user paused stays paused until the user plays it."""
    # Past the clip's end (5.3 s) from any point of it.
    to_the_end = "advance 7000"
    journey = guide_run.Journey(player)
    journey.tap("how-to", "howtobtn", frames=2)
    journey.tap("video", "vivedovuvBtn", frames=12)
    journey.step("first", "query pausebtn")
    labels = ["pause"]
    for label in ("play", "pause", "play", "pause"):
        journey.step("tap " + label, "tap-object pausebtn", "frames 2", "query pausebtn")
        labels.append(label)
    journey.step("background", "deactivate", "frames 2", "advance 8000", "query pausebtn")
    journey.step("foreground", "activate", "frames 2", "query pausebtn")
    journey.step("plays on", to_the_end)
    try:
        steps = journey.run()
    except guide_run.JourneyError as e:
        return [str(e)]
    video_lines = steps[1]
    if not any(l.startswith("@stageVideoState") for l in video_lines):
        print("this build has no video road; skipped")
        sys.exit(77)
    failures = []
    # The headless shell offers no stage video plane: the picture is a
    # Video object of the player, at the screen's corner.
    if "@stageVideoStatefalse" in video_lines and "MobileVideo line 73  0 0" not in video_lines:
        failures.append("without a stage video plane no Video object was placed: %r" % video_lines)
    if "@netStatusHandler code == NetStream.Play.Start" not in video_lines:
        failures.append("the video did not start")
    got = [guide_run.field(guide_run.query(steps[2 + i], "pausebtn"), "label") for i in range(len(labels))]
    if got != ['"%s"' % l for l in labels]:
        failures.append("the pause button's labels are %r, not %r" % (got, labels))
    background, foreground, plays_on = steps[-3], steps[-2], steps[-1]
    failures += waits(background, foreground, "play", "pause")
    if not ended(plays_on):
        failures.append("back in the foreground the clip did not play on to its end: %r" % plays_on)

    # Paused by the user before the background, the clip stays paused in
    # front until the user plays it.
    journey = guide_run.Journey(player)
    journey.tap("how-to", "howtobtn", frames=2)
    journey.tap("video", "vivedovuvBtn", frames=12)
    journey.step("user pause", "tap-object pausebtn", "frames 2")
    journey.step("background", "deactivate", "frames 2", "advance 8000", "query pausebtn")
    journey.step("foreground", "activate", "frames 2", "advance 8000", "query pausebtn")
    journey.step("user play", "tap-object pausebtn", "frames 2", "query pausebtn", to_the_end)
    try:
        steps = journey.run()
    except guide_run.JourneyError as e:
        return failures + [str(e)]
    background, foreground, played = steps[-3], steps[-2], steps[-1]
    failures += waits(background, foreground, "play", "play")
    if guide_run.field(guide_run.query(played, "pausebtn"), "label") != '"pause"' or not ended(played):
        failures.append("a tap after the background did not play the clip to its end: %r" % played)
    return failures


def ended(lines):
    """The clip ran to its end and the screen went back to the how-to menu."""
    return ("@netStatusHandler code == NetStream.Play.Stop" in lines and
            "at this moment A[4] is [object How2BasixMenu]" in lines)


def waits(background, foreground, label_behind, label_in_front):
    """The clip waited in the background (it did not run to its end, the
    screen stayed) and the button's labels behind and back in front."""
    failures = []
    for lines, when, label in ((background, "in the background", label_behind),
                               (foreground, "back in the foreground", label_in_front)):
        if any("NetStream.Play.Stop" in l for l in lines):
            failures.append("the video ran to its end %s" % when)
        if guide_run.shown(lines) or any(l.startswith("at this moment A[4]") for l in lines):
            failures.append("the video screen was left %s" % when)
        got = guide_run.field(guide_run.query(lines, "pausebtn"), "label")
        if got != '"%s"' % label:
            failures.append("the pause button reads %s %s, not %s" % (got, when, label))
    return failures


def main():
    journeys = {"history": history, "notes": notes, "again": again, "video": video}
    if len(sys.argv) != 3 or sys.argv[2] not in journeys:
        sys.stderr.write(__doc__)
        return 2
    failures = journeys[sys.argv[2]](sys.argv[1])
    for f in failures:
        print(f)
    if not failures:
        print("the %s journeys pass" % sys.argv[2])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
