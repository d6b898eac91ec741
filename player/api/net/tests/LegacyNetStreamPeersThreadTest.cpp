// The legacy NetStream (native class 2101) over RTMFP on loopback UDP,
// with the test server built on the protocol library introducing the
// peers: a stream made with a publisher's peer id plays what a script
// NetStream published with directConnections sends it, and its close
// stops it there; two legacy streams of one group specifier publish to
// and play from the group; a legacy direct-connections stream publishes
// to a legacy player, its onPeerConnect deciding, and its close tells the
// player; a group stream on a connection without groups fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/api/net/tests/RtmfpTestServer.h"
#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/core/FrameLoop.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/net/tests/LegacyNativeCalls.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace legacy_net_stream_peers_thread_test {

using testing::Lines;

constexpr uint32_t kStream = 2101, kConnection = 2100;
enum : uint32_t { kClose = 0, kSend = 3, kSetBufferTime = 4, kConstruct = 200, kCall = 202, kGetFarId = 340 };
constexpr uint32_t kNearId = 7;

std::string member(CorePlayer* player, Raz1Value o, const char* name) { return testing::legacyMember(player, o, name); }

// onStatus of a connection or a stream: "WHO CODE", then the description
// when there is one.
void onStatus(Raz1NativeCall& call) {
    Raz1Value info = call.arg(0);
    std::string line = member(call.player, call.thisValue, "who") + " " + member(call.player, info, "code");
    std::string description = member(call.player, info, "description");
    if (description != "undefined")
        line += " " + description;
    testing::legacyHeard->push_back(line);
}
// onNumber(n) of a stream: "WHO number N".
void onNumber(Raz1NativeCall& call) {
    testing::legacyHeard->push_back(member(call.player, call.thisValue, "who") + " number " +
                                    testing::legacyText(call.player, call.arg(0)));
}
// onPeerConnect(subscriber) of a publisher: "WHO peer-connect", and the
// answer its "accept" member holds.
void onPeerConnect(Raz1NativeCall& call) {
    testing::legacyHeard->push_back(member(call.player, call.thisValue, "who") + " peer-connect");
    call.result = Raz1Value::fromBool(member(call.player, call.thisValue, "accept") == "true");
}

class LegacyNetStreamPeersThread : public testing::LegacyNamedObjectsHost<testing::ScriptSocketHost, onStatus> {
protected:
    // A stream of the connection made with that peer argument.
    Raz1Object* stream(const char* who, Raz1Object* nc, const std::string& peer) {
        Raz1Object* ns = nullptr;
        legacy([&] {
            ns = named(player->raz1()->newObject(), who);
            ns->setProto(Raz1Value::fromObject(player->raz1()->newObject()), 0);
            testing::setLegacyMethod(player, ns, "onNumber", onNumber);
            testing::callLegacyNative(
                player, kStream, kConstruct, Raz1Value::undefined(),
                {Raz1Value::fromObject(ns), Raz1Value::fromObject(nc), player->raz1()->newString(peer.c_str())});
        });
        EXPECT_EQ(ns->kind(), kRaz1KindStream) << who;
        return ns;
    }
    // A named command: [stream, name, null, argument].
    template <typename Make>
    void commandWith(Raz1Object* ns, const char* name, Make argument) {
        legacy([&] {
            Raz1Value self = Raz1Value::fromObject(ns);
            testing::callLegacyNative(player, kStream, kCall, self,
                                      {self, player->raz1()->newString(name), Raz1Value::null(), argument()});
        });
    }
    void command(Raz1Object* ns, const char* name, const char* text) {
        commandWith(ns, name, [&] { return player->raz1()->newString(text); });
    }
    void command(Raz1Object* ns, const char* name, bool flag) {
        commandWith(ns, name, [&] { return Raz1Value::fromBool(flag); });
    }
    void setBufferTime(Raz1Object* ns, double seconds) {
        legacy([&] {
            testing::callLegacyNative(player, kStream, kSetBufferTime, Raz1Value::fromObject(ns),
                                      {player->raz1()->newNumber(seconds)});
        });
    }
    void sendNumber(Raz1Object* ns, int n) {
        legacy([&] {
            testing::callLegacyNative(player, kStream, kSend, Raz1Value::fromObject(ns),
                                      {player->raz1()->newString("onNumber"), player->raz1()->newNumber(n)});
        });
    }
    std::string native(uint32_t cls, uint32_t method, Raz1Object* self) {
        std::string answer;
        legacy([&] {
            answer = testing::legacyText(player,
                                         testing::callLegacyNative(player, cls, method, Raz1Value::fromObject(self), {}));
        });
        return answer;
    }
    // The network steps and the frames, 50 ms apart on the virtual clock,
    // until a line holds `until`; every step runs `each` first. The legacy
    // objects' lines and the scripts' trace lines, in the order taken.
    template <typename Each>
    Lines frames(const std::string& until, int rounds, Each each) {
        return serveUntil(until, rounds, [&] {
            each();
            clock.advance(50);
            enterPlayer(player, [&] { player->frameLoop()->tickAndCheckFrameDue(FrameDue::Force); });
            Lines taken = trace();
            taken.insert(taken.end(), lines.begin(), lines.end());
            lines.clear();
            return taken;
        });
    }
    Lines frames(const std::string& until, int rounds = 1000) {
        return frames(until, rounds, [] {});
    }
    // The numbers heard by `who`, in order.
    static std::vector<int> numbers(const Lines& heard, const std::string& who) {
        std::vector<int> out;
        for (const std::string& l : heard)
            if (l.rfind(who + " number ", 0) == 0)
                out.push_back(std::stoi(l.substr(l.rfind(' ') + 1)));
        return out;
    }
};

