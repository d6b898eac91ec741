// The colour glyph tables' readers over fonts written here by fontTools:
// COLR layers with their CPAL colours (a font with COLR but no CPAL has
// none), and CBLC/CBDT bitmaps: the first strike that covers a glyph, the
// index subtable formats 1, 2 and 3 with images of formats 17, 18 and 19
// (format 4 gives nothing), and the copy of a glyph's data, refused for a
// length one byte short.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/tests/FontTestSupport.h"

namespace tuvo {
namespace {

using namespace fonttest;

// Glyphs .notdef, A to E; A is a colour glyph of layers B (palette entry 1)
// and C (entry 0), and the palette has three colours.
const char kColrFont[] = R"(
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.colorLib.builder import buildCOLR, buildCPAL
names = ['.notdef', 'A', 'B', 'C', 'D', 'E']
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x41 + i: n for i, n in enumerate(names[1:])})
def box():
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0)); pen.lineTo((100, 500)); pen.lineTo((400, 500)); pen.lineTo((400, 0)); pen.closePath()
    return pen.glyph()
fb.setupGlyf({n: box() for n in names})
fb.setupHorizontalMetrics({n: (500, 100) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Colours', 'styleName': 'Regular'})
fb.setupOS2(); fb.setupPost(); fb.setupMaxp()
fb.font['COLR'] = buildCOLR({'A': [('B', 1), ('C', 0)]}, version=0)
if WITH_PALETTE:
    fb.font['CPAL'] = buildCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.5019607843137255, 1.0, 0.5019607843137255),
                                  (0.0, 0.0, 0.0, 1.0)]])
fb.font.save(sys.argv[1])
)";

