// WebSocket against python's websockets server (text, binary, fragmented,
// close codes, a message too big to take, wss through the test CA) and
// against a peer that writes its frames by hand (a ping between
// fragments, a frame header cut between reads); a server endpoint over a
// ServerSocket talking to the player's own client; the checks of the
// members.
#include <gtest/gtest.h>

#include <string>

#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::SocketPeer;

class WebSocketPeer : public testing::PythonPeer {
public:
    explicit WebSocketPeer(std::vector<std::string> arguments)
        : PythonPeer("TUVO_WEBSOCKET_TEST_PEER", std::move(arguments), testing::PythonSite::Load) {}
};

const char* const kWebSocketListen =
    "import tuvo.net.WebSocket;\n"
    "function listen(w:WebSocket, name:String):void {\n"
    "  for each (var t:String in ['connect', 'close', 'ioError', 'securityError'])\n"
    "    w.addEventListener(t, function(e:Event):void {\n"
    "      trace(name + ' ' + e.type + (e is ErrorEvent ? ' ' + ErrorEvent(e).errorID : '') + ' ' + w.closeReason);\n"
    "    });\n"
    "  w.addEventListener('websocketData', function(e:WebSocketEvent):void {\n"
    "    trace(name + ' data ' + e.format + ' ' + (e.format == 1 ? e.stringData : e.data.length + ' bytes'));\n"
    "  });\n"
    "}\n";

class WebSocketThread : public testing::ScriptSocketHost {};