// A script publishes with directConnections; a legacy stream made with
// its connection's peer id plays it: the publisher's status reaches its
// onStatus, the data the publisher sends its onNumber, and its close
// stops it (the publisher lets the subscriber go).
TEST_F(LegacyNetStreamPeersThread, AStreamOfAPublishersPeerIdPlaysWhatItSends) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string url = server.url("live");
    app("var pub:NetConnection = new NetConnection();\n"
        "pub.objectEncoding = 0;\n"
        "var out:NetStream;\n"
        "pub.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "  out = new NetStream(pub, NetStream.DIRECT_CONNECTIONS);\n"
        "  out.addEventListener('netStatus', function(e2:NetStatusEvent):void {\n"
        "    trace('publisher', e2.info.code);\n"
        "    if (e2.info.code == 'NetStream.Publish.Start') trace('id', pub.nearID);\n"
        "    if (e2.info.code == 'NetStream.Play.Start') { out.send('onNumber', 1); out.send('onNumber', 2); }\n"
        "  });\n"
        "  out.publish('direct');\n"
        "});\n"

        "pub.connect('" + url + "');\n");
    Lines published = frames("id ");
    ASSERT_EQ(published.back().rfind("id ", 0), 0u) << ::testing::PrintToString(published);
    std::string publisherId = published.back().substr(3);
    Raz1Object* nc = connect("nc", url);
    ASSERT_EQ(frames("nc NetConnection.Connect."), Lines{"nc NetConnection.Connect.Success welcome"});
    Raz1Object* ns = stream("ns", nc, publisherId);
    EXPECT_EQ(native(kStream, kGetFarId, ns), publisherId);
    // Data alone never fills a buffer: the stream plays as it comes.
    setBufferTime(ns, 0);
    command(ns, "play", "direct");
    Lines played = frames("ns number 2");
    Lines mine;
    for (const std::string& l : played)
        if (l.rfind("ns ", 0) == 0)
            mine.push_back(l);
    EXPECT_EQ(mine, (Lines{"ns NetStream.Play.Reset Playing and resetting direct",
                           "ns NetStream.Play.Start Started playing direct", "ns number 1", "ns number 2"}))
        << ::testing::PrintToString(played);
    EXPECT_EQ(testing::countOf(played, "publisher NetStream.Play.Start"), 1) << ::testing::PrintToString(played);
    legacy([&] { testing::callLegacyNative(player, kStream, kClose, Raz1Value::fromObject(ns), {}); });
    EXPECT_EQ(lines, Lines{"ns NetStream.Play.Stop"});
    lines.clear();
    // Nothing more comes: the publisher let the subscriber go.
    Lines left = frames("(never)", 40, [&] {});
    left.pop_back();
    EXPECT_EQ(left, Lines{});
}

