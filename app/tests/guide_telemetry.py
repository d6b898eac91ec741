#!/usr/bin/env python3
"""The guide's rendering as a profiler sees it: a telemetry session of the
home screen (a tap on a menu from it and the way home), taken by the tree's
listener, which asks for every span whatever its length, and read back
with it. Drawn by the software rasterizer, the session carries the paints
(".rend.paintbits") and the text fields' texts (".rend.text.set"); drawn
through OpenGL (--gl), the GPU's description and each present
(".rend.screen") with its swap (".rend.gl.swap") inside it; in a window under a virtual X server the
software frames' presents to the screen too. Every span lasts a plausible
time: none is negative or longer than the run, the whole window's first
paint takes a measurable time, and a swap fits in its present.

    guide_telemetry.py GUIDE_PLAYER TELEMETRY_LISTENER [XVFB_RUN]
"""
import json
import os
import subprocess
import sys
import tempfile

SCRIPT = "frames 10\ntap-object INSTALLbtn\nframes 10\ntap-object homebutton\nframes 10\n"
# The profiler's request for every span, however short.
REQUESTS = '[[".spanThreshold.set", [0], 1]]'


def session(listener, command, work):
    """The records of the session the command's player sent."""
    out = os.path.join(work, "session.tlm")
    for leftover in (out, out + ".done"):
        if os.path.exists(leftover):
            os.remove(leftover)
    taker = subprocess.Popen([sys.executable, listener, "listen", "--port", "0", "--out", out, "--requests", REQUESTS],
                             stdout=subprocess.PIPE)
    try:
        port = taker.stdout.readline().decode().strip()
        env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1")
        played = subprocess.run(command + ["--telemetry", "127.0.0.1:" + port], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, timeout=120)
        if played.returncode != 0:
            raise RuntimeError("the guide stopped (status %d): %s" % (played.returncode, played.stderr.decode()))
        taker.wait(timeout=30)
    finally:
        if taker.poll() is None:
            taker.kill()
            taker.wait()
    decoded = subprocess.run([sys.executable, listener, "decode", out], stdout=subprocess.PIPE, check=True)
    return [json.loads(line) for line in decoded.stdout.decode().split("\n") if line.strip()]


def check(name, records, present, absent, presents_swap):
    failures = []
    spans = [r for r in records if r.get("$class") == ".span" and r["name"].startswith(".rend.")]
    names = {r["name"] for r in spans}
    for label in present:
        if label not in names:
            failures.append("%s: no %s span (spans: %s)" % (name, label, sorted(names)))
    for label in absent:
        if label in names:
            failures.append("%s: a %s span, which this road has none of" % (name, label))
    for r in spans:
        # µs: none negative, none longer than a minute.
        if not 0 <= r["span"] < 60000000:
            failures.append("%s: %s lasted %r µs" % (name, r["name"], r["span"]))
    paints = [r["span"] for r in spans if r["name"] == ".rend.paintbits"]
    if ".rend.paintbits" in present and paints and paints[0] < 20:
        failures.append("%s: the whole window's first paint took %d µs" % (name, paints[0]))
    if presents_swap:
        # A new GL context says which GPU it is.
        kinds = [r["value"] for r in records if r.get("name") == ".platform.gpu.kind"]
        renderers = [r["value"] for r in records if r.get("name") == ".platform.gpu.renderer"]
        if kinds != ["opengles2"] or not renderers or not renderers[0]:
            failures.append("%s: the GPU is described as %r, %r" % (name, kinds, renderers))
        # The swap ends first: its present's record follows it.
        pairs = 0
        for a, b in zip(spans, spans[1:]):
            if a["name"] == ".rend.gl.swap":
                if b["name"] != ".rend.screen" or a["span"] > b["span"]:
                    failures.append("%s: a swap of %d µs outside its present (%r)" % (name, a["span"], b))
                pairs += 1
        if not pairs:
            failures.append("%s: no swap" % name)
    return failures


def main():
    player, listener = sys.argv[1], sys.argv[2]
    xvfb = sys.argv[3] if len(sys.argv) > 3 else None
    failures = []
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "actions.txt")
        with open(script, "w") as f:
            f.write(SCRIPT)
        headless = [player, "--headless", "--size", "640,1136", "--storage", os.path.join(work, "storage"),
                    "--script", script]
        runs = [
            ("software", headless, {".rend.paintbits", ".rend.text.set"}, {".rend.gl.swap"}, False),
            ("OpenGL", headless + ["--gl"], {".rend.screen", ".rend.gl.swap", ".rend.text.set"}, {".rend.paintbits"},
             True),
        ]
        if xvfb:
            # The window shows the software frames: each goes to the screen.
            runs.append(("window", [xvfb, player, "--frames", "30", "--advance", "20000", "--storage",
                                    os.path.join(work, "window-storage")],
                         {".rend.paintbits", ".rend.screen"}, {".rend.gl.swap"}, False))
        for name, command, present, absent, swaps in runs:
            try:
                failures += check(name, session(listener, command, work), present, absent, swaps)
            except (RuntimeError, subprocess.SubprocessError) as e:
                failures.append("%s: %s" % (name, e))
    if failures:
        print("\n".join(failures))
        return 1
    print("the guide's sessions carry their rendering spans")
    return 0


if __name__ == "__main__":
    sys.exit(main())
