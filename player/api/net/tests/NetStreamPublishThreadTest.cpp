// A NetStream publishes the camera and the microphone to a real media
// server on loopback (nginx with its RTMP module, which records what it
// receives): the synthetic camera's pictures and the synthetic tone, and
// ffprobe reads the recording back as Sorenson video and the
// microphone's codec, every frame of it decodable; with or without a
// buffer time (the publish buffer between the devices and the connection,
// which a connection that keeps up empties: "NetStream.Buffer.Empty").
// And the times a server receives for a stream published on a connection
// made after the player had run a while (the test peer logs them), and the
// publishing stream's own time and frame rate.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "player/api/media/tests/PermittedMovieSupport.h"
#include "player/api/net/tests/RtmpTestServers.h"
#include "player/net/tests/PythonPeer.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/sound/MicrophoneDeviceRegistry.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// onStart: script run at the stream's "NetStream.Publish.Start".
std::string publisher(const std::string& url, const std::string& bufferTime, const std::string& onStart = "") {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.media.*;\n  import zarvel.net.*;\n"
           "  import zarvel.utils.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var nc:NetConnection = new NetConnection();\n"
           "    public var ns:NetStream;\n"
           "    public var cam:Camera;\n"
           "    public var mic:Microphone;\n"
           "    public function Main() {\n"
           "      cam = Camera.getCamera();\n"
           "      mic = Microphone.getMicrophone();\n"
           "      var local:NetConnection = new NetConnection(); local.connect(null);\n"
           "      try { new NetStream(local).attachCamera(cam); } catch (e:Error) { trace('unpermitted', e.errorID); }\n"
           "      cam.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
           "        mic.addEventListener('permissionStatus', function(e:PermissionEvent):void {\n"
           "          cam.setMode(160, 120, 15);\n"
           "          nc.connect('" + url + "');\n"
           "        });\n"
           "        mic.requestPermission();\n"
           "      });\n"
           "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        trace('connection', e.info.code);\n"
           "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
           "        ns = new NetStream(nc);\n"
           "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "          trace('stream', e.info.code);\n"
           "          if (e.info.code == 'NetStream.Publish.Start') {\n" + onStart + "          }\n"
           "        });\n"
           "        ns.bufferTime = " + bufferTime + ";\n"
           "        ns.attachCamera(cam);\n"
           "        ns.attachAudio(mic);\n"
           "        ns.publish('camera');\n"
           "      });\n"
           "      cam.requestPermission();\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// Runs the publisher's movie until the server's "NetStream.Publish.Start"
// and then two seconds more of the virtual clock; the lines it traced. The
// server answers on its own time, so each step waits a little for it; the
// two seconds count from the start (a loaded machine may take a while to
// get there: at most 20 s of real time).
Lines publishForTwoSeconds(const std::string& script) {
    testing::PermittedMovie movie(script, "movie width=20 height=20 rate=30 version=30 class=Main\nframe count=2\n",
                                  "camera=granted,microphone=granted");
    Lines lines = movie.start();
    auto started = [&] {
        return std::find(lines.begin(), lines.end(), "stream NetStream.Publish.Start") != lines.end();
    };
    for (int i = 0; i < 10000 && !started(); ++i) {
        for (std::string& l : movie.advance(10))
            lines.push_back(l);
        usleep(2000);
    }
    for (int i = 0; i < 200; ++i) {
        for (std::string& l : movie.advance(10))
            lines.push_back(l);
        usleep(2000);
    }
    return lines;
}

class NetStreamPublishThread : public ::testing::TestWithParam<int> {};

TEST_P(NetStreamPublishThread, TheCameraAndTheMicrophoneReachTheServer) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0) << "nginx with its RTMP module did not start";
    MicrophoneDeviceRegistry::instance().clear();
    Lines lines = publishForTwoSeconds(publisher(server.url("live"), std::to_string(GetParam())));
    server.stop();
    size_t emptied = 0;
    for (auto at = lines.begin(); at != lines.end();) {
        if (at->rfind("stream NetStream.Buffer.", 0) != 0) {
            ++at;
            continue;
        }
        emptied += *at == "stream NetStream.Buffer.Empty";
        at = lines.erase(at);
    }
    if (GetParam() > 0)
        EXPECT_GE(emptied, 1u);
    else
        EXPECT_EQ(emptied, 0u);
    EXPECT_EQ(lines, (Lines{"unpermitted 3800", "connection NetConnection.Connect.Success",
                            "stream NetStream.Publish.Start"}))
        << server.errorLog();
    std::string recording = server.folder() + "/record/camera.flv";
    auto streams = test::probeStreams(recording, "-count_frames");
    std::map<std::string, std::map<std::string, std::string>> byType;
    for (auto& [index, fields] : streams)
        if (index >= 0)
            byType[fields["codec_type"]] = fields;
    EXPECT_EQ(byType["video"]["codec_name"], "flv1");
    EXPECT_EQ(byType["video"]["width"], "160");
    EXPECT_EQ(byType["video"]["height"], "120");
    EXPECT_GE(std::stoi("0" + byType["video"]["nb_read_frames"]), 10);
    // The pictures at the camera's 15 frames a second of the player's
    // clock, on average (the camera's frames fall on the player's ticks).
    int32_t videoIndex = -1;
    for (auto& [index, fields] : streams)
        if (fields["codec_type"] == "video")
            videoIndex = index;
    int64_t first = test::ProbedPacket::kNoTime, last = first;
    int32_t count = 0;
    for (const test::ProbedPacket& p : test::probePackets(recording)) {
        if (p.stream != videoIndex)
            continue;
        if (last != test::ProbedPacket::kNoTime) {
            EXPECT_LT(p.pts - last, 200);
        }
        if (first == test::ProbedPacket::kNoTime)
            first = p.pts;
        last = p.pts;
        ++count;
    }
    ASSERT_GT(count, 1);
    double gap = double(last - first) / (count - 1);
    EXPECT_GT(gap, 55);
    EXPECT_LT(gap, 80);
    EXPECT_EQ(byType["audio"]["codec_name"], "nellymoser");
    EXPECT_GE(std::stoi("0" + byType["audio"]["nb_read_frames"]), 10);
    // Every packet decodes.
    EXPECT_EQ(test::commandOutput("ffmpeg -v error -i '" + recording + "' -f null - 2>&1"), "");
}

