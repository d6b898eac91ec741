#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_websocket: a flags byte (bit 0: the peer is
a client, whose frames are masked; bit 1: protocols were offered), the size
of the pieces the bytes arrive in, then what the peer sends: a server's
answer or a client's request, and frames (text, binary, fragmented
messages with a ping between, close frames with and without a reason,
sizes in the 16-bit and 64-bit forms), and frames that break the protocol.

    make-websocket-seeds.py OUTPUT_DIR
"""
import struct

from seed_corpus import write_seeds

ANSWER = (b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          b"Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n")
REQUEST = (b"GET /chat HTTP/1.1\r\nHost: example.test\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")


def frame(opcode, payload=b"", fin=True, key=None, rsv=0):
    head = bytes([(0x80 if fin else 0) | rsv << 4 | opcode])
    mask = 0x80 if key else 0
    n = len(payload)
    if n < 126:
        head += bytes([mask | n])
    elif n < 65536:
        head += bytes([mask | 126]) + struct.pack(">H", n)
    else:
        head += bytes([mask | 127]) + struct.pack(">Q", n)
    if key:
        payload = bytes(b ^ key[i % 4] for i, b in enumerate(payload))
        head += key
    return head + payload


def client_frames(frames):
    key = b"\x0a\x0b\x0c\x0d"
    return b"".join(frame(*f, key=key) if isinstance(f, tuple) else f for f in frames)


SEEDS = {
    "answer_then_text": bytes([0, 255]) + ANSWER + b"\r\n" + frame(1, "h\u00e9llo".encode()),
    "answer_with_protocol": bytes([2, 7]) + ANSWER + b"Sec-WebSocket-Protocol: chat\r\n\r\n" + frame(2, bytes(300)),
    "fragments_and_ping": bytes([0, 3]) + frame(1, b"He", False) + frame(9, b"p") + frame(0, b"ll", False) +
                          frame(0, b"o") + frame(10, b"q"),
    "close_with_reason": bytes([0, 255]) + frame(1, b"ok") + frame(8, struct.pack(">H", 1000) + b"bye"),
    "long_forms": bytes([0, 200]) + frame(2, bytes(70000)[:3000]) + frame(2, b"x" * 200),
    "hostile": bytes([0, 255]) + frame(1, b"ok") + frame(1, b"hi", rsv=4) + frame(1, b"\xc3\x28") +
               frame(8, struct.pack(">H", 999)),
    "client_request": bytes([1, 255]) + REQUEST + client_frames([(1, b"shout"), (8, struct.pack(">H", 1001))]),
    "client_unmasked": bytes([1, 255]) + REQUEST + frame(1, b"hi"),
}

if __name__ == "__main__":
    write_seeds(SEEDS)