// Two legacy streams of one group specifier (multicast, publishing
// authorized): the first publishes "live" and sends numbers, the second
// plays "live" and hears them in order, none missing from where it
// started, after the group's reset of the stream; unpublishing is posted.
TEST_F(LegacyNetStreamPeersThread, GroupStreamsPublishAndPlayThroughTheGroup) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    Lines made = app("var spec:GroupSpecifier = new GroupSpecifier('show');\n"
                     "spec.multicastEnabled = true; spec.serverChannelEnabled = true;\n"
                     "trace(spec.groupspecWithAuthorizations());\n");
    ASSERT_EQ(made.size(), 1u);
    std::string spec = made[0];
    Raz1Object* nc0 = connect("nc0", server.url("live"));
    Raz1Object* nc1 = connect("nc1", server.url("live"));
    Lines connected = frames("nc1 NetConnection.Connect.");
    if (testing::countOf(connected, "nc0 NetConnection.Connect.Success") == 0)
        connected = frames("nc0 NetConnection.Connect.");
    Raz1Object* out = stream("out", nc0, spec);
    Raz1Object* into = stream("into", nc1, spec);
    setBufferTime(into, 0);
    command(out, "publish", "live");
    command(into, "play", "live");
    EXPECT_EQ(lines, (Lines{"out NetStream.Publish.Start live is now published.",
                            "into NetStream.Play.Reset Playing and resetting live",
                            "into NetStream.Play.Start Started playing live"}));
    lines.clear();
    // A number every second frame until the player has heard 20.
    int sent = 0, frame = 0;
    Lines heard;
    auto each = [&] {
        if (frame++ % 2 == 0)
            sendNumber(out, sent++);
    };
    for (int k = 0; k < 400 && numbers(heard, "into").size() < 20; ++k) {
        Lines more = frames("into number", 50, each);
        heard.insert(heard.end(), more.begin(), more.end());
    }
    std::vector<int> got = numbers(heard, "into");
    ASSERT_GE(got.size(), 20u) << ::testing::PrintToString(heard);
    for (size_t k = 1; k < got.size(); ++k)
        EXPECT_EQ(got[k], got[k - 1] + 1) << "at " << k << ::testing::PrintToString(heard);
    EXPECT_EQ(numbers(heard, "out"), std::vector<int>{}) << "the publisher does not hear its own stream";
    // The group's stream came from its publisher once.
    EXPECT_EQ(testing::countOf(heard, "into NetStream.MulticastStream.Reset"), 1) << ::testing::PrintToString(heard);
    lines.clear();
    command(out, "publish", false);
    EXPECT_EQ(lines, Lines{"out NetStream.Unpublish.Success live is now unpublished."});
}

