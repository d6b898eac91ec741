// The legacy NetConnection object behind a script NetConnection: the local
// connection (connect(null), close) runs in the legacy class's natives and
// is heard as "netStatus" on the script object; proxyType and
// maxPeerConnections are the legacy object's members; legacy code calling
// the legacy object's methods reaches the script object's listeners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayerClassNumbers.h"
#include "player/api/net/NetConnectionObject.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/net/url/URLRequestObject.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/gc/GC.h"

namespace tuvo {
namespace {

using testing::Lines;

class NetConnectionLegacyObject : public testing::NetScriptHost {
protected:
    PlayerVMCore* core() { return static_cast<PlayerVMCore*>(host->player()->vmCore()); }
    // The NetConnection the program left in URLRequestHeader.prototype.keep.
    NetConnectionObject* kept() {
        PlayerTopScope* scope = core()->toplevelForContext(host->movieSecurityContext(), nullptr);
        ScriptValue proto = objectToValue(scope->playerClass(kPlayerURLRequestHeader)->prototype());
        ScriptValue v = scope->getPublicProperty(proto, core()->internStringLatin1("keep"));
        return isObjectValue(v) ? static_cast<NetConnectionObject*>(valuePointer(v)) : nullptr;
    }
    // A member of a legacy object as text ("(none)" when it is missing).
    std::string member(Raz1Object* o, const char* name) {
        std::string text = "(none)";
        enterPlayer(host->player(), [&] {
            Raz1Value v;
            if (!host->player()->raz1()->getMemberByName(o, name, &v, 0, nullptr))
                return;
            OwnedCString s(host->player()->raz1()->toCString(v));
            text = s ? s.get() : "";
        });
        return text;
    }
};

constexpr const char* kListen =
    "var nc:NetConnection = new NetConnection();\n"
    "URLRequestHeader.prototype.keep = nc;\n"
    "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
    "  var names:Array = [];\n"
    "  for (var k:String in e.info) names.push(k);\n"
    "  trace('status', e.info.code, e.info.level, nc.connected, names.sort().join(','));\n"
    "});\n";

TEST_F(NetConnectionLegacyObject, TheLocalConnectionRunsInTheLegacyObject) {
    EXPECT_EQ(app(std::string(kListen) +
                  "trace('before', nc.proxyType, nc.maxPeerConnections, nc.connected);\n"
                  "nc.proxyType = 'CONNECT';\n"
                  "nc.maxPeerConnections = 3;\n"
                  "nc.connect(null);\n"
                  "trace('after', nc.connected, nc.uri, nc.protocol, nc.proxyType, nc.maxPeerConnections);\n"
                  "trace('queries', nc.connectedProxyType, nc.usingTLS, '[' + nc.nearID + nc.farID + nc.nearNonce + nc.farNonce + ']');\n"
                  "nc.connect(null);\n"),
              (Lines{"before none 8 false", "status NetConnection.Connect.Success status true code,level",
                     "after true null rtmp CONNECT 3", "queries none false []", "status NetConnection.Connect.Closed status false code,level",
                     "status NetConnection.Connect.Success status true code,level"}));
    NetConnectionObject* nc = kept();
    ASSERT_NE(nc, nullptr);
    Raz1Object* legacy = nc->legacyObject();
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->kind(), kRaz1KindConnection);
    EXPECT_EQ(member(legacy, "contentType"), "application/x-vtx");
    EXPECT_EQ(member(legacy, "isConnected"), "true");
    EXPECT_EQ(member(legacy, "uri"), "null");
    EXPECT_EQ(member(legacy, "proxyType"), "CONNECT");
    EXPECT_EQ(member(legacy, "maxPeerConnections"), "3");
    // The legacy class's natives by index on the legacy object: 6 protocol.
    std::string protocol;
    enterPlayer(host->player(), [&] {
        ScriptValue answer = nc->invoke(6, nullptr, 0);
        protocol = isStringValue(answer) ? utf8Text(stringOf(answer)) : "(no string)";
    });
    EXPECT_EQ(protocol, "rtmp");
    // So with more arguments than the stack holds (they go in the
    // collector's scratch memory, given back after the call).
    enterPlayer(host->player(), [&] {
        std::vector<ScriptValue> many(600, intToValue(7));
        ArrayObject* args = newArray(nc->toplevel(), many.data(), uint32_t(many.size()));
        char* top = gcOf(nc)->scratchTop();
        ScriptValue answer = nc->invokeWithArgsArray(6, args);
        protocol = isStringValue(answer) ? utf8Text(stringOf(answer)) : "(no string)";
        EXPECT_EQ(gcOf(nc)->scratchTop(), top);
    });
    EXPECT_EQ(protocol, "rtmp");
    // Legacy code calling the legacy object's close: the script object
    // hears the close, and is no longer connected.
    enterPlayer(host->player(), [&] {
        Raz1Value result;
        EXPECT_TRUE(host->player()->raz1()->callMethodByName(legacy, host->player()->raz1()->newString("close"), 0,
                                                             nullptr, &result));
    });
    EXPECT_EQ(trace(), (Lines{"status NetConnection.Connect.Closed status false code,level"}));
    EXPECT_EQ(member(legacy, "uri"), "undefined");
    EXPECT_EQ(app("var c:NetConnection = URLRequestHeader.prototype.keep; trace(c.connected, c.uri === null);\n"
                  "c.close(); trace('closed again');\n"),
              (Lines{"false true", "closed again"}));
}

// The script object keeps its legacy object through collections; local
// connections nobody holds go with theirs, and the one kept still works.
TEST_F(NetConnectionLegacyObject, TheLegacyObjectLivesAsLongAsTheScriptObject) {
    EXPECT_EQ(app(std::string(kListen) +
                  "nc.connect(null);\n"
                  "for (var i:int = 0; i < 50; ++i) {\n"
                  "  var dropped:NetConnection = new NetConnection();\n"
                  "  dropped.addEventListener('netStatus', function(e:NetStatusEvent):void {});\n"
                  "  dropped.connect(null);\n"
                  "}\n"
                  "dropped = null;\n"),
              (Lines{"status NetConnection.Connect.Success status true code,level"}));
    enterPlayer(host->player(), [&] {
        host->player()->collector()->collect();
        host->player()->collector()->collect();
    });
    NetConnectionObject* nc = kept();
    ASSERT_NE(nc, nullptr);
    ASSERT_NE(nc->legacyObject(), nullptr);
    EXPECT_EQ(member(nc->legacyObject(), "isConnected"), "true");
    EXPECT_EQ(app("var c:NetConnection = URLRequestHeader.prototype.keep;\n"
                  "trace(c.connected, c.uri, c.protocol); c.close();\n"),
              (Lines{"true null rtmp", "status NetConnection.Connect.Closed status false code,level"}));
}

// The client is the connection itself until another object is set;
// setting the connection itself gives it back, a value that is no object
// is refused.
TEST_F(NetConnectionLegacyObject, TheClientIsTheConnectionUntilAnotherIsSet) {
    EXPECT_EQ(app("var nc:NetConnection = new NetConnection();\n"
                  "var other:Object = {};\n"
                  "trace(nc.client === nc);\n"
                  "nc.client = other; trace(nc.client === other);\n"
                  "nc.client = nc; trace(nc.client === nc);\n"
                  "for each (var bad:* in [null, undefined, 5, 'text']) {\n"
                  "  try { nc.client = bad; } catch (e:TypeError) { trace('refused', e.errorID, nc.client === nc); }\n"
                  "}\n"),
              (Lines{"true", "true", "true", "refused 2004 true", "refused 2004 true", "refused 2004 true",
                     "refused 2004 true"}));
}

// Inside the local connection's own status handler connect throws IOError
// 2132 and close does nothing; a stream made there plays on the
// connection.
TEST_F(NetConnectionLegacyObject, AStatusHandlerMayNeitherConnectNorClose) {
    EXPECT_EQ(app(std::string(kListen) +
                  "var once:Boolean = false;\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (once) return;\n"
                  "  once = true;\n"
                  "  try { nc.connect(null); } catch (err:Error) { trace('connect', err.errorID); }\n"
                  "  try { nc.connect('http://example.test/gateway'); } catch (err:Error) { trace('gateway', err.errorID); }\n"
                  "  nc.close();\n"
                  "  trace('inside', nc.connected, new NetStream(nc) != null);\n"
                  "});\n"
                  "nc.connect(null);\n"
                  "trace('after', nc.connected);\n"
                  "nc.close();\n"
                  "trace('closed', nc.connected, nc.uri);\n"),
              (Lines{"status NetConnection.Connect.Success status true code,level", "connect 2132", "gateway 2132",
                     "inside true true", "after true",
                     "status NetConnection.Connect.Closed status false code,level", "closed false null"}));
}

// A server connection after a local one ends the local one first, heard
// as its close.
TEST_F(NetConnectionLegacyObject, AGatewayAfterTheLocalConnectionClosesItFirst) {
    EXPECT_EQ(app(std::string(kListen) +
                  "nc.connect(null);\n"
                  "nc.connect('http://example.test/gateway');\n"
                  "trace('after', nc.connected, nc.uri);\n"),
              (Lines{"status NetConnection.Connect.Success status true code,level",
                     "status NetConnection.Connect.Closed status false code,level",
                     "after false http://example.test/gateway"}));
}

// A gateway the player may not open (a scripting URL, a port of another
// service for content of the network) is refused at connect: the
// connection hears "NetConnection.Connect.Failed" and connect throws
// IOError 2129; nothing is left to call.
TEST_F(NetConnectionLegacyObject, AGatewayThePlayerRefusesFailsTheConnect) {
    const std::string script = std::string(kListen) +
                               "for each (var u:String in ['javascript:void(0)', 'http://example.test:25/gateway']) {\n"
                               "  try { nc.connect(u); trace('connected', u); }\n"
                               "  catch (e:IOError) { trace('refused', e.errorID); }\n"
                               "}\n"
                               "try { nc.call('echo', null); trace('call', 'nothing'); } catch (e:ArgumentError) { trace('call', e.errorID); }\n";
    Lines failed{"status NetConnection.Connect.Failed error false code,level", "refused 2129"};
    // Application content may reach any port; content of the network may not.
    EXPECT_EQ(app(script), (Lines{failed[0], failed[1], "connected http://example.test:25/gateway", "call nothing"}));
    EXPECT_EQ(remote(script), (Lines{failed[0], failed[1], failed[0], failed[1], "call 2126"}));
}

}  // namespace
}  // namespace tuvo
