#!/usr/bin/env python3
"""Journeys through the guide's navigation, headless: what the back and home
buttons do with the six-entry history, and the PC and Mac notes that lie
over a screen outside the history.

    guide_journeys.py GUIDE_PLAYER history|notes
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


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("history", "notes"):
        sys.stderr.write(__doc__)
        return 2
    failures = {"history": history, "notes": notes}[sys.argv[2]](sys.argv[1])
    for f in failures:
        print(f)
    if not failures:
        print("the %s journeys pass" % sys.argv[2])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
