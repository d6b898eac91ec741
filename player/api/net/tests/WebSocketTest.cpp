// WebSocket against python's websockets server (text, binary, fragmented,
// close codes, a message too big to take, wss through the test CA) and
// against a peer that writes its frames by hand (a ping between
// fragments, a frame header cut between reads); a server endpoint over a
// ServerSocket talking to the player's own client; the checks of the
// members; and peers that break the protocol, whose connections the client
// fails as the protocol says, once.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/net/tests/PythonPeer.h"
#include "tools/tests/TempDirectory.h"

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

// The hostile peer's log once it ends with "end" (5 s at most).
Lines peerLog(const std::string& path) {
    Lines lines;
    for (int i = 0; i < 250 && (lines.empty() || lines.back() != "end"); ++i) {
        if (i > 0)
            usleep(20000);
        lines.clear();
        std::ifstream in(path);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
    }
    return lines;
}

TEST_F(WebSocketThread, AServerThatBreaksTheProtocolHasItsConnectionFailedOnce) {
    // After a text "ok", each server sends what a client must fail the
    // connection on, then another "ok" that must never be read. The client
    // sends a close frame with the code that says why (1002 a protocol
    // error, 1007 data that is not what its message says), closes the
    // connection, and the script hears one "close" with that code.
    const char* const ok = "81026f6b";
    struct Case {
        const char* what;
        std::string frames;
        int code;
    } cases[] = {
        {"a masked frame from the server", "81854142434429272f282e", 1002},
        {"a reserved bit without an extension", "c1026869", 1002},
        {"the other reserved bits", "b1026869", 1002},
        {"invalid UTF-8 in a text message", "8102c328", 1007},
        {"an encoded surrogate in a text message", "8103eda080", 1007},
        {"invalid UTF-8 across a message's fragments", "0101e2" "800128", 1007},
        {"a data frame between a message's fragments", "01024865" "81026869", 1002},
        {"a continuation without a message", "80026869", 1002},
        {"an opcode the protocol does not define", "8300", 1002},
        {"a fragmented ping", "0900", 1002},
        {"a ping of 126 bytes", "897e007e" + std::string(2 * 126, '0'), 1002},
        {"close code 999", "880203e7", 1002},
        {"close code 1005, which only reports", "880203ed", 1002},
        {"a close frame of one byte", "880103", 1002},
        {"a close reason that is not UTF-8", "880403e8ff41", 1007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDirectory folder("tuvo-websocket-hostile");
        std::string log = folder.path + "/log";
        SocketPeer peer({"websocket-frames", log, ok, c.frames, ok});
        ASSERT_GT(peer.port(), 0);
        app(std::string(kWebSocketListen) +
            "var w:WebSocket = new WebSocket(); listen(w, 'w');\n"
            "w.connect('ws://127.0.0.1:" + std::to_string(peer.port()) + "/', null);\n"
            "URLRequestHeader.prototype.keep = w;\n");
        Lines lines = serve("w close");
        // Nothing more comes once the connection is failed.
        Lines more = serve("(never)", 40);
        lines.insert(lines.end(), more.begin(), more.end());
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04x", c.code);
        EXPECT_EQ(lines, (Lines{"w connect -1", "w data 1 ok", "w close " + std::to_string(c.code),
                                "(gave up waiting for (never))"}));
        EXPECT_EQ(peerLog(log), (Lines{std::string("8:") + hex, "end"}));
    }
}

TEST_F(WebSocketThread, AHandshakeTooLongToReadFailsOnce) {
    // A 1 MiB header line in the server's answer: one "ioError", and the
    // client closes the connection rather than read the rest as another
    // answer.
    test::TempDirectory folder("tuvo-websocket-hostile");
    std::string log = folder.path + "/log";
    SocketPeer peer({"websocket-frames", log, "--header-bytes", std::to_string(1 << 20), "81026f6b"});
    ASSERT_GT(peer.port(), 0);
    std::string url = "ws://127.0.0.1:" + std::to_string(peer.port()) + "/";
    app(std::string(kWebSocketListen) + "var w:WebSocket = new WebSocket(); listen(w, 'w');\n"
        "w.connect('" + url + "', null);\n"
        "URLRequestHeader.prototype.keep = w;\n");
    Lines lines = serveUntil("(never)", 200, [&] { return trace(); });
    EXPECT_EQ(lines, (Lines{"w ioError 2031 -1", "(gave up waiting for (never))"}));
    EXPECT_EQ(peerLog(log), (Lines{"end"}));
}

TEST_F(WebSocketThread, AServerEndpointFailsAClientThatDoesNotMask) {
    // A client's frames must be masked: an unmasked "hi" after the request
    // ends the connection with 1002, and is never delivered.
    Lines started = app(std::string(kWebSocketListen) +
        "var server:ServerSocket = new ServerSocket(); server.bind(0, '127.0.0.1'); server.listen();\n"
        "var ends:Array = [];\n"
        "server.addEventListener('connect', function(e:ServerSocketConnectEvent):void {\n"
        "  var end:WebSocket = new WebSocket(); ends.push(end); listen(end, 'server'); end.startServer(e.socket);\n"
        "});\n"
        "URLRequestHeader.prototype.keep = [server, ends];\n"
        "trace(server.localPort);\n");
    ASSERT_EQ(started.size(), 1u);
    std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    std::string hex;
    for (unsigned char c : request) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    SocketPeer client({"tcp-client", started[0], hex + "81026869"});
    ASSERT_TRUE(client.started());
    Lines lines = serve("server close");
    Lines more = serve("(never)", 40);
    lines.insert(lines.end(), more.begin(), more.end());
    EXPECT_EQ(lines, (Lines{"server close 1002", "(gave up waiting for (never))"}));
}

}  // namespace
}  // namespace tuvo
