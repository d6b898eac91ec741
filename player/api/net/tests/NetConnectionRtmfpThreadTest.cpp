// NetConnection over RTMFP on loopback UDP: against the test server built
// on the protocol library (RtmfpTestServer.h) the connect command and its
// answer, calls with results and errors, createStream, the peer ids and
// nonces, the addresses the client tells the server, the Stream Syncs of a
// publisher whose data and sound alternate, a refused connect and
// the close; and the serverless connection of "rtmfp:".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "player/api/media/tests/PermittedMovieSupport.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/api/net/tests/RtmfpTestServer.h"
#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/api/net/tests/TracedConnection.h"
#include "player/sound/MicrophoneDeviceRegistry.h"

namespace tuvo {
namespace {

using testing::Lines;

using testing::kListenStatus;
using testing::tracedConnection;

class NetConnectionRtmfpThread : public testing::ScriptSocketHost {};
class NetConnectionRtmfpEncodingThread : public testing::ScriptSocketHost, public ::testing::WithParamInterface<int> {};

TEST_P(NetConnectionRtmfpEncodingThread, ConnectsCallsTheServerAndCloses) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string encoding = std::to_string(GetParam());
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "nc.objectEncoding = " + encoding + ";\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
                  "  trace('info', e.info.description, e.info.objectEncoding, nc.protocol);\n"
                  "  trace('ids', nc.nearID.length, /^[0-9a-f]{64}$/.test(nc.nearID), nc.farID == '" +
                  server.peerId() + "', nc.nearID != nc.farID);\n"
                  "  trace('nonces', nc.nearNonce.length > 0, nc.farNonce.length > 0, nc.nearNonce != nc.farNonce);\n"
                  "  nc.call('echo', new Responder(function(r:*):void { trace('echo', r); }), 'hello');\n"
                  "  nc.call('fail', new Responder(function(r:*):void { trace('fail result'); },\n"
                  "                                function(info:Object):void { trace('fail', info.code); }));\n"
                  "  nc.call('createStream', new Responder(function(id:*):void {\n"
                  "    trace('stream', typeof id, id);\n"
                  "    nc.close(); trace('closed', nc.connected);\n"
                  "  }));\n"
                  "});\n"
                  "nc.connect('" + server.url("live") + "');\n"
                  "trace('connecting', nc.connected);\n"),
              (Lines{"connecting false"}));
    Lines lines = serve("closed");
    EXPECT_EQ(lines, (Lines{"status NetConnection.Connect.Success status true", "info welcome " + encoding + " rtmfp",
                            "ids 64 true true true", "nonces true true true", "echo hello", "fail Test.Failed",
                            "stream number 1", "status NetConnection.Connect.Closed status false", "closed false"}));
    Lines log = server.log();
    ASSERT_GE(log.size(), 4u);
    // The connect on the connection's flow (stream 0), then the calls in
    // order; once the server accepted the connect, the client tells it its
    // addresses, once.
    EXPECT_EQ(log[0], "connect 1 stream=0 app=live encoding=" + encoding);
    Lines peerInfo, calls;
    for (size_t i = 1; i < log.size(); ++i)
        (log[i].rfind("setPeerInfo ", 0) == 0 ? peerInfo : calls).push_back(log[i]);
    ASSERT_EQ(peerInfo.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(peerInfo[0].rfind("setPeerInfo 0 stream=0", 0), 0u) << peerInfo[0];
    EXPECT_EQ(peerInfo[0].find("127.0.0.1"), std::string::npos) << "loopback addresses are never told";
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "echo 2 stream=0 hello");
    EXPECT_EQ(calls[1], "fail 3 stream=0");
}

INSTANTIATE_TEST_SUITE_P(Encodings, NetConnectionRtmfpEncodingThread, ::testing::Values(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "Amf" + std::to_string(info.param); });

