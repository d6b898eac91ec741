// Getter/setter properties, watch points, native properties, scope chains.
#include <cmath>
#include <vector>

#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// What the test functions saw.
struct Seen {
    std::vector<std::string> calls;
    int getterDepth = 0;
};
Seen* gSeen = nullptr;

// A watch callback: records (name, old, new, data) and answers new + data.
void watchCallback(Raz1NativeCall& call) {
    CorePlayer* p = call.player;
    std::string entry;
    for (int32_t i = 0; i < call.argc; ++i) {
        char* text = p->raz1()->toCString(call.args[i]);
        entry += std::string(i ? "," : "") + text;
        systemFree(text);
    }
    gSeen->calls.push_back(entry);
    call.result = p->raz1()->newNumber(p->raz1()->toNumber(call.args[2]) + p->raz1()->toNumber(call.args[3]));
}

// A getter that reads its own property again (the nested read must get the
// stored value, not call the getter again).
void recursiveGetter(Raz1NativeCall& call) {
    CorePlayer* p = call.player;
    ++gSeen->getterDepth;
    Raz1Value inner;
    p->raz1()->getMember(call.thisValue.object(), p->raz1()->newString("value"), &inner, 0, nullptr);
    call.result = p->raz1()->newNumber(p->raz1()->toNumber(inner) + 1000);
}

void recordingSetter(Raz1NativeCall& call) {
    char* text = call.player->raz1()->toCString(call.arg(0));
    gSeen->calls.push_back(std::string("set ") + text);
    systemFree(text);
}

// Native getter/setter pairs: the method number says which.
void nativeAccessor(Raz1NativeCall& call) {
    gSeen->calls.push_back("native " + std::to_string(call.methodNumber));
    call.result = Raz1Value::fromSmallInt(int32_t(call.methodNumber));
}

class LegacyAccessors : public LegacyPlayer {
protected:
    void SetUp() override {
        LegacyPlayer::SetUp();
        gSeen = &seen;
    }
    Seen seen;
};

TEST_F(LegacyAccessors, WatchPoints) {
    inPlayer([&] {
        Raz1Object* o = player->raz1()->newObject();
        Raz1Object* callback = function(watchCallback);
        // Watching a missing property succeeds; the mark appears when the
        // property is made.
        ASSERT_TRUE(o->watch(name("x"), Raz1Value::fromObject(callback), Raz1Value::fromSmallInt(100),
                             NameCase::Sensitive));
        EXPECT_EQ(o->findMember(name("x"), NameCase::Sensitive), nullptr);
        Raz1Property* p = o->setMember(name("x"), Raz1Value::fromSmallInt(1), 0);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->attributes() & kRaz1HasAccessor);
        EXPECT_EQ(p->value().integerValue(), 101);  // the callback replaced the value
        o->setMember(name("x"), Raz1Value::fromSmallInt(5), 0);
        ASSERT_EQ(seen.calls.size(), 2u);
        EXPECT_EQ(seen.calls[0], "x,undefined,1,100");
        EXPECT_EQ(seen.calls[1], "x,101,5,100");
        EXPECT_EQ(o->findMember(name("x"), NameCase::Sensitive)->value().integerValue(), 105);
        // A callback that is no function is refused.
        EXPECT_FALSE(o->watch(name("y"), Raz1Value::fromSmallInt(3), Raz1Value::undefined(), NameCase::Sensitive));
        EXPECT_TRUE(o->unwatch(name("x")));
        o->setMember(name("x"), Raz1Value::fromSmallInt(7), 0);
        EXPECT_EQ(seen.calls.size(), 2u);
        EXPECT_EQ(o->findMember(name("x"), NameCase::Sensitive)->value().integerValue(), 7);
    });
}

