#!/usr/bin/env python3
"""A command-line debugger client for tuvo-player, over the player's remote
debugger protocol: every message is {u32 payload length, u32 type, payload},
little-endian, strings UTF-8 with a NUL.

Interactive use: start the client, then the player with --debugger:
  tuvo_debug.py [--port 7935]            waits for the player on 127.0.0.1
  tuvo-player --debugger 127.0.0.1:7935 app/
or let the player wait and connect to it:
  tuvo-player --debugger-listen 7935 app/
  tuvo_debug.py --connect 127.0.0.1:7935
Commands: continue (c), option NAME [VALUE], agents, squelch on|off, quit.
Traces and faults are printed as they come; every frame the player halts
until the client acknowledges, which it does by itself.

Test use (the player's tests): tuvo_debug.py peer --out LOG [--split]
[--hold TEXT] [--send TYPE:HEX ...] [--raw HEX] prints the port it listens on, takes
one player, writes every message it receives as "TYPE HEX" lines to LOG,
acknowledges every halt (type 25), and after the announcement sends the
--send messages (one byte a write with --split, all in one write
otherwise). With --hold TEXT it acknowledges no halt until a trace
carrying TEXT has arrived. LOG.done is written when the player closes.
"""
import select
import socket
import struct
import sys
import time

# Player to debugger.
OUT_NAMES = {
    0: "state", 1: "focus-property", 2: "closing", 3: "object-created", 4: "object-removed",
    5: "trace", 6: "target-not-found", 7: "recursion-limit", 8: "fault-2", 9: "prototype-limit",
    12: "parameter", 13: "placed", 14: "script", 15: "script-list-end", 16: "break",
    17: "resumed", 19: "breakpoints", 20: "movie-scripts", 21: "script-gone", 23: "debug-info-complete",
    24: "load-failed", 25: "halted", 26: "version", 27: "stack", 29: "squelch", 30: "variables",
    31: "frames", 32: "option", 33: "watch", 36: "exception", 40: "break-reason", 42: "movies",
    45: "functions", 58: "new-agent", 59: "agent-closed", 60: "agents", 61: "selected", 62: "agent",
}
# Debugger to player.
DISCONNECT, CONTINUE, BREAK, ACK, SQUELCH, GET_OPTION, SET_OPTION, LIST_AGENTS, SELECT_AGENT = (
    13, 15, 16, 23, 24, 27, 28, 53, 54)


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


def peer(args):
    out = None
    split = False
    hold = None
    sends = []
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
    pending_acks = 0
    released = hold is None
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
                if kind == 25:
                    pending_acks += 1
                if kind == 23 and not announced:
                    announced = True
                    data = b"".join(sends)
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


def interactive(args):
    host, port, connect = "127.0.0.1", 7935, None
    i = 0
    while i < len(args):
        if args[i] == "--port":
            port = int(args[i + 1])
        elif args[i] == "--connect":
            connect = args[i + 1]
        i += 2
    if connect:
        h, _, p = connect.rpartition(":")
        conn = socket.create_connection((h or host, int(p)))
    else:
        server = listen_socket(host, port)
        print("waiting for the player on %s:%d" % (host, port), flush=True)
        conn, _ = server.accept()
    framer = Framer()
    print("connected; commands: continue, option NAME [VALUE], agents, squelch on|off, quit", flush=True)
    while True:
        ready, _, _ = select.select([conn, sys.stdin], [], [])
        if conn in ready:
            chunk = conn.recv(65536)
            if not chunk:
                print("the player closed the connection")
                return 0
            for kind, payload in framer.feed(chunk):
                if kind == 25:
                    conn.sendall(frame(ACK))
                    continue
                print(describe(kind, payload), flush=True)
        if sys.stdin in ready:
            line = sys.stdin.readline()
            if not line:
                return 0
            words = line.split()
            if not words:
                continue
            cmd = words[0]
            if cmd in ("c", "continue"):
                conn.sendall(frame(CONTINUE))
            elif cmd == "option" and len(words) == 2:
                conn.sendall(frame(GET_OPTION, cstr(words[1])))
            elif cmd == "option" and len(words) >= 3:
                conn.sendall(frame(SET_OPTION, cstr(words[1]) + cstr(" ".join(words[2:]))))
            elif cmd == "agents":
                conn.sendall(frame(LIST_AGENTS))
            elif cmd == "squelch" and len(words) == 2:
                conn.sendall(frame(SQUELCH, struct.pack("<I", 1 if words[1] == "on" else 0)))
            elif cmd in ("q", "quit"):
                conn.sendall(frame(DISCONNECT, b"\0"))
                conn.close()
                return 0
            else:
                print("unknown command: " + line.strip(), flush=True)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "peer":
        peer(sys.argv[2:])
        return 0
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0
    return interactive(sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