TEST_F(NetConnectionRtmfpThread, ARefusedConnectEndsWithTheServersStatus) {
    testing::RtmfpTestServer server("reject");
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(app(tracedConnection("nc.connect('" + server.url("live") + "');\n")),
              (Lines{}));
    EXPECT_EQ(serve("Connect."), (Lines{"status NetConnection.Connect.Rejected error false"}));
    Lines after = serve("(never)", 20);
    after.pop_back();
    EXPECT_EQ(after, Lines{});
    // A connection the server refused tells it nothing of its addresses.
    for (const std::string& line : server.log())
        EXPECT_NE(line.rfind("setPeerInfo", 0), 0u) << line;
}

// The server's news that its address changed has the client tell it its
// own addresses again.
TEST_F(NetConnectionRtmfpThread, TheServersAddressChangeHasTheClientTellItsAddressesAgain) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(app(tracedConnection("nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                                        "  if (e.info.code == 'NetConnection.Connect.Success') nc.call('moved', null);\n"
                                        "});\n"
                                        "nc.connect('" + server.url("live") + "');\n")),
              (Lines{}));
    EXPECT_EQ(serve("AddressChange"), (Lines{"status NetConnection.Connect.Success status true",
                                             "status NetConnection.AddressChange.Notify status true"}));
    auto told = [&] {
        int n = 0;
        for (const std::string& line : server.log())
            n += line.rfind("setPeerInfo 0 stream=0", 0) == 0;
        return n;
    };
    for (int i = 0; i < 100 && told() < 2; ++i)
        serve("(never)", 1);
    EXPECT_EQ(told(), 2) << ::testing::PrintToString(server.log());
}

// A server that closes its session ends the connection with one event.
TEST_F(NetConnectionRtmfpThread, TheServersCloseEndsTheConnection) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(app(tracedConnection("nc.connect('" + server.url("live") + "');\n")),
              (Lines{}));
    EXPECT_EQ(serve("Connect."), (Lines{"status NetConnection.Connect.Success status true"}));
    server.closeSessions();
    EXPECT_EQ(serve("Connect."), (Lines{"status NetConnection.Connect.Closed status false"}));
    Lines after = serve("(never)", 20);
    after.pop_back();
    EXPECT_EQ(after, Lines{});
}

// A session that fails before the server answered the connect command:
// the connection fails with one event and stays unconnected; its close
// then reports nothing.
TEST_F(NetConnectionRtmfpThread, ASessionThatFailsBeforeTheAnswerFailsTheConnect) {
    testing::RtmfpTestServer server("silent");
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(app(tracedConnection("nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                                   "  nc.close(); trace('closed', nc.connected);\n"
                                   "});\n"
                                   "nc.connect('" + server.url("live") + "');\n")),
              (Lines{}));
    ASSERT_TRUE(server.waitForLog("connect 1"));
    serve("(never)", 5);
    server.closeSessions();
    EXPECT_EQ(serve("closed"), (Lines{"status NetConnection.Connect.Failed error false", "closed false"}));
    Lines after = serve("(never)", 20);
    after.pop_back();
    EXPECT_EQ(after, Lines{});
}

// Content that is unloaded and stopped ends the RTMFP connections its code
// made: the connection hears its close and the server sees the session
// end; another movie's unload leaves it alone.
TEST_F(NetConnectionRtmfpThread, TheContentThatConnectedGoingEndsTheConnection) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(app(tracedConnection("nc.connect('" + server.url("live") + "');\n")),
              (Lines{}));
    EXPECT_EQ(serve("Connect."), (Lines{"status NetConnection.Connect.Success status true"}));
    EXPECT_EQ(server.openSessions(), 1);
    int other = 0;
    enterPlayer(player(), [&] { networkRegistry().releaseMovieObjects(&other); });
    Lines after = serve("(never)", 20);
    after.pop_back();
    EXPECT_EQ(after, Lines{});
    EXPECT_EQ(server.openSessions(), 1);
    enterPlayer(player(), [&] { networkRegistry().releaseMovieObjects(player()->mainMovie()); });
    EXPECT_EQ(serve("Connect."), (Lines{"status NetConnection.Connect.Closed status false"}));
    EXPECT_TRUE(server.waitForNoSessions());
    after = serve("(never)", 20);
    after.pop_back();
    EXPECT_EQ(after, Lines{});
}

