#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_opentype_layout: layout tables compiled by
fontTools' feature compiler for the target's fixed base font, with a text to
shape each.

    make-opentype-layout-seeds.py OUTPUT_DIR

The base font maps the ranges below to consecutive glyphs from 1, as
FuzzOpenTypeLayout.cpp builds it; a seed is
    flags (1 byte), text length n (1 byte), n UTF-16LE units,
    GDEF, GSUB and GPOS lengths (3 x u16 LE), then the three tables.
"""
import os
import struct
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder

# Keep in step with kRanges in FuzzOpenTypeLayout.cpp.
RANGES = [(0x20, 0x7E), (0x300, 0x36F), (0x590, 0x6FF), (0x900, 0x97F), (0x980, 0x9FF),
          (0xE00, 0xE7F), (0xF00, 0xFFF), (0x200C, 0x200D), (0x25CC, 0x25CC)]


def glyph_order():
    names = ['.notdef']
    for first, last in RANGES:
        names += ['uni%04X' % c for c in range(first, last + 1)]
    return names


def compiled_tables(fea):
    order = glyph_order()
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({int(n[3:], 16): n for n in order[1:]})
    fb.setupHorizontalMetrics({n: (500, 0) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    font = fb.font
    addOpenTypeFeaturesFromString(font, fea)
    out = []
    for tag in ('GDEF', 'GSUB', 'GPOS'):
        out.append(font[tag].compile(font) if tag in font else b'')
    return out


def g(c):
    return 'uni%04X' % c


def seed(path, flags, text, fea):
    units = text.encode('utf-16-le')
    tables = compiled_tables(fea)
    data = bytes([flags, len(units) // 2]) + units + struct.pack('<3H', *(len(t) for t in tables)) + b''.join(tables)
    with open(path, 'wb') as f:
        f.write(data)
    print(path, len(data))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    a, b, c, f, i, acute, grave = g(0x61), g(0x62), g(0x63), g(0x66), g(0x69), g(0x301), g(0x300)
    seed(os.path.join(out, 'latin.bin'), 0, 'office fi a\u0301\u0300b cab', f'''
languagesystem DFLT dflt;
languagesystem latn dflt;
markClass [{acute} {grave}] <anchor 0 700> @TOP;
table GDEF {{ GlyphClassDef [{a} {b} {c} {f} {i}], [{g(0x46)} {g(0x47)}], [{acute} {grave}], ; }} GDEF;
lookup Alt {{ sub {a} from [{b} {c}]; }} Alt;
feature liga {{ sub {f} {i} by {g(0x46)}; sub {f} {f} {i} by {g(0x47)}; }} liga;
feature ccmp {{ sub {g(0x6F)} by {g(0x6F)} {g(0x6F)}; sub {c}' lookup Alt {a}'; }} ccmp;
feature salt {{ sub {a} from [{b} {c}]; }} salt;
feature kern {{ pos {a} {b} -40; pos [{c} {f}] [{i} {a}] 25; pos {g(0x20)} <10 0 20 0>; }} kern;
feature mark {{ pos base [{a} {b} {c}] <anchor 250 600> mark @TOP; }} mark;
feature mkmk {{ pos mark {acute} <anchor 0 900> mark @TOP; }} mkmk;
feature curs {{ pos cursive {a} <anchor 0 0> <anchor 500 100>; }} curs;
''')
    # Reverse chaining substitutions are refused: the run ends in an error.
    seed(os.path.join(out, 'reverse_chaining.bin'), 2, 'abc', f'''
languagesystem DFLT dflt;
feature ccmp {{ rsub {b}' {c} by {a}; }} ccmp;
''')
    alef, beh, lam, heh, meem = g(0x627), g(0x628), g(0x644), g(0x647), g(0x645)
    fatha = g(0x64E)
    seed(os.path.join(out, 'arabic.bin'), 0, '\u0628\u0644\u0627 \u0645\u0647\u0628\u064e\u0627', f'''
languagesystem DFLT dflt;
languagesystem arab dflt;
markClass {fatha} <anchor 0 600> @ABOVE;
table GDEF {{ GlyphClassDef [{alef} {beh} {lam} {heh} {meem}], [{g(0x6FB)}], [{fatha}], ; }} GDEF;
feature init {{ sub {beh} by {g(0x6A1)}; sub {meem} by {g(0x6A2)}; }} init;
feature medi {{ sub {heh} by {g(0x6A3)}; sub {lam} by {g(0x6A4)}; }} medi;
feature fina {{ sub {alef} by {g(0x6A5)}; }} fina;
feature rlig {{ sub {lam} {alef} by {g(0x6FB)}; }} rlig;
feature curs {{ pos cursive {beh} <anchor 0 0> <anchor 500 0>; pos cursive {g(0x6A1)} <anchor 0 0> <anchor 400 50>; }} curs;
feature mark {{ pos base [{beh} {alef} {heh}] <anchor 200 500> mark @ABOVE; }} mark;
''')
    ka, kha, ra, ta, ssa, virama, nukta, i_sign, aa, ya = (g(0x915), g(0x916), g(0x930), g(0x924), g(0x937),
                                                            g(0x94D), g(0x93C), g(0x93F), g(0x93E), g(0x92F))
    seed(os.path.join(out, 'devanagari.bin'), 0, '\u0915\u094d\u0937\u0924\u094d\u0930\u093f\u092f \u0930\u094d\u0915 \u0915\u093c\u093f', f'''
languagesystem DFLT dflt;
languagesystem dev2 dflt;
table GDEF {{ GlyphClassDef [{ka} {kha} {ra} {ta} {ssa} {ya}], , [{virama} {nukta}], ; }} GDEF;
feature nukt {{ script dev2; sub {ka} {nukta} by {g(0x958)}; }} nukt;
feature akhn {{ script dev2; sub {ka} {virama} {ssa} by {g(0x970)}; }} akhn;
feature rphf {{ script dev2; sub {ra} {virama} by {g(0x971)}; }} rphf;
feature blwf {{ script dev2; sub {virama} {ra} by {g(0x972)}; }} blwf;
feature half {{ script dev2; sub {ta} {virama} by {g(0x973)}; sub {ka} {virama} by {g(0x974)}; }} half;
feature pstf {{ script dev2; sub {virama} {ya} by {g(0x975)}; }} pstf;
feature pres {{ script dev2; sub {g(0x973)} {ra} by {g(0x976)}; }} pres;
feature abvs {{ script dev2; sub {g(0x971)} by {g(0x977)}; }} abvs;
feature blws {{ script dev2; sub {g(0x972)} by {g(0x978)}; }} blws;
feature psts {{ script dev2; sub {i_sign} by {g(0x979)}; }} psts;
feature abvm {{ script dev2; pos {g(0x977)} <-200 0 0 0>; }} abvm;
feature dist {{ script dev2; pos {ka} {aa} -30; }} dist;
''')
    seed(os.path.join(out, 'bengali_rtl.bin'), 1, '\u0995\u09cd\u09b7 \u09b0\u09cd\u0995',
         f'''
languagesystem DFLT dflt;
languagesystem bng2 dflt;
feature half {{ script bng2; sub {g(0x995)} {g(0x9CD)} by {g(0x9F0)}; }} half;
feature rphf {{ script bng2; sub {g(0x9B0)} {g(0x9CD)} by {g(0x9F1)}; }} rphf;
''')


if __name__ == '__main__':
    main()
