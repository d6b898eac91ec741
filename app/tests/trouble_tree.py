#!/usr/bin/env python3
"""The troubleshooting trees as a user walks them, driven by the node table:
every node is reached from the symptom menu by its shortest way; there every
answer is tapped in turn and must show its target (a node, another screen,
or the result screen of its code with that code's advice texts and result
number, which advice_texts.json copies from the guide's content), the PC
and Mac notes and the scrim popups open and close, and the back button must
bring the node back with its answers working again. A child the table
leaves unwired must show nothing.

    trouble_tree.py GUIDE_PLAYER NODE_TABLE ADVICE_JSON
"""
import json
import os
import sys

# The tree stays as it is: no compiled modules beside the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guide_run  # noqa: E402

def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    player, table, advice_file = sys.argv[1:]
    nodes = guide_run.node_table(table)
    with open(advice_file, encoding="utf-8") as f:
        advice = {row["code"]: row for row in json.load(f)}
    way = guide_run.tree_ways(nodes)
    journey = guide_run.Journey(player)
    checks = []  # (step index, what to check)

    def expect(kind, **what):
        checks.append((len(journey.steps) - 1, kind, what))

    first = True
    for node in nodes:
        # From the home screen, the notice and the menu, down the node's way.
        if not first:
            journey.tap("home", "homebutton")
        first = False
        for child in way[node.name]:
            journey.tap("to " + node.name, child)
        expect("shows", screen=node.name)
        for b in node.buttons:
            if b.child.startswith("popup3."):
                # Nothing opens popup3: its buttons are wired but out of reach.
                journey.step("%s.%s" % (node.name, b.child), "query " + b.child.split(".")[0])
                expect("hidden", path=b.child.split(".")[0], node=node.name)
                continue
            # Each answer twice: after a back step (or a closed popup) the
            # button that was used works again.
            for time in (1, 2):
                if b.target in ("pcnote", "macnote"):
                    journey.tap("%s.%s" % (node.name, b.child), b.child)
                    journey.step("note of " + b.child, "query okBtn", "query " + b.child)
                    expect("note", node=node.name, button=b.child, trace=node.pctrace and b.target == "pcnote")
                    journey.tap("ok of " + b.child, "okBtn")
                    journey.step("after ok", "query okBtn")
                    expect("closed", node=node.name, button=b.child)
                elif b.target.startswith("open:"):
                    popup = b.target[len("open:"):]
                    journey.tap("%s.%s" % (node.name, b.child), b.child)
                    journey.step("popup " + popup, "query scrim", "query " + popup)
                    expect("open", node=node.name, popup=popup)
                    journey.tap("close " + popup, popup + ".xbox")
                    journey.step("closed " + popup, "query scrim", "query " + popup)
                    expect("shut", node=node.name, popup=popup)
                elif b.target != "close":  # a close box is tapped with its popup
                    journey.tap("%s.%s" % (node.name, b.child), b.child)
                    code = b.result_code()
                    if code is not None:
                        journey.step("result " + code, "query tf1", "query tf2", "query tf3", "query pNum")
                        expect("result", node=node.name, button=b.child, code=code)
                    else:
                        expect("target", node=node.name, button=b.child, screen=b.target.rsplit(".", 1)[-1])
                    journey.tap("back from %s.%s" % (node.name, b.child), "backbutton")
                    expect("back", node=node.name, button=b.child)
        for child in node.unwired:
            journey.tap("%s.%s (unwired)" % (node.name, child), child)
            expect("nothing", node=node.name, button=child)

    try:
        steps = journey.run()
    except guide_run.JourneyError as e:
        print(e)
        return 1
    failures = []
    for index, kind, what in checks:
        lines = steps[index]
        where = "%s: step %d (%s)" % (kind, index, journey.steps[index])
        screens = guide_run.shown(lines)
        if kind == "shows" and screens != [what["screen"]]:
            failures.append("%s: %s shows %r" % (where, what["screen"], screens))
        elif kind == "target" and screens != [what["screen"]]:
            failures.append("%s: %s of %s shows %r, not %s" % (where, what["button"], what["node"], screens,
                                                                 what["screen"]))
        elif kind == "nothing" and screens:
            failures.append("%s: the unwired %s of %s shows %r" % (where, what["button"], what["node"], screens))
        elif kind == "back":
            if "at this moment A[4] is [object %s]" % what["node"] not in lines:
                failures.append("%s: the back step from %s's %s does not return to it" % (where, what["node"],
                                                                                         what["button"]))
        elif kind == "result":
            shown_lines = steps[index - 1]
            if guide_run.shown(shown_lines) != ["Generic"] or "@Generic, idnum == " + what["code"] not in shown_lines:
                failures.append("%s: %s of %s does not show the result %s" % (where, what["button"], what["node"],
                                                                            what["code"]))
                continue
            row = advice[what["code"]]
            for name in ("tf1", "tf2", "tf3"):
                # A field the code leaves unchanged keeps the layout's empty
                # text; a text field gives its line breaks as carriage returns.
                want = (row[name] or "").replace("\n", "\r")
                got = guide_run.field(guide_run.query(lines, name), "text")
                if got != want:
                    failures.append("%s: %s of %s: %s is %r, not %r" % (where, what["code"], what["node"], name,
                                                                        got, want))
            got = guide_run.field(guide_run.query(lines, "pNum"), "text")
            if got != (row["number"] or ""):
                failures.append("%s: the number of %s is %r, not %r" % (where, what["code"], got, row["number"]))
        elif kind == "note":
            ok = guide_run.query(lines, "okBtn")
            traced = "u got it" in steps[index - 1]
            if ok == "none" or guide_run.field(ok, "visible") != "true":
                failures.append("%s: %s of %s opens no note" % (where, what["button"], what["node"]))
            if traced != what["trace"]:
                failures.append("%s: %s of %s %s \"u got it\"" % (where, what["button"], what["node"],
                                                                 "does not trace" if what["trace"] else "traces"))
            if guide_run.shown(steps[index - 1]):
                failures.append("%s: the note of %s changed the screen" % (where, what["button"]))
        elif kind == "closed" and guide_run.query(lines, "okBtn") != "none":
            failures.append("%s: the OK button of %s's note leaves it open" % (where, what["button"]))
        elif kind in ("open", "shut"):
            want = "true" if kind == "open" else "false"
            for path in ("scrim", what["popup"]):
                got = guide_run.field(guide_run.query(lines, path), "visible")
                if got != want:
                    failures.append("%s: %s of %s is visible=%s" % (where, path, what["node"], got))
            # Alpha is kept in 256ths: 0.7 reads 0.69921875.
            if kind == "open" and abs(float(guide_run.field(guide_run.query(lines, "scrim"), "alpha")) - 0.7) > 1 / 256:
                failures.append("%s: the scrim is not at alpha 0.7" % where)
            if kind == "shut" and "xbox" not in steps[index - 1]:
                failures.append("%s: closing %s does not trace its close box's name" % (where, what["popup"]))
        elif kind == "hidden":
            if guide_run.field(guide_run.query(lines, what["path"]), "visible") != "false":
                failures.append("%s: %s of %s shows" % (where, what["path"], what["node"]))
    if failures:
        print("\n".join(failures))
        return 1
    results = sum(1 for _, kind, _ in checks if kind == "result")
    answers = sum(1 for _, kind, _ in checks if kind in ("target", "result", "note", "open"))
    print("%d nodes, %d answers (%d results) lead where the node table says" % (len(nodes), answers, results))
    return 0


if __name__ == "__main__":
    sys.exit(main())
