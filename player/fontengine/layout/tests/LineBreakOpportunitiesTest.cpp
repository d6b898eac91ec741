// Line-break opportunities against Unicode's LineBreakTest.txt, for the lines
// the supported rules and character data cover.

#include "player/fontengine/layout/LineBreakOpportunities.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player/fontengine/layout/LayoutUnicode.h"
#include "player/fontengine/layout/tests/UnicodeTestData.h"

namespace tuvo {
namespace {

using test::readLines;
using test::splitFields;
using test::unicodeDataPath;

std::vector<uint8_t> breaksOf(const std::vector<int32_t>& text) {
    std::vector<uint8_t> classes, breaks(text.size(), kBreakUndecided);
    for (int32_t c : text) classes.push_back(static_cast<uint8_t>(lineBreakClassOf(c)));
    assignLineBreaks(classes.data(), static_cast<int32_t>(classes.size()), breaks.data());
    return breaks;
}

// Rules of the test file that came after the supported rule set, by the
// numbers its comments cite: the joiner rule, symbol before Hebrew letter,
// inseparables after any class, letters before prefixes and postfixes, and
// regional indicators in pairs only.
bool citesLaterRule(const std::string& comment) {
    static const char* const later[] = {"[8.1]", "[21.2]", "[22.0]", "[24.03]", "[30.11]", "[30.12]", "[30.13]"};
    for (const char* rule : later)
        if (comment.find(rule) != std::string::npos) return true;
    return false;
}

TEST(LineBreakOpportunities, MatchesLineBreakTestFile) {
    std::vector<std::string> lines = readLines(unicodeDataPath("auxiliary/LineBreakTest.txt"));
    ASSERT_FALSE(lines.empty()) << "LineBreakTest.txt missing (Debian package unicode-data)";
    test::UnicodeAges ages;
    ASSERT_TRUE(ages.loaded());
    // Later versions stopped keeping letters and numbers together with wide
    // brackets; lines with those brackets follow the newer rule.
    std::vector<bool> wide = test::wideCharacters();
    ASSERT_FALSE(wide.empty());
    int failures = 0, checked = 0, skipped = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty() || line[0] == '#') continue;
        std::string data = line.substr(0, line.find('#'));
        std::vector<std::string> tokens = splitFields(data, " \t");
        std::vector<int32_t> text;
        std::vector<bool> expectBreak;  // after each code point
        for (size_t t = 1; t < tokens.size(); t += 2) {
            text.push_back(std::stoi(tokens[t], nullptr, 16));
            expectBreak.push_back(tokens[t + 1] == "\xc3\xb7");  // DIVISION SIGN
        }
        bool covered = !citesLaterRule(line.substr(line.find('#')));
        for (int32_t c : text) {
            int32_t age = ages.ageOf(c);
            if (age == 0 || age > 700) covered = false;
            int32_t cls = layoutLineBreak(c);
            if ((cls == kBreakOP || cls == kBreakCP) && wide[static_cast<size_t>(c)]) covered = false;
            // The soft hyphen is a mark to the breaker: its breaks come from
            // the hyphenation pass, not from these rules.
            if (c == 0x00AD) covered = false;
        }
        if (!covered) {
            ++skipped;
            continue;
        }
        std::vector<uint8_t> breaks = breaksOf(text);
        ++checked;
        bool ok = true;
        for (size_t i = 0; i < text.size(); ++i)
            if ((breaks[i] >= kBreakAllowed) != expectBreak[i]) ok = false;
        if (!ok && ++failures <= 400) {
            std::string got;
            for (uint8_t b : breaks) got += std::to_string(b) + " ";
            ADD_FAILURE() << "line " << n + 1 << ": " << line << "\n got " << got;
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(checked, 0);
    std::printf("LineBreakTest.txt: %d lines checked, %d outside the supported rules or data\n", checked, skipped);
}

// Behaviour of the supported rule set where later versions differ, and the
// breaker's own treatment of the soft hyphen.
TEST(LineBreakOpportunities, SupportedRuleSet) {
    struct Case {
        std::vector<int32_t> text;
        std::vector<uint8_t> breaks;
    } cases[] = {
        {{'/', 0x05D0}, {kBreakAllowed, kBreakMandatory}},                              // SY HL
        {{'!', 0x2024}, {kBreakAllowed, kBreakMandatory}},                              // EX IN
        {{0x05D0, '-', 'x'}, {kBreakProhibited, kBreakProhibited, kBreakMandatory}},    // HL HY
        {{0x1F1E6, 0x1F1E7, 0x1F1E8}, {kBreakProhibited, kBreakProhibited, kBreakMandatory}},  // RI RI RI
        {{'a', 0x00AD, 'b'}, {kBreakProhibited, kBreakProhibited, kBreakMandatory}},    // soft hyphen
        {{'a', 0x0A, 'b'}, {kBreakProhibited, kBreakMandatory, kBreakMandatory}},       // LF
        {{'a', ' ', ' ', 'b'}, {kBreakProhibited, kBreakProhibited, kBreakAllowed, kBreakMandatory}},
        {{'a', 0x2329, 'b'}, {kBreakProhibited, kBreakProhibited, kBreakMandatory}},    // AL OP
        {{'(', ' ', 'a'}, {kBreakProhibited, kBreakProhibited, kBreakMandatory}},       // OP SP*
    };
    for (const Case& c : cases) EXPECT_EQ(breaksOf(c.text), c.breaks) << std::hex << c.text[0] << " " << c.text[1];
}

TEST(LineBreakOpportunities, DecidedJunctionsAreKept) {
    std::vector<uint8_t> classes = {kBreakAL, kBreakSP, kBreakAL, kBreakAL};
    std::vector<uint8_t> breaks = {kBreakUndecided, kBreakProhibited, kBreakAllowed, kBreakUndecided};
    assignLineBreaks(classes.data(), 4, breaks.data());
    EXPECT_EQ(breaks, (std::vector<uint8_t>{kBreakProhibited, kBreakProhibited, kBreakAllowed, kBreakMandatory}));
}

}  // namespace
}  // namespace tuvo
