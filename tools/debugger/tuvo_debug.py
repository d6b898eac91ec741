#!/usr/bin/env python3
"""A command-line debugger client for tuvo-player, over the player's remote
debugger protocol: every message is {u32 payload length, u32 type, payload},
little-endian, strings UTF-8 with a NUL.

Interactive use: start the client, then the player with --debugger:
  tuvo_debug.py [--port 7935] [--break FILE:LINE ...] [--commands FILE]
                [--output FILE]          waits for the player on 127.0.0.1
                                         (--port 0: any free port, printed
                                         first); --commands reads the commands
                                         from a file, --output writes there
  tuvo-player --debugger 127.0.0.1:7935 app/
or let the player wait and connect to it:
  tuvo-player --debugger-listen 7935 app/
  tuvo_debug.py --connect 127.0.0.1:7935
(tuvo_debug.py --version prints the version.)
Commands: break FILE:LINE, delete FILE:LINE, continue (c), next (n: step
over), step (s: into), finish (f: out), locals [DEPTH], print NAME[.MEMBER]
(NAME: an argument or local of the stopped frame, else a member of its this),
set NAME[.MEMBER] VALUE (then shows the new value), call NAME [ARG ...] (a
method of the stopped code's this, with its result), watch NAME and unwatch
NAME (a variable of the stopped code's this: a write that changes it stops
the movie at the next line), scripts, option NAME [VALUE], agents, quit.
Each command that asks the player waits for its answer before the next.
Of a legacy movie (whose code does not run) the player announces the clips:
clips lists their paths, print PATH[.MEMBER...] (/a, /a/b.score) shows a
clip's members at any time, set PATH.MEMBER VALUE sets one. A stop prints where and the call
stack; traces and faults are printed as they come. The player halts after
every frame that talked, and before new scripts run, until the client
acknowledges, which it does by itself (so breakpoints typed at the prompt
after the scripts arrive take effect on the next frame's code).

Test use (the player's tests): tuvo_debug.py peer --out LOG [--split]
[--hold TEXT] [--break FILE:LINE ...] [--send TYPE:HEX ...] [--raw HEX]
[--on-break TYPE:HEX,...] [--on-trace TEXT=TYPE:HEX,...] prints the port it listens on, takes
one player, writes every message it receives as "TYPE HEX" lines to LOG,
acknowledges every halt (type 25), and after the announcement sends the
--send messages (one byte a write with --split, all in one write
otherwise). With --hold TEXT it acknowledges no halt until a trace
carrying TEXT has arrived; with --after-scripts the --send messages wait for
the first announcement that lists scripts; each --on-break TYPE:HEX,...
answers one stop (after its stack arrives), in order (THIS in its HEX
stands for the id of the "this" of the last frame reported); each --on-trace
TEXT=TYPE:HEX,... is sent once, in order, when a trace carrying TEXT
arrives after the one before it was sent. LOG.done is written when the
player closes.
"""
import os
import select
import socket
import struct
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tree_version import tree_version  # noqa: E402

# Player to debugger.
OUT_NAMES = {
    0: "state", 1: "focus-property", 2: "closing", 3: "object-created", 4: "object-removed",
    5: "trace", 6: "target-not-found", 7: "recursion-limit", 8: "fault-2", 9: "prototype-limit",
    12: "parameter", 13: "placed", 14: "script", 15: "script-list-end", 16: "break",
    17: "resumed", 19: "breakpoints", 20: "movie-scripts", 21: "script-gone", 23: "debug-info-complete",
    24: "load-failed", 25: "halted", 26: "version", 27: "stack", 29: "squelch", 30: "variables",
    31: "frames", 32: "option", 33: "watch", 36: "exception", 40: "break-reason", 42: "movies",
    45: "functions", 55: "watch", 58: "new-agent", 59: "agent-closed", 60: "agents", 61: "selected", 62: "agent",
}
# Debugger to player.
DISCONNECT, CONTINUE, BREAK, ACK, SQUELCH, GET_OPTION, SET_OPTION, CALL, LIST_AGENTS, SELECT_AGENT = (
    13, 15, 16, 23, 24, 27, 28, 48, 53, 54)


