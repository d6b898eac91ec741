// Socket and SecureSocket from script against python peers on loopback:
// typed writes checked against python's struct packing through an echo
// peer, a message that arrives one byte at a time, the peer's close, a
// refused connect, the checks of the members, the time-out of a refused
// access, and TLS with the certificate statuses and the self-signed
// question.
#include <gtest/gtest.h>
#include <unistd.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "vm/gc/tests/SanitizedBuild.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::SocketPeer;

// Traces every event of a socket as "name type [details]".
const char* const kListen =
    "function listen(s:Socket, name:String):void {\n"
    "  for each (var t:String in ['connect', 'close', 'ioError', 'securityError', 'outputProgress'])\n"
    "    s.addEventListener(t, function(e:Event):void {\n"
    "      var line:String = name + ' ' + e.type;\n"
    "      if (e is ErrorEvent) line += ' ' + ErrorEvent(e).errorID;\n"
    "      if (e is OutputProgressEvent) line += ' ' + OutputProgressEvent(e).bytesPending + '/' +\n"
    "                                        OutputProgressEvent(e).bytesTotal;\n"
    "      trace(line);\n"
    "    });\n"
    "}\n"
    "function hex(b:ByteArray):String {\n"
    "  var out:String = '';\n"
    "  for (var i:int = 0; i < b.length; i++) out += (b[i] < 16 ? '0' : '') + b[i].toString(16);\n"
    "  return out;\n"
    "}\n";

class ScriptSocketThread : public testing::ScriptSocketHost {};

const char* const kPythonPacking =
    "import struct,sys\n"
    "b = struct.pack(\">i\", -2) + struct.pack(\">H\", 6) + \"h\\u00e9llo\".encode() + struct.pack(\"<d\", 1.5)\n"
    "b += struct.pack(\"<f\", 0.25) + struct.pack(\"<h\", -3) + bytes([1, 0xff])\n"
    "print(b.hex())\n";

TEST_F(ScriptSocketThread, TypedWritesEchoedOverIpv4AndIpv6AsPythonPacksThem) {
    Lines python = testing::runPython(kPythonPacking, "");
    ASSERT_EQ(python.size(), 1u);
    for (const char* address : {"127.0.0.1", "::1"}) {
        SocketPeer peer({"tcp-echo", "--host", address});
        ASSERT_GT(peer.port(), 0);
        std::string port = std::to_string(peer.port());
        EXPECT_EQ(app(std::string(kListen) +
                      "var s:Socket = new Socket(); listen(s, 's');\n"
                      "s.addEventListener('connect', function(e:Event):void {\n"
                      "  trace('at', s.connected, s.remoteAddress, s.remotePort == " + port + ", s.localPort > 0);\n"
                      "  s.writeInt(-2); s.writeUTF('h\\u00e9llo'); s.endian = 'littleEndian'; s.writeDouble(1.5);\n"
                      "  s.writeFloat(0.25); s.writeShort(-3); s.writeBoolean(true); s.writeByte(-1);\n"
                      "  trace('pending', s.bytesPending); s.flush();\n"
                      "});\n"
                      "var got:ByteArray = new ByteArray();\n"
                      "s.addEventListener('socketData', function(e:ProgressEvent):void {\n"
                      "  s.readBytes(got, got.length);\n"
                      "  if (got.length < 28) return;\n"
                      "  trace('echo', hex(got), s.bytesAvailable);\n"
                      "  s.close(); trace('closed', s.connected);\n"
                      "});\n"
                      "s.connect('" + address + "', " + port + ");\n"
                      "trace('connecting', s.connected);\n"
                      "URLRequestHeader.prototype.keep = s;\n"),
                  (Lines{"connecting false"}));
        Lines lines = serve("closed");
        EXPECT_EQ(lines, (Lines{"s connect", "at true " + std::string(address) + " true true", "pending 28",
                                "s outputProgress 0/28", "echo " + python[0] + " 0", "closed false"}))
            << address;
        // No "close" event after a close from script, and the object has
        // no connection left.
        EXPECT_EQ(app("var s:Socket = URLRequestHeader.prototype.keep;\n"
                      "try { s.bytesAvailable; } catch (e:Error) { trace(e.errorID); }\n"
                      "try { s.writeInt(1); } catch (e:Error) { trace(e.errorID); }\n"
                      "try { s.close(); } catch (e:Error) { trace(e.errorID); }\n"),
                  (Lines{"2002", "2002", "2002"}));
    }
}

