#!/usr/bin/env python3
"""Checks the built main movie against the symbols the guide's code relies
on (symbol_contract.txt): every symbol exported under its class name with
its base, its named children of the first frame with their kinds, nested
children, tap targets that hold nothing interactive, frame counts and
labels, text fields' flags and texts, and the art's extent where the code
depends on it; and the movie itself: a 640 x 1136 stage at 24 frames a
second whose one-frame root is empty and bound to the document class.

The movie is read as the player reads it, from its tags (the reader below
follows the file format, not the tool that wrote it); the symbols' bases
come from the stub classes the build compiled beside it.

    symbol_conformance.py MOVIE.swf STUBS.as[,CLASS.as...] CONTRACT
"""
import re
import struct
import sys
import zlib

DOCUMENT_CLASS = "source.TWMAIN"


class Bits:
    def __init__(self, data, at):
        self.data, self.bit = data, at * 8

    def u(self, n):
        v = 0
        for _ in range(n):
            byte = self.data[self.bit >> 3]
            v = (v << 1) | ((byte >> (7 - (self.bit & 7))) & 1)
            self.bit += 1
        return v

    def s(self, n):
        v = self.u(n)
        return v - (1 << n) if n and v & (1 << (n - 1)) else v

    def end(self):
        return (self.bit + 7) >> 3


def read_rect(data, at):
    b = Bits(data, at)
    n = b.u(5)
    xmin, xmax, ymin, ymax = b.s(n), b.s(n), b.s(n), b.s(n)
    return (xmin, ymin, xmax, ymax), b.end()


def read_matrix(data, at):
    b = Bits(data, at)
    a, d, bb, c = 1.0, 1.0, 0.0, 0.0
    if b.u(1):
        n = b.u(5)
        a, d = b.s(n) / 65536.0, b.s(n) / 65536.0
    if b.u(1):
        n = b.u(5)
        bb, c = b.s(n) / 65536.0, b.s(n) / 65536.0
    n = b.u(5)
    tx, ty = b.s(n), b.s(n)
    return (a, bb, c, d, tx, ty), b.end()


def read_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("utf-8"), end + 1


def tags(data, at, end):
    while at < end:
        code_len, = struct.unpack_from("<H", data, at)
        at += 2
        code, length = code_len >> 6, code_len & 0x3F
        if length == 0x3F:
            length, = struct.unpack_from("<I", data, at)
            at += 4
        yield code, at, length
        at += length
        if code == 0:
            return


class Character:
    def __init__(self, kind, bounds=None):
        self.kind = kind  # shape, text, edittext, button, sprite, other
        self.bounds = bounds  # twips (xmin, ymin, xmax, ymax) or None
        self.frames = 1
        self.labels = []
        self.first = {}  # depth -> [id, name, matrix] of the first frame
        self.flags = set()  # of an edit text: wrap, multiline
        self.width = 0
        self.initial = None


def place(display, data, at, length, version):
    flags = data[at]
    flags2 = data[at + 1] if version == 3 else 0
    p = at + (2 if version == 3 else 1)
    depth, = struct.unpack_from("<H", data, p)
    p += 2
    if version == 3 and (flags2 & 0x08 or (flags2 & 0x10 and flags & 0x02)):
        _, p = read_string(data, p)
    entry = display.get(depth, [None, None, (1.0, 0.0, 0.0, 1.0, 0, 0)])
    if flags & 0x02:
        entry = [struct.unpack_from("<H", data, p)[0], None, (1.0, 0.0, 0.0, 1.0, 0, 0)]
        p += 2
    if flags & 0x04:
        entry[2], p = read_matrix(data, p)
    if flags & 0x08:
        b = Bits(data, p)
        has_add, has_mult, n = b.u(1), b.u(1), 0
        n = b.u(4)
        b.u(n * 4 * (has_add + has_mult))
        p = b.end()
    if flags & 0x10:
        p += 2
    if flags & 0x20:
        entry[1], p = read_string(data, p)
    display[depth] = entry


