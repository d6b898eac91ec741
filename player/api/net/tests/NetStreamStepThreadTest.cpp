// Seeking and stepping inside a server stream's buffer: a server of the
// RTMP protocol (rtmp_test_peer.py, which says it allows it) sends the
// ffmpeg-made fixture's tags; the paused stream steps one and two pictures
// on and two back to the times ffprobe gives the fixture's frames, with
// "NetStream.Step.Notify" and "NetStream.Step.Complete", and a seek
// inside what is buffered plays from there with a "seekRaw", not a "seek",
// reaching the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::lineStarting;

int64_t tracedTime(const Lines& trace, const std::string& head) {
    std::string line = lineStarting(trace, head);
    return line.empty() ? -1 : std::atoll(line.c_str() + line.rfind(' ') + 1);
}

TEST(NetStreamStepThread, APausedStreamStepsThroughWhatItHasBuffered) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    std::vector<int64_t> frames;
    for (const test::ProbedPacket& p : test::probePackets(path, "-select_streams v"))
        frames.push_back(p.pts);
    std::sort(frames.begin(), frames.end());
    ASSERT_GT(frames.size(), 12u);
    Lines trace = testing::playFromMediaPeer(
        path,
        "        self.connection = nc;\n"
        "        trace('before', ns.inBufferSeek, ns.backBufferTime);\n"
        // The whole file is buffered before it plays (it is shorter).
        "        ns.bufferTime = 3; ns.inBufferSeek = true;\n"
        "        trace('asked', ns.inBufferSeek);\n"
        "        ns.client = {};\n"
        "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          trace('status', e.info.code, e.info.description, Math.round(ns.time * 1000));\n"
        "          if (e.info.code == 'NetStream.Buffer.Full' && started < 0) started = frame;\n"
        "        });\n"
        "        ns.play('spark_only');\n",
        "reported", 8000,
        "if (started >= 0) {\n"
        "  var at:int = frame - started;\n"
        "  if (at == 5) { stream.pause(); }\n"
        "  if (at == 6) { trace('paused', Math.round(stream.time * 1000)); stream.step(1); }\n"
        "  if (at == 9) { trace('stepped', Math.round(stream.time * 1000)); stream.step(2); }\n"
        "  if (at == 12) { trace('stepped2', Math.round(stream.time * 1000)); stream.step(-2); }\n"
        "  if (at == 15) { trace('back', Math.round(stream.time * 1000));\n"
        "    trace('kept', stream.backBufferLength > 0); stream.seek(0.3); }\n"
        "  if (at == 16) { stream.resume(); }\n"
        "  if (at == 20) {\n"
        "    connection.call('report', new Responder(function(lines:Array):void {\n"
        "      for each (var l:String in lines) trace('server', l.split(' ')[0]);\n"
        "      trace('reported');\n"
        "    }));\n"
        "  }\n"
        "}\n",
        "    public var connection:NetConnection;\n"
        "    public var started:int = -1;\n");
    // Not in effect until asked, and then only because the server allows it.
    EXPECT_EQ(lineStarting(trace, "before "), "before false 3");
    EXPECT_EQ(lineStarting(trace, "asked "), "asked true");
    int64_t paused = tracedTime(trace, "paused ");
    ASSERT_GE(paused, 0) << ::testing::PrintToString(trace);
    // The next picture after the paused one, two after that, two back.
    auto after = std::upper_bound(frames.begin(), frames.end(), paused);
    ASSERT_TRUE(after + 3 < frames.end());
    EXPECT_EQ(tracedTime(trace, "stepped "), *after) << ::testing::PrintToString(trace);
    EXPECT_EQ(tracedTime(trace, "stepped2 "), *(after + 2));
    EXPECT_EQ(tracedTime(trace, "back "), *after);
    EXPECT_EQ(lineStarting(trace, "kept "), "kept true");
    Lines steps;
    for (const std::string& line : trace)
        if (line.find("Step.") != std::string::npos || line.find("Seek.") != std::string::npos)
            steps.push_back(line);
    // Each with the stream's time at the step's picture.
    std::string one = std::to_string(*after), three = std::to_string(*(after + 2));
    EXPECT_EQ(steps, (Lines{"status NetStream.Step.Notify undefined " + one,
                            "status NetStream.Step.Complete Step Complete " + one,
                            "status NetStream.Step.Notify undefined " + three,
                            "status NetStream.Step.Complete Step Complete " + three,
                            "status NetStream.Step.Notify undefined " + one,
                            "status NetStream.Step.Complete Step Complete " + one,
                            "status NetStream.Seek.Notify Seeking 300;client-inBufferSeek 300",
                            "status NetStream.Seek.Complete Seek Complete 300 300"}))
        << ::testing::PrintToString(trace);
    // The server heard the play and the pauses, never a seek.
    Lines server;
    for (const std::string& line : trace)
        if (line.rfind("server ", 0) == 0)
            server.push_back(line);
    EXPECT_NE(std::find(server.begin(), server.end(), "server play"), server.end()) << ::testing::PrintToString(trace);
    // The pause was short: the server was asked to keep sending.
    EXPECT_NE(std::find(server.begin(), server.end(), "server pauseRaw"), server.end());
    EXPECT_EQ(std::find(server.begin(), server.end(), "server seek"), server.end());
    EXPECT_NE(std::find(server.begin(), server.end(), "server seekRaw"), server.end());
}

}  // namespace
}  // namespace tuvo
