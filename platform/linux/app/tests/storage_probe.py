#!/usr/bin/env python3
"""The storage probe (tests/storage-probe, compiled ahead of time into its own
player) played as a user plays an application: headless with scripted
answers, or in a window under the test X server.

    storage_probe.py PROBE_PLAYER dialogs
    storage_probe.py PROBE_PLAYER window-dialogs
    storage_probe.py PROBE_PLAYER els
    storage_probe.py PROBE_PLAYER sql

dialogs: a File's four dialogs answered by --choose-file, --choose-save and
--choose-cancel; then all of them with no answer (each cancels).
window-dialogs: the same dialogs in the desktop window (no dialog of its own
there: each cancels), started by a key that xdotool types into the window.
els: two items stored in the encrypted local store by one run, a byte of the
container changed where the records' structure shows it, and the next run
refuses the whole container as it refuses a damaged header (no item, no
write) and leaves the file as it was.
sql: values stored through SQLConnection and SQLStatement (literals,
expressions, INSERT ... SELECT, UPDATE, defaults, parameters) as their
columns' affinities convert them, read back by the script and by the stock
sqlite3 tool; a trigger with a qualified table name refused in the
runtime's own database and taken in one the runtime never stamped.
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


def find_file(top, name):
    for folder, _, files in os.walk(top):
        if name in files:
            return os.path.join(folder, name)
    return None


def els(player, work):
    # The records of the first run: the first item's (a 16-byte header, its
    # name in one block, 40 bytes of data and 8 of slack) and the second's,
    # 80 bytes later, behind the 48 bytes of the file's header.
    second_header = 48 + 80
    cases = [
        ("the second record's header", second_header + 4),
        ("the first item's last block, which turns the next header's reserved word", second_header - 16 + 12),
        ("the first item's name", 48 + 16),
    ]
    intact = ["ready", "first-item-name! forty bytes of the first item, 40 bytes",
              "second the second item: 20 ", "third stored"]
    refused = ["ready", "first-item-name! null", "second null", "third 0 EncryptedLocalStore internal error"]
    ok = True
    for what, offset in [("nothing", None)] + cases:
        storage = os.path.join(work, "els-%d" % (offset or 0))
        ok = expect(run_headless(player, storage, "--key", "w"), ["ready", "written"], "the items stored") and ok
        container = find_file(storage, "com.tuvo.storageprobe.dat")
        if not container:
            print("no container was written under %s" % storage)
            return False
        if offset is not None:
            with open(container, "r+b") as f:
                f.seek(offset)
                byte = f.read(1)[0]
                f.seek(offset)
                f.write(bytes([byte ^ 0x01]))
        with open(container, "rb") as f:
            before = f.read()
        ok = expect(run_headless(player, storage, "--key", "e"), intact if offset is None else refused,
                    "the store after a change of %s" % what) and ok
        with open(container, "rb") as f:
            if offset is not None and f.read() != before:
                print("the damaged container was written over (%s)" % what)
                ok = False
    return ok


def sqlite_tool(database, sql):
    done = subprocess.run(["sqlite3", "-batch", database, sql], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=60)
    return done.stdout.decode().splitlines()


def sql(player, work):
    storage = os.path.join(work, "sql")
    rows = [
        "row 1 number 12 | null | null | boolean true | null | null | null",
        "row 2 null | number 2 | null | null | null | null | null",
        "row 3 null | null | Date 2011-3-4 10:30:5 | null | null | null | null",
        "row 4 null | null | null | boolean true | null | null | null",
        "row 5 null | null | null | boolean false | null | null | null",
        "row 6 null | null | null | null | ByteArray 1,2 | null | null",
        "row 7 number 12 | null | null | null | null | null | null",
        "row 8 null | null | Date 2011-3-4 10:30:0 | boolean true | null | null | null",
        "row 9 null | null | null | boolean true | null | string false | null",
        "row 10 null | null | null | boolean false | null | null | null",
        "row 11 null | null | null | null | null | null | Date 2011-3-4 0:0:0",
    ]
    lines = run_headless(player, storage, "--key", "s")
    database = lines[-1][len("sql "):] if lines and lines[-1].startswith("sql ") else ""
    ok = expect(lines[:-1], ["ready", "wordy-number 3132 2300", "number stored", "fraction-integer 3132 2302",
                             "integral-integer stored", "date stored", "no-date 3132 2301", "false stored",
                             "blob stored", "expression stored", "wordy-expression 3132 2300", "select stored",
                             "update stored", "parameter-twice stored", "parameter stored",
                             "parameter-wordy 3132 2300", "default stored"] + rows + ["own-trigger 3115 2512"],
                "the values stored and read back")
    if not os.path.exists(database):
        print("no database at %r" % database)
        return False
    ok = expect(sqlite_tool(database, "SELECT id, typeof(n), n, typeof(i), i, typeof(d), d, typeof(b), b, hex(ba), "
                                      "typeof(s), s, typeof(dd), dd FROM t ORDER BY id;"),
                ["1|integer|12|null||null||integer|1||null||null|",
                 "2|null||integer|2|null||null|||null||null|",
                 "3|null||null||real|2455624.93755787|null|||null||null|",
                 "4|null||null||null||integer|1||null||null|",
                 "5|null||null||null||integer|0||null||null|",
                 "6|null||null||null||null||0C050102|null||null|",
                 "7|integer|12|null||null||null|||null||null|",
                 "8|null||null||real|2455624.9375|integer|1||null||null|",
                 "9|null||null||null||integer|1||text|false|null|",
                 "10|null||null||null||integer|0||null||null|",
                 "11|null||null||null||null|||null||real|2455624.5"],
                "what the stock tool reads") and ok
    # The julian days are the engine's own.
    ok = expect(sqlite_tool(database, "SELECT d = julianday('2011-03-04 10:30:05') FROM t WHERE id = 3;"), ["1"],
                "the date's julian day") and ok
    old = os.path.join(os.path.dirname(database), "old.db")
    sqlite_tool(old, "CREATE TABLE t (id INTEGER PRIMARY KEY, n NUMBER);")
    ok = expect(run_headless(player, storage, "--key", "o"),
                ["ready", "old-trigger stored", "old-insert stored", "old 42"], "a database of another runtime") and ok
    return ok


def main():
    player, what = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="tuvo-storage-probe-")
    try:
        ok = {"dialogs": dialogs, "window-dialogs": window_dialogs, "els": els, "sql": sql}[what](player, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if not ok:
        sys.exit(1)
    print("the probe's %s behaved" % what)


if __name__ == "__main__":
    main()
