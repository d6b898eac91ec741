// The legacy NetConnection (native class 2100) to real servers on
// loopback: nginx's RTMP module (connect, a createStream call answered to
// its responder, the transport's queries, close), the python RTMP peer
// (call results and errors to responders or the connection, the server's
// status and its calls of the object's methods with their replies, a
// refused connect), a NetStream playing the file nginx sends and one
// publishing the legacy Camera and Microphone to it, and the
// python AMF gateway
// (calls and headers batched in one envelope of legacy AMF0 values, the
// answers to the responders, the failures of a gateway).
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/api/net/tests/RtmpTestServers.h"
#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/core/FrameLoop.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/net/LegacyNetConnection.h"
#include "player/net/tests/LegacyNativeCalls.h"
#include "player/net/tests/PythonPeer.h"
#include "player/sound/MicrophoneDeviceRegistry.h"
#include "vm/gc/GCModes.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace legacy_net_connection_thread_test {

using testing::Lines;

constexpr uint32_t kClass = 2100;
enum : uint32_t { kConnect = 0, kClose = 1, kCall = 2, kAddHeader = 3, kProxyType = 4, kUsingTls = 5,
                  kProtocol = 6 };

std::string textOf(CorePlayer* player, Raz1Value v) { return testing::legacyText(player, v); }

std::string member(CorePlayer* player, Raz1Value o, const char* name) { return testing::legacyMember(player, o, name); }

void heard(const std::string& line) { testing::legacyHeard->push_back(line); }

// onStatus(info) of the connection: "status CODE LEVEL[ DESCRIPTION]".
void onStatus(Raz1NativeCall& call) {
    Raz1Value info = call.arg(0);
    std::string line = "status " + member(call.player, info, "code") + " " + member(call.player, info, "level");
    std::string description = member(call.player, info, "description");
    if (description != "undefined")
        line += " " + description;
    heard(line);
}

// A responder's handlers: "result VALUE" (an array's elements one line
// each, "server LINE"), "responder-status CODE".
void onResult(Raz1NativeCall& call) {
    Raz1Value v = call.arg(0);
    if (v.isObject() && v.object()->kind() == kRaz1KindArray) {
        Raz1Value element;
        for (int32_t i = 0; v.object()->getElement(i, &element); ++i)
            heard("server " + textOf(call.player, element));
        heard("reported");
        return;
    }
    heard("result " + textOf(call.player, v));
}

void onResponderStatus(Raz1NativeCall& call) {
    heard("responder-status " + member(call.player, call.arg(0), "code"));
}

// The server's calls of the object's methods.
void greet(Raz1NativeCall& call) { heard("greet " + textOf(call.player, call.arg(0))); }
void add(Raz1NativeCall& call) {
    double sum = call.player->raz1()->toNumber(call.arg(0)) + call.player->raz1()->toNumber(call.arg(1));
    heard("add " + textOf(call.player, call.arg(0)) + " " + textOf(call.player, call.arg(1)));
    call.result = Raz1Value::fromDouble(call.player, sum);
}
void done(Raz1NativeCall&) { heard("done"); }
void note(Raz1NativeCall& call) { heard("note " + textOf(call.player, call.arg(0))); }

class LegacyNetConnectionThread : public testing::LegacyContentHost<testing::ScriptSocketHost> {
protected:
    Raz1Value call(Raz1Object* self, uint32_t method, std::vector<Raz1Value> argv = {}) {
        Raz1Value result;
        legacy([&] { result = testing::callLegacyNative(player, kClass, method, Raz1Value::fromObject(self), argv); });
        return result;
    }
    // Arguments are made inside the player.
    template <typename Make>
    Raz1Value callWith(Raz1Object* self, uint32_t method, Make make) {
        Raz1Value result;
        legacy([&] {
            result = testing::callLegacyNative(player, kClass, method, Raz1Value::fromObject(self), make());
        });
        return result;
    }
    void setMethod(Raz1Object* o, const char* name, Raz1NativeDispatch dispatch) {
        testing::setLegacyMethod(player, o, name, dispatch);
    }
    // A new NetConnection of the global class, listening; kept by the
    // global object while the test runs.
    Raz1Object* newConnection(const char* keptAs = "testConnection") {
        Raz1Object* o = nullptr;
        legacy([&] {
            Raz1Value made = Raz1Geometry::constructGlobalClass(player, "NetConnection", 0, nullptr);
            ASSERT_TRUE(made.isObject());
            o = made.object();
            setMethod(o, "onStatus", onStatus);
            player->raz1()->currentGlobalObject()->setMemberByName(keptAs, made, 0);
        });
        return o;
    }
    // A responder object with onResult and onStatus (or only onResult).
    Raz1Value responder(bool withStatus = true) {
        Raz1Object* r = player->raz1()->newObject();
        setMethod(r, "onResult", onResult);
        if (withStatus)
            setMethod(r, "onStatus", onResponderStatus);
        return Raz1Value::fromObject(r);
    }
    // A connection to the python peer in its "calls" mode, connected.
    Raz1Object* connectCallsPeer(const testing::PythonPeer& peer) {
        Raz1Object* nc = newConnection();
        std::string url = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls";
        callWith(nc, kConnect, [&] { return std::vector<Raz1Value>{str(url.c_str())}; });
        EXPECT_EQ(pump("Connect."), (Lines{"status NetConnection.Connect.Success status welcome"}));
        return nc;
    }
    // A legacy NetStream of the connection, kept by the global object (in
    // the player).
    Raz1Object* newStream(Raz1Object* nc) {
        Raz1Object* ns = player->raz1()->newObject();
        ns->setProto(Raz1Value::fromObject(player->raz1()->newObject()), 0);
        testing::callLegacyNative(player, 2101, 200, Raz1Value::undefined(),
                                  {Raz1Value::fromObject(ns), Raz1Value::fromObject(nc)});
        player->raz1()->currentGlobalObject()->setMemberByName("testStream", Raz1Value::fromObject(ns), 0);
        return ns;
    }
    Raz1Value str(const char* s) { return player->raz1()->newString(s); }
    std::string text(Raz1Value v) { return textOf(player, v); }
    std::string connected(Raz1Object* o) { return member(player, Raz1Value::fromObject(o), "isConnected"); }

