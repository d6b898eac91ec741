// Edge cases of the table readers: CFF numbers and subroutine biases,
// character map formats built with fontTools, name decoding and the font
// identity test, and the LCD and mono bitmaps.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/tests/FontTestSupport.h"

namespace tuvo {
namespace {

using namespace fonttest;

// Despite its name, the vector holds packed bytes of two nibbles each, high nibble first. Its size
// is also the end the parser may not read past.
DictOperand realNumber(std::vector<uint8_t> nibbles, int32_t* err) {
    FontTableReader* r = createBytesTableReader(defaultEngineAllocator(), err, nibbles.data(), int64_t(nibbles.size()));
    uint64_t pos = 0;
    DictOperand v = parseCffReal(r, err, &pos, nibbles.size());
    r->release();
    return v;
}

// Nibbles 0 to 9 are digits, A is the point, C a negative exponent, E the minus sign and F the
// end, so E2 A5 FF reads as -2.5. Type 0 is 16.16, 1 is 2.30 and 2 a plain integer: 40000 exceeds
// what 16.16 can hold, and 0.001 would lose too many bits there.
TEST(CffFont, RealNumbersTakeTheFittingFormat) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t type, value;
    } cases[] = {
        {{0x1A, 0x5F}, 0, 0x18000},          // 1.5 as 16.16
        {{0x0A, 0x00, 0x1F}, 1, 1073742},    // 0.001 as 2.30
        {{0x40, 0x00, 0x0F}, 2, 40000},      // 40000 as an integer
        {{0xE2, 0xA5, 0xFF}, 0, -0x28000},   // -2.5
        {{0x5C, 0x3F}, 0, 0x147B},           // 5E-3 (= 0.005 has bits below 2^-16: 2.30)
    };
    cases[4].type = 1;
    // 0.005 times 2^30 is 5368709.12, rounded to the nearest. This has to be set before the loop,
    // as it replaces what the table's last row expects.
    cases[4].value = 5368709;
    for (const Case& c : cases) {
        int32_t err = 0;
        DictOperand v = realNumber(c.bytes, &err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(v.value, c.value);
    }
    int32_t err = 0;
    realNumber({0x1A, 0xA5}, &err);  // two points
    EXPECT_EQ(err, engineErrorCode(735, 45, kEngineMissingTable));
    // Both malformed numbers report the same code, so an error left from the first would let the
    // second check pass without proving anything.
    err = 0;
    realNumber({0x12}, &err);  // no end nibble
    EXPECT_EQ(err, engineErrorCode(735, 45, kEngineMissingTable));
}

// The map has three runs: 20 consecutive codes from 0x20 to glyphs 1 to 20, ten codes spaced 7
// apart from 0x4E00 to glyphs 21 to 30, and five from 0x1F600 to glyphs 31 to 35. The cases probe
// run ends and gaps: 0x33 is the twentieth code and gives 20, 0x34 lies just past it and gives 0.
TEST(CharMap, FormatsBuiltWithFontTools) {
    // One font per cmap layout; every code point agrees with fontTools' map.
    std::vector<uint8_t> bytes = makeFontWithFontTools(R"(
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4, cmap_format_12, CmapSubtable
names = ['.notdef'] + ['g%d' % i for i in range(1, 40)]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
mapping = {0x20 + i: names[1 + i] for i in range(20)}
mapping.update({0x4E00 + 7 * i: names[21 + i] for i in range(10)})
mapping.update({0x1F600 + i: names[31 + i] for i in range(5)})
fb.setupCharacterMap(mapping)
empty = TTGlyphPen(None).glyph()
fb.setupGlyf({n: empty for n in names})
fb.setupHorizontalMetrics({n: (500, 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Maps', 'styleName': 'Regular'})
fb.setupOS2(); fb.setupPost()
f = fb.font
# A symbol subtable and a format 6 subtable besides the Unicode ones.
sym = CmapSubtable.newSubtable(4); sym.platformID, sym.platEncID, sym.language = 3, 0, 0
sym.cmap = {0xF041: names[5]}
six = CmapSubtable.newSubtable(6); six.platformID, six.platEncID, six.language = 1, 0, 0
six.cmap = {0x41: names[6]}
f['cmap'].tables += [sym, six]
f.save(sys.argv[1])
)");
    ASSERT_FALSE(bytes.empty());
    OpenedFont font(bytes);
    ASSERT_NE(font.font, nullptr) << std::hex << font.err;
    // (3, 10) format 12 is preferred to (3, 1) format 4.
    EXPECT_EQ(font.font->charMapSubtable->format, 12u);
    struct Case {
        uint32_t code, glyph;
    } cases[] = {{0x20, 1}, {0x33, 20}, {0x34, 0}, {0x4E00, 21}, {0x4E07, 22}, {0x4E08, 0}, {0x1F604, 35}, {0x1F605, 0}};
    for (const Case& c : cases) EXPECT_EQ(FontFile::glyphForChar(&font.err, font.font, c.code), c.glyph) << c.code;
    // The font does carry a (3, 0) symbol subtable, but its mere presence must not make it a
    // symbol font when a Unicode one is chosen.
    EXPECT_FALSE(FontFile::isSymbolFont(font.font));
    EXPECT_EQ(font.err, 0);
}

// The answer hangs on the version string alone, as the fonts are otherwise alike. A Core number of
// 1.0.23 counts and 1.0.41 does not, and Core with no number after it is not enough.
TEST(FontFile, LogicalBacktrackPatterns) {
    for (auto [version, want] : std::initializer_list<std::pair<const char*, int>>{
             {"OTF 1.000;PS 001.000;Core 1.0.23;x", 1},
             {"OTF 1.000;PS 001.000;Core 1.0.41;x", 0},
             {"Version 1.00;Core;FontKitCore 2", 1},
             {"OTF 1.0;PS 1;Core", 0}}) {
        // The version is pasted into a Python string literal, so it may hold no quote or
        // backslash. It becomes name 5 on the Macintosh platform in Roman encoding. With the
        // Windows names off, the family name can only come from Mac Roman bytes, where the last
        // letter is 0x8E and must be decoded to U+00E9.
        std::vector<uint8_t> bytes = makeFontWithFontTools(std::string(R"(
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(['.notdef'])
fb.setupCharacterMap({})
fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph()})
fb.setupHorizontalMetrics({'.notdef': (500, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Caf\u00e9', 'styleName': 'Regular'}, windows=False, mac=True)
fb.font['name'].setName(")") + version + R"(", 5, 1, 0, 0)
fb.setupOS2(); fb.setupPost()
fb.font.save(sys.argv[1])
)");
        ASSERT_FALSE(bytes.empty());
        OpenedFont font(bytes);
        ASSERT_NE(font.font, nullptr);
        EXPECT_EQ(FontFile::hasLogicalBacktrack(font.font), want) << version;
        // The only family name is the Mac Roman one.
        struct Names {
            // Must stay the first member: the callback gets a pointer to it and casts that back to
            // the whole struct.
            FontFile::FamilyNameCallback base;
            std::u16string name;
        } names{{[](FontFile::FamilyNameCallback* self, const uint16_t* units, int32_t count, int, int) {
                     reinterpret_cast<Names*>(self)->name.assign(reinterpret_cast<const char16_t*>(units), size_t(count));
                     return 1;
                 }},
                {}};
        EXPECT_EQ(FontFile::familyName(&font.err, font.font, &names.base), 1);
        EXPECT_EQ(names.name, u"Caf\u00e9");
    }
}

TEST(GlyphScaler, LcdAndMonoBitmaps) {
    OpenedFont font(readWholeFile(kDejaVuSans));
    ASSERT_NE(font.font, nullptr);
    int32_t err = 0;
    GlyphScaler* s = GlyphScaler::create(defaultEngineAllocator(), &err, font.font, defaultEngineAllocator(), kRenderGray, 0);
    ASSERT_NE(s, nullptr);
    uint32_t g = FontFile::glyphForChar(&err, font.font, 'H');
    GlyphTransform t = {20 << 16, 0, 0, 20 << 16, (3 << 16) + 0xC000, 0};  // tx = 3.75
    GlyphBitmap gray = {}, lcd = {}, mono = {};
    GlyphScaler::getBitmap(s, &err, g, t, &gray);
    GlyphScaler::setRenderMode(s, &err, kRenderLcd);
    GlyphScaler::getBitmap(s, &err, g, t, &lcd);
    GlyphScaler::setRenderMode(s, &err, kRenderMono);
    GlyphScaler::getBitmap(s, &err, g, t, &mono);
    // One error word runs through every call above and is not cleared between them, so this single
    // check covers all three renders.
    ASSERT_EQ(err, 0);
    // LCD: three bytes per pixel; the origin moved by the integer part of tx.
    EXPECT_EQ(lcd.pitch, lcd.width * 3);
    // The whole 3 of tx = 3.75 goes into the origin, not into blank columns of the bitmap.
    EXPECT_GE(lcd.originX, 3);
    EXPECT_NEAR(lcd.originX, gray.originX, 1);
    EXPECT_EQ(mono.pitch, (mono.width + 7) / 8);
    EXPECT_EQ(mono.width, gray.width);
    // Mono bits are the gray pixels at or above the threshold.
    for (int32_t r = 0; r < gray.height; r++)
        for (int32_t x = 0; x < gray.width; x++) {
            // Mono rows are packed with the leftmost pixel in the top bit: x = 10 is in byte 1,
            // shifted down by 5.
            bool bit = (mono.pixels[r * mono.pitch + x / 8] >> (7 - x % 8)) & 1;
            EXPECT_EQ(bit, gray.pixels[r * gray.pitch + x] >= 128) << r << "," << x;
        }
    std::free(gray.pixels);
    std::free(lcd.pixels);
    std::free(mono.pixels);
    GlyphScaler::destroy(s);
}

}  // namespace
}  // namespace tuvo
