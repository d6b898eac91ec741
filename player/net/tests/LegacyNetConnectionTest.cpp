// The legacy NetConnection (native class 2100) through its dispatch
// function, on objects of the global "NetConnection" class: the null
// connection's success and close reports and its queries, a second
// connect, the failure of a URI that names no server, the System.onStatus
// fallback for an unheard error, and the receivers the natives refuse
// (the servers themselves: LegacyNetConnectionThreadTest.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/base/CStringHelpers.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/net/tests/LegacyNativeCalls.h"
#include "player/net/tests/NetScriptTestHost.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace legacy_net_connection_test {

using testing::Lines;

constexpr uint32_t kClass = 2100;
enum : uint32_t { kConnect = 0, kClose = 1, kCall = 2, kProxyType = 4, kUsingTls = 5, kProtocol = 6, kNearId = 7,
                  kInitialise = 200 };


std::string textOf(CorePlayer* player, Raz1Value v) { return testing::legacyText(player, v); }

// onStatus(info): "code level", after the prefix its owner was given.
template <const char* kWho>
void recordStatus(Raz1NativeCall& call) {
    Raz1Value code, level;
    if (call.argc >= 1 && call.args[0].isObject()) {
        call.player->raz1()->getMemberByName(call.args[0].object(), "code", &code, 0, nullptr);
        call.player->raz1()->getMemberByName(call.args[0].object(), "level", &level, 0, nullptr);
    }
    testing::legacyHeard->push_back(std::string(kWho) + textOf(call.player, code) + " " + textOf(call.player, level));
}

constexpr char kOwn[] = "";
constexpr char kSystem[] = "System ";

class LegacyNetConnection : public testing::LegacyContentHost<testing::NetScriptHost> {
protected:
    Raz1Value call(Raz1Object* self, uint32_t method, std::vector<Raz1Value> argv = {}) {
        return testing::callLegacyNative(player, kClass, method, Raz1Value::fromObject(self), std::move(argv));
    }
    void setMethod(Raz1Object* o, const char* name, Raz1NativeDispatch dispatch) {
        testing::setLegacyMethod(player, o, name, dispatch);
    }
    // A new NetConnection of the global class.
    Raz1Object* newConnection(bool listening = true) {
        Raz1Value made = Raz1Geometry::constructGlobalClass(player, "NetConnection", 0, nullptr);
        EXPECT_TRUE(made.isObject());
        Raz1Object* o = made.object();
        EXPECT_EQ(o->kind(), kRaz1KindConnection);
        if (listening)
            setMethod(o, "onStatus", recordStatus<kOwn>);
        return o;
    }
    std::string member(Raz1Object* o, const char* name) {
        Raz1Value v;
        player->raz1()->getMemberByName(o, name, &v, 0, nullptr);
        return textOf(player, v);
    }
    std::string text(Raz1Value v) { return textOf(player, v); }

};

// connect(null) is connected before it returns; the queries then answer
// for a connection without a transport; close reports the close once.
TEST_F(LegacyNetConnection, TheNullConnectionConnectsAndCloses) {
    legacy([&] {
        Raz1Object* nc = newConnection();
        EXPECT_EQ(text(call(nc, kProxyType)), "null");
        EXPECT_EQ(text(call(nc, kProtocol)), "undefined");
        EXPECT_EQ(text(call(nc, kConnect, {Raz1Value::null()})), "true");
        EXPECT_EQ(lines, Lines{"NetConnection.Connect.Success status"});
        EXPECT_EQ(member(nc, "isConnected"), "true");
        EXPECT_EQ(member(nc, "uri"), "null");
        EXPECT_EQ(text(call(nc, kProxyType)), "none");
        EXPECT_EQ(text(call(nc, kUsingTls)), "false");
        EXPECT_EQ(text(call(nc, kProtocol)), "rtmp");
        EXPECT_EQ(text(call(nc, kNearId)), "undefined");
        // Content cannot store into isConnected.
        nc->setMemberByName("isConnected", Raz1Value::fromBool(false), 0);
        EXPECT_EQ(member(nc, "isConnected"), "true");
        // A call over a null connection sends nothing and answers nothing.
        EXPECT_EQ(text(call(nc, kCall, {player->raz1()->newString("hello"), Raz1Value::null()})), "undefined");
        call(nc, kClose);
        call(nc, kClose);
        EXPECT_EQ(member(nc, "isConnected"), "false");
        EXPECT_EQ(member(nc, "uri"), "undefined");
        EXPECT_EQ(text(call(nc, kUsingTls)), "null");
    });
    EXPECT_EQ(lines, (Lines{"NetConnection.Connect.Success status", "NetConnection.Connect.Closed status"}));
}