    // Runs the network steps (bounded) until a heard line contains
    // `until`, the gateways' loads started after each; the lines heard
    // meanwhile (taken).
    Lines pump(const std::string& until, int rounds = 600) {
        return serveUntil(until, rounds, [&] {
            enterPlayer(player, [&] { announceStartedRequests(player, StartedRequests::Announce); });
            Lines taken;
            taken.swap(lines);
            return taken;
        });
    }
};

// nginx: connect answers true and reports nothing until the server's
// answer; then a call with a responder gets its result, the queries
// answer for a plain socket, and close reports the close once.
TEST_F(LegacyNetConnectionThread, ConnectsToTheServerCallsItAndCloses) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0) << "nginx with its RTMP module did not start";
    Raz1Object* nc = newConnection();
    std::string url = server.url("live");
    EXPECT_EQ(text(callWith(nc, kConnect, [&] { return std::vector<Raz1Value>{str(url.c_str())}; })), "true");
    EXPECT_EQ(lines, Lines{});
    EXPECT_EQ(connected(nc), "false");
    EXPECT_EQ(member(player, Raz1Value::fromObject(nc), "uri"), url);
    EXPECT_EQ(pump("Connect."), (Lines{"status NetConnection.Connect.Success status Connection succeeded."}))
        << server.errorLog();
    EXPECT_EQ(connected(nc), "true");
    EXPECT_EQ(text(call(nc, kProtocol)), "rtmp");
    EXPECT_EQ(text(call(nc, kProxyType)), "none");
    EXPECT_EQ(text(call(nc, kUsingTls)), "false");
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("createStream"), responder()}; });
    Lines result = pump("result");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_GT(std::stod(result[0].substr(7)), 0) << result[0];
    call(nc, kClose);
    EXPECT_EQ(lines, (Lines{"status NetConnection.Connect.Closed status"}));
    EXPECT_EQ(connected(nc), "false");
    EXPECT_EQ(member(player, Raz1Value::fromObject(nc), "uri"), "undefined");
    lines.clear();
    call(nc, kClose);
    EXPECT_EQ(lines, Lines{});
}

// The python peer: results and errors to their responders (an error
// without a responder's onStatus goes to the connection), the server's
// onStatus, its calls of the object's methods and the replies they get
// ("add" answered with its sum, "missing" with the call's failure).
TEST_F(LegacyNetConnectionThread, ResultsErrorsStatusAndTheServersCallsOfTheObject) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    Raz1Object* nc = newConnection();
    legacy([&] {
        setMethod(nc, "greet", greet);
        setMethod(nc, "add", add);
        setMethod(nc, "done", done);
    });
    std::string url = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls";
    EXPECT_EQ(text(callWith(nc, kConnect, [&] { return std::vector<Raz1Value>{str(url.c_str()), str("extra")}; })),
              "true");
    EXPECT_EQ(pump("Connect."), (Lines{"status NetConnection.Connect.Success status welcome"}));
    callWith(nc, kCall, [&] {
        return std::vector<Raz1Value>{str("echo"), responder(), str("hello"), Raz1Value::fromInt(2, player)};
    });
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("fail"), responder()}; });
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("fail"), Raz1Value::null()}; });
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("fail"), responder(false)}; });
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("serve"), Raz1Value::null()}; });
    EXPECT_EQ(pump("done"), (Lines{"result hello", "responder-status Test.Failed", "status Test.Failed error",
                                   "status Test.Status status", "greet hi", "add 2 3", "done"}));
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("report"), responder()}; });
    // What the server received after connect, in order.
    EXPECT_EQ(pump("reported"), (Lines{"server echo 2 hello 2", "server fail 3 ", "server fail 0 ",
                                       "server fail 4 ", "server serve 0 ", "server _result 5 5",
                                       "server _error 6 {code:NetConnection.Call.Failed,level:error}", "reported"}));
}

