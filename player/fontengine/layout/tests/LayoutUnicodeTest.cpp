// The layout character tables against values fixed by the engine's own
// numbering (bracket pair numbers) and by the character data itself.

#include "player/fontengine/layout/LayoutUnicode.h"

#include <gtest/gtest.h>

#include "player/fontengine/UnicodeProperties.h"

namespace tuvo {
namespace {

TEST(LayoutUnicode, BracketPairNumbers) {
    struct Case {
        int32_t codePoint, pair;
    } cases[] = {{'(', 2}, {')', 3}, {'[', 4}, {']', 5}, {0x298E, 65}, {0x298F, 64},
                 {0x2329, 24}, {0x232A, 25}, {0x3008, 24}, {0x3009, 25}, {'a', 0}, {-1, 0}, {0x110000, 0}};
    for (const Case& c : cases) EXPECT_EQ(layoutBracketPair(c.codePoint), c.pair) << std::hex << c.codePoint;
}

TEST(LayoutUnicode, BidiAndLineClasses) {
    EXPECT_EQ(layoutBidiClass('a'), kBidiL);
    EXPECT_EQ(layoutBidiClass(0x05D0), kBidiR);
    EXPECT_EQ(layoutBidiClass(0x0627), kBidiAL);
    EXPECT_EQ(layoutBidiClass(0x0660), kBidiAN);
    EXPECT_EQ(layoutBidiClass(0x2067), kBidiRLI);
    EXPECT_EQ(layoutBidiClass(0x05FF), kBidiR);   // unassigned, default of its block
    EXPECT_EQ(layoutBidiClass(0xFDD0), kBidiBN);  // noncharacter
    EXPECT_EQ(layoutBidiClass(0x110000), 0);
    EXPECT_EQ(layoutLineBreak(0xAC00), kBreakH2);
    EXPECT_EQ(layoutLineBreak(0xAC01), kBreakH3);
    EXPECT_EQ(layoutLineBreak(0x200D), kBreakCM);  // the joiner, before its own class
    EXPECT_EQ(layoutLineBreak(0x1F466), kBreakID);  // an emoji base
    EXPECT_EQ(layoutLineBreak(0x0E01), kBreakSA);
    EXPECT_EQ(layoutLineBreak(0x0378), kBreakXX);
    EXPECT_TRUE(layoutIsWhiteSpace(0x3000));
    EXPECT_FALSE(layoutIsWhiteSpace(0x200B));
}

// The layout answers the characters it sees most from a table of its own;
// it must agree with the font engine's tables, on both sides of its limit.
TEST(LayoutUnicode, DirectAnswersAgreeWithTheCharacterTables) {
    for (int32_t c = -1; c < 0x1100; ++c) {
        ASSERT_EQ(layoutBidiClass(c), unicodeBidiClass(c)) << std::hex << c;
        ASSERT_EQ(layoutLineBreak(c), unicodeLineBreak(c)) << std::hex << c;
        ASSERT_EQ(layoutGraphemeBreak(c), unicodeGraphemeBreak(c)) << std::hex << c;
        ASSERT_EQ(layoutWordBreak(c), unicodeWordBreak(c)) << std::hex << c;
        ASSERT_EQ(layoutScript(c), unicodeScript(c)) << std::hex << c;
        ASSERT_EQ(layoutIsWhiteSpace(c), isUnicodeWhiteSpace(c)) << std::hex << c;
        ASSERT_EQ(layoutIsDefaultIgnorable(c), isDefaultIgnorable(c)) << std::hex << c;
        ASSERT_EQ(layoutIsNonspacingMark(c), isNonspacingMark(c)) << std::hex << c;
    }
    EXPECT_EQ(layoutScript(0x0915), layoutScript(0x0905));  // Devanagari letters
    EXPECT_NE(layoutScript(0x0915), layoutScript('a'));
}

}  // namespace
}  // namespace tuvo
