#!/usr/bin/env python3
"""AMF0 bytes of values described in JSON, built from the format's
definition (markers, big-endian lengths, member lists ended by an empty
name and marker 9), printed as hex: the reference the legacy coder's tests
compare with. One JSON value per argument; each is one AMF0 value:

  {"n": 1.5}  number            {"b": true}   boolean
  {"s": "x"}  string (long form from 65536 UTF-8 bytes)
  {"null": 0} null              {"u": 0}      undefined
  {"o": [[name, value], ...]}   object
  {"t": "Class", "m": [...]}    typed object
  {"e": count, "m": [...]}      ECMA array
  {"a": [value, ...]}           strict array
  {"d": ms, "z": minutes}       date and its zone field
  {"r": index}                  reference
  {"x": "text"}                 XML document
  {"raw": "hex"}                bytes as they are
"""
import json
import struct
import sys


def name(text):
    b = text.encode("utf-8")
    return struct.pack(">H", len(b)) + b


def members(pairs):
    out = b"".join(name(k) + value(v) for k, v in pairs)
    return out + b"\x00\x00\x09"


def value(v):
    if "n" in v:
        return b"\x00" + struct.pack(">d", v["n"])
    if "b" in v:
        return b"\x01" + (b"\x01" if v["b"] else b"\x00")
    if "s" in v:
        b = v["s"].encode("utf-8")
        if len(b) < 65536:
            return b"\x02" + struct.pack(">H", len(b)) + b
        return b"\x0c" + struct.pack(">I", len(b)) + b
    if "null" in v:
        return b"\x05"
    if "u" in v:
        return b"\x06"
    if "o" in v:
        return b"\x03" + members(v["o"])
    if "t" in v:
        return b"\x10" + name(v["t"]) + members(v["m"])
    if "e" in v:
        return b"\x08" + struct.pack(">I", v["e"]) + members(v["m"])
    if "a" in v:
        return b"\x0a" + struct.pack(">I", len(v["a"])) + b"".join(value(e) for e in v["a"])
    if "d" in v:
        return b"\x0b" + struct.pack(">dh", v["d"], v.get("z", 0))
    if "r" in v:
        return b"\x07" + struct.pack(">H", v["r"])
    if "x" in v:
        b = v["x"].encode("utf-8")
        return b"\x0f" + struct.pack(">I", len(b)) + b
    if "raw" in v:
        return bytes.fromhex(v["raw"])
    raise ValueError("unknown value %r" % (v,))


def main():
    out = b"".join(value(json.loads(arg)) for arg in sys.argv[1:])
    print(" ".join("%02x" % c for c in out))


if __name__ == "__main__":
    main()