// A server's refusal is the status content hears; a port nobody listens
// on fails: one status each, and the connection is not connected.
TEST_F(LegacyNetConnectionThread, ConnectionsThatDoNotOpen) {
    struct Case {
        std::string mode;
        Lines expected;
    };
    for (const Case& c : {Case{"reject", {"status NetConnection.Connect.Rejected error not here"}},
                          Case{"closed", {"status NetConnection.Connect.Failed error"}}}) {
        std::unique_ptr<testing::PythonPeer> peer;
        int port = testing::closedPort();
        if (c.mode != "closed") {
            peer = std::make_unique<testing::PythonPeer>("TUVO_RTMP_TEST_PEER", std::vector<std::string>{c.mode});
            ASSERT_GT(peer->port(), 0);
            port = peer->port();
        }
        Raz1Object* nc = newConnection();
        std::string url = "rtmp://127.0.0.1:" + std::to_string(port) + "/app";
        EXPECT_EQ(text(callWith(nc, kConnect, [&] { return std::vector<Raz1Value>{str(url.c_str())}; })), "true");
        EXPECT_EQ(pump("Connect."), c.expected) << c.mode;
        EXPECT_EQ(connected(nc), "false") << c.mode;
        Lines after = pump("(never)", 20);
        after.pop_back();
        EXPECT_EQ(after, Lines{}) << c.mode;
    }
}

// A connection's end is heard once, whichever way it comes and whether or
// not the server keeps its streams past it (the peer's "media" mode sets
// capabilities bit 0x20, "calls" does not): the content's close (at once;
// the transport's end after it is not news), the server's end (the peer
// closes the socket at "bye"), a refused connect, and a close while the
// connect waits for its answer (heard as the close; the answer that comes
// after is not). The closes after each report nothing.
TEST_F(LegacyNetConnectionThread, AConnectionsEndIsHeardOnce) {
    struct Case {
        const char* mode;
        const char* end;
        Lines heard;
    } cases[] = {
        {"calls", "close", {"status NetConnection.Connect.Closed status"}},
        {"media", "close", {"status NetConnection.Connect.Closed status"}},
        {"calls", "bye", {"status NetConnection.Connect.Closed status"}},
        {"media", "bye", {"status NetConnection.Connect.Closed status"}},
        {"reject", "", {"status NetConnection.Connect.Rejected error not here"}},
        {"media", "connecting", {"status NetConnection.Connect.Closed status"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.end);
        testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {c.mode});
        ASSERT_GT(peer.port(), 0);
        Raz1Object* nc = newConnection();
        std::string url = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls";
        EXPECT_EQ(text(callWith(nc, kConnect, [&] { return std::vector<Raz1Value>{str(url.c_str())}; })), "true");
        Lines heard;
        if (std::string(c.end) == "connecting") {
            call(nc, kClose);
            heard.swap(lines);
        } else if (std::string(c.mode) == "reject") {
            heard = pump("Connect.");
        } else {
            EXPECT_EQ(pump("Connect."), (Lines{"status NetConnection.Connect.Success status welcome"}));
            if (std::string(c.end) == "close") {
                call(nc, kClose);
                heard.swap(lines);
            } else {
                callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("bye"), Raz1Value::null()}; });
                heard = pump("Connect.");
            }
        }
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(connected(nc), "false");
        call(nc, kClose);
        call(nc, kClose);
        Lines after = pump("(never)", 60);
        after.pop_back();
        EXPECT_EQ(after, Lines{});
    }
}

// A URI that cannot be reached at all fails before connect returns.
TEST_F(LegacyNetConnectionThread, UrisThatNameNoServerFailAtOnce) {
    for (const char* uri : {"rtmp:app", "asfunction:f,x", "rtmp://"}) {
        Raz1Object* nc = newConnection();
        EXPECT_EQ(text(callWith(nc, kConnect, [&] { return std::vector<Raz1Value>{str(uri)}; })), "false") << uri;
        EXPECT_EQ(lines, (Lines{"status NetConnection.Connect.Failed error"})) << uri;
        lines.clear();
    }
}

// A stream's onStatus and onMetaData: "stream CODE", "meta DURATION WIDTH HEIGHT".
void onStreamStatus(Raz1NativeCall& call) { heard("stream " + member(call.player, call.arg(0), "code")); }
void onStreamTitle(Raz1NativeCall& call) { heard("title " + member(call.player, call.arg(0), "title")); }
void onStreamMetaData(Raz1NativeCall& call) {
    Raz1Value m = call.arg(0);
    heard("meta " + member(call.player, m, "duration") + " " + member(call.player, m, "width") + " " +
          member(call.player, m, "height"));
}

