// Glyph classes, lookup-flag skipping and ligature carets: DejaVu Sans's
// GDEF against fontTools, and a hand-made GDEF for mark glyph sets and
// carets (the Debian fonts at hand have neither).

#include "player/fontengine/layout/GlyphDefinitions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "player/fontengine/layout/tests/UnicodeTestData.h"

namespace tuvo {
namespace {

// Answers to glyph questions are checked two ways. The first test walks every glyph id of a real
// font and compares class and skip results with lines printed by a fontTools helper. The others
// query single glyphs of a small table assembled in memory, where each offset is written as zero
// and patched once its target's place is known. GlyphDefinitions only joins a table reader, an
// optional class cache and an error slot. That slot keeps its value between calls, so checks that
// provoke an error come after those that expect none.
TEST(GlyphDefinitions, DejaVuClassesAndFlagsMatchFontTools) {
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::vector<uint8_t> bytes = test::readFileBytes(path);
    ASSERT_FALSE(bytes.empty());
    int32_t err = 0;
    MemoryFontSource* source =
        createMemoryFontSource(defaultEngineAllocator(), &err, bytes.data(), bytes.size(), kMemoryFontSource, nullptr);
    ASSERT_NE(source, nullptr);
    FontTableReader* gdef = openSourceTable(defaultEngineAllocator(), &err, &source->base, 0, fontTag('G', 'D', 'E', 'F'));
    ASSERT_NE(gdef, nullptr);
    std::vector<std::string> lines = test::layoutOracleLines(path, "GDEF");
    ASSERT_FALSE(lines.empty()) << "fontTools (python3-fonttools) did not run";
    uint32_t glyphCount = 0;
    std::vector<uint32_t> classes, attach;
    // A line is a word and one or two numbers. The "glyphs" line has to come first, because it
    // sizes the vectors that the other two kinds index directly.
    for (const std::string& line : lines) {
        std::istringstream w(line);
        std::string kind;
        uint32_t a = 0, b = 0;
        w >> kind >> a >> b;
        if (kind == "glyphs") {
            glyphCount = a;
            // Glyphs without a line of their own keep class 0 and attachment class 0, and are
            // still compared below.
            classes.assign(a, 0);
            attach.assign(a, 0);
        } else if (kind == "class") {
            classes[a] = b;
        } else if (kind == "markclass") {
            attach[a] = b;
        }
    }
    GlyphClassCache* cache = createGlyphClassCache(defaultEngineAllocator(), &err, gdef);
    GlyphDefinitions defs{gdef, cache, &err};
    // The first three values ignore bases, ligatures and marks in turn, and 0x000E all three.
    // 0x0010 asks for a filtering set, the high byte names an attachment class, and 0x0001
    // concerns direction only, so it must hide nothing.
    const uint32_t flags[] = {0x0002, 0x0004, 0x0008, 0x000E, 0x0010, 0x0100, 0x0200, 0x0300, 0x0001};
    int wrongClasses = 0, wrongSkips = 0, marks = 0;
    for (uint32_t g = 0; g < glyphCount; ++g) {
        if (glyphClassOf(&defs, g) != classes[g]) ++wrongClasses;
        if (classes[g] == kGlyphClassMark) ++marks;
        for (uint32_t flag : flags) {
            bool expected = false;
            switch (classes[g]) {
            case kGlyphClassBase: expected = flag & kLookupIgnoreBaseGlyphs; break;
            case kGlyphClassLigature: expected = flag & kLookupIgnoreLigatures; break;
            // The high byte names the one attachment class that stays visible: under 0x0200 a mark
            // of class 2 is kept and marks of class 0 or 1 are hidden. A zero high byte hides
            // nothing.
            case kGlyphClassMark:
                // This table is version 1.0: a filtering set hides every mark.
                expected = (flag & (kLookupIgnoreMarks | kLookupUseMarkFilteringSet)) != 0 ||
                           ((flag >> 8) != 0 && attach[g] != (flag >> 8));
                break;
            default: break;
            }
            if (skipsGlyph(&defs, g, flag, 0) != expected) ++wrongSkips;
        }
    }
    EXPECT_EQ(wrongClasses, 0);
    EXPECT_EQ(wrongSkips, 0);
    // Without a single mark in the font the mark branch would never run and the skip comparison
    // would prove little.
    EXPECT_GT(marks, 0);
    EXPECT_EQ(err, 0);
    GlyphClassCache::destroy(cache);
    gdef->release();
    source->base.destroy(&source->base);
}

// Glyphs 10 base, 11 and 14 ligatures, 12 and 13 marks (attachment classes
// 1 and 2); one mark glyph set holding 12; carets 100, 200, 300 on glyph 11
// and a contour-point caret on glyph 14.
std::vector<uint8_t> handMadeGdef(uint32_t version) {
    test::TableBytes t;
    t.u32(version);
    size_t classDefField = t.u16(0);
    // The zero offset says that there is no attachment point list.
    t.u16(0);
    size_t caretField = t.u16(0);
    size_t attachField = t.u16(0);
    // This field is written for version 1.0 too, although that header ends after 12 bytes, just
    // before it. A reader must therefore go by the version and not by a nonzero value here.
    size_t setsField = t.u16(0);
    t.put16(classDefField, static_cast<uint32_t>(t.bytes.size()));
    // Format 1, first glyph 10, five classes: 10 to 14 get 1, 2, 3, 3, 2. Glyph 15 falls just past
    // the range and so has no class.
    for (uint32_t v : {1u, 10u, 5u, 1u, 2u, 3u, 3u, 2u}) t.u16(v);
    t.put16(attachField, static_cast<uint32_t>(t.bytes.size()));
    for (uint32_t v : {1u, 12u, 2u, 1u, 2u}) t.u16(v);
    size_t sets = t.bytes.size();
    t.put16(setsField, static_cast<uint32_t>(sets));
    t.u16(1);
    t.u16(1);
    t.u32(0);
    // Coverage offsets are 32 bits wide here and count from the start of the sets table: 2 + 2 + 4
    // bytes give 8.
    t.put32(sets + 4, static_cast<uint32_t>(t.bytes.size() - sets));
    for (uint32_t v : {1u, 1u, 12u}) t.u16(v);
    size_t list = t.bytes.size();
    t.put16(caretField, static_cast<uint32_t>(list));
    size_t coverageField = t.u16(0);
    t.u16(2);
    // These two offsets follow coverage order, so the first belongs to glyph 11 and the second to
    // glyph 14.
    size_t lig11 = t.u16(0);
    size_t lig14 = t.u16(0);
    t.put16(coverageField, static_cast<uint32_t>(t.bytes.size() - list));
    for (uint32_t v : {1u, 2u, 11u, 14u}) t.u16(v);
    size_t glyph11 = t.bytes.size();
    t.put16(lig11, static_cast<uint32_t>(glyph11 - list));
    t.u16(3);
    size_t c1 = t.u16(0), c2 = t.u16(0), c3 = t.u16(0);
    // Caret offsets count from the glyph's own table, not from the list: a count and three offsets
    // take 8 bytes, so the carets lie at 8, 12 and 18.
    t.put16(c1, static_cast<uint32_t>(t.bytes.size() - glyph11));
    t.u16(1);
    t.u16(100);
    t.put16(c2, static_cast<uint32_t>(t.bytes.size() - glyph11));
    // Format 3 adds a device table offset after the coordinate; zero means no adjustment, so the
    // caret reads as plain 200.
    t.u16(3);
    t.u16(200);
    t.u16(0);
    t.put16(c3, static_cast<uint32_t>(t.bytes.size() - glyph11));
    t.u16(1);
    t.u16(300);
    size_t glyph14 = t.bytes.size();
    t.put16(lig14, static_cast<uint32_t>(glyph14 - list));
    t.u16(1);
    t.u16(4);
    t.u16(2);
    t.u16(7);
    return t.bytes;
}

TEST(GlyphDefinitions, MarkFilteringSetsAndAttachmentTypes) {
    std::vector<uint8_t> bytes = handMadeGdef(0x00010002);
    int32_t err = 0;
    FontTableReader* gdef =
        createBytesTableReader(defaultEngineAllocator(), &err, bytes.data(), static_cast<int64_t>(bytes.size()));
    // A format-1 class definition makes no cache; lookups still answer.
    EXPECT_EQ(createGlyphClassCache(defaultEngineAllocator(), &err, gdef), nullptr);
    GlyphDefinitions defs{gdef, nullptr, &err};
    EXPECT_EQ(glyphClassOf(&defs, 10), kGlyphClassBase);
    EXPECT_EQ(glyphClassOf(&defs, 12), kGlyphClassMark);
    EXPECT_EQ(glyphClassOf(&defs, 15), kGlyphClassNone);
    // The set limits marks only: 12 is in it and stays, 13 is not and is hidden, and base 10 is
    // untouched.
    EXPECT_FALSE(skipsGlyph(&defs, 12, kLookupUseMarkFilteringSet, 0));
    EXPECT_TRUE(skipsGlyph(&defs, 13, kLookupUseMarkFilteringSet, 0));
    EXPECT_FALSE(skipsGlyph(&defs, 10, kLookupUseMarkFilteringSet, 0));
    EXPECT_FALSE(skipsGlyph(&defs, 12, 0x0100, 0));
    EXPECT_TRUE(skipsGlyph(&defs, 13, 0x0100, 0));
    EXPECT_FALSE(skipsGlyph(&defs, 10, 0x0100, 0));
    EXPECT_EQ(err, 0);
    // Index 1 is past the only set, so the mark is hidden and the error recorded.
    EXPECT_TRUE(skipsGlyph(&defs, 12, kLookupUseMarkFilteringSet, 1));
    EXPECT_EQ(err, kMarkGlyphSetBad);
    GlyphDefinitions none{nullptr, nullptr, &err};
    EXPECT_FALSE(skipsGlyph(&none, 12, kLookupIgnoreMarks, 0));
    // The reader was given a pointer into bytes, so it goes before the vector is assigned again.
    gdef->release();

    // Version 1.0 has no mark glyph sets: a filtering set hides every mark.
    bytes = handMadeGdef(0x00010000);
    err = 0;
    gdef = createBytesTableReader(defaultEngineAllocator(), &err, bytes.data(), static_cast<int64_t>(bytes.size()));
    defs.gdef = gdef;
    EXPECT_TRUE(skipsGlyph(&defs, 12, kLookupUseMarkFilteringSet, 0));
    EXPECT_EQ(err, 0);
    gdef->release();
}

TEST(GlyphDefinitions, LigatureCarets) {
    std::vector<uint8_t> bytes = handMadeGdef(0x00010002);
    int32_t err = 0;
    FontTableReader* gdef =
        createBytesTableReader(defaultEngineAllocator(), &err, bytes.data(), static_cast<int64_t>(bytes.size()));
    int32_t values[4] = {-7, -7, -7, -7};
    // Three carets do not fit in two slots: the call returns the full count and leaves the first
    // slot alone, so a caller can ask for the size first.
    EXPECT_EQ(ligatureCaretsOf(&err, gdef, 11, values, 2), 3);
    EXPECT_EQ(values[0], -7);
    EXPECT_EQ(ligatureCaretsOf(&err, gdef, 11, values, 4), 3);
    EXPECT_EQ((std::vector<int32_t>(values, values + 4)), (std::vector<int32_t>{100, 200, 300, -7}));
    EXPECT_EQ(ligatureCaretsOf(&err, gdef, 10, values, 4), 0);
    EXPECT_EQ(err, 0);
    // A caret given as a contour point has no coordinate in the table; -1 with an error tells this
    // apart from 0, which means no carets.
    EXPECT_EQ(ligatureCaretsOf(&err, gdef, 14, values, 4), -1);
    EXPECT_EQ(err, kCaretValueContourPoint);
    EXPECT_EQ(ligatureCaretsOf(&err, gdef, 11, values, 4), 0);  // an error already recorded
    gdef->release();
}

}  // namespace
}  // namespace tuvo
