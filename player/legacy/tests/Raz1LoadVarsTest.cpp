// The legacy variables class decodes URL-encoded text into a plain object
// or a LoadVars object (its loads: LegacyLoadingHttpTest).
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

class LegacyVariables : public LegacyPlayer {
protected:
    std::string member(Raz1Object* o, const char* n) {
        Raz1Value v;
        if (!player->raz1()->getMember(o, name(n), &v, 0, nullptr))
            return "<missing>";
        return text(v);
    }
};

TEST_F(LegacyVariables, DecodeFillsPlainAndLoadVarsObjects) {
    inPlayer([&] {
        TargetScope scope(player, nullptr, 8);
        Raz1Object* plain = player->raz1()->newObject();
        testing::callNative(player, 301, 3, Raz1Value::fromObject(plain), {name("a=1&b=hello%20world&c=x+y")});
        EXPECT_EQ(member(plain, "a"), "1");
        EXPECT_EQ(member(plain, "b"), "hello world");
        EXPECT_EQ(member(plain, "c"), "x y");
        Raz1Object* loadVars = player->raz1()->newObject();
        loadVars->setKind(kRaz1KindLoadVars);
        testing::callNative(player, 301, 3, Raz1Value::fromObject(loadVars), {name("k=v")});
        EXPECT_EQ(member(loadVars, "k"), "v");
        // Another kind of object is left alone.
        Raz1Object* array = player->raz1()->newArray();
        testing::callNative(player, 301, 3, Raz1Value::fromObject(array), {name("k=v")});
        EXPECT_EQ(member(array, "k"), "<missing>");
    });
}

}  // namespace
}  // namespace tuvo