// A publishing stream's frame rate is its camera's: 1.5 s after the
// server's "NetStream.Publish.Start" the stream counts the pictures it
// sends at the camera's 15 a second (they fall on the player's ticks).
TEST_P(NetStreamPublishThread, APublishingStreamsFrameRateIsItsCamerasPictures) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0) << "nginx with its RTMP module did not start";
    MicrophoneDeviceRegistry::instance().clear();
    Lines lines = publishForTwoSeconds(publisher(server.url("live"), std::to_string(GetParam()),
                                                 "            var t:Timer = new Timer(1500, 1);\n"
                                                 "            t.addEventListener('timer', function(e:TimerEvent):void {\n"
                                                 "              trace('fps', ns.currentFPS.toFixed(1)); });\n"
                                                 "            t.start();\n"));
    server.stop();
    std::string fps;
    for (const std::string& l : lines)
        if (l.rfind("fps ", 0) == 0)
            fps = l.substr(4);
    ASSERT_FALSE(fps.empty()) << ::testing::PrintToString(lines) << server.errorLog();
    EXPECT_NEAR(std::atof(fps.c_str()), 15.0, 1.0) << fps;
}

// The microphone published on a connection made after a second of the
// player's clock; 1.5 s after "NetStream.Publish.Start" the script runs
// `later` and asks the test server for what it received (its "media"
// lines), then traces "reported". The lines traced until then.
Lines publishLater(int bufferTime, const std::string& later) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"publish"});
    EXPECT_GT(peer.port(), 0);
    MicrophoneDeviceRegistry::instance().clear();
    std::string script =
        "package {\n"
        "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.media.*;\n  import zarvel.net.*;\n"
        "  import zarvel.utils.*;\n"
        "  public class Main extends MovieClip {\n"
        "    public var nc:NetConnection = new NetConnection();\n"
        "    public var ns:NetStream;\n"
        "    public var mic:Microphone = Microphone.getMicrophone();\n"
        "    public var wait:Timer = new Timer(1000, 1);\n"
        "    public var started:int = 0;\n"
        "    public function Main() {\n"
        "      mic.addEventListener('permissionStatus', function(e:PermissionEvent):void { wait.start(); });\n"
        "      wait.addEventListener('timer', function(e:TimerEvent):void {\n"
        "        nc.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/publish');\n"
        "      });\n"
        "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        ns = new NetStream(nc);\n"
        "        ns.bufferTime = " + std::to_string(bufferTime) + ";\n"
        "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          if (e.info.code != 'NetStream.Publish.Start') return;\n"
        "          started = getTimer();\n"
        "          var later:Timer = new Timer(1500, 1);\n"
        "          later.addEventListener('timer', function(e:TimerEvent):void {\n" + later +
        "            nc.call('report', new Responder(function(lines:Array):void {\n"
        "              for each (var l:String in lines) if (l.indexOf('media') == 0) trace(l);\n"
        "              trace('reported');\n"
        "            }));\n"
        "          });\n"
        "          later.start();\n"
        "        });\n"
        "        ns.attachAudio(mic);\n"
        "        ns.publish('voice');\n"
        "      });\n"
        "      mic.requestPermission();\n"
        "    }\n"
        "  }\n"
        "}\n";
    testing::PermittedMovie movie(script, "movie width=20 height=20 rate=30 version=30 class=Main\nframe count=2\n",
                                  "microphone=granted");
    Lines lines = movie.start();
    for (int i = 0; i < 400 && (lines.empty() || lines.back() != "reported"); ++i) {
        for (std::string& l : movie.advance(10))
            lines.push_back(l);
        usleep(2000);
    }
    return lines;
}

