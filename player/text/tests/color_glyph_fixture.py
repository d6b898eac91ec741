#!/usr/bin/env python3
"""Writes the colour-glyph test font: "A" is two COLR layers over CPAL
colours, a 700-unit square in palette red and inside it a 200-unit square
in the text colour (palette index 0xFFFF); "B" is a plain square. 1000
units per em. Usage: color_glyph_fixture.py OUTPUT.ttf"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.colorLib.builder import buildCOLR, buildCPAL


def square(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


names = [".notdef", "A", "B", "outer", "inner"]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x41: "A", 0x42: "B"})
glyphs = {
    ".notdef": TTGlyphPen(None).glyph(),
    "A": square(100, 0, 800, 700),
    "B": square(100, 0, 800, 700),
    "outer": square(100, 0, 800, 700),
    "inner": square(350, 250, 550, 450),
}
fb.setupGlyf(glyphs)
# Left side bearings are each glyph's own left edge, as TrueType places
# outlines by them.
fb.setupHorizontalMetrics({n: (900, glyphs[n].xMin if hasattr(glyphs[n], "xMin") else 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Tuvo Colour Test", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.font["COLR"] = buildCOLR({"A": [("outer", 0), ("inner", 0xFFFF)]}, version=0)
fb.font["CPAL"] = buildCPAL([[(1.0, 0.0, 0.0, 1.0)]])
fb.save(sys.argv[1])