TEST_F(WebSocketThread, MessagesWithThePythonServer) {
    WebSocketPeer peer({"echo"});
    ASSERT_GT(peer.port(), 0);
    app(std::string(kWebSocketListen) +
        "var w:WebSocket = new WebSocket(); listen(w, 'w');\n"
        "w.addEventListener('connect', function(e:Event):void {\n"
        "  w.sendMessage(WebSocket.fmtTEXT, 'h\\u00e9llo');\n"
        "  var b:ByteArray = new ByteArray(); b.length = 70000; b[69999] = 7; w.sendMessage(WebSocket.fmtBINARY, b);\n"
        "  var s:ByteArray = new ByteArray(); s.length = 300; w.sendMessage(WebSocket.fmtBINARY, s);\n"
        "  w.sendMessage(WebSocket.fmtTEXT, 'fragments');\n"
        "  w.sendMessage(WebSocket.fmtTEXT, 'close:4001');\n"
        "});\n"
        "w.connect('ws://127.0.0.1:" + std::to_string(peer.port()) + "/echo', null);\n"
        "URLRequestHeader.prototype.keep = w;\n");
    EXPECT_EQ(serve("w close"), (Lines{"w connect -1", "w data 1 h\u00e9llo", "w data 2 70000 bytes",
                                       "w data 2 300 bytes", "w data 1 alphabet", "w close 4001"}));
    EXPECT_EQ(app("var w:* = URLRequestHeader.prototype.keep;\n"
                  "try { w.connect('ws://127.0.0.1:1/', null); } catch (e:Error) { trace(e.errorID); }\n"
                  "try { w.sendMessage(1, 'x'); } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"2082", "2002"}));
}

TEST_F(WebSocketThread, TheScriptClosesAndAMessageTooBigIsRefused) {
    WebSocketPeer peer({"echo"});
    ASSERT_GT(peer.port(), 0);
    std::string url = "ws://localhost:" + std::to_string(peer.port()) + "/";
    // The script's close with 1000 comes back as 1000: no "close" event.
    app(std::string(kWebSocketListen) +
        "var w:WebSocket = new WebSocket(); listen(w, 'w');\n"
        "w.addEventListener('connect', function(e:Event):void { w.close(1000); trace('sent close'); });\n"
        "w.connect('" + url + "', null);\n"
        "URLRequestHeader.prototype.keep = w;\n");
    EXPECT_EQ(serve("sent close"), (Lines{"w connect -1", "sent close"}));
    EXPECT_EQ(serve("(never)", 40), (Lines{"(gave up waiting for (never))"}));
    EXPECT_EQ(app("trace(URLRequestHeader.prototype.keep.closeReason);"), (Lines{"1000"}));
    // 16 MiB in one message is more than a message may hold.
    app(std::string(kWebSocketListen) + "var v:WebSocket = new WebSocket(); listen(v, 'v');\n"
        "v.addEventListener('connect', function(e:Event):void { v.sendMessage(WebSocket.fmtTEXT, 'big'); });\n"
        "v.connect('" + url + "', null);\n");
    EXPECT_EQ(serve("v close"), (Lines{"v connect -1", "v close 1009"}));
}

TEST_F(WebSocketThread, SecureWithTheTestCa) {
    WebSocketPeer peer({"echo", "--tls", testing::certificate("good"), testing::certificateKey("good")});
    ASSERT_GT(peer.port(), 0);
    const_cast<CoreSettings*>(player()->settings())->trustedCertificatesFile = testing::certificate("ca");
    app(std::string(kWebSocketListen) +
        "var w:WebSocket = new WebSocket(); listen(w, 'w');\n"
        "w.addEventListener('connect', function(e:Event):void { w.sendMessage(WebSocket.fmtTEXT, 'over tls'); });\n"
        "w.connect('  wss://localhost:" + std::to_string(peer.port()) + "/', null);\n");
    EXPECT_EQ(serve("w data"), (Lines{"w connect -1", "w data 1 over tls"}));
}

TEST_F(WebSocketThread, APingBetweenFragmentsAndAHeaderCutBetweenReads) {
    // "He" without FIN, a ping "p", "llo" as the final continuation; then
    // a text frame "world" whose header arrives in two reads.
    SocketPeer peer({"websocket-raw", "01024865", "890170", "80036c6c6f", "81", "05", "776f726c64"});
    ASSERT_GT(peer.port(), 0);
    app(std::string(kWebSocketListen) +
        "var w:WebSocket = new WebSocket(); listen(w, 'w');\n"
        "w.connect('ws://127.0.0.1:" + std::to_string(peer.port()) + "', null);\n");
    // The peer names what came back: the pong (opcode 10) with "p".
    EXPECT_EQ(serve("w data 1 10:70"), (Lines{"w connect -1", "w data 1 Hello", "w data 1 world", "w data 1 10:70"}));
}

TEST_F(WebSocketThread, AServerEndpointOverAServerSocket) {
    EXPECT_EQ(app(std::string(kWebSocketListen) +
        "var server:ServerSocket = new ServerSocket(); server.bind(0, '127.0.0.1'); server.listen();\n"
        "var ends:Array = [];\n"
        "server.addEventListener('connect', function(e:ServerSocketConnectEvent):void {\n"
        "  var end:WebSocket = new WebSocket(); ends.push(end); listen(end, 'server');\n"
        "  end.addEventListener('websocketData', function(d:WebSocketEvent):void {\n"
        "    end.sendMessage(WebSocket.fmtTEXT, d.stringData.toUpperCase()); });\n"
        "  end.startServer(e.socket);\n"
        "});\n"
        "var w:WebSocket = new WebSocket(); listen(w, 'client');\n"
        "w.addEventListener('connect', function(e:Event):void { w.sendMessage(WebSocket.fmtTEXT, 'shout'); });\n"
        "w.connect('ws://127.0.0.1:' + server.localPort + '/', null);\n"
        "URLRequestHeader.prototype.keep = [server, w, ends];\n"
        "for each (var bad:String in ['http://h/?u=ws://x', 'ftp://h/'])\n"
        "  try { new WebSocket().connect(bad, null); } catch (x:Error) { trace(x is ArgumentError, x.errorID); }\n"
        "try { new WebSocket().connect(null, null); } catch (x:Error) { trace(x.errorID); }\n"),
              (Lines{"true 2147", "true 2147", "2007"}));
    EXPECT_EQ(serve("client data"), (Lines{"client connect -1", "server data 1 shout", "client data 1 SHOUT"}));
}

}  // namespace
}  // namespace tuvo
