// Embedding levels against Unicode's own conformance files (BidiTest.txt and
// BidiCharacterTest.txt), plus the limits of the explicit and bracket stacks.

#include "player/fontengine/layout/BidiResolver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "player/fontengine/layout/LayoutUnicode.h"
#include "player/fontengine/layout/tests/UnicodeTestData.h"

namespace tuvo {
namespace {

using test::readLines;
using test::splitFields;
using test::unicodeDataPath;

// Maps the class names used in BidiTest.txt to the resolver's values. The table is built once;
// callers use at(), so a name not listed here throws instead of passing as some default class.
const std::map<std::string, uint8_t>& classNames() {
    static const std::map<std::string, uint8_t> names = {
        {"AL", kBidiAL}, {"AN", kBidiAN},   {"B", kBidiB},     {"BN", kBidiBN},   {"CS", kBidiCS},
        {"EN", kBidiEN}, {"ES", kBidiES},   {"ET", kBidiET},   {"L", kBidiL},     {"LRE", kBidiLRE},
        {"LRO", kBidiLRO}, {"NSM", kBidiNSM}, {"ON", kBidiON}, {"PDF", kBidiPDF}, {"R", kBidiR},
        {"RLE", kBidiRLE}, {"RLO", kBidiRLO}, {"S", kBidiS},   {"WS", kBidiWS},   {"FSI", kBidiFSI},
        {"LRI", kBidiLRI}, {"PDI", kBidiPDI}, {"RLI", kBidiRLI}};
    return names;
}

// The visual order of the units that have a level (the files leave removed
// units out of the order). The scratch lists are the caller's, kept across
// cases: the files hold half a million cases, and an allocation each would
// cost most of a test's time under the address sanitizer.
struct VisualOrderScratch {
    std::vector<uint8_t> kept;
    // For each entry of kept, its position in the full line; it turns positions among the shown
    // units back into positions in the line.
    std::vector<int32_t> index;
    std::vector<int32_t> order;
};

// Drops the units not shown, orders the rest and maps the result back. Levels {1, 0, 1} with the
// middle unit hidden give kept {1, 1} and index {0, 2}; the order {1, 0} then becomes {2, 0}. The
// result refers to scratch.order, so the next call with the same scratch overwrites it.
const std::vector<int32_t>& visualOrderOf(const std::vector<uint8_t>& levels, const std::vector<bool>& shown,
                                          VisualOrderScratch& scratch) {
    scratch.kept.clear();
    scratch.index.clear();
    for (size_t i = 0; i < levels.size(); ++i)
        if (shown[i]) {
            scratch.kept.push_back(levels[i]);
            scratch.index.push_back(static_cast<int32_t>(i));
        }
    scratch.order.resize(scratch.kept.size());
    bidiVisualOrder(scratch.kept.data(), static_cast<int32_t>(scratch.kept.size()), scratch.order.data());
    for (int32_t& o : scratch.order) o = scratch.index[static_cast<size_t>(o)];
    return scratch.order;
}

// A line of levels or positions as numbers, "x" (a removed unit) as -1.
std::vector<int32_t> numbersOf(const std::string& fields) {
    std::vector<int32_t> numbers;
    for (const std::string& f : splitFields(fields, " \t")) numbers.push_back(f == "x" ? -1 : std::stoi(f));
    return numbers;
}

// Only for failure messages. to_string takes the level as a number, where streaming a uint8_t
// would print a character.
std::string describe(const std::vector<uint8_t>& levels) {
    std::string s;
    for (uint8_t l : levels) s += std::to_string(l) + " ";
    return s;
}

// The file states expected levels and order on @ lines that stay in force for all data lines up to
// the next such line, so both lists live outside the loop. A data line holds class names, a
// semicolon and a set of paragraph directions to try.
TEST(BidiResolver, MatchesBidiTestFile) {
    std::vector<std::string> lines = readLines(unicodeDataPath("BidiTest.txt"));
    ASSERT_FALSE(lines.empty()) << "BidiTest.txt missing (Debian package unicode-data)";
    std::vector<int32_t> expectedLevels, expectedOrder;
    std::vector<uint8_t> classes, levels;
    std::vector<bool> shown;
    VisualOrderScratch scratch;
    int failures = 0;
    int checked = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("@Levels:", 0) == 0) {
            expectedLevels = numbersOf(line.substr(8));
            continue;
        }
        if (line.rfind("@Reorder:", 0) == 0) {
            expectedOrder = numbersOf(line.substr(9));
            continue;
        }
        // Comes after the two known prefixes, so that any other @ line is passed over and not read
        // as data.
        if (line[0] == '@') continue;
        size_t semi = line.find(';');
        classes.clear();
        for (const std::string& name : splitFields(line.substr(0, semi), " \t"))
            classes.push_back(classNames().at(name));
        int bitset = static_cast<int>(std::strtol(line.c_str() + semi + 1, nullptr, 16));
        int32_t count = static_cast<int32_t>(classes.size());
        for (int bit = 0; bit < 3; ++bit) {
            if (!(bitset & (1 << bit))) continue;
            // Bit 0 asks for a direction found from the text (-1), bit 1 for left to right (0),
            // bit 2 for right to left (1). A set of 3 thus runs the line twice, with -1 and 0.
            int32_t direction = bit == 0 ? -1 : bit == 1 ? 0 : 1;
            levels.assign(classes.size(), 0);
            int32_t error = 0;
            resolveBidiParagraph(defaultEngineAllocator(), &error, classes.data(), nullptr, count, direction,
                                 levels.data());
            ++checked;
            bool ok = error == 0;
            shown.assign(classes.size(), false);
            for (size_t i = 0; i < classes.size(); ++i) {
                // A negative expectation stands for a removed unit: whatever level the resolver
                // gives it is accepted, and it takes no part in the visual order.
                shown[i] = expectedLevels[i] >= 0;
                if (shown[i] && expectedLevels[i] != levels[i]) ok = false;
            }
            if (visualOrderOf(levels, shown, scratch) != expectedOrder) ok = false;
            // The increment runs only for a failed case, so failures counts them all while just
            // the first ten are printed in full.
            if (!ok && ++failures <= 10)
                ADD_FAILURE() << "line " << n + 1 << " direction " << direction << ": " << line << " got "
                              << describe(levels);
        }
    }
    EXPECT_EQ(failures, 0);
    // Without this, a file in which no data line was recognised would pass with nothing tested.
    EXPECT_GT(checked, 0);
}

