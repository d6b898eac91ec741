// The legacy Button class over a button clip's script object: tab index
// (null reads back undefined), depth from the first placed depth, bitmap
// caching and blend mode; other receivers and the constructor's rules.
#include "player/display/DisplayNode.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

class LegacyButton : public LegacyPlayer {
protected:
    Raz1Value button(Raz1Value self, uint32_t method, std::vector<Raz1Value> argv = {},
                     CorePlayer::CallKind kind = CorePlayer::CallKind::Call) {
        Raz1Value f;
        player->makeNativeFunction(105, method, false, &f);
        return player->callMethod(f.object(), self, int32_t(argv.size()), argv.data(), kind);
    }
};

TEST_F(LegacyButton, PropertiesOfTheButtonsNode) {
    inPlayer([&] {
        auto* node = new (player->collector(), AllocWithPointers) DisplayNode();
        node->depth = 16385;
        Raz1ClipObject* object = Raz1ClipObject::make(player, node);
        object->setKind(kRaz1KindButton);
        Raz1Value b = Raz1Value::fromObject(object);
        EXPECT_TRUE(button(b, 1).isUndefined()) << "no tab index";
        button(b, 2, {player->newNumber(3.7)});
        EXPECT_EQ(button(b, 1).numberValue(), 3);
        button(b, 2, {Raz1Value::null()});
        EXPECT_TRUE(button(b, 1).isUndefined());
        EXPECT_EQ(button(b, 3).numberValue(), 1);
        EXPECT_EQ(button(b, 8), Raz1Value::fromBool(false));
        button(b, 9, {Raz1Value::fromBool(true)});
        EXPECT_EQ(button(b, 8), Raz1Value::fromBool(true));
        EXPECT_EQ(node->cacheAsBitmap, 1);
        button(b, 11, {name("screen")});
        EXPECT_EQ(text(button(b, 10)), "screen");
        // Another kind of receiver is no button.
        Raz1ClipObject* clip = Raz1ClipObject::make(player, node);
        EXPECT_TRUE(button(Raz1Value::fromObject(clip), 3).isUndefined());
    });
}

TEST_F(LegacyButton, ConstructorMakesAButtonWithItsTabIndexProperty) {
    inPlayer([&] {
        Raz1Object* proto = player->newObject();
        Raz1Object* receiver = player->newObject();
        receiver->setProto(Raz1Value::fromObject(proto), 0);
        button(Raz1Value::fromObject(receiver), 0, {}, CorePlayer::CallKind::Construct);
        EXPECT_EQ(receiver->kind(), kRaz1KindButton);
        EXPECT_NE(proto->accessorEntry(player->toInternedString(name("tabIndex"))), nullptr);
        Raz1Object* array = player->newArray();
        button(Raz1Value::fromObject(array), 0, {}, CorePlayer::CallKind::Construct);
        EXPECT_EQ(array->kind(), kRaz1KindArray);
    });
}

}  // namespace
}  // namespace tuvo