TEST_F(NetConnectionRtmfpThread, AServerlessConnectionIsReadyWithItsOwnPeerId) {
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
                  "  trace('ids', /^[0-9a-f]{64}$/.test(nc.nearID), nc.farID == '', nc.protocol, nc.uri);\n"
                  "  var other:NetConnection = new NetConnection();\n"
                  "  URLRequestHeader.prototype.other = other;\n"
                  "  other.addEventListener('netStatus', function(e2:NetStatusEvent):void {\n"
                  "    trace('other', e2.info.code, other.nearID != nc.nearID);\n"
                  "    nc.close(); trace('closed', nc.connected);\n"
                  "  });\n"
                  "  other.connect('RTMFP:');\n"
                  "});\n"
                  "nc.connect('rtmfp:');\n"
                  "trace('connecting', nc.connected);\n"),
              (Lines{"connecting false"}));
    EXPECT_EQ(serve("closed"), (Lines{"status NetConnection.Connect.Success status true", "ids true true rtmfp rtmfp:",
                                      "other NetConnection.Connect.Success true",
                                      "status NetConnection.Connect.Closed status false", "closed false"}));
}


// A stream published by one connection and played by another, both
// through the server: createStream, publish and play on each stream's
// flows, the server's status messages to each stream, and the
// publisher's data messages reaching the player's client.
TEST(NetStreamRtmfpThread, StreamsPublishAndPlayThroughTheServer) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string url = server.url("live");
    Lines trace = testing::playAlongServer(
        "      var pub:NetConnection = new NetConnection(); pub.objectEncoding = 0;\n"
        "      var sub:NetConnection = new NetConnection(); sub.objectEncoding = 0;\n"
        "      keep.push(pub, sub);\n"
        "      var out:NetStream;\n"
        "      pub.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        out = new NetStream(pub);\n"
        "        keep.push(out);\n"
        "        out.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          trace('publisher', e.info.code);\n"
        "          sub.connect('" + url + "');\n"
        "        });\n"
        "        out.publish('feed');\n"
        "      });\n"
        "      sub.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        var into:NetStream = new NetStream(sub);\n"
        "        keep.push(into);\n"
        "        var seen:int = 0;\n"
        "        into.bufferTime = 0;\n"
        "        into.client = { onText: function(t:String, n:Number):void {\n"
        "          trace('text', t, n);\n"
        "          if (++seen == 3) { pub.close(); sub.close(); trace('closed'); }\n"
        "        } };\n"
        "        into.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          if (e.info.code.indexOf('.Buffer.') >= 0) return;\n"
        "          trace('player', e.info.code);\n"
        "          if (e.info.code == 'NetStream.Play.Start')\n"
        "            for (var i:int = 0; i < 3; ++i) out.send('onText', 'line ' + i, i);\n"
        "        });\n"
        "        into.play('feed');\n"
        "      });\n"
        "      pub.connect('" + url + "');\n",
        "closed", 8000, "", "    public var keep:Array = [];\n");
    EXPECT_EQ(trace, (Lines{"publisher NetStream.Publish.Start", "player NetStream.Play.Start", "text line 0 0",
                            "text line 1 1", "text line 2 2", "closed"}));
    // Each stream's commands came on a flow of its own stream id.
    Lines log = server.log();
    auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    EXPECT_TRUE(has("publish 0 stream=1 feed")) << ::testing::PrintToString(log);
    EXPECT_TRUE(has("play 0 stream=2 feed")) << ::testing::PrintToString(log);
}


