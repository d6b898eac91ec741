// XMLSocket against the python line server (messages in one chunk and
// split over chunks, XML values), and ServerSocket accepting connections
// from the player's own Socket and from a python client.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/api/net/tests/ScriptSocketTestHost.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::SocketPeer;

const char* const kXmlListen =
    "function listen(s:XMLSocket, name:String):void {\n"
    "  for each (var t:String in ['connect', 'close', 'ioError', 'securityError'])\n"
    "    s.addEventListener(t, function(e:Event):void { trace(name + ' ' + e.type + ' ' + (e.target == s)); });\n"
    "  s.addEventListener('data', function(e:DataEvent):void { trace(name + ' data [' + e.data + ']'); });\n"
    "}\n";

class XMLSocketThread : public testing::ScriptSocketHost {};

TEST_F(XMLSocketThread, MessagesBothWaysWithTheLineServer) {
    SocketPeer peer({"lines"});
    ASSERT_GT(peer.port(), 0);
    app(std::string(kXmlListen) +
        "var s:XMLSocket = new XMLSocket(); listen(s, 'x'); trace(s.connected, s.timeout);\n"
        "s.addEventListener('connect', function(e:Event):void {\n"
        "  s.send('one'); s.send(<a b=\"1\">t</a>); s.send(42);\n"
        "  try { s.send(null); } catch (x:Error) { trace(x.errorID); }\n"
        "});\n"
        "s.connect('127.0.0.1', " + std::to_string(peer.port()) + ");\n"
        "URLRequestHeader.prototype.keep = s;\n");
    Lines lines = serve("echo:42");
    EXPECT_EQ(lines, (Lines{"x connect true", "1009", "x data [hello]", "x data [echo:one]",
                            "x data [echo:<a b=\"1\">t</a>]", "x data [echo:42]"}));
    EXPECT_EQ(app("var s:XMLSocket = URLRequestHeader.prototype.keep; trace(s.connected); s.close(); trace(s.connected);"),
              (Lines{"true", "false"}));
}

TEST_F(XMLSocketThread, MessagesInOneChunkAndSplitOverChunks) {
    // "a", "b" and "c" in one write; "split" over three; an empty message;
    // two UTF-16 ones after their byte-order marks (little- and big-endian);
    // then the close.
    SocketPeer peer({"tcp-send", "610062006300", "73706c", "69", "7400", "00", "fffee5652c6700", "feff65e5672c00"});
    ASSERT_GT(peer.port(), 0);
    app(std::string(kXmlListen) + "var s:XMLSocket = new XMLSocket('localhost', " + std::to_string(peer.port()) +
        "); listen(s, 'x');\n");
    EXPECT_EQ(serve("x close"),
              (Lines{"x connect true", "x data [a]", "x data [b]", "x data [c]", "x data [split]", "x data []",
                     "x data [\u65e5\u672c]", "x data [\u65e5\u672c]", "x close true"}));
}

class ServerSocketThread : public testing::ScriptSocketHost {};

TEST_F(ServerSocketThread, AcceptsThePlayersOwnSocketAndAPythonClient) {
    EXPECT_EQ(app("var server:ServerSocket = new ServerSocket();\n"
                  "trace(ServerSocket.isSupported, server.bound, server.listening, server.localAddress, server.localPort);\n"
                  "try { server.listen(); } catch (e:Error) { trace(e is IOError, e.errorID); }\n"
                  "try { server.bind(70000); } catch (e:Error) { trace(e is RangeError, e.errorID); }\n"
                  "try { server.bind(0, 'localhost'); } catch (e:Error) { trace(e is ArgumentError, e.errorID); }\n"
                  "server.bind(0, '127.0.0.1');\n"
                  "try { server.bind(0, '127.0.0.1'); } catch (e:Error) { trace(e.errorID); }\n"
                  "try { server.listen(-1); } catch (e:Error) { trace(e is RangeError, e.errorID); }\n"
                  "server.listen();\n"
                  "trace(server.bound, server.listening, server.localAddress, server.localPort > 0);\n"
                  "server.addEventListener('close', function(e:Event):void { trace('server close'); });\n"
                  "server.addEventListener('connect', function(e:ServerSocketConnectEvent):void {\n"
                  "  var a:Socket = e.socket;\n"
                  "  trace('accepted', a.connected, a.remoteAddress, a.localPort == server.localPort);\n"
                  "  a.addEventListener('socketData', function(d:ProgressEvent):void {\n"
                  "    var text:String = a.readUTFBytes(a.bytesAvailable);\n"
                  "    trace('server got', text); a.writeUTFBytes(text.toUpperCase()); a.flush();\n"
                  "  });\n"
                  "  a.addEventListener('close', function(d:Event):void { trace('accepted close'); });\n"
                  "});\n"
                  "var client:Socket = new Socket();\n"
                  "client.addEventListener('connect', function(e:Event):void { client.writeUTFBytes('hi'); });\n"
                  "client.addEventListener('socketData', function(e:ProgressEvent):void {\n"
                  "  trace('client got', client.readUTFBytes(client.bytesAvailable)); client.close(); });\n"
                  "client.connect('127.0.0.1', server.localPort);\n"
                  "URLRequestHeader.prototype.keep = server;\n"),
              (Lines{"true false false null 0", "true 2002", "true 2003", "true 2004", "2002", "true 2006",
                     "true true 127.0.0.1 true"}));
    Lines lines = serve("accepted close");
    EXPECT_EQ(lines, (Lines{"accepted true 127.0.0.1 true", "server got hi", "client got HI", "accepted close"}));
    int port = 0;
    {
        Lines p = app("trace(URLRequestHeader.prototype.keep.localPort);");
        ASSERT_EQ(p.size(), 1u);
        port = std::stoi(p[0]);
    }
    // A python client: its bytes reach the accepted socket.
    SocketPeer client({"tcp-client", std::to_string(port), "707974686f6e"});
    ASSERT_TRUE(client.started());
    EXPECT_EQ(serve("server got"), (Lines{"accepted true 127.0.0.1 true", "server got python"}));
    // A close from script dispatches no "close"; the socket is closed for
    // good.
    EXPECT_EQ(app("var server:ServerSocket = URLRequestHeader.prototype.keep; server.close();\n"
                  "trace(server.bound, server.listening);\n"
                  "try { server.bind(); } catch (e:Error) { trace(e.errorID); }\n"
                  "try { server.close(); } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"false false", "2002", "2002"}));
    EXPECT_EQ(remote("try { new ServerSocket(); } catch (e:Error) { trace(e is SecurityError, e.errorID); }\n"),
              (Lines{"true 3205"}));
}

}  // namespace
}  // namespace tuvo