TEST_F(ScriptSocketThread, AMessageArrivingOneByteAtATimeIsReadWhole) {
    Lines python = testing::runPython(kPythonPacking, "");
    ASSERT_EQ(python.size(), 1u);
    std::vector<std::string> arguments = {"tcp-send"};
    for (size_t i = 0; i < python[0].size(); i += 2)
        arguments.push_back(python[0].substr(i, 2));
    SocketPeer peer(arguments);
    ASSERT_GT(peer.port(), 0);
    // The bytes come 50 ms apart, but a loaded machine may take longer
    // between two looks: the first look at part of the message (4 bytes or
    // more, not all 28) tries to read all of it, which fails and takes
    // nothing (the reads of the whole message show what it left).
    app(std::string(kListen) +
        "var s:Socket = new Socket('localhost', " + std::to_string(peer.port()) + "); listen(s, 's');\n"
        "var early:Boolean = false;\n"
        "s.addEventListener('socketData', function(e:ProgressEvent):void {\n"
        "  if (s.bytesAvailable < 4) return;\n"
        "  if (s.bytesAvailable < 28) {\n"
        "    var had:uint = s.bytesAvailable;\n"
        "    try { s.readUTFBytes(28); } catch (x:Error) {\n"
        "      if (!early) trace('early', x.errorID, s.bytesAvailable == had);\n"
        "      early = true;\n"
        "    }\n"
        "    return;\n"
        "  }\n"
        "  trace(s.readInt(), s.readUTF()); s.endian = 'littleEndian';\n"
        "  trace(s.readDouble(), s.readFloat(), s.readShort(), s.readBoolean(), s.readByte(), s.bytesAvailable);\n"
        "});\n");
    Lines lines = serve("s close");
    EXPECT_EQ(lines, (Lines{"s connect", "early 2030 true", "-2 h\u00e9llo", "1.5 0.25 -3 true -1 0", "s close"}));
}

// A peer that sends faster than the network steps come: each step reads
// what the kernel holds, so a "socketData" event brings more than one
// read's 64 KiB (but never more than 1 MiB), and every byte arrives in its
// place across the receive queue's blocks.
// The script head of a socket `s` reading a "tcp-pattern" peer: `at` the
// bytes read, `wrong` those out of place, `chunk` a ByteArray, check(n)
// compares the n bytes just read into chunk with the pattern. Under the
// thread sanitizer a script's loop over a megabyte outlasts the script
// time-out: there every 61st byte is checked (the socket's threads do the
// same work either way).
std::string patternReader(int port) {
    return std::string(kListen) + "var s:Socket = new Socket('127.0.0.1', " + std::to_string(port) +
           "); listen(s, 's');\n"
           "var at:int = 0, wrong:int = 0, chunk:ByteArray = new ByteArray();\n"
           "function check(n:uint):void {\n"
           "  for (var k:int = 0; k < n; k += " + (test::threadSanitizerLinked() ? "61" : "1") + ")\n"
           "    if (chunk[k] != ((((at + k) * 131) + ((at + k) >> 16)) & 255)) ++wrong;\n"
           "  at += n;\n"
           "}\n";
}

TEST_F(ScriptSocketThread, AStepTakesWhatTheKernelHoldsAndEveryByteInPlace) {
    constexpr int kBytes = (2 << 20) + 12345;
    SocketPeer peer({"tcp-pattern", std::to_string(kBytes)});
    ASSERT_GT(peer.port(), 0);
    app(patternReader(peer.port()) +
        "var largest:uint = 0;\n"
        "s.addEventListener('socketData', function(e:ProgressEvent):void {\n"
        "  largest = Math.max(largest, e.bytesLoaded);\n"
        "  chunk.length = 0; s.readBytes(chunk); check(chunk.length);\n"
        "});\n"
        "s.addEventListener('close', function(e:Event):void {\n"
        "  trace('read', at, wrong, largest > 65536, largest <= 1048576);\n"
        "});\n"
        "URLRequestHeader.prototype.keep = s;\n");
    Lines lines = serve("s close", 3000);
    EXPECT_EQ(lines, (Lines{"s connect", "s close", "read " + std::to_string(kBytes) + " 0 true true"}));
}