// Lines whose characters all date from the supported character data and that
// do not depend on the later rule giving a combining mark after a bracket
// the bracket's resolved direction.
TEST(BidiResolver, MatchesBidiCharacterTestFile) {
    std::vector<std::string> lines = readLines(unicodeDataPath("BidiCharacterTest.txt"));
    ASSERT_FALSE(lines.empty()) << "BidiCharacterTest.txt missing (Debian package unicode-data)";
    test::UnicodeAges ages;
    ASSERT_TRUE(ages.loaded());
    VisualOrderScratch scratch;
    int failures = 0, checked = 0, skipped = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            size_t semi = line.find(';', start);
            // For the last field semi is npos, and substr cuts the oversized length down to the
            // rest of the line. The field is therefore stored before the loop ends.
            fields.push_back(line.substr(start, semi - start));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        // By their use below, the fields are code points, paragraph direction, paragraph level,
        // unit levels and visual order.
        ASSERT_EQ(fields.size(), 5u) << line;
        std::vector<int32_t> text;
        for (const std::string& hex : splitFields(fields[0], " ")) text.push_back(std::stoi(hex, nullptr, 16));
        bool covered = true;
        int32_t previous = -1;  // the last character that is not BN
        for (size_t i = 0; i < text.size(); ++i) {
            int32_t age = ages.ageOf(text[i]);
            if (age == 0 || age > 700) covered = false;
            int32_t cls = layoutBidiClass(text[i]);
            // previous ignores BN units, so a mark still counts as following a bracket when only
            // BN characters stand between them. One such mark leaves out the whole line.
            if (cls == kBidiNSM && previous >= 0 && layoutBracketPair(previous) != 0) covered = false;
            if (cls != kBidiBN) previous = text[i];
        }
        if (!covered) {
            ++skipped;
            continue;
        }
        // The file writes 2 for a direction taken from the text, which the resolver expects as -1;
        // 0 and 1 mean the same in both.
        int32_t direction = fields[1] == "2" ? -1 : std::stoi(fields[1]);
        int32_t count = static_cast<int32_t>(text.size());
        std::vector<uint8_t> levels(text.size()), paragraph(text.size());
        int32_t error = 0;
        resolveBidiCodePoints(defaultEngineAllocator(), &error, text.data(), count, direction, BidiParagraphs::Single,
                              levels.data(), paragraph.data());
        ++checked;
        std::vector<int32_t> expected = numbersOf(fields[3]);
        // The size comparison has to come before the loop, which indexes expected by text position
        // and runs only while ok holds.
        bool ok = error == 0 && paragraph[0] == std::stoi(fields[2]) && expected.size() == text.size();
        std::vector<bool> shown(text.size());
        for (size_t i = 0; ok && i < text.size(); ++i) {
            shown[i] = expected[i] >= 0;
            if (shown[i] && expected[i] != levels[i]) ok = false;
        }
        // Compared only when all levels agree. After a mismatch the loop has stopped early and
        // shown is filled only in part.
        if (ok) ok = visualOrderOf(levels, shown, scratch) == numbersOf(fields[4]);
        if (!ok && ++failures <= 10)
            ADD_FAILURE() << "line " << n + 1 << ": " << line << " got " << describe(levels);
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(checked, 0);
    std::printf("BidiCharacterTest.txt: %d lines checked, %d outside the supported data\n", checked, skipped);
}

