// Values across the bridge between script values and legacy values: a
// nested object with a cycle round trip, arrays and dates, and graphs deeper
// than any machine stack would allow a recursive walk.
#include <cmath>

#include "BuiltinClassNumbers.h"
#include "player/base/ZarvelString.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1Bridge.h"
#include "player/legacy/Raz1Date.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/String.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/PointerHashtable.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// The helpers use top and core without a check, so they work only once SetUp has filled both
// pointers.
class LegacyBridge : public LegacyPlayer {
protected:
    void SetUp() override {
        // The base call comes first because host, read just below, is ready only after it.
        LegacyPlayer::SetUp();
        top = host->toplevel();
        core = host->vmCore();
    }
    String* key(const char* s) { return core->internStringLatin1(s); }
    ScriptValue get(ScriptValue o, const char* name) { return top->getPublicProperty(o, key(name)); }
    void set(ScriptValue o, const char* name, ScriptValue v) { top->setPublicProperty(o, key(name), v); }
    ScriptValue plain() {
        return objectToValue(static_cast<ObjectClass*>(top->builtinClass(kClassObject))->createPlainObject());
    }
    // o must hold an object, because its pointer is passed on unchecked. The result of getMember
    // is dropped, so a missing name shows up only when the caller tests the returned value.
    Raz1Value member(Raz1Value o, const char* name) {
        Raz1Value out;
        player->raz1()->getMember(o.object(), player->raz1()->newString(name), &out, 0, nullptr);
        return out;
    }
    // The text comes from the script side's own string conversion, so an array shows its joined
    // elements and a Date its date text.
    std::string scriptText(ScriptValue v) {
        return ZarvelString::fromRazString(core->valueToString(v)).c_str();
    }

    PlayerTopScope* top = nullptr;
    PlayerVMCore* core = nullptr;
};

TEST_F(LegacyBridge, NestedObjectWithACycleRoundTrips) {
    inPlayer([&] {
        // outer = {name: "outer", n: 2.5, flag: true, inner: {back: outer, nothing: null, list: shared},
        //          shared: shared}, shared = {x: 1}
        ScriptValue outer = plain(), inner = plain(), shared = plain();
        set(outer, "name", stringToValue(key("outer")));
        set(outer, "n", core->doubleToValue(2.5));
        set(outer, "flag", kTrueValue);
        set(outer, "inner", inner);
        set(outer, "shared", shared);
        set(inner, "back", outer);
        set(inner, "nothing", kNullValue);
        set(inner, "list", shared);
        set(shared, "x", intToValue(1));

        // Passing a table makes atomToScriptAtom copy the graph. With nullptr, as at the end of
        // this test, the object is wrapped instead.
        PointerHashtable table(16);
        Raz1Value legacy = atomToScriptAtom(top, outer, &table);
        // A failed ASSERT leaves only the lambda. It must stand here because member() uses the
        // object pointer at once.
        ASSERT_NE(legacy.object(), nullptr);
        Raz1Value legacyInner = member(legacy, "inner");
        EXPECT_EQ(member(legacyInner, "back").object(), legacy.object());  // the cycle is one object
        // shared is reached by two paths. A conversion that made one copy for each reference would
        // still give the right values but would fail this identity check.
        EXPECT_EQ(member(legacyInner, "list").object(), member(legacy, "shared").object());
        EXPECT_EQ(text(member(legacy, "name")), "outer");
        EXPECT_EQ(player->raz1()->toNumber(member(legacy, "n")), 2.5);
        EXPECT_TRUE(member(legacy, "flag").booleanValue());
        EXPECT_TRUE(member(legacyInner, "nothing").isNull());

        // The caller passes no table in this direction, so the bridge itself has to keep track of
        // the objects it has met in order to close the cycle.
        ScriptValue back = Raz1Bridge::toScriptValue(top, legacy);
        ASSERT_TRUE(isObjectValue(back));
        EXPECT_NE(back, outer);  // a new graph
        ScriptValue backInner = get(back, "inner");
        EXPECT_EQ(get(backInner, "back"), back);
        EXPECT_EQ(get(backInner, "list"), get(back, "shared"));
        EXPECT_EQ(scriptText(get(back, "name")), "outer");
        EXPECT_EQ(core->valueToNumber(get(back, "n")), 2.5);
        EXPECT_EQ(core->valueToNumber(get(get(back, "shared"), "x")), 1);
        EXPECT_TRUE(isNull(get(backInner, "nothing")));

        // Without a table an object travels wrapped and comes back itself.
        Raz1Value wrapped = atomToScriptAtom(top, outer, nullptr);
        EXPECT_EQ(Raz1Bridge::toScriptValue(top, wrapped), outer);
    });
}

