#!/usr/bin/env python3
"""The storage probe (tests/storage-probe, compiled ahead of time into its own
player) played as a user plays an application: headless with scripted
answers, or in a window under the test X server.

    storage_probe.py PROBE_PLAYER dialogs
    storage_probe.py PROBE_PLAYER window-dialogs

dialogs: a File's four dialogs answered by --choose-file, --choose-save and
--choose-cancel; then all of them with no answer (each cancels).
window-dialogs: the same dialogs in the desktop window (no dialog of its own
there: each cancels), started by a key that xdotool types into the window.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def run_headless(player, storage, *options):
    """The trace of a headless run (its standard output's lines)."""
    args = [player, "--headless", "--storage", storage, "--frames", "2"] + list(options) + ["--frames", "30"]
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if done.returncode != 0:
        raise SystemExit("the probe failed (%d): %s %s" % (done.returncode, done.stdout.decode(), done.stderr.decode()))
    return done.stdout.decode().splitlines()


def expect(lines, wanted, what):
    if lines != wanted:
        print("%s:\n  got    %r\n  wanted %r" % (what, lines, wanted))
        return False
    return True


def dialogs(player, work):
    chosen = os.path.join(work, "chosen.txt")
    other = os.path.join(work, "other.txt")
    folder = os.path.join(work, "folder")
    target = os.path.join(work, "target.txt")
    for path in (chosen, other):
        with open(path, "w") as f:
            f.write("text")
    os.mkdir(folder)
    storage = os.path.join(work, "storage")
    ok = expect(run_headless(player, storage, "--choose-file", chosen, "--choose-file", other,
                             "--choose-save", target, "--choose-file", folder, "--key", "b"),
                ["ready", "errors 2041 2007", "open select %s false" % chosen,
                 "openMultiple selectMultiple %s true" % other, "save select %s false" % target,
                 "directory select %s true" % folder, "browsed"], "the answered dialogs")
    # The save dialog names a target and writes nothing there.
    if os.path.exists(target):
        print("the save dialog made its target")
        ok = False
    ok = expect(run_headless(player, storage, "--choose-cancel", "--key", "b"),
                ["ready", "errors 2041 2007", "open cancel", "openMultiple cancel", "save cancel",
                 "directory cancel", "browsed"], "the dialogs without answers") and ok
    return ok


def window_dialogs(player, work):
    """Runs inside the virtual X server: the probe in its window, a key typed
    into it, every dialog cancelled."""
    out = open(os.path.join(work, "out"), "w+")
    run = subprocess.Popen([player, "--storage", os.path.join(work, "storage"), "--advance", "120000"],
                           stdout=out, stderr=subprocess.STDOUT)
    try:
        window = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and run.poll() is None:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Storage probe$"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            ids = found.stdout.split()
            if ids:
                window = ids[0].decode()
                break
            time.sleep(0.05)
        if not window:
            out.seek(0)
            print("no window of the probe showed: %s" % out.read())
            return False
        wanted = ["ready", "errors 2041 2007", "open cancel", "openMultiple cancel", "save cancel",
                  "directory cancel", "browsed"]
        lines = []
        deadline = time.monotonic() + 60
        typed = False
        while time.monotonic() < deadline and run.poll() is None:
            out.seek(0)
            lines = out.read().splitlines()
            if "ready" in lines and not typed:
                subprocess.run(["xdotool", "windowactivate", "--sync", window], stderr=subprocess.DEVNULL)
                subprocess.run(["xdotool", "key", "--window", window, "b"])
                typed = True
            if "browsed" in lines:
                break
            time.sleep(0.05)
        return expect([l for l in lines if not l.startswith("tuvo-player:")], wanted, "the dialogs in the window")
    finally:
        run.kill()
        run.wait()
        out.close()


def main():
    player, what = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="tuvo-storage-probe-")
    try:
        ok = {"dialogs": dialogs, "window-dialogs": window_dialogs}[what](player, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if not ok:
        sys.exit(1)
    print("the probe's %s behaved" % what)


if __name__ == "__main__":
    main()