def read_timeline(data, at, end, character, characters):
    display, frame = {}, 0
    for code, p, length in tags(data, at, end):
        if code == 1:
            if frame == 0:
                character.first = {d: list(e) for d, e in display.items()}
            frame += 1
        elif code == 43:
            label, _ = read_string(data, p)
            character.labels.append(label)
        elif code in (26, 70):
            place(display, data, p, length, 3 if code == 70 else 2)
        elif code == 28:
            display.pop(struct.unpack_from("<H", data, p)[0], None)
        elif code == 5:
            display.pop(struct.unpack_from("<H", data, p + 2)[0], None)
        elif characters is not None:
            define(code, data, p, length, characters)
    character.frames = frame


def define(code, data, p, length, characters):
    if code in (2, 22, 32, 83):
        cid, = struct.unpack_from("<H", data, p)
        bounds, _ = read_rect(data, p + 2)
        characters[cid] = Character("shape", bounds)
    elif code in (11, 33):
        cid, = struct.unpack_from("<H", data, p)
        bounds, _ = read_rect(data, p + 2)
        characters[cid] = Character("text", bounds)
    elif code == 37:
        cid, = struct.unpack_from("<H", data, p)
        bounds, q = read_rect(data, p + 2)
        c = Character("edittext", bounds)
        f1, f2 = data[q], data[q + 1]
        q += 2
        if f1 & 0x40:
            c.flags.add("wrap")
        if f1 & 0x20:
            c.flags.add("multiline")
        if f1 & 0x01:
            q += 2
        if f2 & 0x80:
            _, q = read_string(data, q)
        if f1 & 0x01 or f2 & 0x80:
            q += 2
        if f1 & 0x04:
            q += 4
        if f1 & 0x02:
            q += 2
        if f2 & 0x20:
            q += 9
        _, q = read_string(data, q)
        c.initial = read_string(data, q)[0] if f1 & 0x80 else ""
        c.width = (bounds[2] - bounds[0]) / 20.0
        characters[cid] = c
    elif code in (7, 34):
        characters[struct.unpack_from("<H", data, p)[0]] = Character("button")
    elif code == 39:
        cid, frames = struct.unpack_from("<HH", data, p)
        c = Character("sprite")
        characters[cid] = c
        read_timeline(data, p + 4, p + length, c, None)


class Movie:
    def __init__(self, path):
        raw = open(path, "rb").read()
        if raw[:3] == b"CWS":
            raw = raw[:8] + zlib.decompress(raw[8:])
        elif raw[:3] != b"FWS":
            raise SystemExit("%s is not an uncompressed or zlib movie" % path)
        self.size, p = read_rect(raw, 8)
        self.rate = raw[p + 1] + raw[p] / 256.0
        self.characters = {}
        self.exported = {}  # class name -> character id
        self.root = Character("sprite")
        body = p + 4
        for code, q, length in tags(raw, body, len(raw)):
            if code == 76:
                count, = struct.unpack_from("<H", raw, q)
                q += 2
                for _ in range(count):
                    cid, = struct.unpack_from("<H", raw, q)
                    name, q = read_string(raw, q + 2)
                    self.exported[name] = cid
        read_timeline(raw, body, len(raw), self.root, self.characters)
        self.class_of = {cid: name for name, cid in self.exported.items()}

    def bounds(self, cid, depth=0):
        """The art's extent in its own space, in twips, over the first
        frame; None when it draws nothing."""
        c = self.characters.get(cid)
        if c is None or depth > 64:
            return None
        if c.kind != "sprite":
            return c.bounds
        out = None
        for child, _, (a, b, cc, d, tx, ty) in c.first.values():
            r = self.bounds(child, depth + 1)
            if r is None or r[0] > r[2]:
                continue
            xs, ys = [], []
            for x, y in ((r[0], r[1]), (r[2], r[1]), (r[0], r[3]), (r[2], r[3])):
                xs.append(a * x + cc * y + tx)
                ys.append(b * x + d * y + ty)
            box = (min(xs), min(ys), max(xs), max(ys))
            out = box if out is None else (min(out[0], box[0]), min(out[1], box[1]),
                                           max(out[2], box[2]), max(out[3], box[3]))
        return out


