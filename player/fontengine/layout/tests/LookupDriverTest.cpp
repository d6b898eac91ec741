// The lookup driver on small fonts made by fontTools at test time, most of
// them hostile (lookups that nest themselves, substitutions that multiply
// the run, nested lookups that change the run's length before later
// records), on real fonts with a
// refusing filter, and the legacy kerning table on hand-made tables.

#include "player/fontengine/layout/LookupDriver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "player/fontengine/layout/TextShaper.h"
#include "player/fontengine/layout/tests/ShapingTestSupport.h"
#include "player/fontengine/layout/tests/UnicodeTestData.h"
#include "tools/tests/TempDirectory.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

// The fonts of make-layout-fonts.py, written once per test process.
std::string hostileFont(const char* name) {
    static test::TempDirectory folder("tuvo-hostile");
    static std::string dir = [] {
        if (folder.path.empty()) return std::string();
        std::string command = "/usr/bin/python3 " + tuvo::test::testDataPath("TUVO_FONTLAYOUT_TEST_DIR") + "/make-layout-fonts.py " + folder.path;
        if (std::system(command.c_str()) != 0) return std::string();
        return folder.path;
    }();
    return dir.empty() ? std::string() : dir + "/" + name;
}

struct Shaped {
    std::vector<test::ShapedGlyph> glyphs;
    int32_t err = 0;
    uint32_t count = 0;
};

Shaped shapeHostile(const char* name, const std::string& text) {
    test::LoadedFont font(hostileFont(name));
    Shaped out;
    if (!font.font) {
        ADD_FAILURE() << "fontTools (python3-fonttools) did not write " << name;
        return out;
    }
    GlyphRun* run = test::runOfText(font.font, test::utf16Of(text), 0);
    analyzeText(run, 0, run->count);
    shapeRun(run, 0, run->count, nullptr, 0);
    out.err = run->err;
    out.count = run->count;
    out.glyphs = test::shapedGlyphs(run);
    GlyphRun::destroy(run);
    return out;
}

TEST(LookupDriver, SelfNestingLookupEndsInAnErrorCode) {
    Shaped s = shapeHostile("self-nesting.ttf", "abab");
    EXPECT_EQ(s.err, kLayoutNestingTooDeep);
    EXPECT_EQ(s.count, 4u);
}

TEST(LookupDriver, FanOutOfSelfNestingLookupsIsBoundedByTheBudget) {
    // Four nested records per level, each running the lookup again: without
    // a budget 4^depth subtable tries per position.
    Shaped s = shapeHostile("fan-out.ttf", std::string(64, 'a'));
    EXPECT_TRUE(s.err == kLayoutNestingTooDeep || s.err == kLayoutOperationBudget) << std::hex << s.err;
    EXPECT_EQ(s.count, 64u);
}

TEST(LookupDriver, ALookupDeclaringMoreSubtablesThanItsTableHoldsTriesOnlyThoseInside) {
    // The nested lookup (a -> b) declares 65535 subtables in a table of a
    // hundred bytes: trying each at the first c would spend the run's whole
    // operation budget, and the later a's would stay.
    Shaped s = shapeHostile("damaged-count.ttf", "acacacac");
    EXPECT_NE(s.err, kLayoutOperationBudget) << std::hex << s.err;
    ASSERT_EQ(s.glyphs.size(), 8u);
    for (size_t i = 0; i < s.glyphs.size(); ++i)
        EXPECT_EQ(s.glyphs[i].glyph, i % 2 == 0 ? 2u : 3u) << i;  // b, c
}

TEST(LookupDriver, ExplosiveMultipleSubstitutionStopsAtTheLengthBound) {
    // 30 lookups a -> a a a a would make 4^30 glyphs of each a.
    for (size_t length : {1u, 100u}) {
        Shaped s = shapeHostile("explosive.ttf", std::string(length, 'a'));
        EXPECT_EQ(s.err, kGlyphRunTooLong);
        EXPECT_LE(s.count, length + kRunGrowthFactor * std::max<size_t>(length, kRunGrowthFloor));
        EXPECT_GT(s.count, length);
    }
}

TEST(LookupDriver, LaterNestedRecordsFollowALengthChangeAsHarfBuzzDoes) {
    // "a b c": the first record makes a into three glyphs; the second record's
    // input index then counts over the grown sequence (HarfBuzz's reading of
    // the format, and OpenType's), so it lands on the third a and changes
    // nothing, and no position points outside the run.
    for (const char* text : {"abc", "abcabc", "xabcb"}) {
        SCOPED_TRACE(text);
        std::string path = hostileFont("grow-then-change.ttf");
        Shaped s = shapeHostile("grow-then-change.ttf", text);
        EXPECT_EQ(s.err, 0);
        std::vector<test::ShapedGlyph> expected = test::shapeWithHarfBuzz(path, text, "-kern");
        ASSERT_FALSE(expected.empty()) << "hb-shape did not run";
        for (size_t i = 0; i < s.glyphs.size() && i < expected.size(); ++i)
            if (s.glyphs[i].cluster < 0) s.glyphs[i].cluster = expected[i].cluster;
        EXPECT_EQ(test::describe(s.glyphs), test::describe(expected));
    }
}