// A stream whose messages travel RTMFP flows tells, in NetStream.info, the
// round trip its session measured (the smoothed estimate, which starts at
// 200 ms before the first measurement: on loopback it falls far below)
// and nothing lost; on both ends, the player's and the publisher's. A
// stream of the local connection has no flow: 0.
TEST(NetStreamRtmfpThread, InfoTellsTheFlowsRoundTripAndLosses) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string url = server.url("live");
    Lines trace = testing::playAlongServer(
        "      var pub:NetConnection = new NetConnection(); pub.objectEncoding = 0;\n"
        "      var sub:NetConnection = new NetConnection(); sub.objectEncoding = 0;\n"
        "      keep.push(pub, sub);\n"
        "      var out:NetStream;\n"
        "      var local:NetConnection = new NetConnection(); local.connect(null);\n"
        "      var nearby:NetStream = new NetStream(local);\n"
        "      trace('local', nearby.info.SRTT, nearby.info.audioLossRate, nearby.info.videoLossRate);\n"
        "      function report(who:String, s:NetStream):void {\n"
        "        var i:NetStreamInfo = s.info;\n"
        "        trace(who, i.SRTT > 0 && i.SRTT < 100, i.audioLossRate, i.videoLossRate);\n"
        "      }\n"
        "      pub.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        out = new NetStream(pub);\n"
        "        keep.push(out);\n"
        "        out.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          sub.connect('" + url + "');\n"
        "        });\n"
        "        out.publish('feed');\n"
        "      });\n"
        "      sub.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        var into:NetStream = new NetStream(sub);\n"
        "        keep.push(into);\n"
        "        var seen:int = 0;\n"
        "        into.bufferTime = 0;\n"
        "        into.client = { onText: function(t:String, n:Number):void {\n"
        "          if (++seen < 20) { out.send('onText', 'line', seen); return; }\n"
        "          report('player', into); report('publisher', out);\n"
        "          pub.close(); sub.close(); trace('closed');\n"
        "        } };\n"
        "        into.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          if (e.info.code == 'NetStream.Play.Start') out.send('onText', 'line', 0);\n"
        "        });\n"
        "        into.play('feed');\n"
        "      });\n"
        "      pub.connect('" + url + "');\n",
        "closed", 8000, "", "    public var keep:Array = [];\n");
    EXPECT_EQ(trace, (Lines{"local 0 0 0", "player true 0 0", "publisher true 0 0", "closed"}));
}

// Sound and pictures a server sends on flows of their own, a quarter of the
// pictures lost on the way (the server's flow gives them up unsent and
// tells the player so): NetStream.info's videoLossRate is that share as the
// meter of the stream's flows smooths it over its 5 s window, starting from
// nothing lost (the share, weighted by how much of the window the flow has
// seen: about the time the server spent sending, which its log gives); the
// sound, lost nowhere, reports 0.
TEST(NetStreamRtmfpThread, InfoTellsTheShareOfPicturesLost) {
    using Server = testing::RtmfpTestServer;
    Server server("lossy");
    ASSERT_GT(server.port(), 0);
    const int32_t sent = Server::kLossyBatches * Server::kLossyPerBatch;
    const int32_t delivered = sent - Server::kLossyBatches;
    const double share = double(sent - delivered) / double(sent);
    Lines trace = testing::playAlongServer(
        "      var nc:NetConnection = new NetConnection(); nc.objectEncoding = 0;\n"
        "      var self:Object = this;\n"
        "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        var ns:NetStream = new NetStream(nc);\n"
        "        self.stream = ns; self.connection = nc;\n"
        "        ns.bufferTime = 0.1; ns.client = {};\n"
        "        ns.play('feed');\n"
        "      });\n"
        "      nc.connect('" + server.url("live") + "');\n",
        "closed", 8000,
        "if (stream && connection && connection.connected) {\n"
        "  var i:NetStreamInfo = stream.info;\n"
        "  if (i.videoByteCount >= " + std::to_string(delivered * Server::kLossyPictureBytes) +
            " && i.audioByteCount >= " + std::to_string(sent * Server::kLossySoundBytes) + ") {\n"
        "    trace('counts', i.videoByteCount, i.audioByteCount);\n"
        "    trace('loss', i.audioLossRate, i.videoLossRate);\n"
        "    connection.close(); trace('closed');\n"
        "  }\n"
        "}\n",
        "    public var connection:NetConnection;\n");
    ASSERT_EQ(testing::lineStarting(trace, "closed"), "closed") << ::testing::PrintToString(trace);
    // Every picture but the lost ones arrived, and every sound.
    EXPECT_EQ(testing::lineStarting(trace, "counts "),
              "counts " + std::to_string(delivered * Server::kLossyPictureBytes) + " " +
                  std::to_string(sent * Server::kLossySoundBytes));
    std::string loss = testing::lineStarting(trace, "loss ");
    double audio = -1, video = -1;
    ASSERT_EQ(std::sscanf(loss.c_str(), "loss %lf %lf", &audio, &video), 2) << loss;
    EXPECT_EQ(audio, 0);
    // The span the server sent over (its clock, ms), from its log.
    std::vector<double> batches;
    for (const std::string& line : server.log())
        if (line.rfind("batch ", 0) == 0)
            batches.push_back(std::stod(line.substr(line.rfind(' ') + 1)));
    ASSERT_EQ(batches.size(), size_t(Server::kLossyBatches));
    double span = batches.back() - batches.front();
    ASSERT_GT(span, 800);
    EXPECT_GT(video, 0);
    EXPECT_LE(video, share);
    // The flow saw about the span (it began with the first batch's arrival
    // and was last read at the last one's): the share weighted by it, with
    // room for the time on the way.
    EXPECT_GE(video, share * (span - 100) / 5000) << "span " << span;
    EXPECT_LE(video, share * (span + 500) / 5000) << "span " << span;
}

