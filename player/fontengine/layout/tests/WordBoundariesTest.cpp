// Word boundaries against Unicode's WordBreakTest.txt, for the lines whose
// characters and rules the supported version has; and word starts of a
// glyph run after text analysis.

#include "player/fontengine/layout/WordBoundaries.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "player/fontengine/UnicodeProperties.h"
#include "player/fontengine/layout/TextShaper.h"
#include "player/fontengine/layout/tests/UnicodeTestData.h"

namespace tuvo {
namespace {

// Rules added after the supported version: WB3c/WB3d (ZWJ, runs of spaces),
// the pairing of regional indicators (WB15/WB16) and the emoji rules.
bool citesLaterRule(const std::vector<int32_t>& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        int32_t c = text[i];
        if (c == 0x200D || (c >= 0x1F1E6 && c <= 0x1F1FF)) return true;
        if (i > 0 && unicodeGeneralCategory(c) == kCategoryZs && unicodeGeneralCategory(text[i - 1]) == kCategoryZs)
            return true;
    }
    return false;
}

TEST(WordBoundaries, MatchesWordBreakTestFile) {
    std::vector<std::string> lines = test::readLines(test::unicodeDataPath("auxiliary/WordBreakTest.txt"));
    ASSERT_FALSE(lines.empty()) << "WordBreakTest.txt missing (Debian package unicode-data)";
    test::UnicodeAges ages;
    ASSERT_TRUE(ages.loaded());
    int failures = 0, checked = 0, skipped = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> tokens = test::splitFields(line.substr(0, line.find('#')), " \t");
        std::vector<int32_t> text;
        std::vector<uint8_t> expected;  // before each code point, then the end
        for (size_t t = 0; t < tokens.size(); t += 2) {
            expected.push_back(tokens[t] == "\xc3\xb7" ? 1 : 0);
            if (t + 1 < tokens.size()) text.push_back(std::stoi(tokens[t + 1], nullptr, 16));
        }
        bool covered = !citesLaterRule(text);
        for (int32_t c : text) {
            int32_t age = ages.ageOf(c);
            if (age == 0 || age > 700) covered = false;
        }
        if (!covered) {
            ++skipped;
            continue;
        }
        std::vector<uint8_t> classes, got(text.size() + 1);
        for (int32_t c : text) classes.push_back(static_cast<uint8_t>(unicodeWordBreak(c)));
        findWordBoundaries(classes.data(), static_cast<int32_t>(classes.size()), got.data());
        ++checked;
        if (got != expected && ++failures <= 50) {
            std::string s;
            for (uint8_t b : got) s += std::to_string(b) + " ";
            ADD_FAILURE() << "line " << n + 1 << ": " << line << "\n got " << s;
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(checked, 1000);
    std::printf("WordBreakTest.txt: %d lines checked, %d outside the supported rules or data\n", checked, skipped);
}

TEST(WordBoundaries, WordStartsOfAnalysedText) {
    int32_t err = 0;
    GlyphRun* run = GlyphRun::create(defaultEngineAllocator(), &err, 0);
    const std::u16string text = u"can't stop 3.14 e\u0301t\u00E9";
    GlyphRun::appendText(run, reinterpret_cast<const uint16_t*>(text.data()), 0, static_cast<int32_t>(text.size()),
                         nextCodePointUtf16, 0);
    analyzeText(run, 0, run->count);
    std::string starts;
    for (uint32_t i = 0; i < run->count; ++i) starts += (run->clusters[i].word0 & kClusterWordStart) ? '|' : '.';
    // c a n ' t _ s t o p _ 3 . 1 4 _ e ◌́ t é
    EXPECT_EQ(starts, "|....||...||...||...");
    EXPECT_EQ(GlyphRun::nextBoundary(run, 0, true), 5);
    EXPECT_EQ(GlyphRun::previousBoundary(run, 16, true), 15);
    GlyphRun::destroy(run);
}

}  // namespace
}  // namespace tuvo