// An allocator that counts its allocations and can refuse them.
struct CountingAllocator {
    // Tests pass the address of this table to the resolver. Its host points back at the enclosing
    // object, so a copy of the struct would go on counting in the one it was copied from.
    EngineAllocator table{};
    int allocations = 0;
    bool refuse = false;
    CountingAllocator() {
        // A lambda without captures converts to a plain function pointer, so the counter is
        // reached through host. Refused requests are counted too; reallocate and free go straight
        // to the C library and touch neither field.
        table.allocate = [](const EngineAllocator* t, size_t bytes) -> void* {
            auto* self = static_cast<CountingAllocator*>(t->host);
            ++self->allocations;
            return self->refuse ? nullptr : std::malloc(bytes);
        };
        table.reallocate = [](const EngineAllocator*, void* block, size_t bytes) { return std::realloc(block, bytes); };
        table.free = [](const EngineAllocator*, void* block) { std::free(block); };
        table.host = this;
    }
};

// Runs the resolver in Split mode over buffers that start as zeros. paragraphLevel, if given,
// receives the level of the first unit's paragraph, or 0 for empty text.
std::vector<uint8_t> levelsOf(const std::vector<int32_t>& text, int32_t direction, const EngineAllocator* a,
                              int32_t* error, uint8_t* paragraphLevel = nullptr) {
    std::vector<uint8_t> levels(text.size()), paragraph(text.size());
    resolveBidiCodePoints(a, error, text.data(), static_cast<int32_t>(text.size()), direction, BidiParagraphs::Split,
                          levels.data(),
                          paragraph.data());
    if (paragraphLevel) *paragraphLevel = paragraph.empty() ? 0 : paragraph[0];
    return levels;
}

TEST(BidiResolver, LatinTextNeverAllocates) {
    CountingAllocator counter;
    int32_t error = 0;
    std::vector<int32_t> text = {'a', 'b', ' ', '(', '1', ')'};
    EXPECT_EQ(levelsOf(text, 0, &counter.table, &error), std::vector<uint8_t>(6, 0));
    // Every unit stays at level 0 in a left-to-right paragraph, brackets and digit included, and
    // the resolver must find that out without asking for memory.
    EXPECT_EQ(counter.allocations, 0);
}

TEST(BidiResolver, ArabicFirstGivesRightToLeftParagraph) {
    int32_t error = 0;
    uint8_t paragraph = 0;
    std::vector<int32_t> text = {0x0627, ' ', 'a'};
    std::vector<uint8_t> levels = levelsOf(text, -1, defaultEngineAllocator(), &error, &paragraph);
    EXPECT_EQ(paragraph, 1);
    // The Arabic letter comes first and sets paragraph level 1. The space between it and the Latin
    // letter takes the paragraph's direction, and the Latin letter rises to the next even level,
    // 2.
    EXPECT_EQ(levels, (std::vector<uint8_t>{1, 1, 2}));
}

