// The legacy Key class reads the keyboard as the stage's key input left it:
// the last key's character and key codes, and the keys held down.
#include "player/core/ZarvelKey.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// Feeds key presses and releases straight into the player's key state, then reads them back
// through the natives of class 800. Methods 0 and 1 give the last key's character and key code,
// and method 2 tells whether a given key code is held. The helper treats a negative code as no
// argument at all.
class LegacyKey : public LegacyPlayer {
protected:
    Raz1Value key(uint32_t method, int32_t code = -1) {
        Raz1Value f;
        player->raz1()->makeNativeFunction(800, method, false, &f);
        Raz1Value arg = Raz1Value::fromSmallInt(code);
        return player->raz1()->callMethod(f.object(), Raz1Value::undefined(), code >= 0 ? 1 : 0, &arg);
    }
};

TEST_F(LegacyKey, LastKeyAndHeldKeys) {
    inPlayer([&] {
        // Before any key has been pressed, both codes read 0.
        EXPECT_EQ(key(0).integerValue(), 0);
        EXPECT_EQ(key(1).integerValue(), 0);
        // The character and key codes can differ: 'a' and 'A' give 97 and 65 but share key code
        // 65, and the left arrow has key code 37 with character 0.
        struct Case {
            int32_t key;
            bool special;
            int32_t ascii;
            int32_t code;
        } cases[] = {
            {'a', false, 97, 65},           {'A', false, 65, 65},        {'1', false, 49, 49},
            {kKeyDelete, true, 127, 46},    {kKeyTab, true, 9, 9},       {kKeyEscape, true, 27, 27},
            {kKeyEnter, true, 13, 13},      {kKeyLeft, true, 0, 37},     {kKeyBackspace, true, 8, 8},
        };
        for (const Case& c : cases) {
            ZarvelKey k;
            k.key = c.key;
            k.isSpecial = c.special;
            k.down = true;
            player->inputState().keyState().keyDown(k);
            EXPECT_EQ(key(0).integerValue(), c.ascii) << c.key;
            EXPECT_EQ(key(1).integerValue(), c.code) << c.key;
            // Held keys are looked up by key code, so a pressed 'a' is asked for as 65, not 97.
            EXPECT_EQ(key(2, c.code), Raz1Value::fromBool(true)) << c.key;
            // k.down is still true here, so it is the keyUp call that releases the key, not the
            // flag.
            player->inputState().keyState().keyUp(k);
            EXPECT_EQ(key(2, c.code), Raz1Value::fromBool(false)) << c.key;
        }
        // Asked without a key code, the held-key method answers false.
        EXPECT_EQ(key(2), Raz1Value::fromBool(false));
        EXPECT_EQ(key(3, 20), Raz1Value::fromBool(false));
        EXPECT_EQ(key(4), Raz1Value::fromBool(true));
        EXPECT_TRUE(key(5).isUndefined());
    });
}

// The plain-object test the constructors rely on, and the fixed answer of
// the capabilities native's second method.
TEST_F(LegacyKey, PlainObjectsAndTheCapabilitiesConstant) {
    inPlayer([&] {
        // Three things each stop an object from counting as plain: another kind, nonzero native
        // data, or being a function.
        Raz1Object* plain = player->raz1()->newObject();
        EXPECT_TRUE(plain->isPlainObject());
        Raz1Object* date = player->raz1()->newObject();
        date->setKind(kRaz1KindDate);
        EXPECT_FALSE(date->isPlainObject());
        Raz1Object* carrying = player->raz1()->newObject();
        carrying->setNativeData(1);
        EXPECT_FALSE(carrying->isPlainObject());
        EXPECT_FALSE(function(&raz1DispatchEmptyClass)->isPlainObject());
        Raz1Value f;
        player->raz1()->makeNativeFunction(11, 1, false, &f);
        EXPECT_EQ(player->raz1()->callMethod(f.object(), Raz1Value::undefined(), 0, nullptr).numberValue(), 40);
    });
}

}  // namespace
}  // namespace tuvo