TEST_F(LegacyAccessors, GetterSetterProperties) {
    inPlayer([&] {
        Raz1Object* o = player->raz1()->newObject();
        Raz1Object* getter = function(recursiveGetter);
        Raz1Object* setter = function(recordingSetter);
        ASSERT_TRUE(o->addProperty(name("value"), Raz1Value::fromObject(getter), Raz1Value::fromObject(setter), 0));
        Raz1Property* p = o->findMember(name("value"), NameCase::Sensitive);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->value().isUndefined());
        EXPECT_EQ(p->attributes() & (kRaz1NoProtoSetter | kRaz1HasAccessor), kRaz1NoProtoSetter | kRaz1HasAccessor);
        Raz1Value v;
        {
            // SWF 6: a getter does not run again inside itself; the nested
            // read takes the stored value.
            TargetScope six(player, nullptr, 6);
            ASSERT_TRUE(player->raz1()->getMember(o, name("value"), &v, 0, nullptr));
            EXPECT_EQ(seen.getterDepth, 1);
            EXPECT_TRUE(std::isnan(player->raz1()->toNumber(v)));  // undefined + 1000
        }
        // From SWF 7 a counter allows 64 nested calls.
        seen.getterDepth = 0;
        ASSERT_TRUE(player->raz1()->getMember(o, name("value"), &v, 0, nullptr));
        EXPECT_EQ(seen.getterDepth, 65);
        o->setMember(name("value"), Raz1Value::fromSmallInt(9), 0);
        ASSERT_EQ(seen.calls.size(), 1u);
        EXPECT_EQ(seen.calls[0], "set 9");
        // A watch cannot be removed from a property that has a getter.
        o->watch(name("value"), Raz1Value::fromObject(function(watchCallback)), Raz1Value::fromSmallInt(0),
                 NameCase::Sensitive);
        EXPECT_FALSE(o->unwatch(name("value")));
        // An object inheriting the property stores through the setter.
        Raz1Object* child = player->raz1()->newObject();
        child->setProto(Raz1Value::fromObject(o), 0);
        seen.calls.clear();
        child->setMember(name("value"), Raz1Value::fromSmallInt(4), 0);
        ASSERT_FALSE(seen.calls.empty());
        EXPECT_EQ(seen.calls.back(), "set 4");
        EXPECT_EQ(child->findMember(name("value"), NameCase::Sensitive), nullptr);
    });
}

TEST_F(LegacyAccessors, NativePropertiesInstallOncePerPrototype) {
    inPlayer([&] {
        Raz1Object* proto = player->raz1()->newObject();
        Raz1Object* a = player->raz1()->newObject();
        Raz1Object* b = player->raz1()->newObject();
        a->setProto(Raz1Value::fromObject(proto), 0);
        b->setProto(Raz1Value::fromObject(proto), 0);
        const char names[] = "alpha\0beta\0";
        EXPECT_TRUE(a->addNativeProperties(names, nativeAccessor, 10));
        EXPECT_FALSE(b->addNativeProperties(names, nativeAccessor, 10));
        EXPECT_EQ(proto->count(), 2u);
        Raz1Value v;
        ASSERT_TRUE(player->raz1()->getMember(b, name("beta"), &v, 0, nullptr));
        EXPECT_EQ(v.integerValue(), 12);  // beta's getter is the second pair's first id
        b->setMember(name("alpha"), Raz1Value::fromSmallInt(0), 0);
        EXPECT_EQ(seen.calls.back(), "native 11");
        Raz1Object* orphan = player->raz1()->newObject();
        EXPECT_FALSE(orphan->addNativeProperties(names, nativeAccessor, 10));
    });
}

TEST_F(LegacyAccessors, ScopeChainsHoldSixteenNodes) {
    inPlayer([&] {
        Raz1ScopeNode* chain = nullptr;
        for (int i = 0; i < 15; ++i)
            chain = player->raz1()->newObject()->pushScope(chain, 0, 0);
        Raz1ScopeNode* sixteenth = player->raz1()->newObject()->pushScope(chain, 0, 0);
        EXPECT_NE(sixteenth, chain);
        EXPECT_EQ(player->raz1()->newObject()->pushScope(sixteenth, 0, 0), sixteenth);
    });
}

}  // namespace
}  // namespace tuvo
