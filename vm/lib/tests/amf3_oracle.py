#!/usr/bin/env python3
"""An AMF3 encoder written from the format's public definition, used as the
oracle of the VM's object coder: it builds random value trees (seeded), writes
each as ActionScript source and as AMF3 bytes, runs tuvo-shell on a program
that writes the values with ByteArray.writeObject and reads the oracle's bytes
back with readObject (writing the result again), and compares both byte runs
with the oracle's.

usage: amf3_oracle.py TUVO_SHELL [count]
"""
import random
import struct
import subprocess
import sys
import tempfile


class Encoder:
    def __init__(self):
        self.out = bytearray()
        self.strings = {}
        self.objects = 0
        self.traits = 0

    def u29(self, v):
        assert 0 <= v <= 0x1FFFFFFF
        if v < 0x80:
            self.out += bytes([v])
        elif v < 0x4000:
            self.out += bytes([(v >> 7) | 0x80, v & 0x7F])
        elif v < 0x200000:
            self.out += bytes([(v >> 14) | 0x80, ((v >> 7) & 0x7F) | 0x80, v & 0x7F])
        else:
            self.out += bytes([((v >> 22) & 0x7F) | 0x80, ((v >> 15) & 0x7F) | 0x80,
                               ((v >> 8) & 0x7F) | 0x80, v & 0xFF])

    def string(self, s):
        if s == "":
            self.u29(1)
            return
        if s in self.strings:
            self.u29(self.strings[s] << 1)
            return
        self.strings[s] = len(self.strings)
        data = s.encode("utf-8")
        self.u29(len(data) << 1 | 1)
        self.out += data

    def double(self, d):
        self.out += b"\x05" + struct.pack(">d", d)

    def value(self, v):
        kind = v[0]
        if kind == "undefined":
            self.out += b"\x00"
        elif kind == "null":
            self.out += b"\x01"
        elif kind == "bool":
            self.out += b"\x03" if v[1] else b"\x02"
        elif kind == "int":
            n = v[1]
            if -(1 << 28) <= n < (1 << 28):
                self.out += b"\x04"
                self.u29(n & 0x1FFFFFFF)
            else:
                self.double(float(n))
        elif kind == "number":
            self.double(v[1])
        elif kind == "string":
            self.out += b"\x06"
            self.string(v[1])
        elif kind == "date":
            self.out += b"\x08"
            self.objects += 1
            self.u29(1)
            self.out += struct.pack(">d", v[1])
        elif kind == "bytes":
            self.out += b"\x0c"
            self.objects += 1
            self.u29(len(v[1]) << 1 | 1)
            self.out += bytes(v[1])
        elif kind == "array":
            self.out += b"\x09"
            self.objects += 1
            dense, named = v[1], v[2]
            self.u29(len(dense) << 1 | 1)
            for name, item in named:
                self.string(name)
                self.value(item)
            self.string("")
            for item in dense:
                self.value(item)
        elif kind == "object":
            # Anonymous dynamic objects: each has its own inline traits
            # record the first time; the Object class's record is then
            # referenced.
            self.out += b"\x0a"
            self.objects += 1
            if self.traits == 0:
                self.u29(0x0B)
                self.string("")
                self.traits = 1
            else:
                self.u29(0x01)
            for name, item in v[1]:
                self.string(name)
                self.value(item)
            self.string("")
        elif kind in ("vint", "vuint", "vnumber"):
            marker, fmt = {"vint": (0x0D, ">i"), "vuint": (0x0E, ">I"), "vnumber": (0x0F, ">d")}[kind]
            self.out += bytes([marker])
            self.objects += 1
            self.u29(len(v[1]) << 1 | 1)
            self.out += b"\x00"
            for e in v[1]:
                self.out += struct.pack(fmt, e)
        elif kind == "vany":
            self.out += b"\x10"
            self.objects += 1
            self.u29(len(v[1]) << 1 | 1)
            self.out += b"\x00"
            self.string("*")
            for e in v[1]:
                self.value(e)
        else:
            raise ValueError(kind)


def as_number(d):
    if d != d:
        return "NaN"
    if d in (float("inf"), float("-inf")):
        return "Infinity" if d > 0 else "-Infinity"
    return repr(d)


def as_string(s):
    return '"' + "".join(c if c.isalnum() or c == " " else "\\u%04x" % ord(c) for c in s) + '"'


def source(v):
    kind = v[0]
    if kind in ("undefined", "null"):
        return kind
    if kind == "bool":
        return "true" if v[1] else "false"
    if kind == "int":
        return str(v[1])
    if kind == "number":
        return as_number(v[1])
    if kind == "string":
        return as_string(v[1])
    if kind == "date":
        return "new Date(%s)" % as_number(v[1])
    if kind == "bytes":
        return "bytes([%s])" % ", ".join(str(b) for b in v[1])
    if kind == "array":
        dense = "[" + ", ".join(source(e) for e in v[1]) + "]"
        if not v[2]:
            return dense
        return "named(%s, [%s])" % (dense, ", ".join("%s, %s" % (as_string(k), source(e)) for k, e in v[2]))
    if kind == "object":
        return "{" + ", ".join("%s: %s" % (as_string(k), source(e)) for k, e in v[1]) + "}"
    if kind == "vint":
        return "new <int>[%s]" % ", ".join(str(e) for e in v[1])
    if kind == "vuint":
        return "new <uint>[%s]" % ", ".join(str(e) for e in v[1])
    if kind == "vnumber":
        return "new <Number>[%s]" % ", ".join(as_number(e) for e in v[1])
    if kind == "vany":
        return "new <*>[%s]" % ", ".join(source(e) for e in v[1])
    raise ValueError(kind)


