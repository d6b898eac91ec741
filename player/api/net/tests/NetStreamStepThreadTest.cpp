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

#include <unistd.h>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/display/tests/OraclePictures.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::lineStarting;

int64_t tracedTime(const Lines& trace, const std::string& head) {
    std::string line = lineStarting(trace, head);
    return line.empty() ? -1 : std::atoll(line.c_str() + line.rfind(' ') + 1);
}

std::string serverStreamScript(int32_t port, const std::string& onStream) {
    return testing::serverStream("rtmp://127.0.0.1:" + std::to_string(port) + "/media", onStream);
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

// A seek inside the buffer of a paused stream replays what the back buffer
// kept, from the key frame before the target on, into the restarted
// decoder: the picture the stage shows at "NetStream.Seek.Complete" is
// FFmpeg's decode of the frame at the target, whose key frame lies four
// frames behind it, and after the resume every tick shows FFmpeg's
// picture due at the stream's time. A step before it, right after the
// pause, shows the picture after the paused one. Sorenson pictures alone, and H.264 with B-frames
// (decoded ahead of their time) beside AAC sound.
class NetStreamInBufferSeek : public ::testing::TestWithParam<const char*> {};

TEST_P(NetStreamInBufferSeek, TheBackBufferIsReplayedIntoTheRestartedDecoder) {
    std::string path = testing::netStreamFixture(GetParam());
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = test::filePictures(path, 64, 48);
    ASSERT_EQ(oracle.pictures.size(), 20u);
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"media", path});
    ASSERT_GT(peer.port(), 0);
    std::string onStream =
        "        ns.bufferTime = 3; ns.inBufferSeek = true; ns.client = {};\n"
        "        var v:Video = new Video(64, 48); v.deblocking = 1; self.addChild(v); v.attachNetStream(ns);\n"
        "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          trace('status', e.info.code, Math.round(ns.time * 1000));\n"
        "          if (e.info.code == 'NetStream.Buffer.Full' && self.started < 0) self.started = self.frame;\n"
        "        });\n"
        "        ns.play('" + std::string(GetParam()).substr(0, std::string(GetParam()).find('.')) + "');\n";
    std::string each =
        "if (started >= 0) {\n"
        "  var at:int = frame - started;\n"
        "  if (at == 12) stream.pause();\n"
        "  if (at == 13) stream.step(1);\n"
        "  if (at == 16) stream.seek(0.5);\n"
        "  if (at == 19) stream.resume();\n"
        "  trace('t', Math.round(stream.time * 1000));\n"
        "}\n";
    testing::MovieFile file(testing::soundScriptProgram(serverStreamScript(peer.port(), onStream), each,
                                                        std::string(testing::kStreamMember) +
                                                            "    public var started:int = -1;\n"),
                            "movie width=64 height=48 rate=10 version=20 class=Main\nframe count=80\n");
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    test::TempDirectory dir;
    Lines trace;
    std::vector<uint32_t> atComplete, atStep;
    int64_t stepMs = -1;
    // (stream time, stage) of the ticks after the resume.
    std::vector<std::pair<int64_t, std::vector<uint32_t>>> after;
    bool resumed = false;
    test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        for (uint32_t t = 0; t < 12000 && after.size() < 8; t += 10) {
            driver.advance(10);
            usleep(10000);
            Lines more = driver.takeTrace();
            trace.insert(trace.end(), more.begin(), more.end());
            for (const std::string& line : more) {
                if (line.rfind("status NetStream.Seek.Complete", 0) == 0) {
                    PixelFrame f = driver.captureStage();
                    atComplete.assign(f.pixels.begin(), f.pixels.end());
                }
                if (line.rfind("status NetStream.Step.Complete", 0) == 0) {
                    PixelFrame f = driver.captureStage();
                    atStep.assign(f.pixels.begin(), f.pixels.end());
                    stepMs = std::atoll(line.c_str() + line.rfind(' ') + 1);
                }
                if (line.rfind("status NetStream.Unpause.Notify", 0) == 0)
                    resumed = true;
                if (resumed && line.rfind("t ", 0) == 0) {
                    PixelFrame f = driver.captureStage();
                    after.emplace_back(std::atoll(line.c_str() + 2),
                                       std::vector<uint32_t>(f.pixels.begin(), f.pixels.end()));
                }
            }
        }
    });
    EXPECT_EQ(testing::linesStarting(trace, "status NetStream.Seek."),
              (Lines{"status NetStream.Seek.Notify 500", "status NetStream.Seek.Complete 500"}))
        << ::testing::PrintToString(trace);
    ASSERT_EQ(atComplete.size(), size_t(64 * 48));
    size_t index = 0;
    oracle.due(500, &index);
    test::expectShowsPicture(atComplete, oracle.pictures, index, 40.0, "at the seek's completion");
    // The step went to the picture after the paused one.
    std::string paused = testing::lineStarting(trace, "status NetStream.Pause.Notify ");
    ASSERT_FALSE(paused.empty());
    int64_t pausedMs = std::atoll(paused.c_str() + paused.rfind(' ') + 1);
    ASSERT_EQ(atStep.size(), size_t(64 * 48)) << ::testing::PrintToString(trace);
    oracle.due(stepMs, &index);
    ASSERT_GE(index, 1u);
    EXPECT_EQ(oracle.times[index], stepMs);
    EXPECT_TRUE(oracle.times[index - 1] <= pausedMs && pausedMs < stepMs) << pausedMs << " " << stepMs;
    test::expectShowsPicture(atStep, oracle.pictures, index, 40.0, "at the step's completion");
    ASSERT_GE(after.size(), 4u) << ::testing::PrintToString(trace);
    // The first tick after the resume shows the picture where the clock
    // stood (its script reads the time after the clock moved on).
    for (size_t i = 1; i < after.size(); ++i) {
        auto [timeMs, pixels] = after[i];
        oracle.due(timeMs, &index);
        test::expectShowsPicture(pixels, oracle.pictures, index, 40.0, "time " + std::to_string(timeMs));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, NetStreamInBufferSeek, ::testing::Values("spark_only.flv", "avc_aac.flv"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "spark_only.flv" ? "Sorenson" : "H264WithAac";
                         });

}  // namespace
}  // namespace tuvo
