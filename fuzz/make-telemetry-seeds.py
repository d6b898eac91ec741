#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_telemetry_input: what a profiler sends a
telemetry session, AMF3 ".request" objects {method, params, id} one after
another: the session's own commands with good and bad arguments, and
"echo" requests whose parameters are every kind of value (numbers,
strings, arrays with associative members, typed and dynamic objects,
dates, XML, byte arrays, vectors, dictionaries, references).

    make-telemetry-seeds.py OUTPUT_DIR
"""
import struct

from seed_corpus import u29, write_seeds


def name(text):
    data = text.encode()
    return u29(len(data) << 1 | 1) + data


def string(text):
    return b"\x06" + name(text)


def integer(n):
    return b"\x04" + u29(n)


def double(x):
    return b"\x05" + struct.pack(">d", x)


def array(dense, associative=()):
    out = b"\x09" + u29(len(dense) << 1 | 1)
    for key, value in associative:
        out += name(key) + value
    return out + b"\x01" + b"".join(dense)


def typed(class_name, members, dynamic=()):
    out = b"\x0a" + u29(len(members) << 4 | 0x03 | (0x08 if dynamic else 0)) + name(class_name)
    out += b"".join(name(k) for k, _ in members) + b"".join(v for _, v in members)
    if dynamic:
        out += b"".join(name(k) + v for k, v in dynamic) + b"\x01"
    return out


def request(method, params=None, ident=None):
    members = [("method", string(method))]
    if params is not None:
        members.append(("params", params))
    if ident is not None:
        members.append(("id", integer(ident)))
    return typed(".request", members)


EVERY_KIND = array([
    b"\x00", b"\x01", b"\x02", b"\x03", integer(42), integer(-1), double(3.25), string("text"),
    array([integer(1), integer(2)], [("key", string("value"))]),
    typed("", [], [("a", integer(1)), ("b", string("two"))]),
    typed("zarvel.geom.Point", [("x", double(1)), ("y", double(2))]),
    b"\x08\x01" + struct.pack(">d", 1.7e12),
    b"\x0b" + name("<a b='1'>t</a>"),
    b"\x0c" + u29(3 << 1 | 1) + b"\x01\x02\x03",
    b"\x0d" + u29(2 << 1 | 1) + b"\x00" + struct.pack(">ii", 7, -7),
    b"\x0e" + u29(1 << 1 | 1) + b"\x01" + struct.pack(">I", 9),
    b"\x0f" + u29(1 << 1 | 1) + b"\x00" + struct.pack(">d", 0.5),
    b"\x10" + u29(1 << 1 | 1) + b"\x00" + name("String") + string("element"),
    b"\x11" + u29(1 << 1 | 1) + b"\x00" + string("k") + integer(5),
    b"\x06" + u29(2 << 1),  # a string reference
])

SEEDS = {
    "generic_commands": request(".metric.enable", array([string(".tlm.*")]), 1) +
                        request(".metric.isEnabled", string(".tlm.version"), 2) +
                        request(".bufferLength.set", integer(512), 3) + request(".bufferLength.get", None, 4) +
                        request(".spanThreshold.set", integer(10)) + request(".metric.disable", double(1.5), 5),
    "echo_every_kind": request("echo", EVERY_KIND, 6),
    "echo_nested": request("echo", array([array([array([typed("", [], [("deep", array([integer(1)]))])])])]), 7),
    "unknown_and_split": request("nothing.here", b"\x01", 8) + request("echo", string("x"))[:9],
    "not_a_request": typed("other", [("method", string("echo"))]) + integer(3) + request("echo", None, 2 ** 28),
}

if __name__ == "__main__":
    write_seeds({key: bytes([37]) + data for key, data in SEEDS.items()})