WORDS = ["", "a", "b", "key", "\u00e9t\u00e9", "\u4e2d\u6587", "x y", "0", "long" * 40]


def random_value(rng, depth):
    choices = ["undefined", "null", "bool", "int", "number", "string", "date"]
    if depth < 4:
        choices += ["array", "object", "bytes", "vint", "vuint", "vnumber", "vany"] * 2
    kind = rng.choice(choices)
    if kind in ("undefined", "null"):
        return (kind,)
    if kind == "bool":
        return (kind, rng.random() < 0.5)
    if kind == "int":
        bits = rng.choice([7, 14, 21, 28, 29, 31])
        return (kind, rng.randrange(-(1 << bits), 1 << bits))
    if kind == "number":
        return (kind, rng.choice([0.5, -2.25, 1e300, 3.141592653589793, float("inf"), 1e-310]))
    if kind == "string":
        return (kind, rng.choice(WORDS))
    if kind == "date":
        return (kind, float(rng.randrange(-10**12, 10**13)))
    if kind == "bytes":
        return (kind, [rng.randrange(256) for _ in range(rng.randrange(6))])
    if kind == "array":
        dense = [random_value(rng, depth + 1) for _ in range(rng.randrange(4))]
        # Names that are not array indexes; at most one, since dynamic
        # members come out in the table's order.
        named = [(rng.choice(["k", "name", "\u00e9"]), random_value(rng, depth + 1))] if rng.random() < 0.3 else []
        return (kind, dense, named)
    if kind == "object":
        members = [(rng.choice(["p", "q", "r\u00e9"]), random_value(rng, depth + 1))] if rng.random() < 0.8 else []
        return (kind, members)
    if kind == "vint":
        return (kind, [rng.randrange(-(1 << 31), 1 << 31) for _ in range(rng.randrange(4))])
    if kind == "vuint":
        return (kind, [rng.randrange(0, 1 << 32) for _ in range(rng.randrange(4))])
    if kind == "vnumber":
        return (kind, [rng.choice([0.5, -1.0, 1e100, 7.0]) for _ in range(rng.randrange(4))])
    if kind == "vany":
        # This VM's untyped vectors store undefined as null.
        items = [random_value(rng, depth + 1) for _ in range(rng.randrange(3))]
        return (kind, [("null",) if item[0] == "undefined" else item for item in items])
    raise ValueError(kind)


def encode(v):
    e = Encoder()
    e.value(v)
    return e.out.hex(" ")


PROGRAM_HEAD = """
import zarvel.utils.ByteArray;
function hex(b:ByteArray):String {
    var s:String = "";
    for (var i:uint = 0; i < b.length; i++) {
        var h:String = b[i].toString(16);
        s += (i ? " " : "") + (h.length < 2 ? "0" : "") + h;
    }
    return s;
}
function bytes(values:Array):ByteArray {
    var b:ByteArray = new ByteArray();
    for each (var v:int in values) b.writeByte(v);
    return b;
}
function named(a:Array, pairs:Array):Array {
    for (var i:int = 0; i < pairs.length; i += 2) a[pairs[i]] = pairs[i + 1];
    return a;
}
function check(v:*, expected:String):void {
    var b:ByteArray = new ByteArray();
    b.writeObject(v);
    var written:String = hex(b);
    var input:ByteArray = new ByteArray();
    var parts:Array = expected.split(" ");
    for (var i:int = 0; i < parts.length; i++) input.writeByte(parseInt(parts[i], 16));
    input.position = 0;
    var again:ByteArray = new ByteArray();
    again.writeObject(input.readObject());
    trace(written);
    trace(hex(again), input.bytesAvailable);
}
"""


def main():
    shell = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    rng = random.Random(20261217)
    values = [random_value(rng, 0) for _ in range(count)]
    expected = [encode(v) for v in values]
    lines = [PROGRAM_HEAD]
    for v, e in zip(values, expected):
        lines.append("check(%s, %s);" % (source(v), as_string(e)))
    with tempfile.NamedTemporaryFile("w", suffix=".as", delete=False) as f:
        f.write("\n".join(lines) + "\n")
        program = f.name
    run = subprocess.run([shell, program], capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stderr)
        return 1
    out = run.stdout.splitlines()
    failures = 0
    for i, (v, e) in enumerate(zip(values, expected)):
        written, read_back = out[2 * i], out[2 * i + 1]
        if written != e:
            failures += 1
            print("write differs:", source(v), "\n  oracle:", e, "\n  vm:    ", written)
        if read_back != e + " 0":
            failures += 1
            print("read differs:", source(v), "\n  oracle:", e, "\n  vm:    ", read_back)
    print("%d values, %d differences" % (len(values), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
