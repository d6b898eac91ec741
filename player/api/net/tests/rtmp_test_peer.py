"""An RTMP server for the NetConnection tests, written from the protocol's
message formats: the plain handshake, the chunk stream both ways (chunk
sizes, extended timestamps, the four header formats), AMF0 values and the
simple AMF3 values a client sends behind marker 0x11.

Usage: rtmp_test_peer.py MODE. Prints the port it listens on, then serves
one client.

Modes:
  calls        answers connect; then the client's calls: "echo" answers
               _result with the arguments, "fail" answers _error, "serve"
               makes the server send its own commands to the client (an
               onStatus, calls of "greet" without a reply, "add" and
               "missing" with replies, a result nobody asked for, then
               "done"), "report" answers _result with the
               lines the server logged (the client's replies among them);
               "many" answers _result with an AMF3 array of as many small
               arrays as its argument says, "deep" with AMF3 arrays nested
               as deep; "invoke" calls the client's method its argument names, with
               id 7; "flood" makes the server call "tick" 17 times in one
               write; "garble" sends "tick" 0, a malformed command and
               "tick" 1 in one write; "bye" closes the socket. Answers go under the stream id the call came with; a
               stream's "callme" makes the server call "add" and
               "missing" with replies and "done" on that stream.
  sharedobjects  as calls, and keeps remote shared objects: Use answers
               Use Success, Clear and a Change of every member (greeting
               and count to begin with), then an AMF3 message the client's
               AMF0 connection must ignore; Request Change answers Success
               (for "contested" a Change of the server's own value instead,
               for "count" a Status too); Request Remove answers Success;
               Send Message comes back to the client. Every event it takes
               is logged for "report".
  publish      as calls, and answers publish with NetStream.Publish.Start
               (the name "taken" with NetStream.Publish.BadName); the first
               20 sound and 20 picture messages it receives are logged with
               their types and times ("media 8 0"), and the data messages
               with their values ("data onNote 1").
  media        as calls, and plays the FLV file given after the mode for
               any name: Stream Begin, "NetStream.Play.Start", the file's
               tags at once (at the pace of their times for a name
               "live"; see serve for "seekable" and "reset"), then Stream EOF (a "NetStream.Play.Stop" instead
               for a name "stop"); "play2" answers
               "NetStream.Play.Transition" whose details are its options'
               streamName.
  reject       answers connect with _error.
  version4     answers the handshake with version 4.
  chunksize0   after the handshake announces a chunk size of 0.
  huge         after the handshake announces a message of 16 MiB.
"""
import os
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools", "tests"))
from amf3_bytes import u29 as amf3_u29  # noqa: E402


# ---- AMF0 ----

class Undefined:
    pass


class Amf3:
    """The bytes of an AMF3 value, sent behind the AMF0 marker 0x11."""

    def __init__(self, data):
        self.data = data


def amf3_many_arrays(count):
    """A dense AMF3 array of count arrays, the i-th holding the integer i
    and the string "n" + i % 1000 (each text inline the first time, a
    reference after)."""
    out = [b"\x09", amf3_u29(count << 1 | 1), b"\x01"]
    for i in range(count):
        out.append(b"\x09\x05\x01\x04" + amf3_u29(i))
        if i < 1000:
            t = ("n%d" % i).encode()
            out.append(b"\x06" + amf3_u29(len(t) << 1 | 1) + t)
        else:
            out.append(b"\x06" + amf3_u29(i % 1000 << 1))
    return Amf3(b"".join(out))


def amf3_deep_arrays(depth):
    """depth AMF3 arrays, each the only element of the one around it; the
    innermost holds the integer 7."""
    return Amf3(b"\x09\x03\x01" * depth + b"\x04\x07")