// A stream whose data comes on two flows: the Stream Sync holds the flow
// that reached it first until the other flow reaches it too, so what the
// other flow sent before its sync is delivered first.
TEST(NetStreamRtmfpThread, AStreamSyncLinesUpTheStreamsFlows) {
    testing::RtmfpTestServer server("sync");
    ASSERT_GT(server.port(), 0);
    Lines trace = testing::playAlongServer(
        "      var nc:NetConnection = new NetConnection(); nc.objectEncoding = 0;\n"
        "      keep.push(nc);\n"
        "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        var into:NetStream = new NetStream(nc);\n"
        "        keep.push(into);\n"
        "        into.bufferTime = 0;\n"
        "        var seen:int = 0;\n"
        "        into.client = { onText: function(t:String):void {\n"
        "          trace('text', t);\n"
        "          if (++seen == 2) { nc.close(); trace('closed'); }\n"
        "        } };\n"
        "        into.play('feed');\n"
        "      });\n"
        "      nc.connect('" + server.url("live") + "');\n",
        "closed", 8000, "", "    public var keep:Array = [];\n");
    EXPECT_EQ(trace, (Lines{"text first", "text second", "closed"}));
}

// A stream published with sound and data: its data and its sound go on
// flows of their own, and at each switch between the two the publisher
// first writes a Stream Sync on every flow the stream has (the server logs
// each with the flow it came on), so that a receiver can line the flows up.
std::string voiceAndTextPublisher(const std::string& url) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.media.*;\n  import zarvel.net.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var nc:NetConnection = new NetConnection();\n"
           "    public var ns:NetStream;\n"
           "    public var mic:Microphone;\n"
           "    public var sent:int = -1;\n"
           "    public function Main() {\n"
           "      mic = Microphone.getMicrophone();\n"
           "      mic.addEventListener('permissionStatus', function(e:PermissionEvent):void { nc.connect('" + url + "'); });\n"
           "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
           "        ns = new NetStream(nc);\n"
           "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "          trace('stream', e.info.code);\n"
           "          if (e.info.code == 'NetStream.Publish.Start') sent = 0;\n"
           "        });\n"
           "        ns.attachAudio(mic);\n"
           "        ns.publish('voice');\n"
           "      });\n"
           "      addEventListener('enterFrame', function(e:Event):void {\n"
           "        if (sent < 0 || sent > 6) return;\n"
           "        if (sent == 6) { trace('sent'); sent = 7; return; }\n"
           "        ns.send('onText', sent++);\n"
           "      });\n"
           "      mic.requestPermission();\n"
           "    }\n"
           "  }\n"
           "}\n";
}

