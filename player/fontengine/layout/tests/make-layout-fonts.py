#!/usr/bin/env python3
"""Writes small TrueType fonts for the lookup driver's tests, most of them
hostile.

    make-layout-fonts.py OUTPUT_DIR

Every font maps a, b, c, d and x to glyphs of those names and U+0301 to the
mark glyph m; each file's feature "ccmp" (script DFLT and latn) holds the
lookups named below.

self-nesting.ttf   a context lookup whose rule runs the lookup itself
fan-out.ttf        a context lookup over "a a a a" running itself at
                   every input position (exponential without a budget)
explosive.ttf      30 multiple substitutions a -> a a a a in a row
grow-then-change.ttf  rule "a b c": a -> a a a, then c -> d at input 2
merge-then-change.ttf rule "a b c": a b -> x, then c -> d at input 2
reverse-chaining.ttf  a reverse chaining substitution a -> c before b
mark-between.ttf      "liga": a b -> x ignoring marks (m is a GDEF mark)
damaged-count.ttf     rule "a c": a -> b at input 0 and at input 1, by a
                      lookup that declares 65535 subtables where its table
                      holds a few
"""
import os
import struct
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

GLYPHS = ['.notdef', 'a', 'b', 'c', 'd', 'x', 'm'] + ['g%d' % i for i in range(30)]


def base_font():
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(GLYPHS)
    cmap = {ord(g): g for g in GLYPHS[1:6]}
    cmap[0x0301] = 'm'
    fb.setupCharacterMap(cmap)
    glyphs = {}
    for name in GLYPHS:
        pen = TTGlyphPen(None)
        pen.moveTo((100, 0))
        pen.lineTo((100, 500))
        pen.lineTo((400, 500))
        pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g: (500 + 10 * i, 100) for i, g in enumerate(GLYPHS)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Hostile', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    return fb.font


def with_features(path, fea, patch=None):
    font = base_font()
    addOpenTypeFeaturesFromString(font, 'languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n' + fea)
    if patch:
        patch(font['GSUB'].table)
    font.save(path)


def self_reference(table):
    # Point every nested record of the context lookups at their own lookup.
    for index, lookup in enumerate(table.LookupList.Lookup):
        for sub in lookup.SubTable:
            for rule in getattr(sub, 'SubstLookupRecord', None) or []:
                rule.LookupListIndex = index


def damage_first_lookup_count(path):
    # The binary GSUB's first lookup declares 65535 subtables (offsets that
    # run far past the table's end); the real subtable stays the first.
    data = bytearray(open(path, 'rb').read())
    tables = struct.unpack_from('>H', data, 4)[0]
    for i in range(tables):
        tag, _, offset, _ = struct.unpack_from('>4sIII', data, 12 + 16 * i)
        if tag == b'GSUB':
            lookup_list = offset + struct.unpack_from('>H', data, offset + 8)[0]
            lookup = lookup_list + struct.unpack_from('>H', data, lookup_list + 2)[0]
            struct.pack_into('>H', data, lookup + 4, 0xFFFF)
    open(path, 'wb').write(data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with_features(os.path.join(out, 'self-nesting.ttf'), '''
lookup Single { sub a by b; } Single;
feature ccmp { sub a' lookup Single b; } ccmp;
''', self_reference)
    with_features(os.path.join(out, 'fan-out.ttf'), '''
lookup Single { sub a by b; } Single;
feature ccmp { sub a' lookup Single a' lookup Single a' lookup Single a' lookup Single; } ccmp;
''', self_reference)
    # Each lookup differs by a rule of its own glyph: identical lookups
    # could share one offset and count as one.
    lookups = '\n'.join('lookup M%d { sub a by a a a a; sub g%d by g%d g%d; } M%d;' % (i, i, i, i, i)
                        for i in range(30))
    uses = '\n'.join('lookup M%d;' % i for i in range(30))
    with_features(os.path.join(out, 'explosive.ttf'), lookups + '\nfeature ccmp {\n' + uses + '\n} ccmp;\n')
    with_features(os.path.join(out, 'grow-then-change.ttf'), '''
lookup Grow { sub a by a a a; } Grow;
lookup Change { sub c by d; } Change;
feature ccmp { sub a' lookup Grow b' c' lookup Change; } ccmp;
''')
    with_features(os.path.join(out, 'merge-then-change.ttf'), '''
lookup Merge { sub a b by x; } Merge;
lookup Change { sub c by d; } Change;
feature ccmp { sub a' lookup Merge b' c' lookup Change; } ccmp;
''')
    with_features(os.path.join(out, 'reverse-chaining.ttf'), '''
feature ccmp { rsub a' b by c; } ccmp;
''')
    with_features(os.path.join(out, 'mark-between.ttf'), '''
table GDEF { GlyphClassDef [a b c d], [x], [m], ; } GDEF;
lookup Join { lookupflag IgnoreMarks; sub a b by x; } Join;
feature liga { lookup Join; } liga;
''')
    damaged = os.path.join(out, 'damaged-count.ttf')
    with_features(damaged, '''
lookup Single { sub a by b; } Single;
feature ccmp { sub a' lookup Single c' lookup Single; } ccmp;
''')
    damage_first_lookup_count(damaged)


if __name__ == '__main__':
    main()