def amf0_encode(v):
    if isinstance(v, Amf3):
        return b"\x11" + v.data
    if v is None:
        return b"\x05"
    if isinstance(v, Undefined):
        return b"\x06"
    if isinstance(v, bool):
        return b"\x01" + (b"\x01" if v else b"\x00")
    if isinstance(v, (int, float)):
        return b"\x00" + struct.pack(">d", float(v))
    if isinstance(v, str):
        b = v.encode()
        return b"\x02" + struct.pack(">H", len(b)) + b
    if isinstance(v, list):
        return b"\x0a" + struct.pack(">I", len(v)) + b"".join(amf0_encode(x) for x in v)
    if isinstance(v, dict):
        out = b"\x03"
        for k, x in v.items():
            kb = k.encode()
            out += struct.pack(">H", len(kb)) + kb + amf0_encode(x)
        return out + b"\x00\x00\x09"
    raise ValueError(v)


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.strings = []

    def take(self, n):
        if self.pos + n > len(self.data):
            raise EOFError
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u8(self):
        return self.take(1)[0]

    def utf(self):
        (n,) = struct.unpack(">H", self.take(2))
        return self.take(n).decode()

    def amf0(self):
        m = self.u8()
        if m == 0:
            return struct.unpack(">d", self.take(8))[0]
        if m == 1:
            return self.u8() != 0
        if m == 2:
            return self.utf()
        if m in (3, 8):
            if m == 8:
                self.take(4)
            obj = {}
            while True:
                k = self.utf()
                if k == "" and self.data[self.pos] == 9:
                    self.pos += 1
                    return obj
                obj[k] = self.amf0()
        if m == 5:
            return None
        if m == 6:
            return Undefined()
        if m == 10:
            (n,) = struct.unpack(">I", self.take(4))
            return [self.amf0() for _ in range(n)]
        if m == 12:
            (n,) = struct.unpack(">I", self.take(4))
            return self.take(n).decode()
        if m == 17:
            return self.amf3()
        raise ValueError("AMF0 marker %d" % m)

    def u29(self):
        v = 0
        for i in range(4):
            b = self.u8()
            if i == 3:
                return (v << 8) | b
            v = (v << 7) | (b & 0x7F)
            if not b & 0x80:
                return v
        return v

    def amf3_string(self):
        h = self.u29()
        if not h & 1:
            return self.strings[h >> 1]
        s = self.take(h >> 1).decode()
        if s:
            self.strings.append(s)
        return s

    def amf3(self):
        m = self.u8()
        if m == 0:
            return Undefined()
        if m == 1:
            return None
        if m in (2, 3):
            return m == 3
        if m == 4:
            v = self.u29()
            return v - (1 << 29) if v & (1 << 28) else v
        if m == 5:
            return struct.unpack(">d", self.take(8))[0]
        if m == 6:
            return self.amf3_string()
        if m == 9:
            h = self.u29()
            n = h >> 1
            while self.amf3_string() != "":
                self.amf3()
            return [self.amf3() for _ in range(n)]
        if m == 10:
            # Anonymous dynamic objects only.
            self.u29()
            self.amf3_string()
            obj = {}
            while True:
                k = self.amf3_string()
                if k == "":
                    return obj
                obj[k] = self.amf3()
        raise ValueError("AMF3 marker %d" % m)


def text(v):
    if isinstance(v, Undefined):
        return "undefined"
    if v is None:
        return "null"
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, float):
        return str(int(v)) if v == int(v) else str(v)
    if isinstance(v, dict):
        return "{" + ",".join("%s:%s" % (k, text(v[k])) for k in sorted(v)) + "}"
    if isinstance(v, list):
        return "[" + ",".join(text(x) for x in v) + "]"
    return str(v)


# ---- the chunk stream ----

