#!/usr/bin/env python3
"""A telemetry listener: takes one player's telemetry session over TCP and
writes what arrives to a file; and a reader that decodes such a file (or a
live session) into its records, one JSON object a line.

The stream is the plain concatenation of AMF3 values. Strings and class
descriptors are numbered for the whole session; objects are numbered within
each top-level value only. The decoder is written from the AMF3 format's
public definition, independently of the player's encoder.

usage:
  telemetry_listener.py listen [--host H] [--port P] --out FILE [--send HEX]
                               [--requests JSON] [--send-after NAME]
      prints the port it listens on, takes one connection, writes every byte
      to FILE, sends the HEX bytes, or the requests of the JSON list of
      [method, params, id] (encoded here), once connected (or, with
      --send-after, once a record named NAME arrived), and writes FILE.done
      when the player closes the connection.
  telemetry_listener.py decode FILE
      prints every record of the session.
  telemetry_listener.py --version
      prints the version.
  telemetry_listener.py samples FILE
      prints the session's call-stack samples, one JSON object a line:
      {"time", "numticks", "ticktimes", "stack"}, the stack as method names,
      innermost first ("..." for the frames past a cut stack).
"""
import json
import os
import socket
import struct
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tree_version import tree_version  # noqa: E402


class Incomplete(Exception):
    """The value runs past the bytes at hand."""


class Decoder:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.strings = []
        self.traits = []
        self.objects = []

    def byte(self):
        if self.pos >= len(self.data):
            raise Incomplete()
        b = self.data[self.pos]
        self.pos += 1
        return b

    def take(self, n):
        if self.pos + n > len(self.data):
            raise Incomplete()
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u29(self):
        v = 0
        for i in range(3):
            b = self.byte()
            if b < 0x80:
                return (v << 7) | b
            v = (v << 7) | (b & 0x7F)
        return (v << 8) | self.byte()

    def int29(self):
        v = self.u29()
        return v - (1 << 29) if v & (1 << 28) else v

    def string_body(self):
        h = self.u29()
        if not h & 1:
            return self.strings[h >> 1]
        n = h >> 1
        if n == 0:
            return ""
        s = self.take(n).decode("utf-8", "replace")
        self.strings.append(s)
        return s

    def value(self):
        m = self.byte()
        if m == 0x00:
            return {"undefined": True}
        if m == 0x01:
            return None
        if m == 0x02:
            return False
        if m == 0x03:
            return True
        if m == 0x04:
            return self.int29()
        if m == 0x05:
            return struct.unpack(">d", self.take(8))[0]
        if m == 0x06:
            return self.string_body()
        if m in (0x07, 0x0B):
            h = self.u29()
            if not h & 1:
                return self.reference(h >> 1)
            x = {"xml": self.take(h >> 1).decode("utf-8", "replace")}
            self.objects.append(x)
            return x
        if m == 0x08:
            h = self.u29()
            if not h & 1:
                return self.reference(h >> 1)
            d = {"date": struct.unpack(">d", self.take(8))[0]}
            self.objects.append(d)
            return d
        if m == 0x09:
            h = self.u29()
            if not h & 1:
                return self.reference(h >> 1)
            a = {"array": [], "keys": {}}
            self.objects.append(a)
            while True:
                k = self.string_body()
                if k == "":
                    break
                a["keys"][k] = self.value()
            for _ in range(h >> 1):
                a["array"].append(self.value())
            return a
        if m == 0x0A:
            return self.object()
        if m == 0x0C:
            h = self.u29()
            if not h & 1:
                return self.reference(h >> 1)
            b = {"bytes": self.take(h >> 1).hex()}
            self.objects.append(b)
            return b
        if m in (0x0D, 0x0E, 0x0F, 0x10):
            h = self.u29()
            if not h & 1:
                return self.reference(h >> 1)
            n = h >> 1
            v = {"fixed": bool(self.byte()), "vector": []}
            self.objects.append(v)
            if m == 0x10:
                v["type"] = self.string_body()
            for _ in range(n):
                if m == 0x0D:
                    v["vector"].append(struct.unpack(">i", self.take(4))[0])
                elif m == 0x0E:
                    v["vector"].append(struct.unpack(">I", self.take(4))[0])
                elif m == 0x0F:
                    v["vector"].append(struct.unpack(">d", self.take(8))[0])
                else:
                    v["vector"].append(self.value())
            return v
        if m == 0x11:
            h = self.u29()
            if not h & 1:
                return self.reference(h >> 1)
            d = {"dictionary": [], "weak": bool(self.byte())}
            self.objects.append(d)
            for _ in range(h >> 1):
                d["dictionary"].append([self.value(), self.value()])
            return d
        raise ValueError("marker %02x at %d" % (m, self.pos - 1))

    def reference(self, index):
        """An object met before in this top-level value, shown by its index
        (a value may contain itself)."""
        if index >= len(self.objects):
            raise ValueError("object reference %d of %d" % (index, len(self.objects)))
        return {"$ref": index}

    def object(self):
        h = self.u29()
        if not h & 1:
            return self.reference(h >> 1)
        o = {}
        self.objects.append(o)
        if not h & 2:
            name, members, dynamic = self.traits[h >> 2]
        else:
            if h & 4:
                raise ValueError("externalizable object")
            name = self.string_body()
            members = [self.string_body() for _ in range(h >> 4)]
            dynamic = bool(h & 8)
            self.traits.append((name, members, dynamic))
        o["$class"] = name
        for member in members:
            o[member] = self.value()
        if dynamic:
            while True:
                k = self.string_body()
                if k == "":
                    break
                o[k] = self.value()
        return o

    def records(self):
        """Every complete top-level value; stops at an incomplete tail."""
        out = []
        while self.pos < len(self.data):
            start = self.pos
            saved = (len(self.strings), len(self.traits))
            try:
                out.append(self.value())
            except Incomplete:
                self.pos = start
                del self.strings[saved[0]:]
                del self.traits[saved[1]:]
                break
            # Object references do not reach past one top-level value.
            self.objects = []
        return out