def stub_bases(paths):
    """Class name -> base class name, from the generated stubs and the
    guide's own classes of symbols."""
    bases, package = {}, ""
    for line in (l for path in paths for l in open(path, encoding="utf-8")):
        m = re.match(r"\s*package\s*([\w.]*)", line)
        if m:
            package = m.group(1)
        m = re.search(r"class (\w+) extends ([\w.]+)", line)
        if m:
            name = (package + "." if package else "") + m.group(1)
            bases[name] = m.group(2).split(".")[-1]
    return bases


def parse_children(text):
    """[(name, kind, plain, children, properties)] from the contract's
    child tokens."""
    out, i = [], 0
    while i < len(text):
        if text[i] == " ":
            i += 1
            continue
        if text[i] == "@":
            break
        m = re.compile(r"(\??)(!?)(\w+)(?::(\w+))?").match(text, i)
        if not m:
            raise SystemExit("unreadable contract near %r" % text[i:])
        optional, plain, name, kind = m.group(1) == "?", m.group(2) == "!", m.group(3), m.group(4)
        i = m.end()
        inner = []
        if i < len(text) and text[i] == "{":
            level, j = 0, i
            while True:
                level += {"{": 1, "}": -1}.get(text[j], 0)
                if level == 0:
                    break
                j += 1
            inner = parse_children(text[i + 1:j])
            i = j + 1
        props = []
        while i < len(text) and text[i] == "@":
            m = re.compile(r"@([\w=,]+)").match(text, i)
            props.append(m.group(1))
            i = m.end()
        if optional:
            props.append("optional")
        out.append((name, kind, plain, inner, props))
    return out


def read_contract(path):
    symbols = []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        name, base, rest = (line.split(None, 2) + [""])[:3]
        at = rest.find(" @") if not rest.startswith("@") else 0
        children_text, props_text = (rest, "") if at < 0 else (rest[:at], rest[at:])
        props = props_text.split()
        symbols.append((name, base, parse_children(children_text), [p.lstrip("@") for p in props]))
    return symbols


