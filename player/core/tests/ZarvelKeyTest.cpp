// The key record: the character code script key events carry, and special
// keys by name.
#include <gtest/gtest.h>

#include "player/core/ZarvelKey.h"

namespace tuvo {
namespace {

TEST(ZarvelKeyTest, CharacterCodes) {
    struct Case {
        int32_t key;
        bool special;
        int32_t charCode;
    };
    // A special key yields its control character, such as 13 for Enter, or 0 when it stands for no
    // character, as with Left and F1. Other keys pass their value through, 0x20ac included, so
    // codes above one byte must survive.
    const Case cases[] = {
        {kKeyDelete, true, 127}, {kKeyBackspace, true, 8}, {kKeyEnter, true, 13}, {32, true, 32},
        {kKeyTab, true, 9},      {kKeyEscape, true, 27},   {kKeyLeft, true, 0},   {kKeyF1, true, 0},
        {'a', false, 'a'},       {0x20ac, false, 0x20ac},
    };
    for (const Case& c : cases) {
        ZarvelKey k;
        k.key = c.key;
        k.isSpecial = c.special;
        EXPECT_EQ(k.charCode(), c.charCode) << c.key;
    }
}

TEST(ZarvelKeyTest, SpecialKeysByName) {
    EXPECT_EQ(specialKeyByName("enter"), kKeyEnter);
    EXPECT_EQ(specialKeyByName("f1"), kKeyF1);
    // The F of a function key may be upper or lower case; F15 is accepted and f16 is not.
    EXPECT_EQ(specialKeyByName("F15"), 55);
    EXPECT_EQ(specialKeyByName("f16"), 0);
    // The whole name has to match: a valid start such as f1 isn't enough.
    EXPECT_EQ(specialKeyByName("f1x"), 0);
    EXPECT_EQ(specialKeyByName("back"), kKeyBack);
    EXPECT_EQ(specialKeyByName("a"), 0);
    EXPECT_EQ(specialKeyByName(nullptr), 0);
}

}  // namespace
}  // namespace tuvo