// A legacy NetStream on the connection plays the file nginx sends: the
// server's status and the engine's, the file's metadata, and every picture
// ffprobe counts decoded.
TEST_F(LegacyNetConnectionThread, AStreamPlaysAFileTheServerSends) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    testing::NginxRtmpServer server(path.substr(0, path.rfind('/')));
    ASSERT_GT(server.port(), 0);
    Raz1Object* nc = newConnection();
    std::string url = server.url("vod");
    callWith(nc, kConnect, [&] { return std::vector<Raz1Value>{str(url.c_str())}; });
    EXPECT_EQ(pump("Connect."), (Lines{"status NetConnection.Connect.Success status Connection succeeded."}));
    Raz1Object* ns = nullptr;
    legacy([&] {
        Raz1Object* proto = player->raz1()->newObject();
        ns = player->raz1()->newObject();
        ns->setProto(Raz1Value::fromObject(proto), 0);
        testing::callLegacyNative(player, 2101, 200, Raz1Value::undefined(),
                                  {Raz1Value::fromObject(ns), Raz1Value::fromObject(nc)});
        ASSERT_EQ(ns->kind(), kRaz1KindStream);
        player->raz1()->currentGlobalObject()->setMemberByName("testStream", Raz1Value::fromObject(ns), 0);
        setMethod(ns, "onStatus", onStreamStatus);
        setMethod(ns, "onMetaData", onStreamMetaData);
        Raz1Value self = Raz1Value::fromObject(ns);
        testing::callLegacyNative(player, 2101, 4, self, {player->raz1()->newNumber(1)});
        EXPECT_EQ(text(testing::callLegacyNative(player, 2101, 202, self,
                                                 {self, str("play"), Raz1Value::null(), str("spark_mp3.flv")})),
                  "true");
    });
    // The network steps and the frames, 100 ms apart on the virtual clock.
    Lines played = serveUntil("NetStream.Buffer.Empty", 600, [&] {
        clock.advance(100);
        enterPlayer(player, [&] { player->frameLoop()->tickAndCheckFrameDue(FrameDue::Force); });
        Lines taken;
        taken.swap(lines);
        return taken;
    });
    Lines serverCodes, engineCodes;
    std::string meta;
    for (const std::string& line : played) {
        if (line.rfind("meta ", 0) == 0)
            meta = line;
        else if (line.rfind("stream ", 0) == 0)
            (line.find(".Buffer.") != std::string::npos ? engineCodes : serverCodes).push_back(line.substr(7));
    }
    EXPECT_EQ(serverCodes, (Lines{"NetStream.Play.Start", "NetStream.Play.Stop"}))
        << ::testing::PrintToString(played) << server.errorLog();
    EXPECT_EQ(engineCodes.front(), "NetStream.Buffer.Full") << ::testing::PrintToString(played);
    EXPECT_EQ(engineCodes.back(), "NetStream.Buffer.Empty");
    auto streams = test::probeStreams(path);
    int32_t video = streams[0]["codec_type"] == "video" ? 0 : 1;
    ASSERT_FALSE(meta.empty()) << ::testing::PrintToString(played);
    EXPECT_NEAR(std::stod(meta.substr(5)), std::stod(streams[-1]["duration"]), 0.06);
    EXPECT_EQ(meta.substr(meta.find(' ', 5) + 1), streams[video]["width"] + " " + streams[video]["height"]);
    int64_t pictures = 0;
    for (const test::ProbedPacket& p : test::probePackets(path))
        pictures += p.stream == video;
    EXPECT_EQ(member(player, Raz1Value::fromObject(ns), "decodedFrames"), std::to_string(pictures));
    legacy([&] { testing::callLegacyNative(player, 2101, 0, Raz1Value::fromObject(ns), {}); });
}

