// Layout common tables of real fonts against what fontTools reads from them:
// lookup schedules of every language system, the coverage of substitution
// subtables and the GDEF glyph classes. Plus the selection rules on small
// hand-made tables.

#include "player/fontengine/layout/LookupSchedule.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "player/fontengine/layout/tests/UnicodeTestData.h"

namespace tuvo {
namespace {

// The source is made over bytes' own storage, so bytes is declared first and the destructor body
// destroys the source while the vector is still alive. A file that cannot be read leaves source
// null, which the tests assert on before they go further.
struct Font {
    std::vector<uint8_t> bytes;
    MemoryFontSource* source = nullptr;
    int32_t err = 0;
    explicit Font(const char* path) : bytes(test::readFileBytes(path)) {
        if (!bytes.empty())
            source = createMemoryFontSource(defaultEngineAllocator(), &err, bytes.data(), bytes.size(),
                                            kMemoryFontSource, nullptr);
    }
    ~Font() {
        if (source) source->base.destroy(&source->base);
    }
    // Returns null both when the source failed to load and when the font has no such table, so a
    // caller can skip an absent table. A reader that is returned belongs to the caller, who ends
    // it with release().
    FontTableReader* open(uint32_t tag) {
        if (!source || !source->base.hasTable(&err, &source->base, 0, tag)) return nullptr;
        return openSourceTable(defaultEngineAllocator(), &err, &source->base, 0, tag);
    }
};

// Tags arrive from fontTools as hexadecimal numbers because words() splits at spaces: "TRK " as
// text would lose its last character, while 54524B20 stays one word.
uint32_t parseTag(const std::string& hex) { return static_cast<uint32_t>(std::stoul(hex, nullptr, 16)); }

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/opentype/freefont/FreeSerif.otf",
};

// The fontTools lines drive the test: a "glyphs" line gives the glyph count, each "schedule" line
// asks for one selection and lists its result, and each "coverage" line lists the glyphs of one
// subtable. The "class" lines are read later, in a second pass.
TEST(LookupSchedule, MatchesFontToolsOnRealFonts) {
    for (const char* path : kFonts) {
        for (const char* tableName : {"GSUB", "GPOS"}) {
            SCOPED_TRACE(std::string(path) + " " + tableName);
            Font font(path);
            // A font that is not installed fails the test here instead of being skipped.
            ASSERT_NE(font.source, nullptr);
            std::vector<std::string> lines = test::layoutOracleLines(path, tableName);
            ASSERT_FALSE(lines.empty()) << "fontTools (python3-fonttools) did not run";
            uint32_t tag = fontTag(tableName[0], tableName[1], tableName[2], tableName[3]);
            FontTableReader* table = font.open(tag);
            // A font may lack GSUB or GPOS; that pairing is then left out, without counting as a
            // failure.
            if (!table) continue;
            int32_t err = 0;
            // The 16-bit lookup list offset stands at byte 8 of both GSUB and GPOS, after the
            // version and the script and feature list offsets.
            uint32_t lookupList = table->readU16(&err, 8);
            // A schedule holds lookup offsets from the start of the table, while fontTools reports
            // lookup indices, so this map turns one into the other. When two indices share an
            // offset, emplace keeps the lower one.
            std::map<uint32_t, int32_t> indexOfOffset;
            uint32_t lookupCount = table->readU16(&err, lookupList);
            for (uint32_t i = 0; i < lookupCount; ++i)
                indexOfOffset.emplace(lookupList + table->readU16(&err, lookupList + 2 + 2 * i), static_cast<int32_t>(i));
            // The "glyphs" line has to come before the "coverage" lines, because their expected
            // arrays are sized by this count.
            uint32_t glyphCount = 0;
            int schedules = 0;
            for (const std::string& line : lines) {
                std::vector<std::string> w = words(line);
                if (w[0] == "glyphs") glyphCount = static_cast<uint32_t>(std::stoul(w[1]));
                if (w[0] == "schedule") {
                    std::vector<uint32_t> tags;
                    // A lone "-" stands for an empty tag list, which keeps the later words at
                    // fixed positions. The schedule is then built from zero tags.
                    if (w[3] != "-") {
                        std::stringstream list(w[3]);
                        std::string t;
                        while (std::getline(list, t, ',')) tags.push_back(parseTag(t));
                    }
                    LayoutFeatureSet* set =
                        selectLanguageSystem(defaultEngineAllocator(), &err, table, parseTag(w[1]), parseTag(w[2]), false);
                    ASSERT_NE(set, nullptr);
                    LookupSchedule* s = buildLookupSchedule(defaultEngineAllocator(), &err, table, set, tags.data(),
                                                            static_cast<uint32_t>(tags.size()));
                    ASSERT_NE(s, nullptr);
                    // The result is written as "lookup:position" pairs, the form fontTools lines
                    // use from word 4 on. Lookup 7 asked for by the third tag becomes "7:2".
                    std::string got;
                    for (uint32_t i = 0; i < s->count; ++i)
                        got += (got.empty() ? "" : " ") + std::to_string(indexOfOffset[s->lookupOffsets[i]]) + ":" +
                               std::to_string(s->featurePositions[i]);
                    std::string expected;
                    for (size_t k = 4; k < w.size(); ++k) expected += (k > 4 ? " " : "") + w[k];
                    // An empty schedule is spelled "-" in the expected line, so an empty result is
                    // turned into the same mark before comparing.
                    EXPECT_EQ(got.empty() ? "-" : got, expected) << line;
                    EXPECT_EQ(LookupSchedule::hasLookups(defaultEngineAllocator(), &err, s), s->count != 0);
                    LookupSchedule::destroy(s);
                    LayoutFeatureSet::destroy(set);
                    ++schedules;
                }
                if (w[0] == "coverage") {
                    // The lookup list starts with a 16-bit count, hence the 2 before the array of
                    // 16-bit offsets. These offsets count from the lookup list, not from the
                    // table.
                    uint32_t lookup = lookupList + table->readU16(&err, lookupList + 2 + 2 * std::stoul(w[1]));
                    // Type, flag and subtable count take the first 6 bytes of a lookup; the
                    // subtable offsets follow and count from the lookup itself.
                    uint32_t sub = lookup + table->readU16(&err, lookup + 6 + 2 * std::stoul(w[2]));
                    // GSUB type 7 is an extension: its subtable only holds the real type and a
                    // 32-bit offset, counted from the extension subtable. Without this step the
                    // coverage offset would be read from the wrapper.
                    if (table->readU16(&err, lookup) == 7) sub += table->readU32(&err, sub + 4);
                    uint32_t coverage = sub + table->readU16(&err, sub + 2);
                    // Glyphs are listed from word 3 in coverage order, so the glyph in word 3 has
                    // index 0 and the one in word 5 has index 2. Glyphs that are not listed must
                    // come back as kNotCovered.
                    std::vector<uint32_t> expected(glyphCount, kNotCovered);
                    for (size_t k = 3; k < w.size(); ++k) expected[std::stoul(w[k])] = static_cast<uint32_t>(k - 3);
                    int wrong = 0;
                    // The loop runs over the whole font and not just the listed glyphs, so a glyph
                    // wrongly reported as covered is counted too. One total is checked at the end,
                    // which avoids thousands of messages.
                    for (uint32_t g = 0; g < glyphCount; ++g)
                        if (coverageIndex(table, &err, g, coverage) != expected[g]) ++wrong;
                    EXPECT_EQ(wrong, 0) << line.substr(0, 80);
                }
            }
            EXPECT_EQ(err, 0);
            // Without this check, output that holds no "schedule" line would let the test pass
            // with nothing compared.
            EXPECT_GT(schedules, 0);
            // GDEF does not depend on which of the two tables is under test, so its classes are
            // compared once per font, during the GSUB pass.
            if (std::string(tableName) == "GSUB") {
                // GDEF glyph classes through the same class lookup.
                FontTableReader* gdef = font.open(fontTag('G', 'D', 'E', 'F'));
                if (gdef) {
                    // The glyph class definition offset follows the 4-byte version. Zero means the
                    // font defines no classes, and the comparison loop below then does not run.
                    uint32_t classDef = gdef->readU16(&err, 4);
                    // A glyph that no class lists belongs to class 0, so the array starts at 0 and
                    // "class" lines fill in the rest.
                    std::vector<uint32_t> expected(glyphCount, 0);
                    for (const std::string& line : lines) {
                        std::vector<std::string> w = words(line);
                        if (w[0] == "class") expected[std::stoul(w[1])] = static_cast<uint32_t>(std::stoul(w[2]));
                    }
                    int wrong = 0;
                    for (uint32_t g = 0; g < glyphCount && classDef != 0; ++g)
                        if (classOf(gdef, &err, g, classDef) != expected[g]) ++wrong;
                    EXPECT_EQ(wrong, 0);
                    gdef->release();
                }
            }
            table->release();
        }
    }
}

constexpr uint32_t kLatn = fontTag('l', 'a', 't', 'n');
// DFLT is a script tag and dflt a language tag; they differ only in case and are not
// interchangeable. Language tags of three letters are padded with a space to four bytes.
constexpr uint32_t kDFLT = fontTag('D', 'F', 'L', 'T');
constexpr uint32_t kDflt = fontTag('d', 'f', 'l', 't');
constexpr uint32_t kTRK = fontTag('T', 'R', 'K', ' ');
constexpr uint32_t kDEU = fontTag('D', 'E', 'U', ' ');
constexpr uint32_t kLiga = fontTag('l', 'i', 'g', 'a');
constexpr uint32_t kKern = fontTag('k', 'e', 'r', 'n');
constexpr uint32_t kSmcp = fontTag('s', 'm', 'c', 'p');
constexpr uint32_t kVrt2 = fontTag('v', 'r', 't', '2');

// Header; ScriptList with DFLT only: default LangSys (features 0, 1), a
// "dflt" LangSys record (feature 2), a TRK record with a null offset and a
// DEU record (feature 2). FeatureList: liga -> lookups 5, 2 (descending),
// kern -> 2, smcp -> 1, vrt2 -> 3. LookupList: 6 lookups at distinct offsets.
std::vector<uint8_t> handMadeTable() {
    // Offsets that are not known yet are written as 0 and patched with put16 once their target's
    // position is known. Each is relative to the structure that holds it, except the three in the
    // header.
    test::TableBytes b;
    b.u32(0x00010000);
    b.u16(10);  // ScriptList
    b.u16(0);   // FeatureList, patched
    b.u16(0);   // LookupList, patched
    // ScriptList at 10
    b.u16(1);
    b.u32(kDFLT);
    b.u16(8);
    // Script at 18
    b.u16(0);  // DefaultLangSys, patched
    // The records stand in descending tag order (dflt, TRK, DEU), so a binary search that assumed
    // ascending order would miss DEU.
    b.u16(3);
    b.u32(kDflt);
    b.u16(0);  // patched
    b.u32(kTRK);
    b.u16(0);
    b.u32(kDEU);
    b.u16(0);  // patched
    size_t script = 18;
    size_t defaultLangSys = b.bytes.size();
    b.put16(script, static_cast<uint32_t>(defaultLangSys - script));
    b.u16(0);
    // 0xFFFF in this field means that the language system has no required feature.
    b.u16(0xFFFF);
    b.u16(2);
    b.u16(0);
    b.u16(1);
    size_t otherLangSys = b.bytes.size();
    // The script header takes 4 bytes and each record 6, a tag and then its offset. This patches
    // the first record (dflt); the next line skips two records, 12 bytes, to reach DEU. TRK keeps
    // its 0.
    b.put16(script + 4 + 4, static_cast<uint32_t>(otherLangSys - script));
    b.put16(script + 4 + 12 + 4, static_cast<uint32_t>(otherLangSys - script));
    b.u16(0);
    b.u16(0xFFFF);
    b.u16(1);
    b.u16(2);
    size_t featureList = b.bytes.size();
    b.put16(6, static_cast<uint32_t>(featureList));
    b.u16(4);
    // No language system names feature 3, vrt2, so it can be scheduled only if the vertical
    // selection finds it in the feature list itself.
    const uint32_t tags[] = {kLiga, kKern, kSmcp, kVrt2};
    for (uint32_t t : tags) {
        b.u32(t);
        b.u16(0);
    }
    const std::vector<std::vector<uint32_t>> lookups = {{5, 2}, {2}, {1}, {3}};
    for (size_t f = 0; f < 4; ++f) {
        // Each feature record is 6 bytes with its offset after the 4-byte tag. For f = 1 the field
        // lies at 2 + 6 + 4 = 12 bytes into the feature list.
        b.put16(featureList + 2 + 6 * f + 4, static_cast<uint32_t>(b.bytes.size() - featureList));
        b.u16(0);
        b.u16(static_cast<uint32_t>(lookups[f].size()));
        for (uint32_t l : lookups[f]) b.u16(l);
    }
    size_t lookupList = b.bytes.size();
    b.put16(8, static_cast<uint32_t>(lookupList));
    b.u16(6);
    // The count and six offsets take 2 + 12 = 14 bytes, and each lookup below is 6 bytes long, so
    // lookup i starts at 14 + 6 * i. schedule() depends on this formula to get indices back.
    for (uint32_t i = 0; i < 6; ++i) b.u16(14 + 6 * i);
    for (uint32_t i = 0; i < 6; ++i) {
        b.u16(1);
        b.u16(0);
        b.u16(0);
    }
    return b.bytes;
}

// Parallel lists: entry i of positions is the place, in the requested tag list, of the feature
// that brought in entry i of lookups.
struct Scheduled {
    std::vector<uint32_t> lookups, positions;
};

// Runs selection and scheduling on the hand-made table and returns plain indices. It expects both
// to finish without an error, so cases that should set one call the functions directly.
Scheduled schedule(FontTableReader* table, uint32_t script, uint32_t language, std::vector<uint32_t> tags,
                   bool vertical = false) {
    int32_t err = 0;
    LayoutFeatureSet* set = selectLanguageSystem(defaultEngineAllocator(), &err, table, script, language, vertical);
    LookupSchedule* s = buildLookupSchedule(defaultEngineAllocator(), &err, table, set, tags.data(),
                                            static_cast<uint32_t>(tags.size()));
    Scheduled out;
    uint32_t lookupList = table->readU16(&err, 8);
    for (uint32_t i = 0; s && i < s->count; ++i) {
        // Reverses the layout of handMadeTable(): a lookup 44 bytes into the list gives (44 - 14)
        // / 6 = 5. Other tables would give meaningless indices.
        out.lookups.push_back((s->lookupOffsets[i] - lookupList - 14) / 6);
        out.positions.push_back(s->featurePositions[i]);
    }
    EXPECT_EQ(err, 0);
    LookupSchedule::destroy(s);
    LayoutFeatureSet::destroy(set);
    return out;
}

TEST(LookupSchedule, SelectionRules) {
    std::vector<uint8_t> bytes = handMadeTable();
    int32_t err = 0;
    FontTableReader* table =
        createBytesTableReader(defaultEngineAllocator(), &err, bytes.data(), static_cast<int64_t>(bytes.size()));
    ASSERT_NE(table, nullptr);
    // latn is missing: DFLT stands in; its default system has liga and kern.
    // liga's lookups (5, 2) and kern's (2) run in lookup order, the shared
    // lookup twice with both positions.
    Scheduled s = schedule(table, kLatn, kDflt, {kLiga, kKern});
    EXPECT_EQ(s.lookups, (std::vector<uint32_t>{2, 2, 5}));
    EXPECT_EQ(s.positions, (std::vector<uint32_t>{0, 1, 0}));
    // "dflt" takes the default system even though a record tagged dflt exists.
    EXPECT_TRUE(schedule(table, kDFLT, kDflt, {kSmcp}).lookups.empty());
    // A language record with a null offset falls back to the default system.
    EXPECT_EQ(schedule(table, kDFLT, kTRK, {kKern}).lookups, (std::vector<uint32_t>{2}));
    // DEU has only smcp.
    EXPECT_EQ(schedule(table, kDFLT, kDEU, {kSmcp, kLiga}).lookups, (std::vector<uint32_t>{1}));
    // liga is requested but absent from DEU's system, so it adds nothing, and smcp keeps position
    // 0 from the request.
    EXPECT_EQ(schedule(table, kDFLT, kDEU, {kSmcp, kLiga}).positions, (std::vector<uint32_t>{0}));
    // vrt2 joins only vertical requests that name it.
    EXPECT_TRUE(schedule(table, kDFLT, kDflt, {kVrt2}).lookups.empty());
    // The tag 0 matches no feature but still takes up position 0, so vrt2 is reported at position
    // 1. Positions therefore count requested tags, not the features that were found.
    EXPECT_EQ(schedule(table, kDFLT, kDflt, {0, kVrt2}, true).lookups, (std::vector<uint32_t>{3}));
    EXPECT_EQ(schedule(table, kDFLT, kDflt, {0, kVrt2}, true).positions, (std::vector<uint32_t>{1}));
    EXPECT_TRUE(scriptHasTag(defaultEngineAllocator(), &err, table, kDFLT));
    EXPECT_FALSE(scriptHasTag(defaultEngineAllocator(), &err, table, kLatn));
    // 10 is where the script list starts. Without a fallback a missing script gives 0; with it the
    // result is DFLT's offset 8, relative to the script list.
    EXPECT_EQ(findScriptOffset(table, &err, 10, kLatn, ScriptFallback::None), 0u);
    EXPECT_EQ(findScriptOffset(table, &err, 10, kLatn, ScriptFallback::Default), 8u);
    // Given the feature list's offset and a feature tag, the function returns that record's index,
    // here 2 for smcp. A list offset of 0 gives -1, since 0 is itself a valid index.
    EXPECT_EQ(findLangSysOffset(table, &err, table->readU16(&err, 6), kSmcp), 2);
    EXPECT_EQ(findLangSysOffset(table, &err, 0, kSmcp), -1);
    EXPECT_EQ(err, 0);
    table->release();
}

// A language system naming one feature of 65535 lookups 65535 times would
// copy 8 GB of lookup indices from a table of 260 KB (the structures overlap
// to fit their 16-bit offsets); the set stops at its budget instead.
TEST(LookupSchedule, RepeatedLargeFeaturesStayWithinBudget) {
    // Both distances must fit in 16 bits: the script lies 65530 bytes after the script list at 10,
    // and the language system 65000 bytes after the script.
    constexpr size_t kScript = 65540, kLangSys = kScript + 65000;
    test::TableBytes b;
    // The size covers the language system's 6-byte header and its 65535 two-byte feature indices.
    // The zero fill makes every one of those indices name feature 0.
    b.bytes.assign(kLangSys + 6 + 2 * 0xFFFF, 0);
    b.put32(0, 0x00010000);
    b.put16(4, 10);
    b.put16(6, 18);
    b.put16(10, 1);  // ScriptList: DFLT
    b.put32(12, kDFLT);
    b.put16(16, static_cast<uint32_t>(kScript - 10));
    b.put16(18, 1);  // FeatureList: liga -> Feature at 26 with 65535 lookups
    b.put32(20, kLiga);
    b.put16(24, 8);
    // Bytes 26 and 27 hold the feature's parameter offset, so the lookup count is at 28 and the
    // array runs from 30 to 131100, across the script and the start of the language system.
    b.put16(28, 0xFFFF);
    b.put16(kScript, static_cast<uint32_t>(kLangSys - kScript));  // inside the lookup array
    b.put16(kScript + 2, 0);
    b.put16(kLangSys + 2, 0xFFFF);
    b.put16(kLangSys + 4, 0xFFFF);  // 65535 times feature 0
    int32_t err = 0;
    FontTableReader* t =
        createBytesTableReader(defaultEngineAllocator(), &err, b.bytes.data(), static_cast<int64_t>(b.bytes.size()));
    LayoutFeatureSet* set = selectLanguageSystem(defaultEngineAllocator(), &err, t, kDFLT, kDflt, false);
    // Reaching the budget is reported through err, but the set is still returned and has to be
    // destroyed.
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(err, kLayoutLookupIndicesBudget);
    uint64_t copied = 0;
    for (uint32_t i = 0; i < set->featureCount; ++i) copied += set->features[i].lookupCount;
    EXPECT_LE(copied, kFeatureSetLookupBudget);
    // Some lookups must have been copied: the budget cuts the work short and does not empty the
    // set.
    EXPECT_GT(copied, 0u);
    LayoutFeatureSet::destroy(set);
    t->release();
}

// A feature whose lookup array runs past the table's end copies nothing.
TEST(LookupSchedule, LookupArrayBeyondTheTableIsRefused) {
    test::TableBytes b;
    for (uint32_t v : {1u, 0u, 10u, 30u, 0u}) b.u16(v);  // version 1.0, ScriptList 10, FeatureList 30
    b.u16(1);
    b.u32(kDFLT);
    b.u16(8);
    for (uint32_t v : {4u, 0u, 0u, 0xFFFFu, 1u, 0u}) b.u16(v);  // Script, LangSys naming feature 0
    b.u16(1);
    b.u32(kLiga);
    b.u16(8);
    b.u16(0);
    // The table is 42 bytes long, while the claimed array would need 2000 more.
    b.u16(1000);  // claims 1000 lookups; the table ends here
    int32_t err = 0;
    FontTableReader* t =
        createBytesTableReader(defaultEngineAllocator(), &err, b.bytes.data(), static_cast<int64_t>(b.bytes.size()));
    LayoutFeatureSet* set = selectLanguageSystem(defaultEngineAllocator(), &err, t, kDFLT, kDflt, false);
    ASSERT_NE(set, nullptr);
    // The feature stays in the set with no lookups, so one bad array does not remove the feature
    // or fail the selection.
    ASSERT_EQ(set->featureCount, 1);
    EXPECT_EQ(set->features[0].lookupCount, 0);
    EXPECT_EQ(err, kLayoutLookupIndicesBeyondTable);
    LayoutFeatureSet::destroy(set);
    t->release();
}

TEST(LookupSchedule, CoverageAndClassFormats) {
    // Coverage format 1 (glyphs 3, 7, 9), format 2 (10-12 from index 4,
    // 20-20 from 7), format 3; class format 1 (start 5: 1, 2, 0) and 2.
    test::TableBytes b;
    b.u16(1); b.u16(3); b.u16(3); b.u16(7); b.u16(9);                        // 0
    b.u16(2); b.u16(2); b.u16(10); b.u16(12); b.u16(4); b.u16(20); b.u16(20); b.u16(7);  // 10
    b.u16(3); b.u16(0);                                                      // 26
    b.u16(1); b.u16(5); b.u16(3); b.u16(1); b.u16(2); b.u16(0);              // 30
    b.u16(2); b.u16(1); b.u16(100); b.u16(200); b.u16(9);                    // 42
    int32_t err = 0;
    FontTableReader* t =
        createBytesTableReader(defaultEngineAllocator(), &err, b.bytes.data(), static_cast<int64_t>(b.bytes.size()));
    // coverage and classes share this shape; expected is a coverage index in the first array and a
    // class in the second. In a range the index is its start index plus the distance from its
    // first glyph: glyph 12 gives 4 + (12 - 10) = 6.
    struct Case {
        uint32_t glyph, offset, expected;
    } coverage[] = {{3, 0, 0}, {7, 0, 1}, {9, 0, 2}, {8, 0, kNotCovered}, {0, 0, kNotCovered},
                    {10, 10, 4}, {12, 10, 6}, {13, 10, kNotCovered}, {20, 10, 7}, {19, 10, kNotCovered}};
    for (const Case& c : coverage) EXPECT_EQ(coverageIndex(t, &err, c.glyph, c.offset), c.expected) << c.glyph;
    // Format 1 indexes its array by glyph minus start, so glyph 6 reads entry 1, class 2. Glyph 7
    // has a stored class of 0, while 4 and 8 lie just outside the array and get 0 by default.
    Case classes[] = {{5, 30, 1}, {6, 30, 2}, {7, 30, 0}, {8, 30, 0}, {4, 30, 0},
                      {100, 42, 9}, {150, 42, 9}, {201, 42, 0}, {99, 42, 0}};
    for (const Case& c : classes) EXPECT_EQ(classOf(t, &err, c.glyph, c.offset), c.expected) << c.glyph;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(coverageIndex(t, &err, 3, 26), kNotCovered);
    EXPECT_EQ(err, kLayoutCoverageFormat);
    // err is cleared before each failing call, so the next check sees only that call's code.
    err = 0;
    EXPECT_EQ(classOf(t, &err, 3, 26), 0u);
    EXPECT_EQ(err, kLayoutClassFormat);
    err = 0;
    EXPECT_FALSE(LookupSchedule::hasLookups(nullptr, &err, nullptr));
    EXPECT_EQ(err, kLayoutHasLookupsWithoutSchedule);
    err = 0;
    EXPECT_EQ(selectLanguageSystem(defaultEngineAllocator(), &err, nullptr, kLatn, kDflt, false), nullptr);
    EXPECT_EQ(err, kLayoutSelectWithoutTable);
    // Reads beyond the table record the reader's error and find nothing.
    err = 0;
    // The table is 52 bytes long, so offset 1000 already fails at the read of the format.
    EXPECT_EQ(coverageIndex(t, &err, 3, 1000), kNotCovered);
    EXPECT_NE(err, 0);
    t->release();
}

}  // namespace
}  // namespace tuvo
