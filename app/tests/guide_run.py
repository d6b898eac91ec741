"""Runs the guide headless on a script of actions and splits what it wrote
into the steps of the script, for the journeys' tests.

A journey is a list of steps; a step is a few actions (taps by instance
path, frames, queries) and gets back the lines the player wrote while they
ran: its trace lines and its query lines. The whole journey is one run of
the player, on the virtual clock in UTC, from a fresh storage folder.
"""
import collections
import os
import subprocess
import sys
import tempfile

# 10 August 2025, 12:00 UTC: inside a usage period, so no report is due.
EPOCH = 1754827200000


class JourneyError(Exception):
    pass


class Journey:
    def __init__(self, player):
        self.player = player
        self.actions = []
        self.steps = []  # (label, first action index)

    def step(self, label, *actions):
        """Adds a step; each action is "word argument"."""
        self.steps.append(label)
        # A query of a name no object has marks where the step begins.
        self.actions.append("query step-%d" % (len(self.steps) - 1))
        self.actions.extend(actions)

    def tap(self, label, path, frames=1):
        """A step that taps the visible object at the path and lets the
        guide show what follows."""
        self.step(label, "tap-object " + path, "frames %d" % frames)

    def run(self, png_dir=None, extra=()):
        """The lines of each step, in order; raises JourneyError when the
        player fails or reports an uncaught error."""
        with tempfile.TemporaryDirectory() as work:
            script = os.path.join(work, "journey.txt")
            with open(script, "w") as f:
                f.write("frames 1\n" + "\n".join(self.actions) + "\n")
            command = [self.player, "--headless", "--size", "640,1136", "--time-zone", "UTC", "--epoch",
                       str(EPOCH), "--storage", os.path.join(work, "storage"), "--script", script]
            if png_dir:
                command += ["--png", png_dir]
            command += list(extra)
            done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out = done.stdout.decode("utf-8", "replace").split("\n")
        err = done.stderr.decode("utf-8", "replace")
        if done.returncode != 0:
            raise JourneyError("the guide stopped (status %d): %s\n%s" % (done.returncode, err.strip(),
                                                                           "\n".join(out[-12:])))
        for line in out + err.split("\n"):
            if "Error" in line and not line.startswith("query "):
                raise JourneyError("an error was reported: " + line)
        lines = {}
        current = None
        for line in out:
            if line.startswith("query step-") and line.endswith(": none"):
                current = int(line[len("query step-"):-len(": none")])
                lines[current] = []
            elif current is not None:
                lines[current].append(line)
        return [lines.get(i, []) for i in range(len(self.steps))]


def shown(lines):
    """The screens dothis showed in a step's lines, by class name."""
    return [l[len("newinstance = [object "):-1] for l in lines if l.startswith("newinstance = [object ")]


def query(lines, path):
    """The query line of the path in a step's lines, without its head."""
    head = "query %s: " % path
    found = [l[len(head):] for l in lines if l.startswith(head)]
    if len(found) != 1:
        raise JourneyError("no single query of %s in %r" % (path, lines))
    return found[0]


def field(description, name):
    """One value of a query's description: visible=true gives "true"; text
    gives the unquoted text."""
    key = " %s=" % name
    at = description.find(key)
    if at < 0:
        return None
    at += len(key)
    if name != "text":
        end = description.find(" ", at)
        return description[at:] if end < 0 else description[at:end]
    out = []
    i = at + 1
    while i < len(description) - 1:
        c = description[i]
        if c == "\\":
            i += 1
            c = {"r": "\r", "n": "\n"}.get(description[i], description[i])
        out.append(c)
        i += 1
    return "".join(out)


# The symptom menu's buttons and the roots of the trees they show.
SYMPTOMS = {
    "noSeeName_1": "sysnameBtn",
    "noControlAS_1": "noControlBtn",
    "noLightsOnWireless_1": "noLightsBtn",
    "noRemoteTrouble_1": "noRemoteConnectBtn",
    "noLocalConnex_0": "noLocalConnectBtn",
    "Y_Remote_N_Local_1": "Y_remote_N_local_Btn",
}


def node_table(path):
    """The nodes of the troubleshooting trees' table (nodetable.py)."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    import nodetable
    return nodetable.parse(path)


def tree_ways(nodes):
    """Each node's shortest way from the home screen: the buttons to tap."""
    by_name = {n.name: n for n in nodes}
    way = {root: ["TrubleBtn", "troubleBtn", button] for root, button in SYMPTOMS.items()}
    queue = collections.deque(SYMPTOMS)
    while queue:
        node = by_name[queue.popleft()]
        for b in node.buttons:
            if b.target in by_name and b.target not in way and "." not in b.child:
                way[b.target] = way[node.name] + [b.child]
                queue.append(b.target)
    missing = [n.name for n in nodes if n.name not in way]
    if missing:
        raise JourneyError("no way from the menu to " + ", ".join(missing))
    return way