TEST(BidiResolver, NestedEmbeddingsStopAtDepthLimit) {
    // The nth RLE gives level 2n - 1, so the 63rd reaches 125 and the other 67 must be ignored
    // without recording an error.
    std::vector<int32_t> text(130, 0x202B);  // RLE
    text.push_back('a');
    int32_t error = 0;
    std::vector<uint8_t> levels = levelsOf(text, 0, defaultEngineAllocator(), &error);
    // RLE from 0 gives 1, then 3, 5, ... up to 125 at most; L there is 126.
    EXPECT_EQ(levels.back(), 126);
    EXPECT_EQ(error, 0);
}

TEST(BidiResolver, UnpairedBracketsBeyondTheStackAreHarmless) {
    std::vector<int32_t> text = {0x05D0};
    // Seventy opening brackets exceed the 63 entries that the bidi algorithm allows for open
    // brackets.
    for (int i = 0; i < 70; ++i) text.push_back('(');
    text.push_back('a');
    text.push_back(')');
    int32_t error = 0;
    std::vector<uint8_t> levels = levelsOf(text, 1, defaultEngineAllocator(), &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(levels.back(), 1);  // its opening bracket was never stacked
}

TEST(BidiResolver, ParenthesizedLatinInRightToLeftText) {
    // HEBREW ALEF, space, (abc), space, BET: both brackets take one level.
    std::vector<int32_t> text = {0x05D0, ' ', '(', 'a', 'b', 'c', ')', ' ', 0x05D1};
    int32_t error = 0;
    std::vector<uint8_t> levels = levelsOf(text, -1, defaultEngineAllocator(), &error);
    EXPECT_EQ(levels[2], levels[6]);
    EXPECT_EQ(levels, (std::vector<uint8_t>{1, 1, 1, 2, 2, 2, 1, 1, 1}));
}

TEST(BidiResolver, ParagraphsEndAtSeparators) {
    // The second paragraph finds its own direction; CR LF ends only one.
    std::vector<int32_t> text = {'a', 0x0D, 0x0A, 0x05D0, 0x2029, 'b'};
    std::vector<uint8_t> levels(text.size()), paragraph(text.size());
    int32_t error = 0;
    resolveBidiCodePoints(defaultEngineAllocator(), &error, text.data(), 6, -1, BidiParagraphs::Split, levels.data(),
                          paragraph.data());
    // A separator belongs to the paragraph it ends: units 0 to 2 form the first at level 0, the
    // Hebrew letter and U+2029 the second at level 1, and the last letter starts a third at 0.
    EXPECT_EQ(paragraph, (std::vector<uint8_t>{0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(levels, (std::vector<uint8_t>{0, 0, 0, 1, 1, 0}));
    resolveBidiCodePoints(defaultEngineAllocator(), &error, text.data(), 6, -1, BidiParagraphs::Single, levels.data(),
                          paragraph.data());
    // As a single paragraph, the whole text takes its direction from the leading Latin letter, so
    // the Hebrew letter's paragraph level is now 0 as well.
    EXPECT_EQ(paragraph, (std::vector<uint8_t>(6, 0)));
}

TEST(BidiResolver, AllocationFailureRecordsErrorAndKeepsLevelsZero) {
    CountingAllocator counter;
    counter.refuse = true;
    int32_t error = 0;
    // Two Hebrew letters would resolve to {1, 1}, so zeros in the result show that the failed run
    // left no partial levels behind.
    std::vector<int32_t> text = {0x05D0, 0x05D1};
    EXPECT_EQ(levelsOf(text, -1, &counter.table, &error), (std::vector<uint8_t>{0, 0}));
    // One error value carries both the reporting module and the kind of failure, and each is
    // checked through its own accessor.
    EXPECT_EQ(engineErrorModule(error), kBidiErrorModule);
    EXPECT_EQ(engineErrorKind(error), kEngineOutOfMemory);
}

}  // namespace
}  // namespace tuvo
