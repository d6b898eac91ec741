#!/usr/bin/env python3
"""The guide debugged as its developer debugs it: the built guide (compiled
ahead of time with source lines) connects to the tree's command-line
client, which stops it where the document class files the splash screen
and in its added-to-stage listener, shows and sets the locals there, calls
its private and internal methods, and watches the screen counter until a
tap on the home screen moves it.

    guide_debugger.py GUIDE_PLAYER DEBUG_CLIENT
"""
import os
import sys
import tempfile

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "..", "tools", "tests"))
import debugged_run  # noqa: E402
import guide_run  # noqa: E402

OBJECT = debugged_run.OBJECT
MAIN = "TWMAIN.as"


def main():
    player, client = sys.argv[1], sys.argv[2]
    commands = [
        "break %s:65" % MAIN,
        "break %s:107" % MAIN,
        "continue",
        # holdnames, filing the splash screen (called from the listener).
        "locals",
        "print counter",
        "print screen.name",
        "set tag Wired_O",
        "call traceChildNames",
        "continue",
        # The added-to-stage listener, after it filed the splash screen.
        "locals",
        "print event.type",
        "call namefilter Wired_I",
        "delete %s:107" % MAIN,
        "watch counter",
        "continue",
        "print counter",
        "unwatch counter",
        "continue",
    ]
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "actions.txt")
        with open(script, "w") as f:
            f.write("frames 3\ntap-object TrubleBtn\nframes 3\n")
        t, out = debugged_run.run(client, [player, "--headless", "--size", "640,1136", "--time-zone", "UTC",
                                           "--epoch", str(guide_run.EPOCH), "--storage",
                                           os.path.join(work, "storage"), "--script", script], commands)
    t.expect(r"stopped at .*%s:107 in source::TWMAIN/holdnames" % MAIN)
    t.expect(r"  #0 source::TWMAIN/holdnames at .*%s:107" % MAIN, within=1)
    t.expect(r"  #1 source::TWMAIN/onaddedtoStage at .*%s:63" % MAIN, within=1)
    t.command("locals")
    t.expect(r"  this = " + OBJECT % "source::TWMAIN", within=1)
    t.expect(r"  screen = " + OBJECT % r"source\.COMMON::Splash_screen", within=1)
    t.expect(r'  named = "\[object Splash_screen\]"', within=1)
    t.expect(r'  tag = "Splash_"', within=1)
    t.command("print counter")
    t.expect(r"  counter = 1", within=1)
    t.command("print screen.name")
    t.expect(r'  name = "splash"', within=1)
    t.command("set tag Wired_O")
    t.expect(r'  tag = "Wired_O"', within=1)
    t.command("call traceChildNames")
    t.expect(r"trace 'child at 0: splash'", within=1)
    t.expect(r"  traceChildNames\(\) = undefined", within=4)
    t.command("continue")
    # The filing goes on with the tag the debugger set.
    t.expect(r"trace '@UseUpdate instanceName: Wired_O'")
    t.expect(r"stopped at .*%s:65 in source::TWMAIN/onaddedtoStage" % MAIN)
    t.command("locals")
    t.expect(r"  this = " + OBJECT % "source::TWMAIN", within=1)
    t.expect(r"  event = " + OBJECT % "zarvel.events::Event", within=1)
    t.command("print event.type")
    t.expect(r'  type = "addedToStage"', within=1)
    t.command("call namefilter Wired_I")
    t.expect(r"trace '@UseUpdate instanceName: Wired_I'", within=1)
    t.expect(r"  namefilter\(\) = undefined")
    t.command("watch counter")
    t.expect(r"watching counter", within=1)
    t.command("continue")
    # The tap shows the trouble notice: its filing counts it, and the
    # line after the count stops.
    t.expect(r"trace 'newinstance = \[object TroubleNotice\]'")
    t.expect(r"stopped at .*%s:99 in source::TWMAIN/holdnames" % MAIN)
    t.expect(r"  #1 source::TWMAIN/dothis at .*", within=2)
    t.expect(r"  a watched variable changed", within=3)
    t.command("print counter")
    t.expect(r"  counter = 2", within=1)
    t.command("unwatch counter")
    t.expect(r"no longer watching counter", within=1)
    failures = t.report()
    for line in ["@UseUpdate instanceName: Wired_O", "@ holdnames, counter = 2"]:
        if line not in out.split("\n"):
            failures = (failures or "") + "\nthe guide did not write %r" % line
    if failures:
        print(failures)
        return 1
    print("the guide stops, shows, sets, calls and watches its values under the debugger")
    return 0


if __name__ == "__main__":
    sys.exit(main())