# Get-variable flags of a print: the value's members (2), methods left out
# (4).
MEMBERS_WITHOUT_METHODS = 2 | 4
# Member flags of an accessor's record.
GETTER, SETTER = 0x80000, 0x100000


def typed_kind(arg):
    """The debugger's type name of an argument typed at the prompt."""
    if arg in ("true", "false"):
        return "boolean"
    if arg == "null":
        return "null"
    try:
        float(arg)
        return "number"
    except ValueError:
        return "string"


def frame(kind, payload=b""):
    return struct.pack("<II", len(payload), kind) + payload


def cstr(text):
    return text.encode("utf-8") + b"\0"


def strings(payload):
    return [p.decode("utf-8", "replace") for p in payload.split(b"\0")[:-1]]


class Framer:
    """Cuts a byte stream into (type, payload) messages."""

    def __init__(self):
        self.data = b""

    def feed(self, chunk):
        self.data += chunk
        out = []
        while len(self.data) >= 8:
            length, kind = struct.unpack_from("<II", self.data)
            if len(self.data) < 8 + length:
                break
            out.append((kind, self.data[8:8 + length]))
            self.data = self.data[8 + length:]
        return out


def describe(kind, payload):
    name = OUT_NAMES.get(kind, "type-%d" % kind)
    if kind in (5, 6, 12, 32):
        return "%s %s" % (name, " ".join(repr(s) for s in strings(payload)))
    if kind == 26:
        return "%s swf %d" % (name, struct.unpack_from("<I", payload)[0])
    if kind == 36:
        return "%s %s" % (name, strings(payload[4:])[0] if len(payload) > 4 else "")
    if kind == 60:
        return "%s %s" % (name, list(struct.unpack("<%dI" % (len(payload) // 4), payload)))
    return name


def listen_socket(host, port):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((host, port))
    server.listen(1)
    return server


def break_frames(breaks, scripts):
    """Set-breakpoint messages for FILE:LINE texts (FILE: the end of a
    script's name)."""
    out = []
    for spec in breaks:
        name, _, line = spec.rpartition(":")
        for script, number in scripts.items():
            if script.endswith(name):
                out.append(frame(17, struct.pack("<II", 0, number | int(line) << 16)))
                break
    return out


def peer(args):
    out = None
    split = False
    hold = None
    sends = []
    after_scripts = False
    on_break = []
    on_trace = []
    breaks = []
    scripts = {}
    i = 0
    while i < len(args):
        a = args[i]
        if a == "--out":
            out = args[i + 1]
            i += 2
        elif a == "--split":
            split = True
            i += 1
        elif a == "--hold":
            hold = args[i + 1]
            i += 2
        elif a == "--send":
            kind, _, hexpayload = args[i + 1].partition(":")
            sends.append(frame(int(kind), bytes.fromhex(hexpayload)))
            i += 2
        elif a == "--break":
            breaks.append(args[i + 1])
            after_scripts = True
            i += 2
        elif a == "--after-scripts":
            after_scripts = True
            i += 1
        elif a == "--on-break":
            # Built when sent: THIS stands for the id of the "this" of the
            # last frame the player reported.
            on_break.append(args[i + 1])
            i += 2
        elif a == "--on-trace":
            text, _, items = args[i + 1].partition("=")
            batch = b""
            for item in items.split(","):
                kind, _, hexpayload = item.partition(":")
                batch += frame(int(kind), bytes.fromhex(hexpayload))
            on_trace.append((text, batch))
            i += 2
        elif a == "--raw":
            sends.append(bytes.fromhex(args[i + 1]))
            i += 2
        else:
            raise SystemExit("unknown argument " + a)
    server = listen_socket("127.0.0.1", 0)
    print(server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    framer = Framer()
    announced = False
    seen_script = False
    pending_acks = 0
    released = hold is None
    this_id = 0
    with open(out, "w") as log:
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            for kind, payload in framer.feed(chunk):
                log.write("%d %s\n" % (kind, payload.hex()))
                log.flush()
                if kind == 5 and hold is not None and hold in strings(payload)[0]:
                    released = True
                if kind == 5 and on_trace and on_trace[0][0] in strings(payload)[0]:
                    conn.sendall(on_trace.pop(0)[1])
                if kind == 25:
                    pending_acks += 1
                if kind == 14:
                    seen_script = True
                    number = struct.unpack_from("<I", payload)[0]
                    scripts[strings(payload[8:])[0]] = number
                if kind == 31 and len(payload) >= 8 and struct.unpack_from("<I", payload)[0] != 0xFFFFFFFF:
                    r = Reader(payload)
                    r.u("<I")
                    r.u("<I")
                    for name, _, object_id in variables(r):
                        if name == "this" and object_id:
                            this_id = object_id
                if kind == 27 and on_break:
                    # The stack follows the break report: answer this stop.
                    # "sleep:MS" holds the stop that long before the rest.
                    batch = b""
                    for item in on_break.pop(0).split(","):
                        kind_text, _, hexpayload = item.partition(":")
                        if kind_text == "sleep":
                            conn.sendall(batch)
                            batch = b""
                            time.sleep(int(hexpayload) / 1000.0)
                            continue
                        hexpayload = hexpayload.replace("THIS", struct.pack("<Q", this_id).hex())
                        batch += frame(int(kind_text), bytes.fromhex(hexpayload))
                    conn.sendall(batch)
                if kind == 23 and not announced and (seen_script or not after_scripts):
                    announced = True
                    data = b"".join(break_frames(breaks, scripts) + sends)
                    if split:
                        for b in data:
                            conn.sendall(bytes([b]))
                            time.sleep(0.002)
                    elif data:
                        conn.sendall(data)
            if released and pending_acks:
                conn.sendall(frame(ACK) * pending_acks)
                pending_acks = 0
    conn.close()
    open(out + ".done", "w").close()


class Reader:
    """Little-endian fields of a payload."""

    def __init__(self, data):
        self.data = data
        self.pos = 0

    def u(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            self.pos = len(self.data)
            return 0
        v = struct.unpack_from(fmt, self.data, self.pos)[0]
        self.pos += size
        return v

    def cstr(self):
        end = self.data.find(b"\0", self.pos)
        if end < 0:
            end = len(self.data)
        s = self.data[self.pos:end].decode("utf-8", "replace")
        self.pos = end + 1
        return s

    def more(self):
        return self.pos < len(self.data)


def variables(r):
    """The variable records that remain: (name, text, object id or 0)."""
    out = []
    while r.more():
        r.u("<Q")
        name = r.cstr()
        kind = r.u("<H")
        flags = r.u("<I")
        if kind in (3, 4, 18):
            oid = r.u("<Q")
            r.u("<I")
            function = r.u("<H")
            r.u("<H")
            shown = r.cstr()
            if kind == 18:
                out.append((name, shown, 0))
            elif function and flags & (GETTER | SETTER):
                # Read by its name: print OBJECT.NAME runs the getter.
                out.append((name, "[accessor]", 0))
            elif function:
                out.append((name, "[function %s]" % shown, 0))
            else:
                out.append((name, "[object %s]" % shown, oid))
        elif kind == 19:
            # A class of the chain: what follows is declared by it.
            out.append(("", "--- %s ---" % name, 0))
        elif kind == 1:
            out.append((name, "true" if r.u("<B") else "false", 0))
        elif kind == 5:
            out.append((name, "null", 0))
        elif kind == 6:
            out.append((name, "undefined", 0))
        elif kind == 2:
            out.append((name, '"%s"' % r.cstr(), 0))
        else:
            out.append((name, r.cstr(), 0))
    return out


class Session:
    """The interactive debugger's state: scripts, the stop, pending prints."""

    def __init__(self, conn, breaks=()):
        self.conn = conn
        self.breaks = list(breaks)
        self.scripts = {}
        self.pending = []
        # "running", "held" (new scripts arrived: the movie waits before
        # their code runs) or "stopped" (at a breakpoint or a step).
        self.state = "running"
        self.new_scripts = False
        # watch and unwatch commands waiting for the frame that shows this.
        self.watching = []
        # A legacy movie's clips: target path -> object id.
        self.clips = {}
        self.next_tag = 1
        # The reply types a command waits for before the next is read.
        self.awaiting = set()
        # set commands waiting for the object that holds their member:
        # (path still to follow, member, typed value, the path as typed).
        self.setting = []

    def send(self, kind, payload=b""):
        self.conn.sendall(frame(kind, payload))

    def where(self, location):
        number, line = location & 0xFFFF, location >> 16
        return "%s:%d" % (self.scripts.get(number, "script %d" % number), line)

    def script_number(self, name):
        for number, script in self.scripts.items():
            if script.endswith(name):
                return number
        return None

    def received(self, kind, payload):
        self.awaiting.discard(kind)
        r = Reader(payload)
        if kind == 25:
            if self.new_scripts:
                self.new_scripts = False
                self.state = "held"
                for spec in self.breaks:
                    self.command("break " + spec)
                self.breaks = []
                print("%d scripts loaded; the movie waits: set breakpoints, then continue" % len(self.scripts),
                      flush=True)
            else:
                self.send(ACK)
        elif kind == 14:
            self.new_scripts = True
            number = r.u("<I")
            r.u("<I")
            self.scripts[number] = r.cstr()
        elif kind == 16:
            location = r.u("<I")
            r.u("<Q")
            self.state = "stopped"
            print("stopped at %s in %s" % (self.where(location), r.cstr()), flush=True)
            # Why: a watch says so.
            self.awaiting.add(40)
            self.send(35)
        elif kind == 40:
            if r.u("<H") == 2:
                print("  a watched variable changed", flush=True)
        elif kind == 27:
            r.u("<I")
            for i in range(r.u("<I")):
                location = r.u("<I")
                r.u("<Q")
                print("  #%d %s at %s" % (i, r.cstr() or "?", self.where(location)), flush=True)
        elif kind == 13:
            # A legacy clip placed ("_global" comes with a 4-byte id).
            short = payload[:4] == b"\xfe\xff\xff\xff" and payload[4:] == b"_global\0"
            oid = r.u("<I") if short else r.u("<Q")
            self.clips[r.cstr()] = oid
        elif kind == 4:
            oid = r.u("<Q")
            self.clips = {path: i for path, i in self.clips.items() if i != oid}
        elif kind in (10, 28):
            pass
        elif kind == 17:
            self.state = "running"
        elif kind == 19:
            count = r.u("<I")
            print("breakpoint set at %s" % self.where(r.u("<I")) if count else "no code at that line",
                  flush=True)
        elif kind == 31:
            if r.u("<I") == 0xFFFFFFFF:
                print("no such frame", flush=True)
                return
            r.u("<I")
            records = variables(r)
            if self.watching:
                cmd, name = self.watching.pop(0)
                this_id = next((object_id for n, _, object_id in records if n == "this" and object_id), 0)
                if not this_id:
                    print("no this to watch", flush=True)
                elif cmd == "watch":
                    self.awaiting.add(55)
                    self.send(49, struct.pack("<Q", this_id) + cstr(name) + struct.pack("<HH", 2, self.next_tag))
                    self.next_tag = self.next_tag % 0xFFFF + 1
                else:
                    self.awaiting.add(55)
                    self.send(50, struct.pack("<Q", this_id) + cstr(name))
                return
            for name, text, _ in records:
                print("  %s = %s" % (name, text), flush=True)
        elif kind == 55:
            success, _, _, watch_kind, _ = (r.u("<H") for _ in range(5))
            r.u("<Q")
            name = r.cstr()
            if not success:
                print("cannot watch %s (a variable of this)" % name if watch_kind else "no watch on " + name,
                      flush=True)
            else:
                print(("watching %s" if watch_kind else "no longer watching %s") % name, flush=True)
        elif kind == 30 and self.setting:
            records = variables(r)
            path, member, value, typed = self.setting.pop(0)
            oid = records[0][2] if records else 0
            if not oid:
                print("  no object %s to set %s of" % (typed.rpartition(".")[0], member), flush=True)
            elif path:
                self.setting.insert(0, (path[1:], member, value, typed))
                self.awaiting.add(30)
                self.send(25, struct.pack("<Q", oid) + cstr(path[0]) + struct.pack("<I", 0))
            else:
                self.assign(oid, member, value, typed)
        elif kind == 30:
            records = variables(r)
            path = self.pending.pop(0) if self.pending else []
            if path and records and records[0][2]:
                self.pending.insert(0, path[1:])
                self.send(25, struct.pack("<Q", records[0][2]) + cstr(path[0]) + struct.pack("<I", MEMBERS_WITHOUT_METHODS))
                return
            if not records:
                print("  (nothing)", flush=True)
            for i, (name, text, _) in enumerate(records):
                print(("  %s = %s" if i == 0 else "    .%s = %s") % (name, text), flush=True)
        elif kind == 54:
            for name, text, _ in variables(r):
                print("  %s() = %s" % (name, text), flush=True)
        elif kind in (15, 23):
            pass
        else:
            print(describe(kind, payload), flush=True)

    def assign(self, oid, member, value, typed):
        """Sets the member (of the object oid; 0: the stopped frame's
        variable or its this's member), then shows what it holds."""
        self.send(11, struct.pack("<Q", oid) + cstr(member) + cstr(typed_kind(value)) + cstr(value.strip('"')))
        self.command("print " + typed)

    def command(self, line):
        words = line.split()
        if not words:
            return True
        cmd, rest = words[0], words[1:]
        if cmd in ("c", "continue"):
            self.send(ACK if self.state == "held" else CONTINUE)
            self.state = "running"
        elif cmd in ("n", "next", "s", "step", "f", "finish"):
            if self.state != "stopped":
                print("not stopped", flush=True)
            else:
                self.send({"n": 20, "s": 21, "f": 22}[cmd[0]])
                self.state = "running"
        elif cmd in ("b", "break", "delete") and len(rest) == 1 and ":" in rest[0]:
            name, _, line_text = rest[0].rpartition(":")
            number = self.script_number(name)
            if number is None or not line_text.isdigit():
                print("no script " + name, flush=True)
            else:
                self.send(17 if cmd != "delete" else 18, struct.pack("<II", 0, number | int(line_text) << 16))
        elif cmd in ("watch", "unwatch") and len(rest) == 1:
            if self.state != "stopped":
                print("not stopped", flush=True)
            else:
                # The frame shows the id of this; the request follows its reply.
                self.watching.append((cmd, rest[0]))
                self.send(26, struct.pack("<I", 0))
        elif cmd == "scripts":
            for number, name in sorted(self.scripts.items()):
                print("  %d %s" % (number, name), flush=True)
        elif cmd in ("l", "locals"):
            self.awaiting.add(31)
            self.send(26, struct.pack("<I", int(rest[0]) if rest else 0))
        elif cmd == "clips":
            for path in sorted(p for p in self.clips if p != "_global"):
                print("  " + path, flush=True)
        elif cmd in ("p", "print") and rest and rest[0].split(".")[0] in self.clips:
            # A legacy clip's members, by the id it was announced with.
            path = rest[0].split(".")
            self.pending.append(path[1:])
            self.send(25, struct.pack("<Q", self.clips[path[0]]) + cstr("") + struct.pack("<I", MEMBERS_WITHOUT_METHODS))
        elif cmd == "set" and len(rest) >= 2 and "." in rest[0] and rest[0].split(".")[0] in self.clips:
            clip, _, member = rest[0].partition(".")
            value = " ".join(rest[1:])
            self.send(11, struct.pack("<Q", self.clips[clip]) + cstr(member) + cstr(typed_kind(value)) +
                      cstr(value.strip('"')))
        elif cmd in ("p", "print") and rest:
            path = rest[0].split(".")
            self.pending.append(path[1:])
            self.send(25, struct.pack("<Q", 0) + cstr(path[0]) + struct.pack("<I", MEMBERS_WITHOUT_METHODS))
        elif cmd == "set" and len(rest) >= 2:
            # set NAME VALUE: an argument or local of the stopped frame, else
            # a member of its this; set NAME.MEMBER VALUE: a member of the
            # object NAME holds (found first).
            value = " ".join(rest[1:])
            path = rest[0].split(".")
            if self.state != "stopped":
                print("not stopped", flush=True)
            elif len(path) == 1:
                self.assign(0, path[0], value, rest[0])
            else:
                self.setting.append((path[1:-1], path[-1], value, rest[0]))
                self.awaiting.add(30)
                self.send(25, struct.pack("<Q", 0) + cstr(path[0]) + struct.pack("<I", 0))
        elif cmd == "call" and rest:
            # call NAME [ARG ...]: a method of the stopped frame's this (or a
            # global); numbers, true/false, null and quoted or plain strings.
            payload = struct.pack("<II", 0, 0) + cstr("undefined") + cstr("") + cstr(rest[0])
            payload += struct.pack("<I", len(rest) - 1)
            for arg in rest[1:]:
                payload += cstr(typed_kind(arg)) + cstr(arg.strip('"'))
            self.awaiting.add(54)
            self.send(CALL, payload)
        elif cmd == "option" and len(rest) == 1:
            self.awaiting.add(32)
            self.send(GET_OPTION, cstr(rest[0]))
        elif cmd == "option" and len(rest) >= 2:
            self.awaiting.add(32)
            self.send(SET_OPTION, cstr(rest[0]) + cstr(" ".join(rest[1:])))
        elif cmd == "agents":
            self.send(LIST_AGENTS)
        elif cmd in ("q", "quit"):
            self.send(DISCONNECT, b"\0")
            return False
        else:
            print("commands: break FILE:LINE, delete FILE:LINE, continue, next, step, finish, "
                  "locals [DEPTH], print NAME[.MEMBER...], set NAME[.MEMBER...] VALUE, call NAME [ARG...], "
                  "watch NAME, unwatch NAME, "
                  "scripts, option NAME [VALUE], agents, clips, set PATH.MEMBER VALUE, quit",
                  flush=True)
        return True


def interactive(args):
    host, port, connect, breaks = "127.0.0.1", 7935, None, []
    commands, output = sys.stdin, None
    i = 0
    while i < len(args):
        if args[i] == "--port":
            port = int(args[i + 1])
        elif args[i] == "--connect":
            connect = args[i + 1]
        elif args[i] == "--break":
            breaks.append(args[i + 1])
        elif args[i] == "--commands":
            commands = open(args[i + 1])
        elif args[i] == "--output":
            output = args[i + 1]
        i += 2
    if output:
        sys.stdout = open(output, "w")
    if connect:
        h, _, p = connect.rpartition(":")
        conn = socket.create_connection((h or host, int(p)))
    else:
        server = listen_socket(host, port)
        if port == 0:
            # The port chosen, alone on the first line of the terminal.
            sys.__stdout__.write("%d\n" % server.getsockname()[1])
            sys.__stdout__.flush()
        print("waiting for the player on %s:%d" % (host, server.getsockname()[1]), flush=True)
        conn, _ = server.accept()
    framer = Framer()
    session = Session(conn, breaks)
    print("connected; type help for the commands", flush=True)
    while True:
        # Commands are read while the movie waits (held or stopped), as a
        # line-mode debugger does; traces keep coming meanwhile. A watch
        # waits for the frame that names its object before the next command,
        # a print for its answer.
        # A legacy movie never stops: its clips' members may be asked for
        # at any time. The next command waits for the last one's answer.
        reading = ((session.state != "running" or session.clips) and not session.watching and not session.pending
                   and not session.setting and not session.awaiting)
        inputs = [conn, commands] if reading else [conn]
        ready, _, _ = select.select(inputs, [], [])
        if conn in ready:
            chunk = conn.recv(65536)
            if not chunk:
                print("the player closed the connection")
                return 0
            for kind, payload in framer.feed(chunk):
                session.received(kind, payload)
        if commands in ready:
            line = commands.readline()
            if line and commands is not sys.stdin:
                print("(tuvo) " + line.rstrip(), flush=True)
            if not line or not session.command(line):
                conn.close()
                return 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "peer":
        peer(sys.argv[2:])
        return 0
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0
    if len(sys.argv) > 1 and sys.argv[1] == "--version":
        print("tuvo_debug.py (Tuvo) " + tree_version())
        return 0
    return interactive(sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
