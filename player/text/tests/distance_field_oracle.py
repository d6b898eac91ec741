#!/usr/bin/env python3
"""Reference for the distance-field glyph rasterizer, from fontTools and numpy.

outline FONT CHAR
    The glyph's contours in font units, one element a line ("M x y",
    "L x y", "Q cx cy x y"; contours closed by a line to their start), after
    a first line "E unitsPerEm xmin ymin xmax ymax".

coverage FONT CHAR A C TX B D TY WIDTH HEIGHT XSTEP YSTEP OUTSIDE INSIDE
    The coverage bytes (one per sample, rows top first) of the glyph mapped
    to image pixels by x' = A·x + C·y + TX, y' = B·x + D·y + TY (font
    units in): the exact distance from each sample point (i·XSTEP, j·YSTEP)
    to the outline (curves evaluated at 128 points each), positive inside by
    the non-zero rule, mapped between the cutoffs; samples farther from the
    outline than the larger cutoff are fully in or out.
"""
import sys

import numpy as np
from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont


class Recorder(BasePen):
    def __init__(self, glyphSet):
        super().__init__(glyphSet)
        self.elements = []
        self.start = None
        self.current = None

    def _moveTo(self, p):
        self.elements.append(("M", p))
        self.start = self.current = p

    def _lineTo(self, p):
        self.elements.append(("L", p))
        self.current = p

    def _qCurveToOne(self, c, p):
        self.elements.append(("Q", c, p))
        self.current = p

    def _curveToOne(self, c1, c2, p):
        raise SystemExit("cubic outlines are not used here")

    def _closePath(self):
        if self.current != self.start:
            self.elements.append(("L", self.start))
        self.current = self.start

    _endPath = _closePath


def glyph_elements(path, char):
    font = TTFont(path)
    name = font.getBestCmap()[ord(char)]
    glyphs = font.getGlyphSet()
    pen = Recorder(glyphs)
    glyphs[name].draw(pen)
    head = font["head"]
    return font, pen.elements, head.unitsPerEm


def polyline(elements, transform, steps=128):
    """Closed polygons (lists of points) in image pixels."""
    a, c, tx, b, d, ty = transform

    def m(p):
        return np.array([a * p[0] + c * p[1] + tx, b * p[0] + d * p[1] + ty])

    polygons, current = [], []
    for e in elements:
        if e[0] == "M":
            if current:
                polygons.append(np.array(current))
            current = [m(e[1])]
        elif e[0] == "L":
            current.append(m(e[1]))
        else:
            p0, p1, p2 = current[-1], m(e[1]), m(e[2])
            t = np.linspace(0, 1, steps + 1)[1:, None]
            current.extend(list((1 - t) ** 2 * p0 + 2 * t * (1 - t) * p1 + t * t * p2))
    if current:
        polygons.append(np.array(current))
    return polygons


def coverage(args):
    path, char = args[0], args[1]
    a, c, tx, b, d, ty = map(float, args[2:8])
    width, height = int(args[8]), int(args[9])
    xstep, ystep, outside, inside = map(float, args[10:14])
    _, elements, _ = glyph_elements(path, char)
    polygons = polyline(elements, (a, c, tx, b, d, ty))
    xs = (np.arange(width) * xstep)[None, :].repeat(height, 0)
    ys = (np.arange(height) * ystep)[:, None].repeat(width, 1)
    px, py = xs.ravel(), ys.ravel()
    best = np.full(px.shape, np.inf)
    winding = np.zeros(px.shape, dtype=np.int64)
    for poly in polygons:
        p0 = poly[:-1]
        p1 = poly[1:]
        for (x0, y0), (x1, y1) in zip(p0, p1):
            dx, dy = x1 - x0, y1 - y0
            length2 = dx * dx + dy * dy
            if length2 == 0:
                continue
            t = np.clip(((px - x0) * dx + (py - y0) * dy) / length2, 0, 1)
            best = np.minimum(best, np.hypot(px - (x0 + t * dx), py - (y0 + t * dy)))
            # Non-zero winding: a crossing of the ray to the left of the point.
            up = (y0 <= py) & (y1 > py)
            down = (y1 <= py) & (y0 > py)
            crossing_x = x0 + (py - y0) * dx / dy if dy != 0 else np.full(px.shape, np.inf)
            left = crossing_x < px
            winding += np.where(up & left, 1, 0) - np.where(down & left, 1, 0)
    reach = max(abs(outside), abs(inside))
    signed = np.where(winding != 0, best, -best)
    signed = np.where(best >= reach, np.where(winding != 0, 1000.0, -1000.0), signed)
    k = 0.0 if inside == outside else 1.0 / (inside - outside)
    cov = np.where(signed < outside, 0.0, np.where(signed >= inside, 255.0, (signed - outside) * k * 255.0))
    print(" ".join(str(int(v)) for v in cov))


def outline(args):
    font, elements, em = glyph_elements(args[0], args[1])
    pts = [p for e in elements for p in e[1:]]
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    print("E", em, min(xs), min(ys), max(xs), max(ys))
    for e in elements:
        print(e[0], " ".join("%r %r" % (p[0], p[1]) for p in e[1:]))


if __name__ == "__main__":
    {"outline": outline, "coverage": coverage}[sys.argv[1]](sys.argv[2:])
