#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/text/LineBreakRules.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

struct BreakCase {
    const char* what;
    uint32_t a;
    uint32_t b;
    int32_t language;
    bool swf6;  // breakAllowed
    bool swf8;  // breakAllowedSwf8
};

TEST(LineBreakRules, PredicatesBySwfVersion) {
    const BreakCase cases[] = {
        {"letters", 'a', 'b', 1, false, false},
        {"before a space", 'a', ' ', 1, true, true},
        {"after a space", ' ', 'a', 1, true, true},
        {"before a hyphen", 'a', '-', 1, true, false},
        {"after a hyphen", '-', 'a', 1, true, true},
        {"line end", 'a', 0, 1, false, false},
        {"ideograph then full stop", 0x65E5, 0x3002, 2, false, false},
        {"full stop then ideograph", 0x3002, 0x65E5, 2, true, true},
        {"between ideographs", 0x65E5, 0x672C, 2, true, true},
        {"no language: ideographs", 0x65E5, 0x672C, 0, false, false},
        {"no language: after space", ' ', 0x672C, 0, true, true},
        {"no language: before space", 0x672C, ' ', 0, false, false},
        {"surrogate pair", 0xD840, 0xDC0B, 2, true, false},
        {"opening bracket then ideograph", 0x300C, 0x65E5, 2, false, false},
        {"ideograph then small kana", 0x65E5, 0x3063, 2, false, false},
    };
    for (const BreakCase& c : cases) {
        EXPECT_EQ(breakAllowed(c.a, c.b, c.language), c.swf6) << c.what;
        EXPECT_EQ(breakAllowedSwf8(c.a, c.b, c.language), c.swf8) << c.what;
    }
}

// Letters of scripts that put spaces between words stay together, and so
// do a letter and the mark on it; they break after a space; ideographs and
// Hangul syllables break between each other; Thai, which no dictionary
// splits here, breaks at spaces only.
TEST(LineBreakRules, OtherScriptsBreakByUnicodesRules) {
    const BreakCase cases[] = {
        {"Arabic letters", 0x0639, 0x0631, 1, false, false},
        {"Arabic letter then space", 0x064A, ' ', 1, false, false},
        {"space then Arabic letter", ' ', 0x0639, 1, true, true},
        {"Arabic letter then its vowel mark", 0x0628, 0x064E, 1, false, false},
        {"vowel mark then Arabic letter", 0x064E, 0x0631, 1, false, false},
        {"Latin letter then Arabic letter", 'a', 0x0639, 1, false, false},
        {"Arabic comma then letter", 0x060C, 0x0639, 1, false, false},
        {"Devanagari letters", 0x0915, 0x0930, 1, false, false},
        {"Georgian letters", 0x10D0, 0x10D1, 1, false, false},
        {"Hangul syllables", 0xAC00, 0xB098, 3, true, true},
        {"Thai letters", 0x0E01, 0x0E02, 1, false, false},
        {"ideograph then Latin letter", 0x65E5, 'a', 2, true, true},
        {"Arabic letter, no language", 0x0639, 0x0631, 0, false, false},
    };
    for (const BreakCase& c : cases) {
        EXPECT_EQ(breakAllowed(c.a, c.b, c.language), c.swf6) << c.what;
        EXPECT_EQ(breakAllowedSwf8(c.a, c.b, c.language), c.swf8) << c.what;
    }
}

// Every pair of LineBreakTest.txt (its two-character lines, one sample of
// each line-break class against another) with a character outside the
// scripts of the field's own rules breaks as the file says, where the
// kinsoku sets leave the pair open; characters outside the 16-bit plane
// and lines of rules newer than the font engine's are left out (among them
// the wide angle brackets, which later versions no longer keep with a
// letter or a number before them).
TEST(LineBreakRules, PairsOfOtherScriptsFollowLineBreakTest) {
    std::ifstream file(test::testDataPath("TUVO_LINE_BREAK_TEST"));
    ASSERT_TRUE(file) << "LineBreakTest.txt missing (Debian package unicode-data)";
    const char* const later[] = {"[8.1]", "[21.2]", "[22.0]", "[24.03]", "[30.11]", "[30.12]", "[30.13]"};
    int32_t checked = 0;
    std::string line;
    while (std::getline(file, line)) {
        size_t hash = line.find('#');
        if (line.empty() || hash == 0)
            continue;
        std::istringstream fields(line.substr(0, hash));
        std::vector<std::string> tokens;
        for (std::string t; fields >> t;)
            tokens.push_back(t);
        if (tokens.size() != 5)
            continue;
        bool newer = false;
        for (const char* rule : later)
            newer = newer || line.find(rule, hash) != std::string::npos;
        uint32_t a = uint32_t(std::stoul(tokens[1], nullptr, 16)), b = uint32_t(std::stoul(tokens[3], nullptr, 16));
        if (newer || a > 0xFFFF || b > 0xFFFF || a == 0x2329 || b == 0x2329 || a == 0x232A || b == 0x232A || (isSimpleTextUnit(a) && isSimpleTextUnit(b)) || !kinsokuAllows(a, b))
            continue;
        bool expected = tokens[2] == "\xc3\xb7";  // the division sign: a break
        EXPECT_EQ(breakAllowedSwf8(a, b, 1), expected) << line;
        EXPECT_EQ(breakAllowed(a, b, 1), expected) << line;
        ++checked;
    }
    EXPECT_GT(checked, 500);
}

TEST(LineBreakRules, KinsokuDigitsAndCurrency) {
    EXPECT_FALSE(kinsokuAllows(0xFFE5, '5'));  // fullwidth yen stays with its digits
    EXPECT_FALSE(kinsokuAllows('$', '5'));
    EXPECT_FALSE(kinsokuAllows('5', 0xFF05));  // fullwidth percent stays after digits
    EXPECT_TRUE(kinsokuAllows(0x65E5, '5'));
    EXPECT_TRUE(kinsokuAllows('5', 0x65E5));
    EXPECT_FALSE(kinsokuAllows('a', 'b'));
    EXPECT_TRUE(kinsokuAllows('a', '-'));
}

TEST(LineBreakRules, LegacyRuleOutsideEastAsianCodePages) {
    // The machines the tests run on use no double-byte code page: only
    // spaces and hyphens end a line, Shift-JIS or not.
    EXPECT_TRUE(breakAllowedLegacy(' ', 'a', ShiftJisFont::Yes));
    EXPECT_TRUE(breakAllowedLegacy('-', 'a', ShiftJisFont::No));
    EXPECT_FALSE(breakAllowedLegacy('a', ' ', ShiftJisFont::No));
    EXPECT_FALSE(breakAllowedLegacy(0x82A0, 0x82A2, ShiftJisFont::Yes));
}

TEST(LineBreakRules, SimpleClasses) {
    EXPECT_TRUE(isSimpleTextUnit(0x4FF));
    EXPECT_FALSE(isSimpleTextUnit(0x500));
    EXPECT_TRUE(isSimpleTextUnit(0x5D0));
    EXPECT_TRUE(isSimpleTextUnit(0x2200));
    EXPECT_FALSE(isSimpleTextUnit(0x2300));
}

}  // namespace
}  // namespace tuvo