// A server that keeps a connection's streams (the python peer's "media"
// mode announces capabilities bit 0x20): the NetConnection object is
// collected while its stream plays a file the server sends at the pace of
// its times (the peer's "live"), and the stream still gets the whole file
// (every picture ffprobe counts, the server's end of the stream) over the
// connection that lives on for it; the stream's close gives its stream
// back, and the connection goes.
TEST_F(LegacyNetConnectionThread, AServerThatKeepsStreamsKeepsThemPlayingAfterTheConnectionObjectWent) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"media", path});
    ASSERT_GT(peer.port(), 0);
    Raz1Object* nc = newConnection();
    std::string url = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/vod";
    callWith(nc, kConnect, [&] { return std::vector<Raz1Value>{str(url.c_str())}; });
    EXPECT_EQ(pump("Connect."), (Lines{"status NetConnection.Connect.Success status welcome"}));
    Raz1Object* ns = nullptr;
    legacy([&] {
        ns = newStream(nc);
        setMethod(ns, "onStatus", onStreamStatus);
        Raz1Value self = Raz1Value::fromObject(ns);
        testing::callLegacyNative(player, 2101, 4, self, {player->raz1()->newNumber(1)});
        testing::callLegacyNative(player, 2101, 202, self, {self, str("play"), Raz1Value::null(), str("live")});
    });
    // The file comes in real time: each step waits a little for it.
    auto frames = [&](const std::string& until, int rounds = 600) {
        return serveUntil(until, rounds, [&] {
            usleep(10000);
            clock.advance(100);
            enterPlayer(player, [&] { player->frameLoop()->tickAndCheckFrameDue(FrameDue::Force); });
            Lines taken;
            taken.swap(lines);
            return taken;
        });
    };
    Lines started = frames("NetStream.Play.Start");
    ASSERT_EQ(started.back(), "stream NetStream.Play.Start") << ::testing::PrintToString(started);
    // The object goes: nothing refers to it any more.
    EXPECT_EQ(keptLegacyConnectionCount(), 0u);
    legacy([&] {
        player->raz1()->currentGlobalObject()->setMemberByName("testConnection", Raz1Value::undefined(), 0);
        player->collector()->collect(StackScan::Skip);
        player->collector()->collect(StackScan::Skip);
    });
    nc = nullptr;
    EXPECT_EQ(keptLegacyConnectionCount(), 1u);
    // The file comes in real time while the clock runs faster: the
    // buffer may run dry on the way. The server's end of the stream (user control event 1) flushes
    // what is left.
    Lines played = frames("stream NetStream.Buffer.Flush");
    EXPECT_EQ(played.back(), "stream NetStream.Buffer.Flush") << ::testing::PrintToString(played);
    played = frames("stream NetStream.Buffer.Empty");
    EXPECT_EQ(played.back(), "stream NetStream.Buffer.Empty") << ::testing::PrintToString(played);
    auto streams = test::probeStreams(path);
    int32_t video = streams[0]["codec_type"] == "video" ? 0 : 1;
    int64_t pictures = 0;
    for (const test::ProbedPacket& p : test::probePackets(path))
        pictures += p.stream == video;
    EXPECT_EQ(member(player, Raz1Value::fromObject(ns), "decodedFrames"), std::to_string(pictures));
    EXPECT_EQ(keptLegacyConnectionCount(), 1u);
    // The stream's close gives its stream back: the connection is done.
    legacy([&] { testing::callLegacyNative(player, 2101, 0, Raz1Value::fromObject(ns), {}); });
    frames("(never)", 5);
    EXPECT_EQ(keptLegacyConnectionCount(), 0u);
}

// A stream made on a connection to null moves to one of nginx (an object
// that is no connection moves it nowhere) and plays what the server sends
// there: the server's status reaches its onStatus.
TEST_F(LegacyNetConnectionThread, AStreamMovesToAServersConnection) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    testing::NginxRtmpServer server(path.substr(0, path.rfind('/')));
    ASSERT_GT(server.port(), 0);
    Raz1Object* local = newConnection("testLocalConnection");
    callWith(local, kConnect, [&] { return std::vector<Raz1Value>{Raz1Value::null()}; });
    Raz1Object* nc = newConnection();
    std::string url = server.url("vod");
    callWith(nc, kConnect, [&] { return std::vector<Raz1Value>{str(url.c_str())}; });
    EXPECT_EQ(pump("Connection succeeded.").back(), "status NetConnection.Connect.Success status Connection succeeded.");
    legacy([&] {
        Raz1Object* ns = player->raz1()->newObject();
        ns->setProto(Raz1Value::fromObject(player->raz1()->newObject()), 0);
        Raz1Value self = Raz1Value::fromObject(ns);
        testing::callLegacyNative(player, 2101, 200, Raz1Value::undefined(), {self, Raz1Value::fromObject(local)});
        ASSERT_EQ(ns->kind(), kRaz1KindStream);
        player->raz1()->currentGlobalObject()->setMemberByName("testStream", self, 0);
        setMethod(ns, "onStatus", onStreamStatus);
        testing::callLegacyNative(player, 2101, 345, Raz1Value::undefined(),
                                  {self, Raz1Value::fromObject(player->raz1()->newObject())});
        testing::callLegacyNative(player, 2101, 345, Raz1Value::undefined(), {self, Raz1Value::fromObject(nc)});
        testing::callLegacyNative(player, 2101, 202, self, {self, str("play"), Raz1Value::null(), str("spark_mp3.flv")});
    });
    Lines played = serveUntil("NetStream.Play.Start", 600, [&] {
        clock.advance(100);
        enterPlayer(player, [&] { player->frameLoop()->tickAndCheckFrameDue(FrameDue::Force); });
        Lines taken;
        taken.swap(lines);
        return taken;
    });
    EXPECT_EQ(played.front(), "stream NetStream.Play.Start") << ::testing::PrintToString(played) << server.errorLog();
}