// A server URI that names no server (and cannot be completed against the
// content's) fails: "NetConnection.Connect.Failed" at once and false; an
// object without onStatus has System.onStatus hear the error.
TEST_F(LegacyNetConnection, AnUriThatNamesNoServerFailsAtOnce) {
    legacy([&] {
        Raz1Object* nc = newConnection();
        EXPECT_EQ(text(call(nc, kConnect, {player->raz1()->newString("rtmp:app")})), "false");
        EXPECT_EQ(member(nc, "uri"), "rtmp:app");
        EXPECT_EQ(member(nc, "isConnected"), "false");
        Raz1Value system;
        ASSERT_TRUE(
            player->raz1()->getMemberByName(player->raz1()->currentGlobalObject(), "System", &system, 0, nullptr));
        ASSERT_TRUE(system.isObject());
        setMethod(system.object(), "onStatus", recordStatus<kSystem>);
        Raz1Object* deaf = newConnection(false);
        EXPECT_EQ(text(call(deaf, kConnect, {player->raz1()->newString("rtmp:app")})), "false");
        // An empty URI fails without a report; no argument answers nothing.
        EXPECT_EQ(text(call(nc, kConnect, {player->raz1()->newString("")})), "false");
        EXPECT_EQ(text(call(nc, kConnect)), "undefined");
    });
    EXPECT_EQ(lines, (Lines{"NetConnection.Connect.Failed error", "System NetConnection.Connect.Failed error"}));
}

// A second connect ends the first connection, heard as its close.
TEST_F(LegacyNetConnection, ASecondConnectClosesTheFirst) {
    legacy([&] {
        Raz1Object* nc = newConnection();
        EXPECT_EQ(text(call(nc, kConnect, {Raz1Value::null()})), "true");
        EXPECT_EQ(text(call(nc, kConnect, {Raz1Value::null()})), "true");
        EXPECT_EQ(member(nc, "isConnected"), "true");
    });
    EXPECT_EQ(lines, (Lines{"NetConnection.Connect.Success status", "NetConnection.Connect.Closed status",
                            "NetConnection.Connect.Success status"}));
}

// The initialisation makes a plain object a NetConnection; other
// receivers answer nothing, an object inheriting from a NetConnection
// is one.
TEST_F(LegacyNetConnection, ReceiversAndInitialisation) {
    legacy([&] {
        Raz1Object* plain = player->raz1()->newObject();
        EXPECT_EQ(text(call(plain, kConnect, {Raz1Value::null()})), "undefined");
        Raz1Value arg = Raz1Value::fromObject(plain);
        testing::callLegacyNative(player, kClass, kInitialise, Raz1Value::undefined(), {arg});
        EXPECT_EQ(plain->kind(), kRaz1KindConnection);
        EXPECT_EQ(member(plain, "contentType"), "application/x-vtx");
        Raz1Object* child = player->raz1()->newObject();
        child->setProto(Raz1Value::fromObject(plain), 0);
        setMethod(child, "onStatus", recordStatus<kOwn>);
        EXPECT_EQ(text(call(child, kConnect, {Raz1Value::null()})), "true");
    });
    EXPECT_EQ(lines, Lines{"NetConnection.Connect.Success status"});
}

}  // namespace legacy_net_connection_test
}  // namespace tuvo
