#!/usr/bin/python3
# The oracle of the KGAL opcode tests: evaluates one KGAL instruction with
# numpy, as the byte code defines it, on the inputs the test gives, and
# prints the colour a draw of it leaves in an 8-bit back buffer.
#
# Input lines: NAME OPCODE A0 A1 A2 A3 B0 B1 B2 B3 [ROWS...] (ROWS: 16 more
# numbers, the four registers after B for the matrix opcodes).
# Output lines: NAME R G B A, each 0..255.
import sys

import numpy as np


def evaluate(op, a, b, rows):
    f = np.float32
    if op == "mov": return a
    if op == "add": return a + b
    if op == "sub": return a - b
    if op == "mul": return a * b
    if op == "div": return a / b
    if op == "rcp": return f(1) / a
    if op == "min": return np.minimum(a, b)
    if op == "max": return np.maximum(a, b)
    if op == "frc": return a - np.floor(a)
    if op == "sqt": return np.sqrt(np.abs(a))
    if op == "rsq": return f(1) / np.sqrt(np.abs(a))
    if op == "pow": return np.power(np.abs(a), b)
    if op == "log": return np.log2(np.abs(a))
    if op == "exp": return np.exp2(a)
    if op == "nrm":
        n = a[:3] / np.linalg.norm(a[:3])
        return np.array([n[0], n[1], n[2], a[3]], dtype=f)
    if op == "sin": return np.sin(a)
    if op == "cos": return np.cos(a)
    if op == "crs":
        c = np.cross(a[:3], b[:3])
        return np.array([c[0], c[1], c[2], a[3]], dtype=f)
    if op == "dp3": return np.full(4, np.dot(a[:3], b[:3]), dtype=f)
    if op == "dp4": return np.full(4, np.dot(a, b), dtype=f)
    if op == "abs": return np.abs(a)
    if op == "neg": return -a
    if op == "sat": return np.clip(a, 0, 1)
    if op == "sge": return (a >= b).astype(f)
    if op == "slt": return (a < b).astype(f)
    if op == "seq": return (a == b).astype(f)
    if op == "sne": return (a != b).astype(f)
    # The matrix opcodes: rows b, then the three registers after it.
    m = np.vstack([b] + [rows[4 * i:4 * i + 4] for i in range(3)])
    if op == "m33":
        r = m[:3, :3] @ a[:3]
        return np.array([r[0], r[1], r[2], a[3]], dtype=f)
    if op == "m43":
        r = m[:3] @ a
        return np.array([r[0], r[1], r[2], a[3]], dtype=f)
    if op == "m44": return m @ a
    raise ValueError(op)


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    name, op = words[0], words[1]
    numbers = np.array([float(w) for w in words[2:]], dtype=np.float32)
    result = evaluate(op, numbers[0:4], numbers[4:8], numbers[8:])
    colour = np.rint(np.clip(result, 0, 1) * 255).astype(int)
    print(name, *colour)