// The same glyphs with colour bitmaps: strike 1 (20 ppem) covers glyphs 1
// to 3: 1 and 2 through an index subtable of format 1 with images of
// format 17 (small metrics), 3 through format 3 with format 18 (big
// metrics); strike 2 (40 ppem) covers glyphs 1 to 5: 1 to 4 through format
// 2 (its own big metrics) with format 19, 5 through format 4.
const char kBitmapFont[] = R"(
import struct
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.DefaultTable import DefaultTable
names = ['.notdef', 'A', 'B', 'C', 'D', 'E']
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x41 + i: n for i, n in enumerate(names[1:])})
fb.setupGlyf({n: TTGlyphPen(None).glyph() for n in names})
fb.setupHorizontalMetrics({n: (500, 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Bitmaps', 'styleName': 'Regular'})
fb.setupOS2(); fb.setupPost(); fb.setupMaxp()

cbdt = bytearray(struct.pack('>I', 0x00030000))
def image17(h, w, bx, by, adv, data):
    at = len(cbdt); cbdt.extend(struct.pack('>BBbbB', h, w, bx, by, adv) + struct.pack('>I', len(data)) + data); return at
def image18(h, w, bx, by, adv, data):
    at = len(cbdt); cbdt.extend(struct.pack('>BBbbBbbB', h, w, bx, by, adv, 0, 0, 0) + struct.pack('>I', len(data)) + data); return at
def image19(data):
    at = len(cbdt); cbdt.extend(struct.pack('>I', len(data)) + data); return at

a17 = image17(18, 16, 1, 15, 18, b'glyph A of strike 1')
b17 = image17(10, 12, -2, 9, 13, b'glyph B')
end17 = len(cbdt)
c18 = image18(20, 22, 3, 17, 24, b'glyph C, big metrics')
end18 = len(cbdt)
pads = [b'one'.ljust(12), b'two'.ljust(12), b'three'.ljust(12), b'four'.ljust(12)]
d19 = [image19(p) for p in pads]   # each 16 bytes: fixed image size
e_unused = len(cbdt)

def array(entries):
    # entries: (first, last, subtable bytes); the array of 8-byte entries, then the subtables
    head = bytearray(); body = bytearray(); offset = 8 * len(entries)
    for first, last, sub in entries:
        head.extend(struct.pack('>HHI', first, last, offset + len(body)))
        body.extend(sub)
        while len(body) % 4: body.append(0)
    return bytes(head + body)

sub1 = struct.pack('>HHI', 1, 17, a17) + struct.pack('>III', 0, b17 - a17, end17 - a17)
sub3 = struct.pack('>HHI', 3, 18, c18) + struct.pack('>HH', 0, end18 - c18)
sub2 = struct.pack('>HHI', 2, 19, d19[0]) + struct.pack('>I', 16) + struct.pack('>BBbbBbbB', 40, 38, 2, 35, 40, 0, 0, 0)
sub4 = struct.pack('>HHI', 4, 17, e_unused) + struct.pack('>I', 1) + struct.pack('>HH', 5, 0) + struct.pack('>HH', 0, 0)
arrays = [array([(1, 2, sub1), (3, 3, sub3)]), array([(1, 4, sub2), (5, 5, sub4)])]
header = 8 + 48 * 2
cblc = bytearray(struct.pack('>II', 0x00030000, 2))
at = header
for k, (arr, start, end, ppem) in enumerate(zip(arrays, (1, 1), (3, 5), (20, 40))):
    cblc.extend(struct.pack('>IIII', at, len(arr), 2, 0) + bytes(24) + struct.pack('>HHBBBb', start, end, ppem, ppem, 32, 1))
    at += len(arr)
for arr in arrays:
    cblc.extend(arr)
for tag, data in (('CBLC', cblc), ('CBDT', cbdt)):
    t = DefaultTable(tag); t.data = bytes(data); fb.font[tag] = t
fb.font.save(sys.argv[1])
)";

std::vector<uint8_t> colrFont(bool withPalette) {
    return makeFontWithFontTools(std::string("WITH_PALETTE = ") + (withPalette ? "True" : "False") + kColrFont);
}

TEST(ColorGlyphTables, ColrLayersTakeTheirColoursFromTheFirstPalette) {
    OpenedFont f(colrFont(true));
    ASSERT_NE(f.font, nullptr);
    ASSERT_EQ(f.err, 0);
    uint32_t count = 99;
    uint32_t first = colrBaseGlyph(f.font, 1, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(colrLayer(f.font, first), (2u << 16) | 1);      // B in entry 1
    EXPECT_EQ(colrLayer(f.font, first + 1), (3u << 16) | 0);  // C in entry 0
    // Blue, green, red, alpha, most significant first.
    EXPECT_EQ(cpalColor(f.font, 0), 0x0000FFFFu);
    EXPECT_EQ(cpalColor(f.font, 1), 0xFF800080u);
    EXPECT_EQ(cpalColor(f.font, 2), 0x000000FFu);
    EXPECT_EQ(cpalColor(f.font, 3), 0u);       // beyond the palette
    EXPECT_EQ(cpalColor(f.font, 0xFFFF), 0u);  // the text colour's index
    count = 99;
    EXPECT_EQ(colrBaseGlyph(f.font, 2, &count), 0u);  // B has no layers
    EXPECT_EQ(count, 99u);
}

TEST(ColorGlyphTables, ColrWithoutCpalHasNoLayers) {
    OpenedFont f(colrFont(false));
    ASSERT_NE(f.font, nullptr);
    uint32_t count = 99;
    EXPECT_EQ(colrBaseGlyph(f.font, 1, &count), 0u);
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(cpalColor(f.font, 0), 0u);
}

TEST(ColorGlyphTables, BitmapsOfTheFirstCoveringStrike) {
    OpenedFont f(makeFontWithFontTools(kBitmapFont));
    ASSERT_NE(f.font, nullptr);
    ASSERT_EQ(f.err, 0);
    struct Case {
        uint32_t glyph;
        uint32_t ppem, index;
        BitmapGlyphMetrics metrics;
        const char* data;
    } cases[] = {
        {1, 20, 0, {16, 18, 1, 3, 17, 19}, "glyph A of strike 1"},  // in both strikes: the first
        {2, 20, 1, {12, 10, -2, 1, 17, 7}, "glyph B"},
        {3, 20, 0, {22, 20, 3, 3, 18, 20}, "glyph C, big metrics"},
        {4, 40, 3, {38, 40, 2, 5, 19, 12}, "four        "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glyph);
        uint32_t index = 99, ppem = 0;
        uint32_t sub = cblcFindGlyph(f.font, c.glyph, &index, &ppem);
        ASSERT_NE(sub, 0u);
        EXPECT_EQ(ppem, c.ppem);
        EXPECT_EQ(index, c.index);
        BitmapGlyphMetrics m;
        uint32_t at = cbdtGlyphMetrics(f.font, sub, index, &m);
        ASSERT_NE(at, 0u);
        EXPECT_EQ(m.width, c.metrics.width);
        EXPECT_EQ(m.height, c.metrics.height);
        EXPECT_EQ(m.bearingX, c.metrics.bearingX);
        EXPECT_EQ(m.top, c.metrics.top);
        EXPECT_EQ(m.imageFormat, c.metrics.imageFormat);
        ASSERT_EQ(m.dataLength, c.metrics.dataLength);
        std::vector<uint8_t> bytes(size_t(m.dataLength) + 1, 0);
        // One byte short of the stored length: refused, nothing copied.
        EXPECT_EQ(cbdtGlyphData(f.font, at, m, bytes.data(), uint32_t(m.dataLength - 1)), 7);
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(cbdtGlyphData(f.font, at, m, bytes.data(), uint32_t(m.dataLength)), 0);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + m.dataLength), c.data);
    }
    // Glyph 5: an index subtable of format 4, which gives nothing.
    uint32_t index = 99;
    uint32_t sub = cblcFindGlyph(f.font, 5, &index);
    ASSERT_NE(sub, 0u);
    BitmapGlyphMetrics m;
    EXPECT_EQ(cbdtGlyphMetrics(f.font, sub, index, &m), 0u);
    EXPECT_EQ(m.width + m.height + m.imageFormat + m.dataLength, 0);
    // Glyph 0 lies in no strike.
    EXPECT_EQ(cblcFindGlyph(f.font, 0, &index), 0u);
}

}  // namespace
}  // namespace tuvo
