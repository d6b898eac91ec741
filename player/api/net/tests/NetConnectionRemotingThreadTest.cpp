// NetConnection's remote calls over HTTP against a python AMF gateway on
// loopback (amf_gateway_test_peer.py): the calls of a frame batched in one
// envelope with the connection's headers, in AMF0 and AMF3; results and
// errors to their responders; the gateway's headers to the client; and the
// envelopes the connection refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "PlayerClassNumbers.h"
#include "player/api/net/NetConnectionObject.h"
#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/core/PlayerTopScope.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/net/tests/PythonPeer.h"
#include "vm/gc/GC.h"
#include "vm/gc/tests/SanitizedBuild.h"

namespace tuvo {
namespace {

using testing::Lines;

const char* const kTraceStatus =
    "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
    "  trace('status', e.info.code, e.info.level, e.info.description);\n"
    "});\n";

class NetConnectionRemotingThread : public testing::ScriptSocketHost {
protected:
    void SetUp() override {
        testing::ScriptSocketHost::SetUp();
        char pattern[] = "/tmp/tuvo-gateway-XXXXXX";
        folder_ = mkdtemp(pattern);
        log_ = folder_ + "/envelopes.log";
    }
    void TearDown() override {
        std::system(("rm -rf '" + folder_ + "'").c_str());
        testing::ScriptSocketHost::TearDown();
    }
    Lines envelopes() {
        Lines lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string folder_, log_;
};

class RemotingEncodings : public NetConnectionRemotingThread, public ::testing::WithParamInterface<int> {};

TEST_P(RemotingEncodings, TheCallsOfAFrameGoInOneEnvelopeAndTheirAnswersReachTheirResponders) {
    testing::PythonPeer gateway("TUVO_AMF_GATEWAY_TEST_PEER", {log_});
    ASSERT_GT(gateway.port(), 0);
    std::string encoding = std::to_string(GetParam());
    EXPECT_EQ(app("var nc:NetConnection = new NetConnection();\n"
                  "nc.objectEncoding = " + encoding + ";\n"
                  "URLRequestHeader.prototype.keep = nc;\n" + kTraceStatus +
                  "nc.connect('http://127.0.0.1:" + std::to_string(gateway.port()) + "/gateway');\n"
                  "nc.addHeader('Credentials', false, {userid: 'u', password: 'p'});\n"
                  "nc.addHeader('credentials', true, 'second');\n"
                  "nc.call('echo', new Responder(function(r:*):void { trace('echo', r); }), 'hello', 2);\n"
                  "nc.call('fail', new Responder(function(r:*):void { trace('no'); },\n"
                  "                              function(info:Object):void { trace('fail', info.code); }));\n"
                  "nc.call('echo', null, 'unanswered');\n"
                  "trace('called', nc.connected);\n"),
              (Lines{"called false"}));
    EXPECT_EQ(serveLoads(), (Lines{"echo hello", "fail Test.Failed"}));
    EXPECT_EQ(envelopes(), (Lines{"envelope " + encoding + " 1 3 application/x-amf", "header credentials 1 second",
                                  "body echo /1 [hello,2]", "body fail /2 []", "body echo / [unanswered]"}));
}

INSTANTIATE_TEST_SUITE_P(Encodings, RemotingEncodings, ::testing::Values(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "Amf" + std::to_string(info.param); });

struct GatewayCase {
    const char* mode;
    Lines trace;
};

class RemotingResponderModes : public NetConnectionRemotingThread, public ::testing::WithParamInterface<GatewayCase> {};

TEST_P(RemotingResponderModes, WhatTheConnectionMakesOfTheResponse) {
    testing::PythonPeer gateway("TUVO_AMF_GATEWAY_TEST_PEER", {log_, GetParam().mode});
    ASSERT_GT(gateway.port(), 0);
    EXPECT_EQ(app("var nc:NetConnection = new NetConnection(); nc.objectEncoding = 0;\n"
                  "URLRequestHeader.prototype.keep = nc;\n" + std::string(kTraceStatus) +
                  "nc.client = { Note: function(v:*):void { trace('note', v); } };\n"
                  "nc.connect('http://127.0.0.1:" + std::to_string(gateway.port()) + "/gateway');\n"
                  "nc.call('echo', new Responder(function(r:*):void { trace('echo', r); }), 'one');\n"
                  "nc.call('echo', new Responder(function(r:*):void { trace('echo', r); }), 'two');\n"),
              (Lines{}));
    EXPECT_EQ(serveLoads(), GetParam().trace);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RemotingResponderModes,
    ::testing::Values(
        GatewayCase{"mustunderstand",
                    {"note hello", "status Client.Header.MustUnderstand error Unknown", "echo one", "echo two"}},
        GatewayCase{"badversion", {"status NetConnection.Call.BadVersion error undefined"}},
        GatewayCase{"error", {"status NetConnection.Call.Failed error HTTP: Status 500"}},
        GatewayCase{"truncated", {"echo one", "status Client.Data.UnderFlow error undefined"}}),
    [](const ::testing::TestParamInfo<GatewayCase>& info) { return std::string(info.param.mode); });

// Answers in AMF3 behind the AMF0 marker: one large enough that
// collections run while it is read (300,000 small arrays, 2 MB) reaches
// its responder whole; arrays nested 50,000 deep are more than the reader
// goes into: the envelope cannot be read on from there, which the
// connection reports, and the answers before it are delivered. (Not under
// the thread sanitizer, whose shadow call stack is shallower than that.)
TEST_F(NetConnectionRemotingThread, ALargeOrDeepAmf3AnswerIsReadWithoutLosingThePlayer) {
    testing::PythonPeer gateway("TUVO_AMF_GATEWAY_TEST_PEER", {log_});
    ASSERT_GT(gateway.port(), 0);
    const bool tooDeep = !test::threadSanitizerLinked();
    Lines expected{"many 300000 44999850000 n999", "deep 100 7"};
    if (tooDeep)
        expected.push_back("status Client.Data.UnderFlow error undefined");
    EXPECT_EQ(app("var nc:NetConnection = new NetConnection();\n"
                  "URLRequestHeader.prototype.keep = nc;\n" + std::string(kTraceStatus) +
                  "nc.connect('http://127.0.0.1:" + std::to_string(gateway.port()) + "/gateway');\n"
                  "nc.call('many', new Responder(function(r:Array):void {\n"
                  "  var sum:Number = 0; for each (var a:Array in r) sum += a[0];\n"
                  "  trace('many', r.length, sum, r[299999][1]);\n"
                  "}), 300000);\n"
                  "nc.call('deep', new Responder(function(d:Array):void {\n"
                  "  var x:* = d, depth:int = 0; while (x is Array) { x = x[0]; ++depth; }\n"
                  "  trace('deep', depth, x);\n"
                  "}), 100);\n" +
                  std::string(tooDeep ? "nc.call('deep', new Responder(function(r:*):void { trace('deep', typeof r); }), 50000);\n"
                                      : "")),
              (Lines{}));
    EXPECT_EQ(serveLoads(), expected);
}

// Remote content may call a gateway only where it may read: the gateway's
// site serves no policy file, so the call is refused before anything is
// sent (the gateway logs no envelope) and the connection hears
// "securityError" 2048, not a failed call.
TEST_F(NetConnectionRemotingThread, RemoteContentCallsNoGatewayItMayNotRead) {
    testing::PythonPeer gateway("TUVO_AMF_GATEWAY_TEST_PEER", {log_});
    ASSERT_GT(gateway.port(), 0);
    EXPECT_EQ(remote("var nc:NetConnection = new NetConnection(); nc.objectEncoding = 0;\n"
                     "URLRequestHeader.prototype.keep = nc;\n" + std::string(kTraceStatus) +
                     "nc.addEventListener('securityError', function(e:SecurityErrorEvent):void {\n"
                     "  trace('refused', e.errorID);\n"
                     "});\n"
                     "nc.connect('http://127.0.0.1:" + std::to_string(gateway.port()) + "/gateway');\n"
                     "nc.call('echo', new Responder(function(r:*):void { trace('echo', r); }), 'one');\n"),
              (Lines{}));
    EXPECT_EQ(serveLoads(), (Lines{"refused 2048"}));
    EXPECT_EQ(envelopes(), (Lines{}));
}

// The gateway is the legacy NetConnection object's: legacy code calling
// that object's call reaches the same gateway in the same envelope (its
// values written as the script connection writes its own), a Responder
// that only the waiting call holds outlives collections and hears its
// answer, and the legacy object's close ends the gateway for the script
// object too.
TEST_F(NetConnectionRemotingThread, TheGatewayIsTheLegacyObjects) {
    testing::PythonPeer gateway("TUVO_AMF_GATEWAY_TEST_PEER", {log_});
    ASSERT_GT(gateway.port(), 0);
    std::string url = "http://127.0.0.1:" + std::to_string(gateway.port()) + "/gateway";
    EXPECT_EQ(app("var nc:NetConnection = new NetConnection(); nc.objectEncoding = 0;\n"
                  "URLRequestHeader.prototype.keep = nc;\n" + std::string(kTraceStatus) +
                  "nc.connect('" + url + "');\n"
                  "nc.call('echo', new Responder(function(r:*):void { trace('echo', r); }), 'kept');\n"
                  "trace(nc.uri, nc.connected);\n"),
              (Lines{url + " false"}));
    NetConnectionObject* nc = nullptr;
    enterPlayer(player(), [&] {
        auto* core = static_cast<PlayerVMCore*>(player()->vmCore());
        PlayerTopScope* scope = core->toplevelForContext(host->movieSecurityContext(), nullptr);
        ScriptValue proto = objectToValue(scope->playerClass(kPlayerURLRequestHeader)->prototype());
        ScriptValue v = scope->getPublicProperty(proto, core->internStringLatin1("keep"));
        nc = isObjectValue(v) ? static_cast<NetConnectionObject*>(valuePointer(v)) : nullptr;
        ASSERT_NE(nc, nullptr);
        ASSERT_NE(nc->legacyObject(), nullptr);
        player()->collector()->collect();
        player()->collector()->collect();
        Raz1Value args[3] = {player()->raz1()->newString("echo"), Raz1Value::null(),
                             player()->raz1()->newString("fromLegacy")};
        Raz1Value result;
        EXPECT_TRUE(player()->raz1()->callMethodByName(nc->legacyObject(), player()->raz1()->newString("call"), 3, args,
                                                       &result));
    });
    EXPECT_EQ(serveLoads(), (Lines{"echo kept"}));
    EXPECT_EQ(envelopes(),
              (Lines{"envelope 0 0 2 application/x-amf", "body echo /1 [kept]", "body echo / [fromLegacy]"}));
    enterPlayer(player(), [&] {
        Raz1Value result;
        EXPECT_TRUE(player()->raz1()->callMethodByName(nc->legacyObject(), player()->raz1()->newString("close"), 0,
                                                       nullptr, &result));
    });
    EXPECT_EQ(app("var nc:NetConnection = URLRequestHeader.prototype.keep;\n"
                  "nc.call('echo', new Responder(function(r:*):void { trace('after', r); }), 'after');\n"),
              (Lines{}));
    EXPECT_EQ(serveLoads(), (Lines{}));
    EXPECT_EQ(envelopes().size(), 3u);
}

// A Responder's handler that closes the connection, or connects it to the
// gateway again, while the gateway's answer is delivered: the rest of that
// answer goes nowhere (and under the address sanitizer nothing is used
// after it went); the new connection's call is answered.
TEST_F(NetConnectionRemotingThread, AHandlerThatEndsTheConnectionEndsTheDelivery) {
    testing::PythonPeer gateway("TUVO_AMF_GATEWAY_TEST_PEER", {log_});
    ASSERT_GT(gateway.port(), 0);
    std::string url = "http://127.0.0.1:" + std::to_string(gateway.port()) + "/gateway";
    for (const char* end : {"nc.close();", "nc.connect(url); nc.call('echo', new Responder(report), 'again');"}) {
        SCOPED_TRACE(end);
        EXPECT_EQ(app("var url:String = '" + url + "';\n"
                      "var nc:NetConnection = new NetConnection(); nc.objectEncoding = 0;\n"
                      "URLRequestHeader.prototype.keep = nc;\n" + std::string(kTraceStatus) +
                      "function report(r:*):void { trace('echo', r); }\n"
                      "nc.connect(url);\n"
                      "nc.call('echo', new Responder(function(r:*):void { trace('echo', r); " + end + " }), 'one');\n"
                      "nc.call('echo', new Responder(report), 'two');\n"),
                  (Lines{}));
        Lines expected{"echo one"};
        if (std::string(end) != "nc.close();")
            expected.push_back("echo again");
        EXPECT_EQ(serveLoads(), expected);
    }
}

// httpIdleTimeout bounds how long a remoting request may wait for the
// gateway: a call the gateway answers later fails the call; one sent
// without a limit waits and gets its answer. A negative limit is refused
// and leaves the one in force.
TEST_F(NetConnectionRemotingThread, TheIdleTimeoutEndsACallTheGatewayAnswersTooLate) {
    testing::PythonPeer gateway("TUVO_AMF_GATEWAY_TEST_PEER", {log_});
    ASSERT_GT(gateway.port(), 0);
    EXPECT_EQ(app("var nc:NetConnection = new NetConnection(); nc.objectEncoding = 0;\n"
                  "URLRequestHeader.prototype.keep = nc;\n" + std::string(kTraceStatus) +
                  "trace('default', nc.httpIdleTimeout);\n"
                  "nc.httpIdleTimeout = 300;\n"
                  "try { nc.httpIdleTimeout = -1; } catch (e:RangeError) { trace('refused', e.errorID); }\n"
                  "trace('limit', nc.httpIdleTimeout);\n"
                  "nc.connect('http://127.0.0.1:" + std::to_string(gateway.port()) + "/gateway');\n"
                  "nc.call('slow', new Responder(function(r:*):void { trace('late', r); }), 'late', 800);\n"),
              (Lines{"default 0", "refused 2006", "limit 300"}));
    EXPECT_EQ(serveLoads(), (Lines{"status NetConnection.Call.Failed error HTTP: Failed"}));
    EXPECT_EQ(app("var nc:NetConnection = URLRequestHeader.prototype.keep;\n"
                  "nc.httpIdleTimeout = 0;\n"
                  "nc.call('slow', new Responder(function(r:*):void { trace('waited', r); }), 'waited', 800);\n"),
              (Lines{}));
    EXPECT_EQ(serveLoads(), (Lines{"waited waited"}));
}

}  // namespace
}  // namespace tuvo