TEST(NetStreamRtmfpThread, APublisherSyncsItsFlowsWhereDataAndSoundAlternate) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    MicrophoneDeviceRegistry::instance().clear();
    Lines lines;
    {
        testing::PermittedMovie movie(voiceAndTextPublisher(server.url("live")),
                                      "movie width=20 height=20 rate=10 version=30 class=Main\nframe count=2\n",
                                      "microphone=granted");
        lines = movie.start();
        // The server runs on real time: each step of the virtual clock
        // waits a little for it (bounded).
        for (int i = 0; i < 600 && testing::countOf(lines, "sent") == 0; ++i) {
            for (std::string& l : movie.advance(10))
                lines.push_back(l);
            usleep(5000);
        }
        // What the last sends wrote reaches the server.
        for (int i = 0; i < 50; ++i) {
            for (std::string& l : movie.advance(10))
                lines.push_back(l);
            usleep(5000);
        }
    }
    ASSERT_EQ(testing::countOf(lines, "sent"), 1) << ::testing::PrintToString(lines);
    // By sync id: the flows it came on, each with the count it names.
    std::map<uint32_t, std::vector<std::pair<uint64_t, uint32_t>>> syncs;
    for (const std::string& line : server.log()) {
        unsigned id = 0, count = 0, at = 1;
        unsigned long long flow = 0;
        if (std::sscanf(line.c_str(), "sync %u %u flow %llu at %u", &id, &count, &flow, &at) == 4) {
            EXPECT_EQ(at, 0u) << line;
            syncs[id].emplace_back(flow, count);
        }
    }
    // Six texts among the sound: a switch before each one and after it.
    EXPECT_GE(syncs.size(), 6u) << ::testing::PrintToString(server.log());
    uint32_t expected = 0;
    for (const auto& [id, seen] : syncs) {
        EXPECT_EQ(id, expected++) << "the ids count up from 0";
        // The data flow and the sound's, each once.
        ASSERT_EQ(seen.size(), 2u) << id;
        EXPECT_EQ(seen[0].second, 2u);
        EXPECT_EQ(seen[1].second, 2u);
        EXPECT_NE(seen[0].first, seen[1].first) << id;
    }
}

// Direct publishing between two connections: the player asks for the
// publisher's peer id, the server only introduces the two (a forwarded
// hello), the publisher's onPeerConnect decides, and what the publisher
// sends goes straight to the player. A refusing publisher fails the play.
// The publisher's sample access grants (what its subscribers may read) are
// its own to set; a player's stream has none to read or set. The publisher
// lists its subscribers' streams (peerStreams), each names the other's peer
// (farID), and a reliability the publisher chose reaches its subscribers.
class NetStreamRtmfpDirectThread : public ::testing::TestWithParam<bool> {};

