// The legacy Button class over a button clip's script object: tab index
// (null reads back undefined), depth from the first placed depth, scale-9
// grid, filter list, bitmap caching and blend mode; other receivers and
// the constructor's rules.
#include "player/base/FilterRecord.h"
#include "player/display/DisplayNode.h"
#include "player/display/DisplayNodeExtras.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// A stand-in for the class library's zarvel.geom.Rectangle: the four
// arguments as members of the new object.
void rectangleClass(Raz1NativeCall& call) {
    // A receiver that is not an object leaves self null, which ends the loop before its first
    // pass. A call with fewer than four arguments sets just the leading members, so two arguments
    // give x and y and no width or height.
    Raz1Object* self = call.thisValue.isObject() ? call.thisValue.object() : nullptr;
    const char* names[] = {"x", "y", "width", "height"};
    for (int32_t i = 0; self && i < 4 && i < call.argc; ++i)
        self->setMemberByName(names[i], call.args[i], 0);
}

// Reaches the class through its native method numbers, so a test needs no script class set up and
// can pass any value as the receiver.
class LegacyButton : public LegacyPlayer {
protected:
    // Makes a fresh native function for the given number on each call and runs it with self as the
    // receiver. The tests use 0 to construct, 1 and 2 to get and set the tab index, 3 for depth, 4
    // and 5 for the grid, 6 and 7 for filters, 8 and 9 for bitmap caching, 10 and 11 for blend
    // mode. Since argv is held by value, the argument array lives until callMethod returns.
    Raz1Value button(Raz1Value self, uint32_t method, std::vector<Raz1Value> argv = {},
                     Raz1PlayerState::CallKind kind = Raz1PlayerState::CallKind::Call) {
        Raz1Value f;
        player->raz1()->makeNativeFunction(105, method, Raz1PlayerState::NativeFunctionKind::Plain, &f);
        return player->raz1()->callMethod(f.object(), self, int32_t(argv.size()), argv.data(), kind);
    }
};

TEST_F(LegacyButton, PropertiesOfTheButtonsNode) {
    inPlayer([&] {
        auto* node = new (player->collector(), AllocWithPointers) DisplayNode();
        node->depth = 16385;
        Raz1ClipObject* object = Raz1ClipObject::makeClipScriptObject(player, node);
        // The kind is set by hand because the constructor, method 0, is not run here.
        object->setKind(kRaz1KindButton);
        Raz1Value b = Raz1Value::fromObject(object);
        EXPECT_TRUE(button(b, 1).isUndefined()) << "no tab index";
        // The fraction is dropped, not rounded: 3.7 is stored as 3.
        button(b, 2, {player->raz1()->newNumber(3.7)});
        EXPECT_EQ(button(b, 1).numberValue(), 3);
        button(b, 2, {Raz1Value::null()});
        EXPECT_TRUE(button(b, 1).isUndefined());
        // Depth counts from 16384, so the node's 16385 reads back as 1.
        EXPECT_EQ(button(b, 3).numberValue(), 1);
        EXPECT_EQ(button(b, 8), Raz1Value::fromBool(false));
        button(b, 9, {Raz1Value::fromBool(true)});
        EXPECT_EQ(button(b, 8), Raz1Value::fromBool(true));
        // The setter writes through to the node itself, not just to the script object.
        EXPECT_EQ(node->cacheAsBitmap, 1);
        button(b, 11, {name("screen")});
        EXPECT_EQ(text(button(b, 10)), "screen");
        // Another kind of receiver is no button.
        Raz1ClipObject* clip = Raz1ClipObject::makeClipScriptObject(player, node);
        // This object wraps the same node, whose depth b reported as 1, but its kind was never set
        // to button, so the result depends on the kind and not on the node.
        EXPECT_TRUE(button(Raz1Value::fromObject(clip), 3).isUndefined());
    });
}