class Encoder:
    """AMF3 requests as a profiler sends them: strings and the ".request"
    descriptor are referenced after their first use."""

    def __init__(self):
        self.strings = {}
        self.traits = None

    @staticmethod
    def u29(v):
        v &= 0x1FFFFFFF
        if v < 0x80:
            return bytes([v])
        if v < 0x4000:
            return bytes([(v >> 7) | 0x80, v & 0x7F])
        if v < 0x200000:
            return bytes([(v >> 14) | 0x80, ((v >> 7) & 0x7F) | 0x80, v & 0x7F])
        return bytes([((v >> 22) & 0x7F) | 0x80, ((v >> 15) & 0x7F) | 0x80, ((v >> 8) & 0x7F) | 0x80, v & 0xFF])

    def string_body(self, s):
        if s == "":
            return b"\x01"
        if s in self.strings:
            return self.u29(self.strings[s] << 1)
        self.strings[s] = len(self.strings)
        data = s.encode("utf-8")
        return self.u29(len(data) << 1 | 1) + data

    def value(self, v):
        if v is None:
            return b"\x01"
        if v is True:
            return b"\x03"
        if v is False:
            return b"\x02"
        if isinstance(v, int) and -(1 << 28) <= v < (1 << 28):
            return b"\x04" + self.u29(v)
        if isinstance(v, (int, float)):
            return b"\x05" + struct.pack(">d", float(v))
        if isinstance(v, str):
            return b"\x06" + self.string_body(v)
        if isinstance(v, list):
            return b"\x09" + self.u29(len(v) << 1 | 1) + b"\x01" + b"".join(self.value(e) for e in v)
        raise ValueError(v)

    def request(self, method, params, rid):
        out = b"\x0a"
        if self.traits is None:
            self.traits = 0
            out += self.u29(3 << 4 | 3) + self.string_body(".request")
            out += self.string_body("method") + self.string_body("params") + self.string_body("id")
        else:
            out += self.u29(0 << 2 | 1)
        return out + self.value(method) + self.value(params) + self.value(rid)


def method_names(records):
    """The method names of a session's ".sampler.methodNameMap" records,
    by number: the names come NUL-terminated, numbered from 1 in order."""
    names = [None]
    for r in records:
        if isinstance(r, dict) and r.get("name") == ".sampler.methodNameMap":
            run = bytes.fromhex(r["value"]["bytes"])
            names.extend(n.decode("utf-8", "replace") for n in run.split(b"\0")[:-1])
    return names


def samples(records):
    """The session's samples with their stacks named. Names may follow the
    samples that use them (they leave at the end of each batch)."""
    names = method_names(records)
    out = []
    for r in records:
        if not isinstance(r, dict) or r.get("name") != ".sampler.sample":
            continue
        v = r["value"]
        stack = []
        for n in (v["callstack"] or {"vector": []})["vector"]:
            if n == 0xFFFFFFFF:
                stack.append("...")
            elif 0 < n < len(names):
                stack.append(names[n])
            else:
                raise ValueError("method %d has no name" % n)
        out.append({"time": v["time"], "numticks": v["numticks"],
                    "ticktimes": (v["ticktimes"] or {"vector": []})["vector"], "stack": stack})
    return out


def listen(args):
    host = "127.0.0.1"
    port = 0
    out = None
    send = b""
    send_after = None
    i = 0
    while i < len(args):
        if args[i] == "--host":
            host = args[i + 1]
        elif args[i] == "--port":
            port = int(args[i + 1])
        elif args[i] == "--out":
            out = args[i + 1]
        elif args[i] == "--send":
            send = bytes.fromhex(args[i + 1])
        elif args[i] == "--send-after":
            # Send the requests only once a record of this name arrived.
            send_after = args[i + 1]
        elif args[i] == "--requests":
            # A JSON list of [method, params, id]: the requests, in order,
            # sent once connected.
            encoder = Encoder()
            send = b"".join(encoder.request(m, p, r) for m, p, r in json.loads(args[i + 1]))
        i += 2
    server = socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((host, port))
    server.listen(1)
    print(server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    if send and not send_after:
        conn.sendall(send)
        send = b""
    received = b""
    with open(out, "wb") as f:
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            f.write(chunk)
            f.flush()
            if send:
                # The requests wait for the session's metric of that name.
                received += chunk
                if any(isinstance(r, dict) and r.get("name") == send_after for r in Decoder(received).records()):
                    conn.sendall(send)
                    send = b""
    conn.close()
    open(out + ".done", "w").close()


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if sys.argv[1] == "--version":
        print("telemetry_listener.py (Tuvo) " + tree_version())
        return 0
    if sys.argv[1] == "listen":
        listen(sys.argv[2:])
        return 0
    if sys.argv[1] == "decode":
        with open(sys.argv[2], "rb") as f:
            for record in Decoder(f.read()).records():
                print(json.dumps(record, sort_keys=True))
        return 0
    if sys.argv[1] == "samples":
        with open(sys.argv[2], "rb") as f:
            for sample in samples(Decoder(f.read()).records()):
                print(json.dumps(sample, sort_keys=True))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
