#!/usr/bin/env python3
"""Writes the seed corpora of the storage and connection readers' targets
into fuzz/corpus/: fuzz_amf0 (AMF0 values, marker 17 with AMF3 values,
legacy values, a remoting response), fuzz_shared_object (shared-object
files in both encodings), fuzz_els_file (plain record areas and a file that
is no container), fuzz_page_codec (a page, a plain database of the stock
sqlite3 tool with room for the codec, a journal's header) and
fuzz_local_mailbox (listener lists and pending messages). Each seed's first
byte chooses what its target does with the rest (see the targets).

    make-storage-seeds.py [CORPUS_FOLDER]
"""
import os
import struct
import subprocess
import sys
import tempfile

from seed_corpus import u29

here = os.path.dirname(os.path.abspath(__file__))
corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")


def write(target, name, data):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- AMF0 and AMF3 ----

def u16s(text):
    b = text.encode()
    return struct.pack(">H", len(b)) + b


def a0_string(text):
    return b"\x02" + u16s(text)


def a0_number(x):
    return b"\x00" + struct.pack(">d", x)


def a0_object(members, marker=b"\x03", prefix=b""):
    return marker + prefix + b"".join(u16s(k) + v for k, v in members) + b"\x00\x00\x09"


def a3_string(text):
    b = text.encode()
    return u29(len(b) << 1 | 1) + b


AMF3_VALUES = [
    b"\x09\x05\x01\x04\x01\x06\x05ab",                      # [1, "ab"]
    b"\x0a\x0b\x01\x03x\x04\x07\x01",                       # {x: 7}
    b"\x09\x03\x01\x09\x03\x01\x09\x01\x01",                # [[[]]]
    b"\x09\x05\x01\x0a\x0b\x01\x01\x0a\x02",                # [o, o]: a reference
    b"\x08\x01" + struct.pack(">d", 0.0),                   # a date
    b"\x0a\x23\x05pt\x03x\x03y\x04\x01\x04\x02",            # a sealed class "pt"
]

AMF0_VALUES = [
    a0_number(1.5) + b"\x01\x01" + a0_string("text") + b"\x05\x06",
    a0_object([("a", a0_number(1)), ("b", a0_object([("c", a0_string("d"))]))]),
    b"\x08\x00\x00\x00\x02" + b"".join(u16s(k) + a0_number(1) for k in ("0", "1")) + b"\x00\x00\x09",
    b"\x0a\x00\x00\x00\x03" + a0_number(1) + a0_string("two") + b"\x07\x00\x00",
    b"\x0b" + struct.pack(">d", 1.7e12) + b"\xff\xc4",
    a0_object([("x", a0_number(2))], b"\x10", u16s("an.Alias")),
    b"\x0c\x00\x00\x00\x05hello" + b"\x0f\x00\x00\x00\x07<a b=''",
] + [b"\x11" + v for v in AMF3_VALUES]


def amf0_seeds():
    for i, v in enumerate(AMF0_VALUES):
        write("fuzz_amf0", "values%d" % i, b"\x00" + v)
        write("fuzz_amf0", "owned%d" % i, b"\x01" + v)
        write("fuzz_amf0", "legacy%d" % i, b"\x02" + v)
    body = a0_object([("level", a0_string("status")), ("code", a0_string("Ok"))])
    response = struct.pack(">HH", 0, 1) + u16s("Note") + b"\x00" + struct.pack(">I", 0xFFFFFFFF) + a0_string("hi")
    response += struct.pack(">H", 2)
    response += u16s("/1/onResult") + u16s("null") + struct.pack(">I", len(body)) + body
    response += u16s("/2/onStatus") + u16s("null") + struct.pack(">I", 0xFFFFFFFF) + b"\x11" + AMF3_VALUES[0]
    write("fuzz_amf0", "remoting", b"\x03" + response)


# ---- shared-object files ----

