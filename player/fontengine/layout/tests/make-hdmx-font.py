#!/usr/bin/env python3
"""Writes a copy of a TrueType font with a device-metrics ("hdmx") table for
12 and 16 pixels whose widths differ from the rounded design advances by
-1, 0 or +1 pixel (by glyph index), and prints the widths fontTools reads
back for the given characters.

    make-hdmx-font.py SOURCE OUTPUT TEXT

Output lines: "ppem codepoint width".
"""
import sys

from fontTools.ttLib import TTFont, newTable

source, output, text = sys.argv[1], sys.argv[2], sys.argv[3]
font = TTFont(source)
upem = font['head'].unitsPerEm
metrics = font['hmtx'].metrics
table = newTable('hdmx')
table.version = 0
table.hdmx = {}
for ppem in (12, 16):
    table.hdmx[ppem] = {name: max(0, round(metrics[name][0] * ppem / upem) + i % 3 - 1)
                        for i, name in enumerate(font.getGlyphOrder())}
font['hdmx'] = table
font.save(output)

check = TTFont(output)
cmap = check.getBestCmap()
for ppem in (12, 16):
    for ch in text:
        print(ppem, ord(ch), check['hdmx'].hdmx[ppem][cmap[ord(ch)]])
