// NetStreams over a peer group on loopback UDP: four NetConnections of one
// player (each its own RTMFP endpoint on its network thread) join one
// multicast group through the test server, which names each joiner the
// earlier members. Member 0 publishes a stream of numbered data messages,
// the others play it by name: each plays the numbers in order with none
// missing from where it started (a member starts at the newest message it
// hears of) to the last one sent. The others' NetGroups hear the name
// published; NetStreamMulticastInfo shows what went by peers; the
// settings keep what they are given in seconds. A camera and a microphone
// published over the group play at a member. The movies run on the virtual
// clock at the real one's pace.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "player/api/net/tests/RtmfpTestServer.h"
#include "player/api/media/tests/PermittedMovieSupport.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/net/rtmfp/RtmfpGroupIpMulticast.h"
#include "player/net/rtmfp/RtmfpGroupStreamCodec.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"
#include "player/net/rtmfp/tests/RtmfpTestNamespace.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/sound/MicrophoneDeviceRegistry.h"

namespace tuvo {
namespace {

using testing::Lines;

TEST(NetStreamGroupThread, MembersPlayTheStreamOneOfThemPublishes) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string script =
        "var spec:GroupSpecifier = new GroupSpecifier('show');\n"
        "spec.multicastEnabled = true; spec.serverChannelEnabled = true;\n"
        "var text:String = spec.groupspecWithAuthorizations();\n"
        "var ncs:Array = [], groups:Array = [], streams:Array = [];\n"
        "keep.push(ncs, groups, streams);\n"
        "var phase:int = 0, sent:int = 0, highest:Array = [0, -1, -1, -1];\n"
        "function allLinked():Boolean {\n"
        "  for (var k:int = 0; k < 4; ++k) if (!groups[k] || groups[k].neighborCount != 3) return false;\n"
        "  return true;\n"
        "}\n"
        "function player(i:int):void {\n"
        "  var s:NetStream = new NetStream(ncs[i], text);\n"
        "  streams[i] = s;\n"
        "  s.bufferTime = 0;\n"
        "  s.client = {onNumber: function(v:int):void {\n"
        "    trace('number', i, v);\n"
        "    highest[i] = v;\n"
        "    if (phase == 1 && highest[1] >= 40 && highest[2] >= 40 && highest[3] >= 40) finish();\n"
        "  }};\n"
        "  s.addEventListener('netStatus', function(e:NetStatusEvent):void { trace('stream', i, e.info.code); });\n"
        "  s.play('live');\n"
        "}\n"
        "function start():void {\n"
        "  phase = 1;\n"
        "  for (var k:int = 1; k < 4; ++k) player(k);\n"
        "  var p:NetStream = new NetStream(ncs[0], text);\n"
        "  streams[0] = p;\n"
        "  p.addEventListener('netStatus', function(e:NetStatusEvent):void { trace('stream', 0, e.info.code); });\n"
        "  trace('before', p.multicastInfo);\n"
        "  p.publish('live');\n"

        "}\n"
        "function finish():void {\n"
        "  phase = 2;\n"

