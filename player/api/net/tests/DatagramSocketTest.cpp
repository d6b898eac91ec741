// DatagramSocket against python's UDP echo peer and between two sockets of
// the player: the checks of bind, connect and send, received datagrams
// with both ends, a datagram too long for UDP as a late "ioError", and
// the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "player/api/net/tests/ScriptSocketTestHost.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::SocketPeer;

class DatagramSocketThread : public testing::ScriptSocketHost {};

// Ports are picked at run time, so the listeners trace comparisons with the expected ports instead
// of numbers. The name in front of each line tells which socket heard the event. bytesOf makes a
// payload from text.
const char* const kDatagramListen =
    "function bytesOf(text:String):ByteArray { var b:ByteArray = new ByteArray(); b.writeUTFBytes(text); return b; }\n"
    "function listen(u:DatagramSocket, name:String, peerPort:int):void {\n"
    "  u.addEventListener('data', function(e:DatagramSocketDataEvent):void {\n"
    "    trace(name + ' data', e.srcAddress, e.srcPort == peerPort, e.dstAddress, e.dstPort == u.localPort,\n"
    "          e.data.readUTFBytes(e.data.length));\n"
    "  });\n"
    "  u.addEventListener('ioError', function(e:IOErrorEvent):void { trace(name + ' ioError', e.errorID); });\n"
    "  u.addEventListener('close', function(e:Event):void { trace(name + ' close'); });\n"
    "}\n";