TEST_F(LegacyButton, Scale9GridAndFilters) {
    inPlayer([&] {
        auto* node = new (player->collector(), AllocWithPointers) DisplayNode();
        Raz1ClipObject* object = Raz1ClipObject::makeClipScriptObject(player, node);
        object->setKind(kRaz1KindButton);
        Raz1Value b = Raz1Value::fromObject(object);
        auto member = [&](Raz1Value o, const char* n) {
            Raz1Value v;
            player->raz1()->getMemberByName(o.object(), n, &v, 0, nullptr);
            return player->raz1()->toNumber(v);
        };
        EXPECT_TRUE(button(b, 4).isUndefined()) << "no grid";
        Raz1Object* rect = player->raz1()->newObject();
        for (auto [n, v] : {std::pair{"x", 1.0}, {"y", 2.0}, {"width", 10.0}, {"height", 20.0}})
            rect->setMemberNumber(n, v);
        button(b, 5, {Raz1Value::fromObject(rect)});
        // The node keeps the grid as edges in twentieths of a pixel: x 1 becomes xmin 20, and ymax
        // is (2 + 20) * 20 = 440.
        EXPECT_EQ(node->scale9Grid().xmin, 20);
        EXPECT_EQ(node->scale9Grid().ymax, 440);
        // Without the Rectangle class the getter has nothing to answer with.
        EXPECT_TRUE(button(b, 4).isUndefined());
        Raz1Object* zarvel = player->raz1()->newObject();
        Raz1Object* geom = player->raz1()->newObject();
        // The getter finds the class by name from the global object, so each link of
        // zarvel.geom.Rectangle has to be in place before method 4 is called again.
        player->raz1()->currentGlobalObject()->setMemberByName("zarvel", Raz1Value::fromObject(zarvel), 0);
        zarvel->setMemberByName("geom", Raz1Value::fromObject(geom), 0);
        geom->setMemberByName("Rectangle", Raz1Value::fromObject(function(rectangleClass)), 0);
        Raz1Value grid = button(b, 4);
        ASSERT_TRUE(grid.isObject());
        // Edges are turned back into pixels and sizes: 20 / 20 = 1 for x, and (440 - 40) / 20 = 20
        // for height.
        EXPECT_EQ(member(grid, "x"), 1);
        EXPECT_EQ(member(grid, "height"), 20);
        // A blur filter in, a new filter object out.
        Raz1Value blur;
        player->raz1()->makeNativeFunction(1102, 0, Raz1PlayerState::NativeFunctionKind::Constructor, &blur);
        Raz1Value filter = Raz1Value::fromObject(player->raz1()->newObject());
        // Constructing on a plain object with no arguments makes it a blur filter with default
        // settings, which the list setter can then recognise.
        player->raz1()->callMethod(blur.object(), filter, 0, nullptr, Raz1PlayerState::CallKind::Construct);
        Raz1Object* list = player->raz1()->newArray();
        list->push(filter, 0);
        button(b, 7, {Raz1Value::fromObject(list)});
        // Stops the test here if no list was stored, since the next line dereferences the pointer.
        ASSERT_NE(node->extras().filters, nullptr);
        EXPECT_EQ(node->extras().filters->size(), 1u);
        Raz1Value back = button(b, 6);
        ASSERT_TRUE(back.isObject());
        EXPECT_EQ(back.object()->getLength(), 1);
        Raz1Value first;
        ASSERT_TRUE(back.object()->getElement(0, &first));
        EXPECT_TRUE(first.isObject());
        // The getter builds script objects from the stored records, so the caller does not get
        // back the object it pushed.
        EXPECT_NE(first.object(), filter.object());
        // An empty array clears them.
        button(b, 7, {Raz1Value::fromObject(player->raz1()->newArray())});
        // With no filters the getter still answers an array, of length 0, unlike the grid getter,
        // which gives undefined when no grid is set.
        EXPECT_EQ(button(b, 6).object()->getLength(), 0);
    });
}

// Constructing turns a plain object into a button in place and puts the tabIndex accessor on its
// prototype. An object that already has a special kind, such as an array, keeps it.
TEST_F(LegacyButton, ConstructorMakesAButtonWithItsTabIndexProperty) {
    inPlayer([&] {
        Raz1Object* proto = player->raz1()->newObject();
        Raz1Object* receiver = player->raz1()->newObject();
        // The prototype must be linked before the constructor runs, because that is where the
        // accessor is added.
        receiver->setProto(Raz1Value::fromObject(proto), 0);
        button(Raz1Value::fromObject(receiver), 0, {}, Raz1PlayerState::CallKind::Construct);
        EXPECT_EQ(receiver->kind(), kRaz1KindButton);
        EXPECT_NE(proto->accessorEntry(player->raz1()->toInternedString(name("tabIndex"))), nullptr);
        Raz1Object* array = player->raz1()->newArray();
        button(Raz1Value::fromObject(array), 0, {}, Raz1PlayerState::CallKind::Construct);
        EXPECT_EQ(array->kind(), kRaz1KindArray);
    });
}

}  // namespace
}  // namespace tuvo