        "  var out:NetStreamMulticastInfo = streams[0].multicastInfo;\n"
        "  trace('publisher sent', out.fragmentsPushedToPeers + out.fragmentsRequestedByPeers > 40,\n"
        "        out.fragmentsPushedFromPeers + out.fragmentsRequestedFromPeers);\n"
        "  for (var k:int = 1; k < 4; ++k) {\n"
        "    var got:NetStreamMulticastInfo = streams[k].multicastInfo;\n"
        "    trace('player got', k, got.fragmentsPushedFromPeers + got.fragmentsRequestedFromPeers >= 40,\n"
        "          got.bytesPushedFromPeers + got.bytesRequestedFromPeers > 0, got.toString().indexOf('sendDataBytesPerSecond=') == 0);\n"
        "  }\n"
        "  var s:NetStream = streams[1];\n"
        "  s.multicastWindowDuration = 8; s.multicastFetchPeriod = -1; s.multicastPushNeighborLimit = 2.7;\n"
        "  s.multicastAvailabilitySendToAll = true;\n"
        "  trace('settings', s.multicastWindowDuration, s.multicastFetchPeriod, s.multicastPushNeighborLimit,\n"
        "        s.multicastAvailabilitySendToAll, s.multicastRelayMarginDuration, s.multicastAvailabilityUpdatePeriod);\n"
        "  trace('last sent', sent - 1);\n"
        "}\n"
        "function onGroup(i:int, g:NetGroup, info:Object):void {\n"
        "  if (info.code == 'NetGroup.MulticastStream.PublishNotify') trace('published', i, info.name);\n"
        "  if (info.code == 'NetGroup.Neighbor.Connect' && phase == 0 && allLinked()) start();\n"
        "}\n"
        "function onJoin(i:int, info:Object):void {\n"
        "  if (info.code == 'NetGroup.Connect.Success' && i < 3) member(i + 1);\n"
        "}\n" +
        // The default encoding: the numbers go as AMF3 data messages.
        testing::groupMemberScript(server.url("live")) + "member(0);\n";
    // The publisher sends a number every second frame.
    Lines lines = testing::playAlongServer(script, "last sent", 30000,
                                           "if (phase == 1 && frame % 2 == 0) streams[0].send('onNumber', sent++);",
                                           "    public var keep:Array = [];\n");
    ASSERT_EQ(testing::countOf(lines, "(gave up waiting for last sent)"), 0) << ::testing::PrintToString(lines);
    EXPECT_EQ(testing::countOf(lines, "before null"), 1);
    EXPECT_EQ(testing::countOf(lines, "stream 0 NetStream.Publish.Start"), 1);
    for (int i = 1; i < 4; ++i) {
        std::string n = std::to_string(i);
        EXPECT_EQ(testing::countOf(lines, "stream " + n + " NetStream.Play.Reset"), 1) << i;
        EXPECT_EQ(testing::countOf(lines, "stream " + n + " NetStream.Play.Start"), 1) << i;
        EXPECT_EQ(testing::countOf(lines, "stream " + n + " NetStream.MulticastStream.Reset"), 1) << i;
        EXPECT_EQ(testing::countOf(lines, "published " + n + " live"), 1) << i;
        EXPECT_EQ(testing::countOf(lines, "player got " + n + " true true true"), 1) << ::testing::PrintToString(lines);
        // The numbers each member played: consecutive, from where it
        // started.
        std::vector<int> numbers;
        for (const std::string& l : lines)
            if (l.rfind("number " + n + " ", 0) == 0)
                numbers.push_back(std::stoi(l.substr(l.rfind(' ') + 1)));
        ASSERT_FALSE(numbers.empty()) << i;
        for (size_t k = 1; k < numbers.size(); ++k)
            EXPECT_EQ(numbers[k], numbers[k - 1] + 1) << "member " << i << " at " << k;
        EXPECT_GE(numbers.back(), 40);
    }
    EXPECT_EQ(testing::countOf(lines, "published 0 live"), 0) << "the publisher's own stream is not announced to it";
    EXPECT_EQ(testing::countOf(lines, "publisher sent true 0"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(testing::countOf(lines, "settings 8 0 2 true 2 0.1"), 1) << ::testing::PrintToString(lines);
}


// A stream the server feeds to a group member: it plays in order, the
// fragment the server only said it has is asked of it when nobody in the
// group brought it in time, one that comes again is given back, and the
// member reports its figures when the server asks; NetStreamMulticastInfo
// shows what came from the server.
TEST(NetStreamGroupThread, AStreamTheServerFeedsPlaysAndWhatNobodyBroughtIsAskedOfTheServer) {
    testing::RtmfpTestServer server("feed");
    ASSERT_GT(server.port(), 0);
    std::string script =
        "var spec:GroupSpecifier = new GroupSpecifier('fed');\n"
        "spec.multicastEnabled = true; spec.serverChannelEnabled = true;\n"
        "var text:String = spec.groupspecWithAuthorizations();\n"
        "var nc:NetConnection = new NetConnection();\n"
        "var s:NetStream;\n"
        "keep.push(nc);\n"
        "function finish():void {\n"
        "  var m:NetStreamMulticastInfo = s.multicastInfo;\n"
        "  trace('from server', m.fragmentsReceivedFromServer, m.bytesReceivedFromServer > 0,\n"
        "        m.receiveDataBytesPerSecondFromServer > 0, m.sendControlBytesPerSecondToServer > 0,\n"
        "        m.receiveDataBytesPerSecond >= m.receiveDataBytesPerSecondFromServer,\n"
        "        m.fragmentsPushedFromPeers + m.fragmentsRequestedFromPeers, m.fragmentsReceivedFromIPMulticast);\n"
        "}\n"
        "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "  s = new NetStream(nc, text);\n"
        "  keep.push(s);\n"
        "  s.bufferTime = 0;\n"
        "  s.client = {onNumber: function(v:int):void { trace('number', v); if (v == 8) finish(); }};\n"
        "  s.play('fed');\n"
        "});\n"
        "nc.connect('" + server.url("fed") + "');\n";
    Lines lines = testing::playAlongServer(script, "from server", 20000, "", "    public var keep:Array = [];\n");
    ASSERT_EQ(testing::countOf(lines, "(gave up waiting for from server)"), 0) << ::testing::PrintToString(lines);
    std::vector<int> numbers;
    for (const std::string& l : lines)
        if (l.rfind("number ", 0) == 0)
            numbers.push_back(std::stoi(l.substr(7)));
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8})) << ::testing::PrintToString(lines);
    EXPECT_EQ(testing::countOf(lines, "from server 8 true true true true 0 0"), 1) << ::testing::PrintToString(lines);
    // The member asked for the withheld fragment only, gave back the one
    // that came again, and reported what it had.
    ASSERT_TRUE(server.waitForLog("fc report"));
    auto log = server.log();
    auto has = [&](const std::string& line) { return std::count(log.begin(), log.end(), line); };
    EXPECT_EQ(has("fc request 5"), 1) << ::testing::PrintToString(log);
    EXPECT_EQ(has("fc give back 2"), 1) << ::testing::PrintToString(log);
    std::string report;
    for (const std::string& l : log)
        if (l.rfind("fc report", 0) == 0)
            report = l;
    // Highest 8, eight fragments delivered, eight from the server, none
    // from peers.
    EXPECT_EQ(report.rfind("fc report 0=8 1=8 2=", 0), 0u) << report;
    EXPECT_NE(report.find(" 3=8 4="), std::string::npos) << report;
    EXPECT_NE(report.find(" 5=0 6=0 7=0 8=0 9=0 10=0 11=0 12=0"), std::string::npos) << report;
}

