#!/usr/bin/env python3
# The 2 x 2 halving of half-float texels as numpy computes it: each block's
# four halves taken as float32 and summed in block order (top left, top
# right, bottom left, bottom right), over 4, back to float16 (numpy rounds
# to nearest, ties to even). A side of 1 pairs its texel with itself; an odd
# last column or row of a longer side is dropped.
#
# Input lines: "width height channels" then width*height*channels hex halves.
# Output: the halved texels as hex halves, one line per input line.
import sys

import numpy as np

for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    w, h, c = int(words[0]), int(words[1]), int(words[2])
    bits = np.array([int(x, 16) for x in words[3:]], dtype=np.uint16)
    texels = bits.view(np.float16).astype(np.float32).reshape(h, w, c)
    if w == 1:
        texels = np.concatenate([texels, texels], axis=1)
    if h == 1:
        texels = np.concatenate([texels, texels], axis=0)
    hw, hh = texels.shape[1] // 2, texels.shape[0] // 2
    t = texels[: 2 * hh, : 2 * hw]
    with np.errstate(over="ignore", invalid="ignore"):
        total = t[0::2, 0::2] + t[0::2, 1::2]
        total = total + t[1::2, 0::2]
        total = total + t[1::2, 1::2]
        out = (total / np.float32(4)).astype(np.float16)
    print(" ".join("%04x" % v for v in out.reshape(-1).view(np.uint16)))