// A stream's close gives its id back to the server: "closeStream" under
// the id, then "deleteStream" with it, as the python peer logs them; its
// next command asks for a stream anew and goes out under the new id.
TEST_F(LegacyNetConnectionThread, AClosedStreamIsGivenBack) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    Raz1Object* nc = connectCallsPeer(peer);
    Raz1Object* ns = nullptr;
    legacy([&] { ns = newStream(nc); });
    // The echo's answer comes after the stream's id.
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("echo"), responder(), str("x")}; });
    EXPECT_EQ(pump("result"), Lines{"result x"});
    legacy([&] {
        Raz1Value self = Raz1Value::fromObject(ns);
        testing::callLegacyNative(player, 2101, 0, self, {});
        testing::callLegacyNative(player, 2101, 202, self, {self, str("echo"), Raz1Value::null(), str("again")});
    });
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("echo"), responder(), str("y")}; });
    EXPECT_EQ(pump("result"), Lines{"result y"});
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("report"), responder()}; });
    EXPECT_EQ(pump("reported"), (Lines{"server createStream 2 ", "server echo 3 x", "server closeStream 0 ",
                                       "server deleteStream 0 1", "server createStream 4 ", "server echo 5 y",
                                       "server echo 0 again", "reported"}));
}

// A stream's commands with a responder (argument 2) wait for their
// answer under a transaction id of the connection's: the python peer
// answers under the stream's id, the result reaches the responder's
// onResult, an error its onStatus, or the stream's when the responder has
// none; a command without one goes as transaction 0. The server's calls
// of the stream's methods get their replies ("add" its sum, "missing" the
// failure, after the null as the connection's replies have it).
TEST_F(LegacyNetConnectionThread, AStreamCommandsResponderHearsItsAnswer) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    Raz1Object* nc = connectCallsPeer(peer);
    legacy([&] {
        Raz1Object* ns = newStream(nc);
        Raz1Value self = Raz1Value::fromObject(ns);
        setMethod(ns, "onStatus", onStreamStatus);
        setMethod(ns, "add", add);
        setMethod(ns, "done", done);
        auto command = [&](std::vector<Raz1Value> argv) {
            argv.insert(argv.begin(), self);
            testing::callLegacyNative(player, 2101, 202, self, argv);
        };
        command({str("echo"), responder(), str("hi")});
        command({str("fail"), responder()});
        command({str("fail"), responder(false)});
        command({str("echo"), Raz1Value::null(), str("unanswered")});
        command({str("callme"), Raz1Value::null()});
    });
    EXPECT_EQ(pump("done"), (Lines{"result hi", "responder-status Test.Failed", "stream Test.Failed", "add 2 3",
                                   "done"}));
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("report"), responder()}; });
    EXPECT_EQ(pump("reported"),
              (Lines{"server createStream 2 ", "server echo 3 hi", "server fail 4 ", "server fail 5 ",
                     "server echo 0 unanswered", "server callme 0 ", "server _result 7 5",
                     "server _error 8 {code:NetConnection.Call.Failed,level:error}", "reported"}));
}