// Reads of every size, in every order, over what arrived, in turn from one
// event to the next: nothing at all (what the event brought waits for the
// next one, behind what arrives meanwhile), half of it, three single bytes
// and then half of the rest, all of it. Every byte comes in its place,
// bytesAvailable drops by exactly what each read took, and the close comes
// after the last byte, which its handler can still read.
TEST_F(ScriptSocketThread, ReadsOfEverySizeTakeEachByteOnceInItsPlace) {
    constexpr int kBytes = (3 << 20) + 4321;
    SocketPeer peer({"tcp-pattern", std::to_string(kBytes)});
    ASSERT_GT(peer.port(), 0);
    app(patternReader(peer.port()) +
        "var drift:int = 0, events:int = 0, left:int = 0;\n"
        "function take(n:uint):void {\n"
        "  var had:uint = s.bytesAvailable;\n"
        "  chunk.length = 0; s.readBytes(chunk, 0, n);\n"
        "  if (chunk.length != n || s.bytesAvailable != had - n) ++drift;\n"
        "  check(chunk.length);\n"
        "}\n"
        "function bytes(n:int):void {\n"
        "  for (var i:int = 0; i < n && s.bytesAvailable > 0; ++i) {\n"
        "    var had:uint = s.bytesAvailable;\n"
        "    chunk.length = 0; chunk.writeByte(s.readUnsignedByte()); check(1);\n"
        "    if (s.bytesAvailable != had - 1) ++drift;\n"
        "  }\n"
        "}\n"
        "s.addEventListener('socketData', function(e:ProgressEvent):void {\n"
        "  if (s.bytesAvailable > e.bytesLoaded) ++left;\n"
        "  switch (events++ % 4) {\n"
        "  case 0: break;\n"
        "  case 1: if (s.bytesAvailable > 1) take(s.bytesAvailable >> 1); break;\n"
        "  case 2: bytes(3); if (s.bytesAvailable > 1) take(s.bytesAvailable >> 1); break;\n"
        "  case 3: take(s.bytesAvailable); break;\n"
        "  }\n"
        "});\n"
        "s.addEventListener('close', function(e:Event):void {\n"
        "  if (s.bytesAvailable > 0) take(s.bytesAvailable);\n"
        "  trace('read', at, wrong, drift, events > 4, left > 0);\n"
        "});\n"
        "URLRequestHeader.prototype.keep = s;\n");
    Lines lines = serve("s close", 3000);
    EXPECT_EQ(lines, (Lines{"s connect", "s close", "read " + std::to_string(kBytes) + " 0 0 true true"}));
}

TEST_F(ScriptSocketThread, ARefusedConnectIsAnIoErrorAndTheTimerStaysQuiet) {
    app(std::string(kListen) +
        "var s:Socket = new Socket(); listen(s, 's'); s.timeout = 1000;\n"
        "s.connect('127.0.0.1', " + std::to_string(testing::closedPort()) + ");\n"
        "URLRequestHeader.prototype.keep = s;\n");
    EXPECT_EQ(serve("ioError"), (Lines{"s ioError 2031"}));
    EXPECT_EQ(app("trace(URLRequestHeader.prototype.keep.connected);\n"), (Lines{"false"}));
    EXPECT_EQ(advance(5000), Lines{});
}

TEST_F(ScriptSocketThread, MembersCheckTheirArguments) {
    EXPECT_EQ(app(std::string(kListen) +
                  "var s:Socket = new Socket();\n"
                  "trace(s.connected, s.timeout, s.endian, s.objectEncoding, s.tcpNoDelay, s.localAddress, s.remotePort);\n"
                  "s.timeout = 100; trace(s.timeout); s.timeout = 300; trace(s.timeout, Socket.MIN_TIMEOUT);\n"
                  "try { s.connect('http://h.test', 80); } catch (e:Error) { trace(e is ArgumentError, e.message); }\n"
                  "try { s.connect(null, 80); } catch (e:Error) { trace(e.errorID); }\n"
                  "try { s.connect('h.test', 65536); } catch (e:Error) { trace(e is SecurityError, e.errorID); }\n"
                  "try { s.connect('h.test', -1); } catch (e:Error) { trace(e.errorID); }\n"
                  "try { s.endian = 'BIGENDIAN'; } catch (e:Error) { trace(e is ArgumentError, e.errorID); }\n"
                  "try { s.endian = null; } catch (e:Error) { trace(e is TypeError, e.errorID); }\n"
                  "try { s.objectEncoding = 1; } catch (e:Error) { trace(e.errorID, s.objectEncoding); }\n"
                  "s.objectEncoding = 0; s.tcpNoDelay = true; trace(s.objectEncoding, s.tcpNoDelay);\n"
                  "for each (var f:Function in [function():* { return s.bytesAvailable; },\n"
                  "    function():* { return s.bytesPending; }, function():* { s.flush(); },\n"
                  "    function():* { return s.readByte(); }, function():* { s.writeUTF('x'); }, function():* { s.close(); }])\n"
                  "  try { f(); } catch (e:Error) { trace(e is IOError, e.errorID); }\n"),
              (Lines{"false 20000 bigEndian 3 false null 0", "250", "300 250", "true Host name should not contain a URI schema",
                     "1009", "true 2003", "2003", "true 2008", "true 2007", "2008 3", "0 true", "true 2002",
                     "true 2002", "true 2002", "true 2002", "true 2002", "true 2002"}));
    // Remote content may not read the addresses.
    EXPECT_EQ(remote("var s:Socket = new Socket();\n"
                     "try { s.remoteAddress; } catch (e:Error) { trace(e is SecurityError, e.errorID); }\n"),
              (Lines{"true 3205"}));
}

