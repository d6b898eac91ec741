#!/usr/bin/env python3
"""Every screen of the guide, reached as a user reaches it from the home
screen (a run of its own for each), must be the screen its way leads to and
look exactly as its golden frame: the about, how-to, overview and
installation screens, the animated menus after their picture is complete,
the troubleshooting notice, menu, connection pages and every decision-tree
node, result screens, and the notes and popups laid over screens.

    guide_screens.py GUIDE_PLAYER NODE_TABLE GOLDEN_DIR [--update]

With --update the frames are written as the new golden frames (look at each
before committing it).
"""
import concurrent.futures
import os
import sys
import tempfile

# The tree stays as it is: no compiled modules beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "tests"))
import guide_run  # noqa: E402
import png_pixels  # noqa: E402

# The wireless switch's narration shows the antennae after its cue (8.8 s
# on the overview, 2.2 s on the installation menu) and fades them in
# within 1.5 s: frames at 24 a second.
OVERVIEW_FADE = "frames 264"
INSTALL_FADE = "frames 96"


def first_half():
    """(golden name, the screen shown last, way); a way's items are
    buttons to tap or actions."""
    how = ["howtobtn"]
    ov = ["OvBtn", "skipitBtn"]
    ins = ["INSTALLbtn", "skipitBtn"]
    dev = ins + ["fon"]
    return [
        ("Splash_screen", None, []),
        ("About1", "About1", ["AboutBtn"]),
        ("About2", "About2", ["AboutBtn", "OviewBtn"]),
        ("About3", "About3", ["AboutBtn", "installBtn"]),
        ("About4", "About4", ["AboutBtn", "troubBtn"]),
        ("About5", "About5", ["AboutBtn", "howBtn"]),
        ("How2BasixMenu", "How2BasixMenu", how),
        ("PartsList", "PartsList", how + ["partsBtn"]),
        ("Updates1", "Updates1", how + ["updateBtn"]),
        ("Updates2", "Updates2", how + ["updateBtn", "taphereBtn"]),
        ("Updates3", "Updates3", how + ["updateBtn", "taphereBtn", "taphere_3Btn"]),
        ("Updates4", "Updates4", how + ["updateBtn", "taphereBtn", "taphere_4Btn"]),
        ("Networks1", "Networks1", how + ["networkBtn"]),
        ("Networks2", "Networks2", how + ["networkBtn", "nextBtn"]),
        ("Compatibility", "Compatibility", how + ["compatBtn"]),
        # Reached only: what it shows is the video, which the player does
        # not play yet.
        (None, "video_vivedovuv", how + ["vivedovuvBtn"]),
        ("Wired_Overview_Menu", "Wired_Overview_Menu", ov),
        ("Wired_Overview_Menu-wireless", "Wired_Overview_Menu", ov + ["wirelessBtn", OVERVIEW_FADE]),
        ("RouterOverview", "RouterOverview", ov + ["routerBtn"]),
        ("PAoverview", "PAoverview", ov + ["PAbtn"]),
        ("EthernetOverview", "EthernetOverview", ov + ["EnetBtn"]),
        ("RS485Overview", "RS485Overview", ov + ["RS485Btn"]),
        ("SWOverview", "SWOverview", ov + ["SW"]),
        ("AutomationSystemOverview", "AutomationSystemOverview", ov + ["AS"]),
        ("Device_Menu_Overview", "Device_Menu_Overview", ov + ["fon"]),
        ("AntennaeOverview", "AntennaeOverview", ov + ["wirelessBtn", OVERVIEW_FADE, "antennae"]),
        ("Wired_Install_Menu", "Wired_Install_Menu", ins),
        ("RouterInstallation", "RouterInstallation", ins + ["routerBtn"]),
        ("PAInstallation1", "PAInstallation1", ins + ["PAbtn"]),
        ("PAInstallation2", "PAInstallation2", ins + ["PAbtn", "Next_Btn"]),
        ("EnetInstallation", "EnetInstallation", ins + ["EnetBtn"]),
        ("RS485Installation", "RS485Installation", ins + ["RS485Btn"]),
        ("SWInstallation", "SWInstallation", ins + ["SW"]),
        ("automationInstallation1", "automationInstallation1", ins + ["AS"]),
        ("automationInstallation2", "automationInstallation2", ins + ["AS", "continueBtn"]),
        ("Device_Menu_Install", "Device_Menu_Install", dev),
        ("iPhoneInstallation1", "iPhoneInstallation1", dev + ["iOS_btn"]),
        ("iPhoneInstallation2", "iPhoneInstallation2", dev + ["iOS_btn", "stepsBtn"]),
        ("AndroidInstallation1", "AndroidInstallation1", dev + ["A_btn"]),
        ("AndroidInstallation2", "AndroidInstallation2", dev + ["A_btn", "stepsBtn"]),
        ("WatchInstallation1", "WatchInstallation1", dev + ["watch_btn"]),
        ("WatchInstallation2", "WatchInstallation2", dev + ["watch_btn", "stepBtn"]),
        ("PCInstallation1", "PCInstallation1", dev + ["pc_btn"]),
        ("PCnote-pc", "PCInstallation1", dev + ["pc_btn", "taphereBtn"]),
        ("MacInstallation1", "MacInstallation1", dev + ["mac_btn"]),
        ("PCnote-mac", "MacInstallation1", dev + ["mac_btn", "IP4Btn"]),
        ("AntennaIntro", "AntennaIntro", ins + ["wirelessBtn", INSTALL_FADE, "antennae"]),
        ("IndoorAntenna", "IndoorAntenna", ins + ["wirelessBtn", INSTALL_FADE, "antennae", "indoorBtn"]),
        ("OutdoorAntenna1", "OutdoorAntenna1", ins + ["wirelessBtn", INSTALL_FADE, "antennae", "outdoorBtn"]),
        ("OutdoorAntenna2", "OutdoorAntenna2",
         ins + ["wirelessBtn", INSTALL_FADE, "antennae", "outdoorBtn", "moreBtn"]),
    ]


def second_half(nodes):
    way = guide_run.tree_ways(nodes)
    screens = [
        ("TroubleNotice", "TroubleNotice", ["TrubleBtn"]),
        ("TshootConnections1", "TshootConnections1", ["TrubleBtn", "connectBtn1"]),
        ("TshootConnections2", "TshootConnections2", ["TrubleBtn", "connectBtn2"]),
        ("TshootConnections3", "TshootConnections3", ["TrubleBtn", "connectBtn4"]),
        ("TroubleshootMenu", "TroubleshootMenu", ["TrubleBtn", "troubleBtn"]),
    ]
    screens += [(n.name, n.name, way[n.name]) for n in nodes]
    screens += [
        # The three advice texts, the longest ones, with a line feed.
        ("Generic-sn32", "Generic", way["noSeeName_13"] + ["directBtn"]),
        # The part numbers on three lines.
        ("Generic-sn33", "Generic", way["noSeeName_15"] + ["yes1"]),
        # No result number.
        ("Generic-yRnL10", "Generic", way["Y_Remote_N_Local_1"] + ["yes4"]),
        ("noRemoteTrouble_2-popup1", "noRemoteTrouble_2", way["noRemoteTrouble_2"] + ["whatNameBtn"]),
        ("noSeeName_2-pcdata", "noSeeName_2", way["noSeeName_2"] + ["tapehere4PC"]),
    ]
    return screens


def visit(player, name, screen, way, png_dir):
    """What went wrong on the way to the screen (None: nothing), and the
    frame's file."""
    journey = guide_run.Journey(player)
    frames = 1
    for item in way:
        if item.startswith("frames "):
            journey.step(item, item)
            frames += int(item.split()[1])
        else:
            journey.tap(item, item)
            frames += 1
    out = os.path.join(png_dir, name or screen)
    try:
        steps = journey.run(png_dir=out, extra=["--png-frames", str(frames)])
    except guide_run.JourneyError as e:
        return "%s: %s" % (name or screen, e), None
    shown = [s for lines in steps for s in guide_run.shown(lines)]
    if (shown[-1] if shown else None) != screen:
        return "%s: the way %s ends on %s" % (name or screen, way, shown[-1] if shown else "the home screen"), None
    return None, os.path.join(out, "frame-%04d.png" % frames)


def main():
    args = [a for a in sys.argv[1:] if a != "--update"]
    update = "--update" in sys.argv
    if len(args) != 3:
        sys.stderr.write(__doc__)
        return 2
    player, table, golden = args
    screens = first_half() + second_half(guide_run.node_table(table))
    failures = []
    with tempfile.TemporaryDirectory() as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            visits = [pool.submit(visit, player, name, screen, way, work) for name, screen, way in screens]
            for (name, screen, way), done in zip(screens, visits):
                problem, frame = done.result()
                if problem:
                    failures.append(problem)
                    continue
                if not name:
                    continue
                want = os.path.join(golden, name + ".png")
                got = png_pixels.read(frame)
                if update:
                    png_pixels.write(want, *got)
                    continue
                if not os.path.exists(want):
                    failures.append("%s: no golden frame %s" % (name, want))
                    continue
                count, first = png_pixels.differences(png_pixels.read(want), got)
                if count:
                    kept = os.path.join(os.environ.get("TMPDIR", "/tmp"), "guide-screen-%s.png" % name)
                    png_pixels.write(kept, *got)
                    failures.append("%s: %d pixels differ from the golden frame, the first at %s (the frame: %s)"
                                    % (name, count, first, kept))
    if failures:
        print("\n".join(failures))
        return 1
    print("%d screens reached, their frames as golden" % len(screens))
    return 0


if __name__ == "__main__":
    sys.exit(main())