class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""
        self.in_chunk = 128
        self.out_chunk = 128
        self.streams = {}
        self.log = []
        # Bytes held back to go out in one write (None: each message
        # goes at once).
        self.held = None

    def read(self, n):
        while len(self.buf) < n:
            more = self.sock.recv(65536)
            if not more:
                raise EOFError
            self.buf += more
        b, self.buf = self.buf[:n], self.buf[n:]
        return b

    def message(self):
        """The next complete message: (type, stream id, timestamp, payload)."""
        while True:
            b = self.read(1)[0]
            fmt, csid = b >> 6, b & 0x3F
            if csid == 0:
                csid = self.read(1)[0] + 64
            elif csid == 1:
                x = self.read(2)
                csid = x[0] + 256 * x[1] + 64
            s = self.streams.setdefault(csid, {"ts": 0, "delta": 0, "len": 0, "type": 0, "sid": 0, "data": b"", "ext": False})
            if fmt <= 2:
                ts = int.from_bytes(self.read(3), "big")
                s["ext"] = ts == 0xFFFFFF
                if fmt <= 1:
                    s["len"] = int.from_bytes(self.read(3), "big")
                    s["type"] = self.read(1)[0]
                    if fmt == 0:
                        s["sid"] = struct.unpack("<I", self.read(4))[0]
                if s["ext"]:
                    ts = struct.unpack(">I", self.read(4))[0]
                if fmt == 0:
                    s["ts"] = ts
                    s["delta"] = 0
                else:
                    s["delta"] = ts
            elif s["ext"]:
                self.read(4)
            if not s["data"] and fmt != 0:
                s["ts"] += s["delta"]
            want = min(self.in_chunk, s["len"] - len(s["data"]))
            s["data"] += self.read(want)
            if len(s["data"]) == s["len"]:
                data, s["data"] = s["data"], b""
                if s["type"] == 1:
                    self.in_chunk = struct.unpack(">I", data[:4])[0]
                    self.log.append("chunk size %d" % self.in_chunk)
                    continue
                if s["type"] in (3, 5, 6):
                    continue
                return s["type"], s["sid"], s["ts"], data

    def send(self, csid, mtype, sid, payload, ts=0):
        out = bytes([csid]) + ts.to_bytes(3, "big") + len(payload).to_bytes(3, "big") + bytes([mtype])
        out += struct.pack("<I", sid)
        first = True
        pos = 0
        while first or pos < len(payload):
            if not first:
                out += bytes([0xC0 | csid])
            out += payload[pos:pos + self.out_chunk]
            pos += self.out_chunk
            first = False
        if self.held is not None:
            self.held += out
        else:
            self.sock.sendall(out)

    def command(self, name, tid, obj, *args, sid=0):
        body = amf0_encode(name) + amf0_encode(tid) + amf0_encode(obj) + b"".join(amf0_encode(a) for a in args)
        self.send(3, 20, sid, body)


def decode_command(mtype, data):
    if mtype == 17:
        data = data[1:]
    r = Reader(data)
    values = []
    while r.pos < len(data):
        values.append(r.amf0())
    return values


# ---- shared objects ----

def u16_string(text):
    b = text.encode()
    return struct.pack(">H", len(b)) + b


def so_message(name, events, amf3=False, version=1):
    body = (b"\x00" if amf3 else b"") + u16_string(name) + struct.pack(">III", version, 0, 0)
    for etype, data in events:
        body += bytes([etype]) + struct.pack(">I", len(data)) + data
    return body


def so_events(mtype, data):
    pos = 1 if mtype == 16 else 0
    (n,) = struct.unpack(">H", data[pos:pos + 2])
    name = data[pos + 2:pos + 2 + n].decode()
    pos += 2 + n + 12
    events = []
    while pos + 5 <= len(data):
        (length,) = struct.unpack(">I", data[pos + 1:pos + 5])
        events.append((data[pos], data[pos + 5:pos + 5 + length]))
        pos += 5 + length
    return name, events