TEST_F(DatagramSocketThread, WithThePythonEchoPeer) {
    // The peer has to run before the script is put together, because its port number is written
    // into the script text.
    SocketPeer peer({"udp-echo"});
    ASSERT_GT(peer.port(), 0);
    std::string port = std::to_string(peer.port());
    // The nine functions fail in array order. They are a send without an address on an unconnected
    // socket (2004), null data (2007), offset 2 in a one-byte array (2006), port 0 (2003), a host
    // name instead of an address (2004), the two wildcard addresses (2004 each), connecting to
    // port 0 (2003) and binding to 70000 (2003). None of them spoils the socket, since the bind
    // after them works; a second bind then throws IOError 2002. The 70000-byte send does not
    // throw. Offset 2 and length 4 of "xxpongxx" send "pong".
    EXPECT_EQ(app(std::string(kDatagramListen) +
                  "var u:DatagramSocket = new DatagramSocket(); listen(u, 'u', " + port + ");\n"
                  "trace(DatagramSocket.isSupported, u.bound, u.connected, u.localAddress, u.localPort);\n"
                  "for each (var f:Function in [\n"
                  "    function():void { u.send(bytesOf('x')); },\n"
                  "    function():void { u.send(null); },\n"
                  "    function():void { u.send(bytesOf('x'), 2, 1, '127.0.0.1', " + port + "); },\n"
                  "    function():void { u.send(bytesOf('x'), 0, 0, '127.0.0.1', 0); },\n"
                  "    function():void { u.send(bytesOf('x'), 0, 0, 'localhost', 9); },\n"
                  "    function():void { u.connect('0.0.0.0', 5000); },\n"
                  "    function():void { u.connect('::', 5000); },\n"
                  "    function():void { u.connect('127.0.0.1', 0); },\n"
                  "    function():void { u.bind(70000); }])\n"
                  "  try { f(); } catch (e:Error) { trace(e.errorID); }\n"
                  "u.bind(0, '127.0.0.1'); u.receive();\n"
                  "try { u.bind(); } catch (e:Error) { trace(e is IOError, e.errorID); }\n"
                  "trace(u.bound, u.localAddress, u.localPort > 0);\n"
                  "u.send(bytesOf('ping'), 0, 0, '127.0.0.1', " + port + ");\n"
                  "var big:ByteArray = new ByteArray(); big.length = 70000;\n"
                  "u.send(big, 0, 0, '127.0.0.1', " + port + ");\n"
                  "u.send(bytesOf('xxpongxx'), 2, 4, '127.0.0.1', " + port + ");\n"
                  "URLRequestHeader.prototype.keep = u;\n"),
              (Lines{"true false false null 0", "2004", "2007", "2006", "2003", "2004", "2004", "2004", "2003",
                     "2003", "true 2002", "true 127.0.0.1 true"}));
    // The late error and the echoes come in either order.
    Lines lines = serve("data 127.0.0.1 true 127.0.0.1 true pong");
    // The error may not have arrived when "pong" does. Then another serve asks for it and its last
    // line is added, so both orders lead to the same three lines.
    if (std::find(lines.begin(), lines.end(), "u ioError 3224") == lines.end())
        lines.push_back(serve("u ioError").back());
    // Sorting removes the arrival order from the comparison: "u data" sorts before "u ioError",
    // and "ping" before "pong".
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (Lines{"u data 127.0.0.1 true 127.0.0.1 true ping", "u data 127.0.0.1 true 127.0.0.1 true pong",
                            "u ioError 3224"}));
    // A close from script dispatches no "close", and the socket stays
    // closed.
    EXPECT_EQ(app("var u:DatagramSocket = URLRequestHeader.prototype.keep; u.close();\n"
                  "trace(u.bound, u.localAddress);\n"
                  "try { u.bind(); } catch (e:Error) { trace(e.errorID); }\n"
                  "try { u.close(); } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"false null", "2002", "2002"}));
    // Under remote the refusal comes from the constructor, before there is a socket to bind or
    // send with.
    EXPECT_EQ(remote("try { new DatagramSocket(); } catch (e:Error) { trace(e is SecurityError, e.errorID); }\n"),
              (Lines{"true 3205"}));
}

TEST_F(DatagramSocketThread, TwoSocketsOfThePlayer) {
    // The order of the steps matters. b is bound first, so that a has a port to connect to, and
    // connecting gives a its own local port without a bind call. listen(b) comes last because it
    // needs that port to check the sender. Once connected, a send that names an address throws
    // 3225, even when it is the very address and port a is connected to; a send without one goes
    // to the connected end.
    EXPECT_EQ(app(std::string(kDatagramListen) +
                  "var b:DatagramSocket = new DatagramSocket(); b.bind(0, '::1'); b.receive();\n"
                  "var a:DatagramSocket = new DatagramSocket();\n"
                  "a.connect('::1', b.localPort);\n"
                  "listen(b, 'b', a.localPort);\n"
                  "trace(a.bound, a.connected, a.localAddress, a.remoteAddress, a.remotePort == b.localPort);\n"
                  "try { a.send(bytesOf('x'), 0, 0, '::1', b.localPort); } catch (e:Error) {\n"
                  "  trace(e is IllegalOperationError, e.errorID); }\n"
                  "a.send(bytesOf('over six'));\n"),
              (Lines{"true true ::1 ::1 true", "true 3225"}));
    // The refused "x" must not show up: the one datagram b hears is "over six".
    EXPECT_EQ(serve("b data"), (Lines{"b data ::1 true ::1 true over six"}));
}

// An address that a NUL would cut short ("::1" and more) is no address:
// binding, connecting and sending to it are refused as for other addresses
// that are none.
TEST_F(DatagramSocketThread, AnAddressWithANulIsRefused) {
    // Each attempt uses a new socket, so no failure can come from an earlier one. The ports 0 and
    // 9 are acceptable for their calls, which leaves the address as the reason for 2004. The
    // doubled backslash passes the escape on to the script; a real NUL in the C++ literal would
    // end the script text there.
    EXPECT_EQ(app("function attempt(what:String, f:Function):void {\n"
                  "  try { f(); trace(what, 'ok'); } catch (e:Error) { trace(what, e.errorID); }\n"
                  "}\n"
                  "attempt('bind', function():void { new DatagramSocket().bind(0, '::1\\u0000x'); });\n"
                  "attempt('connect', function():void { new DatagramSocket().connect('::1\\u0000x', 9); });\n"
                  "var b:ByteArray = new ByteArray(); b.writeByte(1);\n"
                  "attempt('send', function():void { new DatagramSocket().send(b, 0, 0, '127.0.0.1\\u0000x', 9); });\n"),
              (Lines{"bind 2004", "connect 2004", "send 2004"}));
}

}  // namespace
}  // namespace tuvo