TEST(LookupDriver, RecordBeyondAShrunkInputIsAnErrorCode) {
    // "a b" merge into x: the record for input 2 has no glyph left to act on.
    std::string path = hostileFont("merge-then-change.ttf");
    Shaped s = shapeHostile("merge-then-change.ttf", "abcab");
    EXPECT_EQ(s.err, kLayoutNestedRecordBeyondInput);
    std::vector<test::ShapedGlyph> expected = test::shapeWithHarfBuzz(path, "abcab", "-kern");
    ASSERT_FALSE(expected.empty()) << "hb-shape did not run";
    // The error ends shaping before advances; the glyphs are HarfBuzz's.
    ASSERT_EQ(s.glyphs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s.glyphs[i].glyph, expected[i].glyph);
        EXPECT_EQ(s.glyphs[i].cluster, expected[i].cluster);
    }
}

TEST(LookupDriver, ReverseChainingIsReportedAndSkipped) {
    Shaped s = shapeHostile("reverse-chaining.ttf", "ab");
    EXPECT_EQ(s.err, kLayoutUnsupportedSubtable);
    ASSERT_EQ(s.glyphs.size(), 2u);
    EXPECT_EQ(s.glyphs[0].glyph, 1u);  // a stays a
}

TEST(LookupDriver, LigatureOverAnIgnoredMarkLeavesTheMarkAfterIt) {
    std::string path = hostileFont("mark-between.ttf");
    for (const char* text : {"a\u0301b", "ab", "a\u0301\u0301bc"}) {
        SCOPED_TRACE(text);
        Shaped s = shapeHostile("mark-between.ttf", text);
        EXPECT_EQ(s.err, 0);
        std::vector<test::ShapedGlyph> expected = test::shapeWithHarfBuzz(path, text, "-kern");
        ASSERT_FALSE(expected.empty()) << "hb-shape did not run";
        // Glyph ids only: without GPOS HarfBuzz places marks by its own
        // fallback, and it gives a mark inside a ligature the ligature's
        // cluster where the mark's record keeps its own position here.
        ASSERT_EQ(s.glyphs.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(s.glyphs[i].glyph, expected[i].glyph) << i;
    }
}

TEST(LookupDriver, RangeOutsideTheRunIsAnErrorCode) {
    test::LoadedFont font(test::kDejaVuSans);
    ASSERT_NE(font.font, nullptr);
    GlyphRun* run = test::runOfText(font.font, u"office", 0);
    const uint32_t liga = fontTag('l', 'i', 'g', 'a');
    int32_t end = applyLayoutFeatures(font.font, kGsubTag, fontTag('l', 'a', 't', 'n'), fontTag('d', 'f', 'l', 't'),
                                      &liga, 1, run, 0, 60, 0, 60, nullptr);
    EXPECT_EQ(end, 60);
    EXPECT_EQ(run->err, kLayoutRecordOutOfRange);
    GlyphRun::destroy(run);
}

int refuseAll(const LayoutFilter*, const GlyphRun*, const uint32_t*, uint32_t, const uint32_t*, uint32_t) { return 0; }

TEST(LookupDriver, RefusingFilterLeavesTheRunUnchanged) {
    test::LoadedFont font(test::kDejaVuSans);
    ASSERT_NE(font.font, nullptr);
    GlyphRun* run = test::runOfText(font.font, u"office AVA", 0);
    int32_t err = 0;
    for (uint32_t i = 0; i < run->count; ++i) run->glyphs[i].code = FontFile::glyphForChar(&err, font.font, run->glyphs[i].code);
    std::vector<test::ShapedGlyph> before = test::shapedGlyphs(run);
    const uint32_t tags[] = {fontTag('l', 'i', 'g', 'a'), fontTag('k', 'e', 'r', 'n')};
    LayoutFilter refuse = {refuseAll};
    int32_t n = static_cast<int32_t>(run->count);
    EXPECT_EQ(applyLayoutFeatures(font.font, kGsubTag, fontTag('l', 'a', 't', 'n'), fontTag('d', 'f', 'l', 't'), tags, 2,
                                  run, 0, n, 0, n, &refuse),
              n);
    EXPECT_EQ(applyLayoutFeatures(font.font, kGposTag, fontTag('l', 'a', 't', 'n'), fontTag('d', 'f', 'l', 't'), tags, 2,
                                  run, 0, n, 0, n, &refuse),
              n);
    EXPECT_EQ(run->err, 0);
    EXPECT_EQ(test::describe(test::shapedGlyphs(run)), test::describe(before));
    // Without the filter the ligature forms and the range end moves.
    EXPECT_EQ(applyLayoutFeatures(font.font, kGsubTag, fontTag('l', 'a', 't', 'n'), fontTag('d', 'f', 'l', 't'), tags, 1,
                                  run, 0, n, 0, n, nullptr),
              n - 2);
    GlyphRun::destroy(run);
}

TEST(LookupDriver, BadRequestsRecordTheirCodes) {
    test::LoadedFont font(test::kDejaVuSans);
    ASSERT_NE(font.font, nullptr);
    int32_t err = 0;
    const uint32_t liga = fontTag('l', 'i', 'g', 'a');
    EXPECT_FALSE(layoutHasLookupsFor(font.font, &err, fontTag('k', 'e', 'r', 'n'), 0, 0, &liga, 1));
    EXPECT_EQ(err, kLayoutFeaturesBadArgument);
    err = 0;
    EXPECT_TRUE(layoutHasLookupsFor(font.font, &err, kGsubTag, fontTag('l', 'a', 't', 'n'), fontTag('d', 'f', 'l', 't'),
                                    &liga, 1));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(runLookups(defaultEngineAllocator(), &err, nullptr, kGsubTag, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                         7, nullptr, false, nullptr),
              7);
    EXPECT_EQ(err, kLayoutDriverBadArgument);
}

// A "kern" table in the Microsoft form from (coverage, pairs) subtables.
std::vector<uint8_t> kernTable(const std::vector<std::pair<uint32_t, std::vector<std::array<int32_t, 3>>>>& subtables) {
    test::TableBytes t;
    t.u16(0);
    t.u16(static_cast<uint32_t>(subtables.size()));
    for (const auto& [coverage, pairs] : subtables) {
        t.u16(0);
        t.u16(static_cast<uint32_t>(14 + 6 * pairs.size()));
        t.u16(coverage);
        t.u16(static_cast<uint32_t>(pairs.size()));
        t.u16(0);
        t.u16(0);
        t.u16(0);
        for (const auto& p : pairs) {
            t.u16(static_cast<uint32_t>(p[0]));
            t.u16(static_cast<uint32_t>(p[1]));
            t.u16(static_cast<uint32_t>(p[2]) & 0xFFFF);
        }
    }
    return t.bytes;
}

TEST(KernTable, PairsOfUsableSubtablesAddUp) {
    struct Row {
        uint32_t left, right;
        int32_t x;
    };
    // Subtable 1 and 3 are horizontal kerning; subtable 2 holds minimum
    // values (coverage bit 1) and is ignored.
    std::vector<uint8_t> bytes = kernTable({{0x0001, {{{3, 4, -50}}, {{3, 9, 20}}, {{7, 1, -5}}}},
                                            {0x0003, {{{3, 4, -1000}}}},
                                            {0x0001, {{{3, 4, -7}}, {{8, 8, 30}}}}});
    int32_t err = 0;
    FontTableReader* reader = createBytesTableReader(defaultEngineAllocator(), &err, bytes.data(),
                                                     static_cast<int64_t>(bytes.size()));
    KernTable* kern = readKernTable(defaultEngineAllocator(), &err, reader);
    ASSERT_NE(kern, nullptr);
    for (Row row : {Row{3, 4, -57}, Row{3, 9, 20}, Row{7, 1, -5}, Row{8, 8, 30}, Row{4, 3, 0}, Row{0, 0, 0},
                    Row{9, 3, 0}}) {
        int32_t x = 1, y = 1;
        KernTable::pairAdjustment(kern, &err, row.left, row.right, &x, &y);
        EXPECT_EQ(x, row.x) << row.left << " " << row.right;
        EXPECT_EQ(y, 0);
    }
    EXPECT_EQ(err, 0);
    KernTable::destroy(kern);
    reader->release();
}

TEST(KernTable, UnknownVersionAndEmptyTables) {
    test::TableBytes t;
    t.u32(0x00020000);
    int32_t err = 0;
    FontTableReader* reader = createBytesTableReader(defaultEngineAllocator(), &err, t.bytes.data(),
                                                     static_cast<int64_t>(t.bytes.size()));
    EXPECT_EQ(readKernTable(defaultEngineAllocator(), &err, reader), nullptr);
    EXPECT_EQ(err, kKernHeaderVersion);
    reader->release();
    err = 0;
    std::vector<uint8_t> onlyVertical = kernTable({{0x0000, {{{1, 2, 3}}}}});
    reader = createBytesTableReader(defaultEngineAllocator(), &err, onlyVertical.data(),
                                    static_cast<int64_t>(onlyVertical.size()));
    EXPECT_EQ(readKernTable(defaultEngineAllocator(), &err, reader), nullptr);
    EXPECT_EQ(err, 0);
    reader->release();
}

}  // namespace
}  // namespace tuvo