def serve_shared_object(conn, mtype, data, members):
    name, events = so_events(mtype, data)
    base = name.split("?")[0]
    for etype, body in events:
        r = Reader(body)
        replies = []
        if etype == 1:
            conn.log.append("use " + name)
            replies = [(11, b""), (8, b"")] + [(4, u16_string(k) + amf0_encode(v)) for k, v in sorted(members.items())]
        elif etype == 2:
            conn.log.append("release " + name)
        elif etype == 3:
            key = r.utf()
            value = r.amf0()
            conn.log.append("change %s %s" % (key, text(value)))
            if key == "contested":
                members[key] = "server wins"
                replies = [(4, u16_string(key) + amf0_encode(members[key]))]
            else:
                members[key] = value
                replies = [(5, u16_string(key))]
                if key == "count":
                    replies.append((7, u16_string("SharedObject.Test.Status") + u16_string("status")))
        elif etype == 10:
            key = r.utf()
            conn.log.append("remove " + key)
            members.pop(key, None)
            replies = [(5, u16_string(key))]
        elif etype == 6:
            values = []
            while r.pos < len(body):
                values.append(r.amf0())
            conn.log.append("message " + " ".join(text(v) for v in values))
            replies = [(6, body)]
        else:
            conn.log.append("event %d" % etype)
        if replies:
            conn.send(3, 19, 0, so_message(base, replies))
        if etype == 1:
            conn.send(3, 16, 0, so_message(base, [(4, u16_string("ignored") + amf0_encode("amf3"))], amf3=True))


def flv_tags(path):
    """The sound, picture and data tags of an FLV file: (type, time, body)."""
    with open(path, "rb") as f:
        data = f.read()
    tags = []
    pos = int.from_bytes(data[5:9], "big") + 4
    while pos + 11 <= len(data):
        mtype = data[pos]
        size = int.from_bytes(data[pos + 1:pos + 4], "big")
        ts = int.from_bytes(data[pos + 4:pos + 7], "big") | data[pos + 7] << 24
        if mtype in (8, 9, 18):
            tags.append((mtype, ts, data[pos + 11:pos + 11 + size]))
        pos += 11 + size + 4
    return tags


def send_flv(conn, path, sid, paced=False, seekable=False, skip=0):
    """The tags of an FLV file as the stream's messages, at their times;
    paced, each when its time has come since the first went (a live
    stream), else all at once. Seekable (paced): a "seek" the client
    sends meanwhile stops the sending; the tags from the one after the
    last sent and the seek's target (ms) come back."""
    tags = flv_tags(path)
    start = time.monotonic() - (tags[skip][1] / 1000.0 if skip < len(tags) else 0)
    for index in range(skip, len(tags)):
        mtype, ts, body = tags[index]
        if paced:
            time.sleep(max(0.0, start + ts / 1000.0 - time.monotonic()))
        if seekable and select.select([conn.sock], [], [], 0)[0]:
            mt, _, _, data = conn.message()
            values = decode_command(mt, data) if mt in (17, 20) else []
            if values and values[0] == "seek":
                conn.log.append("seek %s" % text(values[3]))
                return index, int(values[3])
        conn.send({8: 4, 9: 6, 18: 5}[mtype], mtype, sid, body, ts)
    return None