TEST_F(LegacyBridge, ArraysDatesAndWhatIsDropped) {
    inPlayer([&] {
        Raz1Object* array = player->raz1()->newArray();
        array->setMember(player->raz1()->newString("0"), player->raz1()->newString("a"), 0);
        array->setMember(player->raz1()->newString("1"), player->raz1()->newNumber(7), 0);
        Raz1Object* fn = player->raz1()->newObject();
        // The call handler is what makes this object a function for the bridge. Its body is empty
        // because nothing here calls it.
        fn->setCallHandler([](Raz1NativeCall&) {});
        array->setMember(player->raz1()->newString("f"), Raz1Value::fromObject(fn), 0);
        ScriptValue a = Raz1Bridge::toScriptValue(top, Raz1Value::fromObject(array));
        EXPECT_TRUE(core->isType(a, core->builtinClassTraits(kClassArray)));
        // The joined text checks three things at once: both elements arrive, they keep their
        // order, and the function stored under "f" adds no element.
        EXPECT_EQ(scriptText(a), "a,7");
        EXPECT_TRUE(isUndefinedWord(get(a, "f")));  // functions are dropped

        // A legacy Date whose time is beyond the range gives a NaN Date.
        Raz1Object* date = player->raz1()->newObject();
        // The constructor's dispatcher is called directly with a hand-made call record. The braces
        // zero the fields that are not set below.
        Raz1NativeCall c{};
        // ECMAScript dates end at 8.64e15 milliseconds on either side of 1970, so 1e16 lies
        // outside.
        Raz1Value t = player->raz1()->newNumber(1e16);
        c.player = player;
        c.argc = 1;
        c.args = &t;
        c.isConstruct = true;
        // The constructor turns the receiver into a Date in place, which is why date, and not the
        // call's result, is converted afterwards.
        c.thisValue = Raz1Value::fromObject(date);
        c.methodNumber = kDateConstructor;
        raz1DispatchDate(c);
        ScriptValue d = Raz1Bridge::toScriptValue(top, Raz1Value::fromObject(date));
        EXPECT_TRUE(core->isType(d, core->builtinClassTraits(kClassDate)));
        EXPECT_EQ(scriptText(d), "Invalid Date");

        // Primitives; undefined for an object.
        EXPECT_TRUE(isUndefinedWord(Raz1Bridge::primitiveToScriptValue(core, Raz1Value::fromObject(array))));
        EXPECT_EQ(core->valueToNumber(Raz1Bridge::primitiveToScriptValue(core, player->raz1()->newNumber(-3.25))),
                  -3.25);
    });
}

// Graphs nested far deeper than a recursive walk could take: converted with
// no native stack growth, in both directions, while collections run.
TEST_F(LegacyBridge, DeepGraphsConvertWithoutRecursion) {
    // With one native frame for each link, even 100 bytes a frame would need 20 MB of stack for
    // 200000 links, more than a usual thread has.
    constexpr int kDepth = 200000;
    inPlayer([&] {
        ScriptValue head = plain();
        ScriptValue tail = head;
        // The chain is built from its tail in a loop, so that the test itself does not recurse. It
        // ends with 200001 objects, and only the last one has "end".
        for (int i = 0; i < kDepth; ++i) {
            ScriptValue next = plain();
            set(tail, "next", next);
            tail = next;
        }
        set(tail, "end", kTrueValue);
        PointerHashtable table(16);
        Raz1Value legacy = atomToScriptAtom(top, head, &table);
        Raz1Value walk = legacy;
        for (int i = 0; i < kDepth; ++i) {
            walk = member(walk, "next");
            // Stopping at the first broken link matters, since the next member() call needs an
            // object. The index printed shows how far the copy got.
            ASSERT_TRUE(walk.isObject()) << i;
        }
        EXPECT_TRUE(member(walk, "end").booleanValue());

        ScriptValue back = Raz1Bridge::toScriptValue(top, legacy);
        for (int i = 0; i < kDepth; ++i)
            back = get(back, "next");
        // "end" is found only if exactly kDepth links survived the way back, so this one check
        // covers the length of the chain.
        EXPECT_EQ(get(back, "end"), kTrueValue);
    });
}

}  // namespace
}  // namespace tuvo