class Checker:
    def __init__(self, movie, bases):
        self.movie, self.bases, self.faults = movie, bases, []

    def fault(self, where, text):
        self.faults.append("%s: %s" % (where, text))

    def class_name(self, cid):
        c = self.movie.characters.get(cid)
        if c is None:
            return None
        if c.kind == "edittext":
            return "TextField"
        if c.kind == "button":
            return "SimpleButton"
        if c.kind in ("shape", "text"):
            return "Shape" if c.kind == "shape" else "StaticText"
        return self.movie.class_of.get(cid, "MovieClip")

    def lineage(self, name):
        seen = [name]
        while name in self.bases and len(seen) < 16:
            name = self.bases[name]
            seen.append(name)
        if "MovieClip" in seen:
            seen.append("Sprite")
        return seen

    def matches(self, cid, kind):
        cls = self.class_name(cid)
        line = self.lineage(cls)
        want = {"MC": "MovieClip", "SP": "Sprite", "SB": "SimpleButton", "TF": "TextField",
                "THB": "TapHerebutton"}.get(kind, kind)
        return want in line, cls

    def plain(self, cid, where, depth=0):
        c = self.movie.characters.get(cid)
        for child, _, _ in (c.first.values() if c else []):
            k = self.movie.characters.get(child)
            if k is None or k.kind not in ("shape", "text"):
                self.fault(where, "a tap target holds a %s" % self.class_name(child))
                return

    def children(self, cid, wanted, where, props=()):
        c = self.movie.characters.get(cid)
        named = {e[1]: e[0] for e in (c.first.values() if c else []) if e[1]}
        if "only" in props and (len(c.first) if c else 0) != len(wanted):
            self.fault(where, "has %d children, not only its %d named ones" % (len(c.first), len(wanted)))
        for name, kind, plain, inner, child_props in wanted:
            at = where + "." + name
            if name not in named:
                if "optional" not in child_props:
                    self.fault(at, "missing")
                continue
            child = named[name]
            if kind:
                ok, cls = self.matches(child, kind)
                if not ok:
                    self.fault(at, "is a %s, not %s" % (cls, kind))
            if plain:
                self.plain(child, at)
            text = self.movie.characters.get(child)
            if "wrap" in child_props and not ({"wrap", "multiline"} <= text.flags and text.width >= 500):
                self.fault(at, "is not a multiline, word-wrapped field 500 or more wide")
            if "blank" in child_props and text.initial:
                self.fault(at, "has the initial text %r" % text.initial)
            if "text" in child_props and not text.initial:
                self.fault(at, "has no initial text")
            self.children(child, inner, at, child_props)

    def symbol(self, name, base, wanted, props):
        cid = self.movie.exported.get(name)
        if cid is None:
            self.fault(name, "not exported")
            return
        ok, cls = self.matches(cid, base)
        if not ok or self.movie.characters[cid].kind != "sprite":
            self.fault(name, "is not a %s" % base)
            return
        c = self.movie.characters[cid]
        frames = 1
        for p in props:
            if p.startswith("frames="):
                frames = int(p[len("frames="):])
            elif p.startswith("labels="):
                if c.labels != p[len("labels="):].split(","):
                    self.fault(name, "has the frame labels %r" % c.labels)
        if c.frames != frames:
            self.fault(name, "has %d frames, not %d" % (c.frames, frames))
        if "shapes" in props:
            for child, child_name, _ in c.first.values():
                if child_name or self.movie.characters.get(child, Character("other")).kind != "shape":
                    self.fault(name, "holds a %s" % (child_name or self.class_name(child)))
        r = self.movie.bounds(cid)
        if "origin" in props and (r is None or r[0] != 0 or r[1] != 0 or r[2] <= 0 or r[3] <= 0):
            self.fault(name, "does not start at (0, 0) or is empty: %r" % (r,))
        if "landscape" in props:
            if r is None or r[0] < 0 or r[2] > 941 * 20 or r[1] < -640 * 20 or r[3] > 0:
                self.fault(name, "lies outside x 0..941, y -640..0: %r" % (
                    None if r is None else tuple(v / 20.0 for v in r),))
        self.children(cid, wanted, name, props)

    def whole(self):
        m = self.movie
        if m.size != (0, 0, 640 * 20, 1136 * 20):
            self.fault("the movie", "its stage is %r twips, not 640 x 1136" % (m.size,))
        if m.rate != 24:
            self.fault("the movie", "plays %g frames a second, not 24" % m.rate)
        if m.exported.get(DOCUMENT_CLASS) != 0:
            self.fault("the movie", "its root is not bound to %s" % DOCUMENT_CLASS)
        if m.root.frames != 1 or m.root.first:
            self.fault("the movie", "its root has %d frames and %d children, not one empty frame" % (
                m.root.frames, len(m.root.first)))


def main():
    movie = Movie(sys.argv[1])
    checker = Checker(movie, stub_bases(sys.argv[2].split(",")))
    checker.whole()
    contract = read_contract(sys.argv[3])
    for name, base, wanted, props in contract:
        checker.symbol(name, base, wanted, props)
    if checker.faults:
        sys.exit("\n".join(checker.faults))
    print("every symbol of the contract is as the guide's code needs it")


if __name__ == "__main__":
    main()