TEST_F(ScriptSocketThread, ARefusedAccessIsTheTimeOutsSecurityError) {
    // Remote content has no socket policy for the peer (nothing answers
    // on its policy port): refused, which the script hears when the
    // shortened time-out runs out.
    SocketPeer peer({"tcp-echo"});
    ASSERT_GT(peer.port(), 0);
    std::string port = std::to_string(peer.port());
    remote(std::string(kListen) +
           "var s:Socket = new Socket(); listen(s, 's'); s.timeout = 1000;\n"
           "s.addEventListener('securityError', function(e:SecurityErrorEvent):void { trace(e.text); });\n"
           "s.connect('127.0.0.1', " + port + ");\n"
           "URLRequestHeader.prototype.keep = s;\n");
    serve("(never)", 60);
    EXPECT_EQ(advance(999), Lines{});
    // The prepared event carries id 0; without a debugger the text is the
    // id's alone.
    EXPECT_EQ(advance(1), (Lines{"s securityError 0", "Error #2048"}));
}

struct TlsCase {
    const char* name;
    const char* certificate;
    bool trustCa;
    const char* listener;  // what a "certificateError" listener does, or ""
    Lines expected;
};

class ScriptSecureSocketThread : public ScriptSocketThread, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(ScriptSecureSocketThread, CertificateStatusAfterTheConnect) {
    const TlsCase& c = GetParam();
    SocketPeer peer({"tcp-echo", "--tls", testing::certificate(c.certificate), testing::certificateKey(c.certificate)});
    ASSERT_GT(peer.port(), 0);
    const_cast<CoreSettings*>(player()->settings())->trustedCertificatesFile =
        c.trustCa ? testing::certificate("ca") : "";
    std::string source = std::string(kListen) +
                         "var s:SecureSocket = new SecureSocket(); listen(s, 's');\n"
                         "trace(SecureSocket.isSupported, s.serverCertificateStatus);\n"
                         "s.addEventListener('connect', function(e:Event):void {\n"
                         "  trace(s.serverCertificateStatus, s.serverCertificate); s.writeUTFBytes('ping'); });\n"
                         "s.addEventListener('socketData', function(e:Event):void {\n"
                         "  if (s.bytesAvailable == 4) trace(s.readUTFBytes(4)); });\n"
                         "s.addEventListener('ioError', function(e:Event):void { trace(s.serverCertificateStatus); });\n";
    if (*c.listener)
        source += "s.addEventListener('certificateError', function(e:SecurityErrorEvent):void {\n"
                  "  trace(e.type, e.cancelable, e.text); " + std::string(c.listener) + " });\n";
    source += "s.connect('localhost', " + std::to_string(peer.port()) + ");\n";
    Lines lines = app(source);
    Lines after = serve(c.expected.back());
    lines.insert(lines.end(), after.begin(), after.end());
    EXPECT_EQ(lines, c.expected);
}

const TlsCase kTlsCases[] = {
    {"TrustedThroughTheTestCa", "good", true, "", {"true unknown", "s connect", "trusted null", "s outputProgress 0/4", "ping"}},
    {"UnknownAuthority", "good", false, "", {"true unknown", "s ioError 2031", "untrustedSigners"}},
    {"OtherHost", "wronghost", true, "", {"true unknown", "s ioError 2031", "principalMismatch"}},
    {"Expired", "expired", true, "", {"true unknown", "s ioError 2031", "expired"}},
    {"SelfSignedUnasked", "selfsigned", false, "", {"true unknown", "s ioError 2031", "invalid"}},
    {"SelfSignedRejected",
     "selfsigned",
     false,
     "trace('no');",
     {"true unknown", "certificateError true Certificate for socket server is self-signed", "no", "s ioError 2031",
      "invalid"}},
    {"SelfSignedAccepted",
     "selfsigned",
     false,
     "e.preventDefault();",
     {"true unknown", "certificateError true Certificate for socket server is self-signed", "s connect",
      "trusted null", "s outputProgress 0/4", "ping"}},
};

INSTANTIATE_TEST_SUITE_P(Certificates, ScriptSecureSocketThread, ::testing::ValuesIn(kTlsCases),
                         [](const ::testing::TestParamInfo<TlsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo
