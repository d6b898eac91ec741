// Values that a script net object hands the legacy side: the play options'
// own deep conversion, which copies objects (one legacy object for each
// script object met), beside a connection's, which wraps them.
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
#include "player/legacy/Raz1PlayerState.h"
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
            OwnedCString text(host->player()->raz1()->toCString(name));
            out[text ? text.get() : ""] = value;
            return true;
        });
        return out;
    }
    std::string text(Raz1Value v) {
        OwnedCString s(host->player()->raz1()->toCString(v));
        return s ? s.get() : "";
    }
};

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
        EXPECT_EQ(host->player()->raz1()->toNumber(members(m["a"].object())["n"]), 2);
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

}  // namespace
}  // namespace tuvo