// A legacy NetStream publishes the legacy Camera's pictures and the
// legacy Microphone's sound to nginx, which records them: ffprobe reads
// the recording back as the camera's Sorenson pictures at the size the
// Camera reports and the microphone's codec, every packet decodable. The
// metadata the stream sent ("@setDataFrame", right after the publish)
// reaches a second stream that plays the published one from nginx.
TEST_F(LegacyNetConnectionThread, AStreamPublishesTheCameraAndTheMicrophone) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0) << "nginx with its RTMP module did not start";
    MicrophoneDeviceRegistry::instance().clear();
    Raz1Object* nc = newConnection();
    std::string url = server.url("live");
    callWith(nc, kConnect, [&] { return std::vector<Raz1Value>{str(url.c_str())}; });
    ASSERT_EQ(pump("Connect."), (Lines{"status NetConnection.Connect.Success status Connection succeeded."}));
    Raz1Object* ns = nullptr;
    std::string size;
    auto metadata = [&](const char* title) {
        Raz1Object* m = player->raz1()->newObject();
        m->setMemberString("title", title);
        return std::vector<Raz1Value>{str("@setDataFrame"), str("onMetaData"), Raz1Value::fromObject(m)};
    };
    legacy([&] {
        ns = player->raz1()->newObject();
        ns->setProto(Raz1Value::fromObject(player->raz1()->newObject()), 0);
        testing::callLegacyNative(player, 2101, 200, Raz1Value::undefined(),
                                  {Raz1Value::fromObject(ns), Raz1Value::fromObject(nc)});
        ASSERT_EQ(ns->kind(), kRaz1KindStream);
        player->raz1()->currentGlobalObject()->setMemberByName("testStream", Raz1Value::fromObject(ns), 0);
        setMethod(ns, "onStatus", onStreamStatus);
        Raz1Value self = Raz1Value::fromObject(ns);
        Raz1Value camera = testing::callLegacyNative(player, 2102, 200, Raz1Value::undefined(), {});
        Raz1Value microphone = testing::callLegacyNative(player, 2104, 200, Raz1Value::undefined(), {});
        ASSERT_TRUE(camera.isObject());
        ASSERT_TRUE(microphone.isObject());
        player->raz1()->currentGlobalObject()->setMemberByName("testCamera", camera, 0);
        player->raz1()->currentGlobalObject()->setMemberByName("testMicrophone", microphone, 0);
        // Camera.setMode(176, 144, 15): the camera takes the mode nearest.
        testing::callLegacyNative(
            player, 2102, 0, camera,
            {player->raz1()->newNumber(176), player->raz1()->newNumber(144), player->raz1()->newNumber(15)});
        size = member(player, camera, "width") + "x" + member(player, camera, "height");
        // Not published yet: nothing goes to the server.
        testing::callLegacyNative(player, 2101, 3, self, metadata("too early"));
        testing::callLegacyNative(player, 2101, 2, self, {camera});
        testing::callLegacyNative(player, 2101, 1, self, {microphone});
        testing::callLegacyNative(player, 2101, 202, self, {self, str("publish"), Raz1Value::null(), str("legacy")});
        testing::callLegacyNative(player, 2101, 3, self, metadata("legacy tone"));
    });
    auto frames = [&] {
        clock.advance(10);
        enterPlayer(player, [&] { player->frameLoop()->tickAndCheckFrameDue(FrameDue::Force); });
        Lines taken;
        taken.swap(lines);
        return taken;
    };
    // The publish buffer's own reports aside.
    auto withoutBuffer = [](Lines l) {
        std::erase_if(l, [](const std::string& x) { return x.rfind("stream NetStream.Buffer.", 0) == 0; });
        return l;
    };
    EXPECT_EQ(withoutBuffer(serveUntil("Publish.", 600, frames)), Lines{"stream NetStream.Publish.Start"})
        << server.errorLog();
    // A second stream, on a connection of its own (nginx reports every
    // stream's status of one connection under the first stream's id),
    // plays what the first publishes.
    Raz1Object* second = newConnection("testSecondConnection");
    callWith(second, kConnect, [&] { return std::vector<Raz1Value>{str(url.c_str())}; });
    ASSERT_EQ(withoutBuffer(serveUntil("Connect.", 600, frames)),
              (Lines{"status NetConnection.Connect.Success status Connection succeeded."}));
    legacy([&] {
        Raz1Object* viewer = player->raz1()->newObject();
        viewer->setProto(Raz1Value::fromObject(player->raz1()->newObject()), 0);
        testing::callLegacyNative(player, 2101, 200, Raz1Value::undefined(),
                                  {Raz1Value::fromObject(viewer), Raz1Value::fromObject(second)});
        player->raz1()->currentGlobalObject()->setMemberByName("testViewer", Raz1Value::fromObject(viewer), 0);
        setMethod(viewer, "onMetaData", onStreamTitle);
        Raz1Value self = Raz1Value::fromObject(viewer);
        testing::callLegacyNative(player, 2101, 202, self, {self, str("play"), Raz1Value::null(), str("legacy")});
    });
    // Two seconds of the virtual clock.
    Lines later = withoutBuffer(serveUntil("(never)", 200, frames));
    later.pop_back();
    EXPECT_EQ(later, Lines{"title legacy tone"});
    legacy([&] { testing::callLegacyNative(player, 2101, 0, Raz1Value::fromObject(ns), {}); });
    pump("(never)", 20);
    server.stop();
    std::string recording = server.folder() + "/record/legacy.flv";
    auto streams = test::probeStreams(recording, "-count_frames");
    std::map<std::string, std::map<std::string, std::string>> byType;
    for (auto& [index, fields] : streams)
        if (index >= 0)
            byType[fields["codec_type"]] = fields;
    EXPECT_EQ(byType["video"]["codec_name"], "flv1") << server.errorLog();
    EXPECT_EQ(byType["video"]["width"] + "x" + byType["video"]["height"], size);
    EXPECT_GE(std::stoi("0" + byType["video"]["nb_read_frames"]), 10);
    EXPECT_EQ(byType["audio"]["codec_name"], "nellymoser");
    EXPECT_GE(std::stoi("0" + byType["audio"]["nb_read_frames"]), 10);
    EXPECT_EQ(test::commandOutput("ffmpeg -v error -i '" + recording + "' -f null - 2>&1"), "");
}

