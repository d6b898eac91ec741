#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_debugger_input: byte streams a remote
debugger sends ({u32 payload length, u32 type, payload}, little-endian;
strings end with a NUL): options, squelch, movie and SWF requests, player
commands, focus properties, breakpoints on the fuzz movie's script lines
and a break request, then, at the stop, frames, variables (by name and by
id, with members), watches, calls, type operators, sets and steps.

    make-debugger-seeds.py OUTPUT_DIR
"""
import struct

from seed_corpus import write_seeds


def message(kind, payload=b""):
    return struct.pack("<II", len(payload), kind) + payload


def text(s):
    return s.encode() + b"\0"


def u16(n):
    return struct.pack("<H", n)


def u32(n):
    return struct.pack("<I", n & 0xFFFFFFFF)


def u64(n):
    return struct.pack("<Q", n)


def location(script, line):
    return script | line << 16


SETUP = (message(28, text("break_on_fault") + text("on")) + message(28, text("invoke_setters") + text("true")) +
         message(27, text("enumerate_override")) + message(24, u32(1)) + message(38, u16(0)) +
         message(32, u16(0)) + message(33, u16(0)) + message(39, u16(0)) + message(53) + message(35) +
         message(51, b"\x01"))
AT_STOP = (message(26, u32(0)) + message(25, u64(0) + text("local") + u32(2)) +
           message(25, u64(0) + text("this") + u32(6)) + message(34, u64(1) + text("named")) +
           message(49, u64(1) + text("frames") + u16(2) + u16(7)) + message(29, u16(1) + text("frames") + u16(1) + u16(3)) +
           message(48, u32(0) + u32(0) + text("Object") + text("1") + text("compute") + u32(2) + text("Number") +
                   text("2.5") + text("String") + text("s")) +
           message(52, u32(9) + b"\x01" + text("Number") + text("3") + text("String") + text("Number")) +
           message(11, u64(0) + text("local") + text("Number") + text("42")) + message(40, u32(1) + u32(0)) +
           message(21) + message(20) + message(22) + message(31))

SEEDS = {
    "options_and_requests": SETUP + message(15),
    "player_commands": b"".join(message(k, u32(1)) for k in range(10)) + message(14, u64(0)) +
                       message(12, u64(0) + u16(3) + text("_alpha") + text("50")),
    "breakpoints": message(17, u32(0) + u32(location(1, 13))) + message(17, u32(0) + u32(location(1, 21))) +
                   message(18, u32(0) + u32(location(1, 21))) + AT_STOP + message(19) + message(15),
    "break_request": message(16) + AT_STOP + message(15),
    "cut_frames": SETUP[:37] + message(16)[:5],
    "oversize": message(28, text("swf_load_messages") + text("on")) + struct.pack("<II", 0x7FFFFFFF, 28),
}

if __name__ == "__main__":
    write_seeds(SEEDS)