// A legacy stream published with directConnections and a legacy stream
// that plays it by its connection's peer id: an empty name is a bad one,
// the publisher's onPeerConnect decides (a refusal fails the play), both
// ends hear the start, the data reaches the player, its pause holds what
// the publisher sends it; a second publisher of
// the name replaces the first, the waiting player plays it, and its close
// tells the player.
TEST_F(LegacyNetStreamPeersThread, ALegacyPublisherToPeersDecidesWhoPlaysAndTellsOfItsClose) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    Raz1Object* pubNc = connect("pubnc", server.url("live"));
    ASSERT_EQ(frames("pubnc NetConnection.Connect."), Lines{"pubnc NetConnection.Connect.Success welcome"});
    Raz1Object* pub = stream("pub", pubNc, "directConnections");
    legacy([&] {
        testing::setLegacyMethod(player, pub, "onPeerConnect", onPeerConnect);
        pub->setMemberString("accept", "false");
    });
    command(pub, "publish", "");
    command(pub, "publish", "direct");
    EXPECT_EQ(lines, (Lines{"pub NetStream.Publish.BadName", "pub NetStream.Publish.Start direct is now published."}));
    lines.clear();
    std::string publisherId = native(kConnection, kNearId, pubNc);
    ASSERT_EQ(publisherId.size(), 64u) << publisherId;
    Raz1Object* subNc = connect("subnc", server.url("live"));
    ASSERT_EQ(frames("subnc NetConnection.Connect."), Lines{"subnc NetConnection.Connect.Success welcome"});
    Raz1Object* refused = stream("refused", subNc, publisherId);
    command(refused, "play", "direct");
    EXPECT_EQ(frames("refused NetStream.Play."), (Lines{"pub peer-connect", "refused NetStream.Play.Failed"}));
    // A refused subscriber still waits for the name, until it closes.
    legacy([&] { testing::callLegacyNative(player, kStream, kClose, Raz1Value::fromObject(refused), {}); });
    EXPECT_EQ(lines, Lines{"refused NetStream.Play.Stop"});
    lines.clear();
    legacy([&] { pub->setMemberString("accept", "true"); });
    Raz1Object* into = stream("into", subNc, publisherId);
    command(into, "play", "direct");
    Lines started = frames("into NetStream.Play.Start");
    EXPECT_EQ(started, (Lines{"pub peer-connect", "pub NetStream.Play.Reset Playing and resetting direct",
                              "pub NetStream.Play.Start Started playing direct",
                              "into NetStream.Play.Reset Playing and resetting direct",
                              "into NetStream.Play.Start Started playing direct"}));
    setBufferTime(into, 0);
    sendNumber(pub, 7);
    EXPECT_EQ(frames("into number"), Lines{"into number 7"});
    // The player's pause reaches its stream at the publisher: nothing is
    // sent it meanwhile, and its resume starts it again.
    command(into, "pause", true);
    EXPECT_EQ(frames("into NetStream.Pause.Notify"), Lines{"into NetStream.Pause.Notify Pausing direct"});
    sendNumber(pub, 70);
    command(into, "pause", false);
    EXPECT_EQ(frames("into NetStream.Play.Start"), (Lines{"into NetStream.Unpause.Notify Unpausing direct",
                                                          "into NetStream.Play.Start Started playing direct"}));
    sendNumber(pub, 71);
    EXPECT_EQ(frames("into number"), Lines{"into number 71"});
    // A second publisher of the name on the connection: the first
    // unpublishes and closes, the subscriber waiting for the name plays
    // the second (which has no onPeerConnect: it accepts).
    Raz1Object* pub2 = stream("pub2", pubNc, "directConnections");
    command(pub2, "publish", "direct");
    EXPECT_EQ(lines, (Lines{"pub NetStream.Unpublish.Success direct is now unpublished.",
                            "pub2 NetStream.Publish.Start direct is now published."}));
    lines.clear();
    EXPECT_EQ(frames("into NetStream.Play.PublishNotify"),
              (Lines{"into NetStream.Play.UnpublishNotify direct is now unpublished.",
                     "into NetStream.Play.PublishNotify direct is now published."}));
    sendNumber(pub, 8);
    sendNumber(pub2, 9);
    EXPECT_EQ(frames("into number"), Lines{"into number 9"});
    legacy([&] { testing::callLegacyNative(player, kStream, kClose, Raz1Value::fromObject(pub2), {}); });
    EXPECT_EQ(lines, Lines{"pub2 NetStream.Unpublish.Success direct is now unpublished."});
    lines.clear();
    EXPECT_EQ(frames("into NetStream.Play.UnpublishNotify"),
              Lines{"into NetStream.Play.UnpublishNotify direct is now unpublished."});
}

// A group stream on a connection without groups (RTMP): the connection
// hears "NetStream.Connect.Failed", the stream's publish and play fail.
TEST_F(LegacyNetStreamPeersThread, AGroupStreamWithoutGroupsFails) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    Raz1Object* nc = connect("nc", "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls");
    ASSERT_EQ(frames("nc NetConnection.Connect."), Lines{"nc NetConnection.Connect.Success welcome"});
    Raz1Object* ns = stream("ns", nc, "G:0101");
    EXPECT_EQ(lines, Lines{"nc NetStream.Connect.Failed"});
    lines.clear();
    command(ns, "publish", "live");
    command(ns, "play", "live");
    EXPECT_EQ(lines, (Lines{"ns NetStream.Publish.BadName", "ns NetStream.Play.Failed"}));
}

}  // namespace legacy_net_stream_peers_thread_test
}  // namespace tuvo