// A NetStream on a specifier that names an IP multicast address joins it:
// a source on the network (here the test, sealing its datagrams with the
// specifier's keys) announces a stream there and sends its fragments, and
// the member plays them; NetStreamMulticastInfo counts what came by IP
// multicast. In a network namespace of the test's own (skipped without
// root, or where the kernel refuses multicast on loopback).
TEST(NetStreamGroupThread, AStreamFromAnIpMulticastSourcePlaysAtAMember) {
    rtmfptest::TestNamespace space("tuvoipms", {"ip"});
    if (!space.ok())
        GTEST_SKIP() << "network namespaces need root";
    if (!space.run("ip link set lo multicast on") || !space.run("ip route add 239.0.0.0/8 dev lo"))
        GTEST_SKIP() << "the kernel refuses multicast on loopback";
    ASSERT_TRUE(space.enter());
    // Multicast streams; 239.255.77.2:30001 after the canonical part.
    const std::string specifier = "G:010100070aefff4d027531";
    auto parsed = RtmfpGroupSpecifier::parseGroupSpecifier(specifier);
    ASSERT_TRUE(parsed && parsed->multicast && parsed->multicastAddresses.size() == 1);
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);

    std::atomic<bool> stop{false};
    std::thread source([&] {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(30001);
        inet_pton(AF_INET, "239.255.77.2", &to.sin_addr);
        RtmfpStreamAnnouncement announcement;
        announcement.metadata = RtmfpBytes{'i', 'p'};
        announcement.key.assign(32, 0x3c);
        for (uint64_t n = 1; !stop && n < 400; ++n) {
            std::vector<uint8_t> body;
            testing::MiniAmf::putString(body, "onNumber");
            testing::MiniAmf::putNumber(body, double(n));
            RtmfpBytes message, fragment, content;
            RtmfpFlowMessage{18, uint32_t(n * 100), body}.encode(message);
            encodeRtmfpStreamFragment(fragment, 0x20, n, 0, message);
            appendRtmfpOption(content, 0x21, announcement.encode());
            appendRtmfpOption(content, 0x01, announcement.key);
            appendRtmfpOption(content, 0x0d, fragment);
            RtmfpBytes sealed = GroupIpMulticast::seal(*parsed, content);
            sendto(fd, sealed.data(), sealed.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        close(fd);
    });
    std::string script =
        "var nc:NetConnection = new NetConnection();\n"
        "var s:NetStream, first:int = -1;\n"
        "keep.push(nc);\n"
        "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "  s = new NetStream(nc, '" + specifier + "');\n"
        "  keep.push(s);\n"
        "  s.bufferTime = 0;\n"
        "  s.client = {onNumber: function(v:int):void {\n"
        "    if (first < 0) first = v;\n"
        "    trace('number', v - first);\n"
        "    if (v - first < 3) return;\n"
        "    var m:NetStreamMulticastInfo = s.multicastInfo;\n"
        "    trace('by ip multicast', m.fragmentsReceivedFromIPMulticast >= 4, m.bytesReceivedFromIPMulticast > 0,\n"
        "          m.receiveDataBytesPerSecondFromIPMulticast > 0,\n"
        "          m.receiveDataBytesPerSecond >= m.receiveDataBytesPerSecondFromIPMulticast,\n"
        "          m.fragmentsReceivedFromServer, m.fragmentsPushedFromPeers + m.fragmentsRequestedFromPeers);\n"
        "    s.client = {};\n"
        "  }};\n"
        "  s.play('ip');\n"
        "});\n"
        "nc.connect('" + server.url("ip") + "');\n";
    Lines lines = testing::playAlongServer(script, "by ip multicast", 15000, "", "    public var keep:Array = [];\n");
    stop = true;
    source.join();
    space.leave();
    ASSERT_EQ(testing::countOf(lines, "(gave up waiting for by ip multicast)"), 0) << ::testing::PrintToString(lines);
    for (int k = 0; k <= 3; ++k)
        EXPECT_EQ(testing::countOf(lines, "number " + std::to_string(k)), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(testing::countOf(lines, "by ip multicast true true true true 0 0"), 1) << ::testing::PrintToString(lines);
}

// The camera and the microphone published over the group: a member playing
// the stream by name gets its pictures at the camera's size and its sound,
// decoded.
std::string cameraOverGroup(const std::string& url) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.media.*;\n  import zarvel.net.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var ncs:Array = [];\n"
           "    public var streams:Array = [];\n"
           "    public var video:Video = new Video();\n"
           "    public var cam:Camera;\n"
           "    public var mic:Microphone;\n"
           "    public var text:String;\n"
           "    public var done:Boolean = false;\n"
           "    public function Main() {\n"
           "      var spec:GroupSpecifier = new GroupSpecifier('camera');\n"
           "      spec.multicastEnabled = true; spec.serverChannelEnabled = true;\n"
           "      text = spec.groupspecWithAuthorizations();\n"
           "      cam = Camera.getCamera();\n"
           "      mic = Microphone.getMicrophone();\n"
           "      cam.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
           "        mic.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
           "          cam.setMode(160, 120, 15);\n"
           "          member(0);\n"
           "        });\n"
           "        mic.requestPermission();\n"
           "      });\n"
           "      cam.requestPermission();\n"
           "      addEventListener('enterFrame', function(e:Event):void {\n"
           "        var s:NetStream = streams[1];\n"
           "        if (done || !s || s.decodedFrames < 10 || s.info.audioByteCount == 0) return;\n"
           "        done = true;\n"
           "        trace('played', video.videoWidth, video.videoHeight, s.info.videoByteCount > 0);\n"
           "      });\n"
           "    }\n"
           "    public function member(i:int):void {\n"
           "      var nc:NetConnection = new NetConnection();\n"
           "      ncs[i] = nc;\n"
           "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
           "        var s:NetStream = new NetStream(nc, text);\n"
           "        streams[i] = s;\n"
           "        s.addEventListener('netStatus', function(e2:NetStatusEvent):void {\n"
           "          if (e2.info.code.indexOf('.Buffer.') < 0) trace('stream', i, e2.info.code);\n"
           "        });\n"
           "        if (i == 0) {\n"
           "          s.attachCamera(cam);\n"
           "          s.attachAudio(mic);\n"
           "          s.publish('cam');\n"
           "          member(1);\n"
           "        } else {\n"
           "          s.bufferTime = 0;\n"
           "          video.attachNetStream(s);\n"
           "          s.play('cam');\n"
           "        }\n"
           "      });\n"
           "      nc.connect('" + url + "');\n"
           "    }\n"
           "  }\n"
           "}\n";
}

TEST(NetStreamGroupThread, TheCameraAndTheMicrophonePlayAtAMemberOfTheGroup) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    MicrophoneDeviceRegistry::instance().clear();
    Lines lines;
    testing::PermittedMovie movie(cameraOverGroup(server.url("live")),
                                  "movie width=20 height=20 rate=30 version=30 class=Main\nframe count=2\n",
                                  "camera=granted,microphone=granted");
    lines = movie.start();
    // The virtual clock at about the real one's pace: the members' network
    // threads run on real time.
    for (int i = 0; i < 1500 && testing::countOf(lines, "played 160 120 true") == 0; ++i) {
        for (std::string& l : movie.advance(10))
            lines.push_back(l);
        usleep(10000);
    }
    EXPECT_EQ(testing::countOf(lines, "stream 0 NetStream.Publish.Start"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(testing::countOf(lines, "stream 1 NetStream.Play.Start"), 1);
    EXPECT_EQ(testing::countOf(lines, "stream 1 NetStream.MulticastStream.Reset"), 1);
    EXPECT_EQ(testing::countOf(lines, "played 160 120 true"), 1) << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace tuvo
