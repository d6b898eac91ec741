// The key state the stage's key input keeps: key codes down between their
// key-down and key-up, and the modifiers of the last record.
#include <gtest/gtest.h>

#include "player/core/KeyState.h"
#include "player/core/ZarvelKey.h"

namespace tuvo {
namespace {

ZarvelKey characterKey(int32_t c, bool shift) {
    ZarvelKey k;
    k.key = c;
    k.shift = shift;
    return k;
}

TEST(KeyState, KeysStayDownUntilTheirKeyUpAndModifiersFollowTheLastRecord) {
    KeyState state;
    ZarvelKey a = characterKey('A', true);
    ZarvelKey tab;
    tab.key = kKeyTab;
    tab.isSpecial = true;
    tab.control = true;
    state.keyDown(a);
    EXPECT_TRUE(state.isDown(65));
    EXPECT_EQ(state.getKeyCode(), 65u);
    EXPECT_TRUE(state.shift());
    EXPECT_FALSE(state.control());
    state.keyDown(tab);
    EXPECT_TRUE(state.isDown(9));
    EXPECT_TRUE(state.isDown(65));
    EXPECT_TRUE(state.control());
    EXPECT_FALSE(state.shift());
    ZarvelKey aUp = characterKey('a', false);
    state.keyUp(aUp);
    EXPECT_FALSE(state.isDown(65));
    EXPECT_TRUE(state.isDown(9));
    EXPECT_FALSE(state.control());
    EXPECT_FALSE(state.isDown(1000));
    state.clear();
    EXPECT_FALSE(state.isDown(9));
}

}  // namespace
}  // namespace tuvo