def serve(conn, mode, media=None):
    c0c1 = conn.read(1537)
    version = 4 if mode == "version4" else 3
    s1 = bytes(1536)
    conn.sock.sendall(bytes([version]) + s1 + c0c1[1:])
    if mode == "version4":
        conn.read(1)
        return
    c2 = conn.read(1536)
    if c2[8:] != s1[8:]:
        print("C2 does not echo S1", file=sys.stderr)
    if mode == "chunksize0":
        conn.send(2, 1, 0, struct.pack(">I", 0))
    if mode == "huge":
        conn.sock.sendall(bytes([3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 9, 1, 0, 0, 0]) + bytes(1000))
    members = {"greeting": "hello", "count": 1}
    while True:
        mtype, sid, ts, data = conn.message()
        if mtype in (16, 19) and mode == "sharedobjects":
            serve_shared_object(conn, mtype, data, members)
            continue
        if mtype in (8, 9) and mode == "publish":
            if sum(1 for line in conn.log if line.startswith("media %d " % mtype)) < 20:
                conn.log.append("media %d %d" % (mtype, ts))
            continue
        if mtype in (15, 18) and mode == "publish":
            conn.log.append("data " + " ".join(text(v) for v in decode_command(20 if mtype == 18 else 17, data)))
            continue
        if mtype == 4 and mode == "buffers" and len(data) >= 10 and data[:2] == b"\x00\x03":
            conn.log.append("bufferLength %d %d" % struct.unpack(">II", data[2:10]))
            continue
        if mtype not in (17, 20):
            continue
        values = decode_command(mtype, data)
        name, tid = values[0], values[1]
        args = values[3:]
        if name == "connect":
            if mode == "reject":
                conn.command("_error", tid, None, {"level": "error", "code": "NetConnection.Connect.Rejected",
                                                  "description": "not here"})
                continue
            conn.send(2, 5, 0, struct.pack(">I", 2500000))
            conn.send(2, 6, 0, struct.pack(">IB", 2500000, 2))
            # A server of media lets streams seek and step in their buffers
            # (bit 6).
            capabilities = 255 if mode == "media" else 31
            conn.command("_result", tid, {"fmsVer": "test/1,0", "capabilities": capabilities},
                         {"level": "status", "code": "NetConnection.Connect.Success", "description": "welcome",
                          "objectEncoding": values[2].get("objectEncoding", 0), "app": values[2].get("app")})
            continue
        conn.log.append("%s %s %s" % (name, text(tid), " ".join(text(a) for a in args)))
        if name == "createStream":
            conn.command("_result", tid, None, 1)
        elif name == "play" and media:
            # Stream Begin, Play.Start, the file's tags, Stream EOF (or,
            # for a name "stop", a Play.Stop).
            conn.send(2, 4, 0, struct.pack(">HI", 0, sid))
            conn.command("onStatus", 0, None, {"level": "status", "code": "NetStream.Play.Start",
                                               "details": text(args[0]) if args else ""}, sid=sid)
            # A name "access" then the grants, "-" between them ("yes",
            # "no", any other word for one not sent): the sample access
            # message with those values.
            words = text(args[0]).split("-") if args else []
            if words and words[0] == "access":
                grants = [{"yes": True, "no": False}[w] for w in words[1:] if w in ("yes", "no")]
                conn.send(5, 18, sid, b"".join(amf0_encode(v) for v in ["|RtmpSampleAccess"] + grants))
            # A name "paused": the tags come inside a pause of the
            # server's sending (user control events 31 and 32).
            if words and words[0] == "paused":
                conn.send(2, 4, 0, struct.pack(">HI", 31, sid))
            # A name "live": the tags at the pace of their times.
            # "seekable": so too, and a seek the client sends meanwhile is
            # answered as a server does while its stream was on its way:
            # five more tags of where it was (sent before it heard of the
            # seek), a moment on the network, then "NetStream.Seek.Notify",
            # "NetStream.Play.Reset", "NetStream.Play.Start" and the tags
            # from the key frame at or before the seek's time. "reset":
            # the file twice, the second after a Play.Reset and a
            # Play.Start (a play list's next item, its times from 0).
            seekable = bool(words) and words[0] == "seekable"
            sought = send_flv(conn, media, sid, paced=bool(words) and words[0] in ("live", "seekable", "reset"),
                              seekable=seekable)
            while sought:
                index, target = sought
                tags = flv_tags(media)
                for mtype, ts, body in tags[index:index + 5]:
                    conn.send({8: 4, 9: 6, 18: 5}[mtype], mtype, sid, body, ts)
                time.sleep(0.3)
                for code in ("NetStream.Seek.Notify", "NetStream.Play.Reset", "NetStream.Play.Start"):
                    conn.command("onStatus", 0, None, {"level": "status", "code": code}, sid=sid)
                keys = [i for i, (mt, ts, body) in enumerate(tags)
                        if mt == 9 and ts <= target and body and body[0] >> 4 == 1]
                sought = send_flv(conn, media, sid, paced=True, seekable=True, skip=keys[-1] if keys else 0)
            if words and words[0] == "reset":
                for code in ("NetStream.Play.Reset", "NetStream.Play.Start"):
                    conn.command("onStatus", 0, None, {"level": "status", "code": code}, sid=sid)
                send_flv(conn, media, sid, paced=True)
            if words and words[0] == "paused":
                conn.send(2, 4, 0, struct.pack(">HI", 32, sid))
            if words and words[0] == "stop":
                # The end told by a Play.Stop alone, without Stream EOF.
                conn.command("onStatus", 0, None, {"level": "status", "code": "NetStream.Play.Stop"}, sid=sid)
            else:
                conn.send(2, 4, 0, struct.pack(">HI", 1, sid))
        elif name == "play2" and media:
            # A transition to the stream the options name.
            options = args[0] if args and isinstance(args[0], dict) else {}
            conn.command("onStatus", 0, None, {"level": "status", "code": "NetStream.Play.Transition",
                                               "details": text(options.get("streamName"))}, sid=sid)
        elif name == "publish" and mode == "publish" and args and text(args[0]) == "taken":
            conn.command("onStatus", 0, None, {"level": "error", "code": "NetStream.Publish.BadName",
                                               "description": "taken is already published"}, sid=sid)
        elif name == "publish" and mode == "publish":
            conn.send(2, 4, 0, struct.pack(">HI", 0, sid))
            conn.command("onStatus", 0, None, {"level": "status", "code": "NetStream.Publish.Start"}, sid=sid)
        elif name == "echo":
            conn.command("_result", tid, None, *args, sid=sid)
        elif name == "many":
            # The result is the AMF3 array of that many small arrays.
            conn.command("_result", tid, None, amf3_many_arrays(int(args[0])), sid=sid)
        elif name == "deep":
            # The result is AMF3 arrays nested that deep.
            conn.command("_result", tid, None, amf3_deep_arrays(int(args[0])), sid=sid)
        elif name == "fail":
            conn.command("_error", tid, None, {"level": "error", "code": "Test.Failed"}, sid=sid)
        elif name == "callme":
            # The server calls methods of the stream that sent it.
            conn.command("add", 7, None, 2, 3, sid=sid)
            conn.command("missing", 8, None, sid=sid)
            conn.command("done", 0, None, sid=sid)
        elif name == "serve":
            conn.command("onStatus", 0, None, {"level": "status", "code": "Test.Status"})
            conn.command("greet", 0, None, "hi")
            conn.command("add", 5, None, 2, 3)
            conn.command("missing", 6, None)
            conn.command("_result", 99, None, "nobody asked")
            conn.command("done", 0, None)
        elif name == "invoke":
            # The server calls the client's method of that name, asking
            # for a reply.
            conn.command(text(args[0]), 7, None)
        elif name == "flood":
            # Seventeen calls of the client's "tick" (0 to 16) in one write.
            conn.held = b""
            for i in range(17):
                conn.command("tick", 0, None, i)
            out, conn.held = conn.held, None
            conn.sock.sendall(out)
        elif name == "garble":
            # In one write: "tick" 0, a command of two values only, "tick" 1.
            conn.held = b""
            conn.command("tick", 0, None, 0)
            conn.send(3, 20, 0, amf0_encode("tick") + amf0_encode(0))
            conn.command("tick", 0, None, 1)
            out, conn.held = conn.held, None
            conn.sock.sendall(out)
        elif name == "bye":
            # The server ends the connection (the socket closes).
            raise EOFError()
        elif name == "report":
            conn.command("_result", tid, None, [line for line in conn.log if not line.startswith("report")])


def main():
    mode = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    listener.settimeout(30)
    sock, _ = listener.accept()
    sock.settimeout(30)
    try:
        serve(Connection(sock), mode, sys.argv[2] if len(sys.argv) > 2 else None)
    except (EOFError, OSError):
        pass
    sock.close()


if __name__ == "__main__":
    main()