// The sound's times as the server received them.
std::vector<int64_t> receivedSoundTimes(const Lines& lines) {
    std::vector<int64_t> times;
    for (const std::string& l : lines)
        if (l.rfind("media 8 ", 0) == 0)
            times.push_back(std::stoll(l.substr(8)));
    return times;
}

// The microphone published on a connection made after a second of the
// player's clock: the server receives the stream's sound from time 0 on,
// at the codec's packet spacing, never below 0 (which the connection's
// unsigned times wrap to near 2^32).
TEST_P(NetStreamPublishThread, AStreamOnALaterConnectionStartsAtTimeZero) {
    Lines lines = publishLater(GetParam(), "");
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines.back(), "reported") << ::testing::PrintToString(lines);
    std::vector<int64_t> times = receivedSoundTimes(lines);
    ASSERT_GE(times.size(), 10u) << ::testing::PrintToString(lines);
    EXPECT_EQ(times.front(), 0);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GT(times[i], times[i - 1]) << ::testing::PrintToString(times);
        EXPECT_LT(times[i], 2000) << ::testing::PrintToString(times);
    }
}

// A publishing stream's time counts from the server's
// "NetStream.Publish.Start": after 1.5 s of the player's clock it reads
// that (within a tick and a packet of the microphone), and the server has
// received no sound later than it.
TEST_P(NetStreamPublishThread, APublishingStreamsTimeCountsFromItsStart) {
    Lines lines = publishLater(GetParam(),
                               "            trace('time', Math.round(ns.time * 1000), getTimer() - started);\n");
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines.back(), "reported") << ::testing::PrintToString(lines);
    std::string line;
    for (const std::string& l : lines)
        if (l.rfind("time ", 0) == 0)
            line = l;
    ASSERT_FALSE(line.empty()) << ::testing::PrintToString(lines);
    int64_t time = 0, elapsed = 0;
    std::sscanf(line.c_str(), "time %ld %ld", &time, &elapsed);
    EXPECT_GE(elapsed, 1500) << line;
    EXPECT_LE(time, elapsed) << line;
    EXPECT_GE(time, elapsed - 150) << line;
    std::vector<int64_t> times = receivedSoundTimes(lines);
    ASSERT_GE(times.size(), 10u) << ::testing::PrintToString(lines);
    EXPECT_LE(times.back(), time) << line;
}

INSTANTIATE_TEST_SUITE_P(BufferTimes, NetStreamPublishThread, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param ? "Buffered" : "Unbuffered";
                         });

}  // namespace
}  // namespace tuvo