def so_file(name, encoding, members):
    body = b"TCSO" + struct.pack(">H", 4) + struct.pack(">I", 0) + u16s(name) + struct.pack(">I", encoding)
    for key, value in members:
        body += (a3_string(key) if encoding == 3 else u16s(key)) + value + b"\x00"
    return struct.pack(">HI", 2 << 6 | 63, len(body)) + body


def shared_object_seeds():
    write("fuzz_shared_object", "amf0", so_file("f", 0, [("count", a0_number(3)), ("o", AMF0_VALUES[1])]))
    write("fuzz_shared_object", "amf3", so_file("f", 3, [("list", AMF3_VALUES[0]), ("obj", AMF3_VALUES[1]),
                                                         ("ref", AMF3_VALUES[3]), ("cls", AMF3_VALUES[5])]))
    write("fuzz_shared_object", "amf0_switch", so_file("f", 0, [("three", b"\x11" + AMF3_VALUES[2])]))
    old = b"TCSO" + struct.pack(">H", 2) + u16s("f") + struct.pack(">I", 0) + u16s("k") + a0_number(1) + b"\x00"
    write("fuzz_shared_object", "format2", struct.pack(">HI", 2 << 6 | 63, len(old)) + old)


# ---- the encrypted local store's container ----

def els_record(name, data, slack=0):
    k = len(name)
    pad = (-k) % 16
    space = len(data) + slack + ((-(len(data) + slack)) % 16)
    return struct.pack("<IIII", len(data), k, space - len(data), 0) + name + bytes(pad) + data + bytes(space - len(data))


def els_seeds():
    write("fuzz_els_file", "one_item", b"\x01" + els_record(b"token", b"secret!"))
    write("fuzz_els_file", "items_and_free", b"\x01" + els_record(b"a", b"1" * 20) + els_record(b"", b"", 32) +
          els_record(b"longer name", b"x" * 40, 8))
    write("fuzz_els_file", "empty_area", b"\x01")
    write("fuzz_els_file", "no_container", b"\x00ELS\n" + bytes(60))


# ---- database pages ----

def page_seeds():
    write("fuzz_page_codec", "page", b"\x00\x02" + bytes(range(256)) * 4)
    with tempfile.TemporaryDirectory() as work:
        db = os.path.join(work, "plain.db")
        subprocess.run(["sqlite3", "-batch", "-cmd", ".filectrl reserve_bytes 32", db,
                        "PRAGMA page_size = 512; CREATE TABLE t (a, b); CREATE INDEX i ON t (b);"
                        "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three');"],
                       check=True, stdout=subprocess.DEVNULL)
        plain = open(db, "rb").read()
    write("fuzz_page_codec", "plain_bound", b"\x02" + plain)
    write("fuzz_page_codec", "plain_unbound_rebound", b"\x0e" + plain)
    write("fuzz_page_codec", "raw_file", b"\x01" + plain)
    # A journal's header (magic, page count, nonce, initial size, sector
    # and page size), then one record for page 2.
    header = bytes.fromhex("d9d505f920a163d7") + struct.pack(">IIIII", 1, 0x1234, 3, 512, 1024)
    header += bytes(512 - len(header))
    record = struct.pack(">I", 2) + bytes(1024) + struct.pack(">I", 0)
    write("fuzz_page_codec", "hot_journal", b"\x03" + header + record)


# ---- the LocalConnection mailbox ----

def mailbox_seeds():
    entries = b"_one\xff::3\xff::1\xff::@17\xff_two\xff::3\xff::2\xfflocalhost:x\xff::3\xff::4\xff::@5\xff\xff"
    write("fuzz_local_mailbox", "list", b"\x03" + entries)
    write("fuzz_local_mailbox", "legacy_entry", b"\x13" + b"_old\xff\xff")
    write("fuzz_local_mailbox", "message", b"\x81" + b"\x02\x00\x06_fixed" + a0_string("m") + a0_number(1))
    write("fuzz_local_mailbox", "garbage", b"\x00" + bytes(range(256)))


amf0_seeds()
shared_object_seeds()
els_seeds()
page_seeds()
mailbox_seeds()
