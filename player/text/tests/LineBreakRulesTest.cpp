#include <gtest/gtest.h>

#include "player/text/LineBreakRules.h"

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
