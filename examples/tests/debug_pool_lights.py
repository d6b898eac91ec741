#!/usr/bin/env python3
"""The example application debugged as its user debugs it: its player
(compiled ahead of time with source lines, as scripts/build-app builds one's
own) connects to the tree's command-line client, which stops it in its
constructor and in its click listener and reads, sets, calls and watches
its values there, steps into a method and out again, and stops it where a
fault is thrown.

    debug_pool_lights.py APP_PLAYER DEBUG_CLIENT
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "tests"))
import debugged_run  # noqa: E402

OBJECT = debugged_run.OBJECT
SOURCE = "PoolLights.as"


def main():
    player, client = sys.argv[1], sys.argv[2]
    commands = [
        # The constructor, once its local holds the loader.
        "break %s:66" % SOURCE,
        "break %s:77" % SOURCE,
        "continue",
        "locals",
        "print welcome.bytesLoaded",
        "continue",
        # The click listener (the first tap): this, the event, the members.
        "locals",
        "print event.stageX",
        "print lamp.on",
        "print secondsOn",
        "set secondsOn 41",
        # A private method, with an argument.
        "call tick null",
        "next",
        "step",
        "locals",
        "finish",
        "watch frames",
        "continue",
        "locals",
        "unwatch frames",
        # The lamp taken away: the second tap's listener faults on it.
        "set lamp null",
        "option break_on_fault on",
        "delete %s:77" % SOURCE,
        "continue",
        "locals",
        "continue",
    ]
    t, out = debugged_run.run(client, [player, "--headless", "--frames", "3", "--tap", "60,60", "--frames", "3",
                                       "--tap", "60,60", "--frames", "2"], commands)
    t.expect(r"stopped at .*%s:66 in PoolLights" % SOURCE)
    t.command("locals")
    t.expect(r"  this = " + OBJECT % "PoolLights", within=1)
    t.expect(r"  welcome = " + OBJECT % "zarvel.net::URLLoader", within=1)
    t.command("print welcome.bytesLoaded")
    t.expect(r"  bytesLoaded = 0", within=1)
    t.command("continue")
    t.expect(r"stopped at .*%s:77 in PoolLights/switchLamp" % SOURCE)
    t.expect(r"  #0 PoolLights/switchLamp at .*%s:77" % SOURCE, within=1)
    t.command("locals")
    t.expect(r"  this = " + OBJECT % "PoolLights", within=1)
    t.expect(r"  event = " + OBJECT % "zarvel.events::MouseEvent", within=1)
    t.command("print event.stageX")
    t.expect(r"  stageX = 60", within=1)
    t.command("print lamp.on")
    t.expect(r"  on = true", within=1)
    t.command("print secondsOn")
    t.expect(r"  secondsOn = 0", within=1)
    t.command("set secondsOn 41")
    t.expect(r"  secondsOn = 41", within=1)
    t.command("call tick null")
    t.expect(r"trace 'tick 0: lights on for 42 s'", within=1)
    t.expect(r"  tick\(\) = undefined", within=1)
    t.command("next")
    t.expect(r"stopped at .*%s:78 in PoolLights/switchLamp" % SOURCE)
    t.command("step")
    t.expect(r"stopped at .*%s:93 in PoolLights/showStatus" % SOURCE)
    t.expect(r"  #0 PoolLights/showStatus at .*:93", within=1)
    t.expect(r"  #1 PoolLights/switchLamp at .*:78", within=1)
    t.command("locals")
    t.expect(r"  this = " + OBJECT % "PoolLights", within=1)
    t.command("finish")
    t.expect(r"stopped at .*%s:78 in PoolLights/switchLamp" % SOURCE)
    t.command("watch frames")
    t.expect(r"watching frames", within=1)
    t.command("continue")
    # The next frame's listener counts the frame: the line after stops.
    t.expect(r"stopped at .*%s:89 in PoolLights/nextFrame" % SOURCE)
    t.expect(r"  a watched variable changed", within=2)
    t.command("locals")
    t.expect(r"  event = " + OBJECT % "zarvel.events::Event", within=2)
    t.command("unwatch frames")
    t.expect(r"no longer watching frames", within=1)
    t.command("set lamp null")
    t.expect(r"  lamp = null", within=1)
    t.command("continue")
    t.expect(r"exception TypeError: Error #1009: .*")
    t.expect(r"stopped at .*%s:70 in PoolLights/switchLamp" % SOURCE, within=1)
    t.expect(r"  #0 PoolLights/switchLamp at .*%s:70" % SOURCE, within=1)
    t.command("locals")
    t.expect(r"  event = " + OBJECT % "zarvel.events::MouseEvent", within=2)
    failures = t.report()
    # What the debugger did shows in the movie's own output too.
    for line in ["tick 0: lights on for 42 s", "lamp on (clicked at 60,60)"]:
        if line not in out.split("\n"):
            failures = (failures or "") + "\nthe player did not write %r:\n%s" % (line, out)
    if failures:
        print(failures)
        return 1
    print("the example application stops, shows, sets, calls and watches its values under the debugger")
    return 0


if __name__ == "__main__":
    sys.exit(main())