TEST_P(NetStreamRtmfpDirectThread, APeerPlaysWhatThePublisherSendsDirectly) {
    bool accept = GetParam();
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string url = server.url("live");
    Lines trace = testing::playAlongServer(
        "      var pub:NetConnection = new NetConnection(); pub.objectEncoding = 0;\n"
        "      var sub:NetConnection = new NetConnection(); sub.objectEncoding = 0;\n"
        "      keep.push(pub, sub);\n"
        "      var out:NetStream;\n"
        "      pub.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code.indexOf('NetStream.Connect.') == 0)\n"
        "          trace('connection', e.info.code, e.info.stream is NetStream, e.info.stream != out,\n"
        "                pub.unconnectedPeerStreams.concat(out.peerStreams).indexOf(e.info.stream) >= 0);\n"
        "        if (e.info.code == 'NetStream.Connect.Closed') { pub.close(); sub.close(); trace('closed'); }\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        out = new NetStream(pub, NetStream.DIRECT_CONNECTIONS);\n"
        "        keep.push(out);\n"
        "        trace('grant', out.audioSampleAccess, out.videoSampleAccess);\n"
        "        out.audioSampleAccess = true;\n"
        "        trace('granted', out.audioSampleAccess, out.videoSampleAccess);\n"
        "        out.client = { onPeerConnect: function(s:NetStream):Boolean {\n"
        "          trace('asked', s != out, pub.unconnectedPeerStreams.length);\n"
        "          return " + std::string(accept ? "true" : "false") + ";\n"
        "        } };\n"
        "        out.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          trace('publisher', e.info.code);\n"
        "          if (e.info.code == 'NetStream.Publish.Start') sub.connect('" + url + "');\n"
        "        });\n"
        "        out.videoReliable = false;\n"
        "        out.publish('direct');\n"
        "      });\n"
        "      sub.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        var into:NetStream = new NetStream(sub, pub.nearID);\n"
        "        keep.push(into);\n"
        "        try { into.videoSampleAccess = true; } catch (e:ArgumentError) { trace('player grant', e.errorID); }\n"
        "        into.bufferTime = 0;\n"
        "        var seen:int = 0;\n"
        "        into.client = { onText: function(t:String, n:Number):void {\n"
        "          trace('text', t, n);\n"
        "          if (++seen == 2) into.close();\n"
        "        } };\n"
        "        into.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          if (e.info.code.indexOf('.Buffer.') >= 0) return;\n"
        "          trace('player', e.info.code, e.info.level);\n"
        "          if (e.info.code == 'NetStream.Play.Start') {\n"
        "            var mine:NetStream = out.peerStreams[0];\n"
        "            trace('peers', out.peerStreams.length, into.farID == pub.nearID, mine.farID == sub.nearID,\n"
        "                  mine.videoReliable, mine.audioReliable, out.farID);\n"
        "            for (var i:int = 0; i < 2; ++i) out.send('onText', 'line ' + i, i);\n"
        "          }\n"
        "          if (e.info.code == 'NetStream.Play.Failed') { pub.close(); sub.close(); trace('closed'); }\n"
        "        });\n"
        "        into.play('direct');\n"
        "      });\n"
        "      pub.connect('" + url + "');\n",
        "closed", 8000, "", "    public var keep:Array = [];\n");
    // The publisher's connection hears of the peer's stream once, with the
    // stream; when depends on the network, so it is taken out of the order
    // (its close follows what the player was sent). A refused player's
    // failure closes both connections, which drops the news when it comes
    // after the refusal reached the player.
    const std::string connected = "connection NetStream.Connect.Success true true true";
    if (accept)
        EXPECT_EQ(testing::countOf(trace, connected), 1) << ::testing::PrintToString(trace);
    else
        EXPECT_LE(testing::countOf(trace, connected), 1) << ::testing::PrintToString(trace);
    trace.erase(std::remove(trace.begin(), trace.end(), connected), trace.end());
    if (accept)
        EXPECT_EQ(trace, (Lines{"grant false false", "granted true false", "publisher NetStream.Publish.Start",
                                "player grant 2154", "asked true 1", "publisher NetStream.Play.Reset",
                                "publisher NetStream.Play.Start", "player NetStream.Play.Reset status",
                                "player NetStream.Play.Start status", "peers 1 true true false true null",
                                "text line 0 0", "text line 1 1",
                                // The player closed its stream: the publisher's
                                // connection hears it, with the stream.
                                "connection NetStream.Connect.Closed true true true", "closed"}));
    else
        EXPECT_EQ(trace, (Lines{"grant false false", "granted true false", "publisher NetStream.Publish.Start",
                                "player grant 2154", "asked true 1", "player NetStream.Play.Failed error",
                                "closed"}));
    // The server introduced the player to the publisher and saw none of
    // the stream: no play, no data.
    Lines log = server.log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("introduced ", 0) == 0; }))
        << ::testing::PrintToString(log);
    EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("play", 0) == 0 || l.rfind("media", 0) == 0 || l.rfind("publish", 0) == 0;
    })) << ::testing::PrintToString(log);
}

INSTANTIATE_TEST_SUITE_P(Answers, NetStreamRtmfpDirectThread, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Accepted" : "Refused");
                         });

}  // namespace
}  // namespace tuvo
