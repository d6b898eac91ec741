// Values that a script net object hands the legacy side: a NetStreamPlayOptions
// copied into a legacy Object (its declared variables and its dynamic
// properties, one legacy object for each script object met, cycles
// included), the play options' own deep conversion, and a prepared value
// standing for the last argument of a legacy native call.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PlayerClassNumbers.h"
#include "player/api/net/NetBridgeObject.h"
#include "player/api/net/NetConnectionObject.h"
#include "player/api/net/NetStreamPlayOptionsObject.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/legacy/Raz1MemberList.h"
#include "player/legacy/Raz1Object.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/net/url/URLRequestObject.h"
#include "vm/core/String.h"

namespace tuvo {
namespace {

using testing::Lines;

class NetBridgeConversion : public testing::NetScriptHost {
protected:
    PlayerVMCore* core() { return static_cast<PlayerVMCore*>(host->player()->vmCore()); }
    PlayerTopScope* scope() { return core()->toplevelForContext(host->movieSecurityContext(), nullptr); }
    // What the program left in URLRequestHeader.prototype.keep.
    ScriptValue kept() {
        ScriptValue proto = objectToValue(scope()->playerClass(kPlayerURLRequestHeader)->prototype());
        return scope()->getPublicProperty(proto, core()->internStringLatin1("keep"));
    }
    // The members of a legacy object by name (their values as legacy
    // values).
    std::map<std::string, Raz1Value> members(Raz1Object* o) {
        std::map<std::string, Raz1Value> out;
        forEachEnumerableMember(host->player(), o, [&](Raz1Value name, Raz1Value value) {
            OwnedCString text(host->player()->toCString(name));
            out[text ? text.get() : ""] = value;
            return true;
        });
        return out;
    }
    std::string text(Raz1Value v) {
        OwnedCString s(host->player()->toCString(v));
        return s ? s.get() : "";
    }
};

TEST_F(NetBridgeConversion, PlayOptionsCopyTheirVariablesAndPropertiesSharingEachObjectOnce) {
    EXPECT_EQ(app("var o:NetStreamPlayOptions = new NetStreamPlayOptions();\n"
                  "o.streamName = 'clip'; o.start = 5; o.transition = NetStreamPlayTransitions.SWITCH;\n"
                  "var shared:Object = {n: 1};\n"
                  "o.first = shared; o.second = shared; o.self = o; shared.back = o;\n"
                  "URLRequestHeader.prototype.keep = o;\n"
                  "trace('made');\n"),
              (Lines{"made"}));
    enterPlayer(host->player(), [&] {
        ScriptValue options = kept();
        ASSERT_TRUE(isObjectValue(options));
        Raz1Value copy = copyScriptObjectToLegacy(scope(), options);
        ASSERT_TRUE(copy.isObject());
        std::map<std::string, Raz1Value> m = members(copy.object());
        // The declared variables, the base class's too (EventDispatcher
        // declares none in public), then the dynamic properties.
        EXPECT_EQ(text(m["streamName"]), "clip");
        EXPECT_TRUE(m.count("oldStreamName") && m["oldStreamName"].isNull());
        EXPECT_EQ(host->player()->toNumber(m["start"]), 5);
        EXPECT_EQ(host->player()->toNumber(m["len"]), -1);
        EXPECT_EQ(host->player()->toNumber(m["offset"]), -1);
        EXPECT_EQ(text(m["transition"]), "switch");
        ASSERT_TRUE(m["first"].isObject());
        EXPECT_EQ(m["first"].object(), m["second"].object());
        // Both cycles end at the copy itself.
        EXPECT_EQ(m["self"].object(), copy.object());
        std::map<std::string, Raz1Value> sub = members(m["first"].object());
        EXPECT_EQ(host->player()->toNumber(sub["n"]), 1);
        EXPECT_EQ(sub["back"].object(), copy.object());
        // Null is the legacy null; what is no object is undefined.
        EXPECT_TRUE(copyScriptObjectToLegacy(scope(), kNullObject).isNull());
        EXPECT_TRUE(copyScriptObjectToLegacy(scope(), intToValue(3)).isUndefined());
        EXPECT_TRUE(copyScriptObjectToLegacy(scope(), kUndefinedValue).isUndefined());
    });
}

// The play options' conversions copy objects, a connection's wrap them.
TEST_F(NetBridgeConversion, PlayOptionsConvertObjectsAsCopies) {
    EXPECT_EQ(app("var shared:Object = {n: 2};\n"
                  "URLRequestHeader.prototype.keep = [new NetStreamPlayOptions(), new NetConnection(),\n"
                  "                                   {a: shared, b: shared}];\n"
                  "trace('made');\n"),
              (Lines{"made"}));
    enterPlayer(host->player(), [&] {
        ScriptValue list = kept();
        ASSERT_TRUE(isObjectValue(list));
        auto at = [&](int i) {
            return scope()->getPublicProperty(list, core()->internStringLatin1(std::to_string(i).c_str()));
        };
        auto* options = static_cast<NetStreamPlayOptionsObject*>(asObject(at(0)));
        auto* connection = static_cast<NetConnectionObject*>(asObject(at(1)));
        ASSERT_NE(options, nullptr);
        ASSERT_NE(connection, nullptr);
        Raz1Value copied = options->toLegacyValue(at(2));
        ASSERT_TRUE(copied.isObject());
        std::map<std::string, Raz1Value> m = members(copied.object());
        ASSERT_TRUE(m["a"].isObject());
        EXPECT_EQ(m["a"].object(), m["b"].object());
        EXPECT_EQ(host->player()->toNumber(members(m["a"].object())["n"]), 2);
        // Without the deep conversion the object stays the script's,
        // wrapped: it has no members of its own on the legacy side.
        Raz1Value wrapped = connection->toLegacyValue(at(2));
        ASSERT_TRUE(wrapped.isObject());
        EXPECT_TRUE(members(wrapped.object()).empty());
        for (int i = 0; i < NetStreamPlayOptionsObject::kHeldSlots; ++i)
            EXPECT_EQ(options->held(i), nullptr);
        EXPECT_EQ(options->spareRef(), nullptr);
    });
}

// A prepared legacy value stands for the last argument; undefined or null
// leave the script's argument in its place. The legacy connect (native 0)
// stores its first argument as the object's "uri".
TEST_F(NetBridgeConversion, APreparedValueStandsForTheLastArgument) {
    EXPECT_EQ(app("URLRequestHeader.prototype.keep = new NetConnection();\n"), (Lines{}));
    enterPlayer(host->player(), [&] {
        auto* nc = static_cast<NetConnectionObject*>(asObject(kept()));
        ASSERT_NE(nc, nullptr);
        ASSERT_NE(nc->legacyObject(), nullptr);
        auto uri = [&] {
            Raz1Value v;
            host->player()->getMemberByName(nc->legacyObject(), "uri", &v, 0, nullptr);
            return text(v);
        };
        ScriptValue script = stringToValue(core()->newStringFromUTF8CString("http://gateway.test/a"));
        nc->invokeWithPreparedLast(0, &script, 1, host->player()->newString("http://gateway.test/prepared"));
        EXPECT_EQ(uri(), "http://gateway.test/prepared");
        nc->invokeWithPreparedLast(0, &script, 1, Raz1Value::undefined());
        EXPECT_EQ(uri(), "http://gateway.test/a");
        nc->invokeWithPreparedLast(0, &script, 1, Raz1Value::null());
        EXPECT_EQ(uri(), "http://gateway.test/a");
        nc->invoke(1, nullptr, 0);
    });
}

}  // namespace
}  // namespace tuvo
