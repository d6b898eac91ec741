#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_rtmfp: records of datagrams between the
harness's two endpoints (a kind byte whose low three bits say where the
datagram goes and how it is sealed, and whose high bits move the clock;
a 16-bit big-endian length; the bytes). Startup packets carry hellos,
keyings, responder hellos and redirects; session packets user data of the
open flow and of new flows (with metadata and return associations, in
fragments), acknowledgements, buffer probes, flow exceptions, pings and
close requests.

    make-rtmfp-seeds.py OUTPUT_DIR
"""
import struct

from seed_corpus import write_seeds

RAW, TO_RESPONDER, TO_INITIATOR, SESSION_TO_B, SESSION_TO_A = range(5)


def vlu(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def option(kind, value=b""):
    body = vlu(kind) + value
    return vlu(len(body)) + body


def chunk(kind, payload):
    return bytes([kind]) + struct.pack(">H", len(payload)) + payload


def packet(mode, chunks, timestamp=0x1234):
    return bytes([0x08 | mode]) + struct.pack(">H", timestamp) + b"".join(chunks)


def record(kind, data, clock=0):
    return bytes([kind | clock << 3]) + struct.pack(">H", len(data)) + data


def hostname_discriminator(name):
    return option(0x00, name.encode())


TAG = bytes(range(16))
IHELLO = chunk(0x30, vlu(len(hostname_discriminator("peer.test"))) + hostname_discriminator("peer.test") + TAG)
IHELLO_PEER = chunk(0x30, vlu(33) + option(0x0f, bytes(32)) + TAG)
IIKEYING = chunk(0x38, struct.pack(">I", 7) + vlu(64) + bytes(64) + vlu(20) + option(0x1d, b"\x02") +
                 option(0x0e, bytes(8)) + b"X")
RHELLO = chunk(0x70, vlu(16) + TAG + vlu(64) + bytes(64) + option(0x0a, bytes(4)))
REDIRECT = chunk(0x71, vlu(16) + TAG + bytes([1, 10, 0, 0, 3, 0x07, 0x8F]))


def user_data(flags, flow, sequence, offset, data, options=b""):
    return chunk(0x10, bytes([flags]) + vlu(flow) + vlu(sequence) + vlu(offset) + options + data)


NEW_FLOW = user_data(0x80, 9, 1, 0, b"first", option(0x00, b"fuzz meta") + option(0x0a, vlu(1)) + b"\x00")
FRAGMENTS = (user_data(0x90, 11, 1, 0, b"frag-", option(0x00, b"m") + b"\x00") + user_data(0x30, 11, 2, 1, b"ment") +
             chunk(0x11, b"\x20end") + user_data(0x21, 11, 4, 3, b""))
ACKS = (chunk(0x51, vlu(1) + vlu(64) + vlu(1)) + chunk(0x51, vlu(1) + vlu(0) + vlu(0) + vlu(2) + vlu(3)) +
        chunk(0x50, vlu(1) + vlu(64) + vlu(1) + b"\xff\x0f"))
CONTROL = chunk(0x18, vlu(9)) + chunk(0x5e, vlu(1) + vlu(7)) + chunk(0x01, b"ping") + chunk(0x41, b"\x00\x10")

SEEDS = {
    "hellos_to_responder": record(TO_RESPONDER, packet(3, [IHELLO])) + record(TO_RESPONDER, packet(3, [IHELLO_PEER])) +
                           record(TO_RESPONDER, packet(3, [IIKEYING]), clock=2),
    "responses_to_initiator": record(TO_INITIATOR, packet(3, [RHELLO, REDIRECT])),
    "new_flow_and_fragments": record(SESSION_TO_B, packet(1, [NEW_FLOW])) + record(SESSION_TO_B, packet(1, [FRAGMENTS]), 4),
    "acks_and_control": record(SESSION_TO_A, packet(2, [ACKS])) + record(SESSION_TO_B, packet(1, [CONTROL]), 8),
    "close": record(SESSION_TO_B, packet(1, [chunk(0x0c, b"")])) + record(SESSION_TO_A, packet(2, [chunk(0x4c, b"")]), 31),
    "forwarded_hello": record(SESSION_TO_B, packet(1, [chunk(0x0f, vlu(33) + option(0x0f, bytes(32)) +
                                                            bytes([1, 10, 0, 0, 5, 0x07, 0x8F]) + TAG)])),
    "raw": record(RAW, bytes(4) + bytes(range(48))) + record(RAW, b"\x01\x02\x03"),
}

if __name__ == "__main__":
    write_seeds(SEEDS)