class LegacyRemotingThread : public LegacyNetConnectionThread {
protected:
    void SetUp() override {
        LegacyNetConnectionThread::SetUp();
        char pattern[] = "/tmp/tuvo-gateway-XXXXXX";
        folder_ = mkdtemp(pattern);
        log_ = folder_ + "/envelopes.log";
    }
    void TearDown() override {
        std::system(("rm -rf '" + folder_ + "'").c_str());
        LegacyNetConnectionThread::TearDown();
    }
    Lines envelopes() {
        Lines out;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    Raz1Object* connectGateway(int port) {
        Raz1Object* nc = newConnection();
        std::string url = "http://127.0.0.1:" + std::to_string(port) + "/gateway";
        EXPECT_EQ(text(callWith(nc, kConnect, [&] { return std::vector<Raz1Value>{str(url.c_str())}; })), "true");
        // A gateway is not connected and says nothing.
        EXPECT_EQ(lines, Lines{});
        EXPECT_EQ(connected(nc), "false");
        return nc;
    }
    std::string folder_, log_;
};

// The calls of a frame go in one AMF0 envelope with the connection's
// headers (a second header of the same name, in another case, replaces
// the first); answers reach their responders.
TEST_F(LegacyRemotingThread, CallsAndHeadersGoInOneEnvelopeAndTheAnswersReachTheResponders) {
    testing::PythonPeer gateway("TUVO_AMF_GATEWAY_TEST_PEER", {log_});
    ASSERT_GT(gateway.port(), 0);
    Raz1Object* nc = connectGateway(gateway.port());
    callWith(nc, kAddHeader, [&] {
        Raz1Object* credentials = player->raz1()->newObject();
        credentials->setMemberString("userid", "u");
        return std::vector<Raz1Value>{str("Credentials"), Raz1Value::fromBool(false), Raz1Value::fromObject(credentials)};
    });
    callWith(nc, kAddHeader, [&] {
        return std::vector<Raz1Value>{str("credentials"), Raz1Value::fromBool(true), str("second")};
    });
    callWith(nc, kCall, [&] {
        return std::vector<Raz1Value>{str("echo"), responder(), str("hello"), Raz1Value::fromInt(2, player)};
    });
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("fail"), responder()}; });
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("echo"), Raz1Value::null(), str("unanswered")}; });
    EXPECT_EQ(pump("responder-status"), (Lines{"result hello", "responder-status Test.Failed"}));
    EXPECT_EQ(envelopes(), (Lines{"envelope 0 1 3 application/x-amf", "header credentials 1 second",
                                  "body echo /1 [hello,2]", "body fail /2 []", "body echo / [unanswered]"}));
}

struct GatewayCase {
    const char* mode;
    Lines heard;
};

class LegacyRemotingModes : public LegacyRemotingThread, public ::testing::WithParamInterface<GatewayCase> {};

TEST_P(LegacyRemotingModes, WhatTheConnectionMakesOfTheResponse) {
    testing::PythonPeer gateway("TUVO_AMF_GATEWAY_TEST_PEER", {log_, GetParam().mode});
    ASSERT_GT(gateway.port(), 0);
    Raz1Object* nc = connectGateway(gateway.port());
    legacy([&] { setMethod(nc, "Note", note); });
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("echo"), responder(), str("one")}; });
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("echo"), responder(), str("two")}; });
    const Lines& expected = GetParam().heard;
    EXPECT_EQ(pump(expected.back()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LegacyRemotingModes,
    ::testing::Values(
        GatewayCase{"mustunderstand",
                    {"note hello", "status Client.Header.MustUnderstand error Unknown", "result one", "result two"}},
        GatewayCase{"badversion", {"status NetConnection.Call.BadVersion error"}},
        GatewayCase{"error", {"status NetConnection.Call.Failed error HTTP: Status 500"}},
        GatewayCase{"truncated", {"result one", "status Client.Data.UnderFlow error"}}),
    [](const ::testing::TestParamInfo<GatewayCase>& info) { return std::string(info.param.mode); });

// The server refuses the name a legacy stream publishes (the test peer's
// "NetStream.Publish.BadName" for "taken"): the publishing ends there, so
// what the stream sends afterwards reaches the server no more, until a
// publish of another name starts again (the peer logs what it received).
TEST_F(LegacyNetConnectionThread, ARefusedNameEndsThePublishing) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"publish"});
    ASSERT_GT(peer.port(), 0);
    Raz1Object* nc = newConnection();
    std::string url = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/publish";
    callWith(nc, kConnect, [&] { return std::vector<Raz1Value>{str(url.c_str())}; });
    ASSERT_EQ(pump("Connect."), (Lines{"status NetConnection.Connect.Success status welcome"}));
    Raz1Object* ns = nullptr;
    auto note = [&](const char* what) {
        Raz1Value self = Raz1Value::fromObject(ns);
        legacy([&] { testing::callLegacyNative(player, 2101, 3, self, {str("onNote"), str(what)}); });
    };
    auto publish = [&](const char* name) {
        Raz1Value self = Raz1Value::fromObject(ns);
        legacy([&] { testing::callLegacyNative(player, 2101, 202, self, {self, str("publish"), Raz1Value::null(), str(name)}); });
    };
    legacy([&] {
        ns = newStream(nc);
        setMethod(ns, "onStatus", onStreamStatus);
    });
    publish("taken");
    EXPECT_EQ(pump("Publish."), (Lines{"stream NetStream.Publish.BadName"}));
    note("refused");
    publish("free");
    EXPECT_EQ(pump("Publish."), (Lines{"stream NetStream.Publish.Start"}));
    note("accepted");
    callWith(nc, kCall, [&] { return std::vector<Raz1Value>{str("report"), responder()}; });
    Lines reported = pump("reported");
    std::erase_if(reported, [](const std::string& l) {
        return l.rfind("server data", 0) != 0 && l.rfind("server publish", 0) != 0 && l != "reported";
    });
    EXPECT_EQ(reported, (Lines{"server publish 0 taken", "server publish 0 free", "server data onNote accepted", "reported"}));
}

}  // namespace legacy_net_connection_thread_test
}  // namespace tuvo
