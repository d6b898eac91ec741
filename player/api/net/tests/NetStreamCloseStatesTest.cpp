// A stream closed at each step of its play (before it plays, while it
// buffers, paused, in the frame of a seek, inside the seek's and the
// pause's own events, after its end), for an FLV (Sorenson, MP3) and an
// MP4 (H.264 with B-frames, AAC): nothing of the closed play is heard after
// the close, and the stream plays the file again from its start, every
// event in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/media/tests/MediaTestSupport.h"

namespace tuvo {
namespace {

using testing::codesOf;
using testing::kStreamMember;
using testing::Lines;

struct CloseCase {
    const char* name;
    // The script of each frame (frame counts from 1 at 10 frames a second)
    // up to and with the close; `ns` is the stream.
    const char* each;
    // A netStatus code whose handler closes the stream (empty: none).
    const char* closeOn;
};

const CloseCase kCloseCases[] = {
    {"BeforeItPlays", "if (frame == 1) { stream.close(); trace('closed'); }\n", ""},
    {"WhileItBuffers", "if (frame == 2) { stream.play(url); stream.close(); trace('closed'); }\n", ""},
    {"WhilePaused", "if (frame == 8) stream.pause(); if (frame == 12) { stream.close(); trace('closed'); }\n", ""},
    {"InTheFrameOfASeek", "if (frame == 10) { stream.seek(1.5); stream.close(); trace('closed'); }\n", ""},
    {"InTheFrameOfAPausedSeek",
     "if (frame == 8) stream.pause(); if (frame == 10) { stream.seek(0.5); stream.close(); trace('closed'); }\n", ""},
    {"AtTheSeeksNotice", "if (frame == 10) stream.seek(1.5);\n", "NetStream.Seek.Notify"},
    {"AtTheSeeksCompletion", "if (frame == 10) stream.seek(1.5);\n", "NetStream.Seek.Complete"},
    {"AtTheResume", "if (frame == 8) stream.pause(); if (frame == 10) stream.resume();\n", "NetStream.Unpause.Notify"},
    {"AfterItsEnd", "if (frame == 45) { stream.close(); trace('closed'); }\n", ""},
};

class NetStreamCloseStates : public ::testing::TestWithParam<std::tuple<const char*, CloseCase>> {};

TEST_P(NetStreamCloseStates, NothingOfTheClosedPlayFollowsAndTheStreamPlaysAgain) {
    const char* fixture = std::get<0>(GetParam());
    const CloseCase& c = std::get<1>(GetParam());
    std::string path =
        std::string(fixture) == "spark_mp3.flv"
            ? testing::netStreamFixture(fixture)
            : test::ffmpegFixture(fixture, "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 "
                                           "-t 3 -c:v libx264 -preset fast -bf 3 -g 8 -pix_fmt yuv420p -c:a aac -ar 22050 -f mp4");
    ASSERT_FALSE(path.empty());
    std::string url = testing::fileUrl(path);
    bool playsFirst = std::string(c.name) != "BeforeItPlays" && std::string(c.name) != "WhileItBuffers";
    std::string closeOn = std::string(c.closeOn).empty()
                              ? ""
                              : "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                                "        if (e.info.code == '" + std::string(c.closeOn) + "' && !closed) {\n"
                                "          closed = true; ns.close(); trace('closed'); }\n"
                                "      });\n";
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      var ns:NetStream = new NetStream(nc); stream = ns; url = '" + url + "';\n"
        "      ns.client = {onMetaData: function(info:Object):void { trace('metadata'); }};\n"
        "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        trace('status', e.info.code);\n"
        "      });\n" + closeOn +
            (playsFirst ? "      ns.play(url);\n" : ""),
        std::string(c.each) + "if (frame == 50) { trace('again'); stream.play(url); }\n"
                              "if (frame == 85) trace('time', Math.round(stream.time * 10));\n",
        9000, nullptr, std::string(kStreamMember) + "    public var url:String;\n    public var closed:Boolean;\n");
    auto closed = std::find(trace.begin(), trace.end(), "closed");
    auto again = std::find(trace.begin(), trace.end(), "again");
    ASSERT_NE(closed, trace.end()) << ::testing::PrintToString(trace);
    ASSERT_NE(again, trace.end()) << ::testing::PrintToString(trace);
    EXPECT_EQ(closed + 1, again) << "the closed play went on: " << ::testing::PrintToString(trace);
    // The play again: from its start to its end, every event in order.
    Lines after = codesOf(Lines(again, trace.end()));
    EXPECT_EQ(after, (Lines{"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush",
                            "NetStream.Play.Stop", "NetStream.Buffer.Empty"}))
        << ::testing::PrintToString(trace);
    EXPECT_EQ(std::count(again, trace.end(), "metadata"), 1) << ::testing::PrintToString(trace);
    // It stands at the file's end (ffprobe's duration, in tenths of a
    // second).
    double duration = std::stod(test::commandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'"));
    std::string time = testing::lineStarting(trace, "time ");
    ASSERT_FALSE(time.empty());
    EXPECT_NEAR(std::stod(time.substr(5)), duration * 10, 1.01) << ::testing::PrintToString(trace);
}

INSTANTIATE_TEST_SUITE_P(States, NetStreamCloseStates,
                         ::testing::Combine(::testing::Values("spark_mp3.flv", "avc_bframes_aac_g8.mp4"),
                                            ::testing::ValuesIn(kCloseCases)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, CloseCase>>& info) {
                             std::string file = std::get<0>(info.param);
                             return std::string(file.find(".mp4") != std::string::npos ? "Mp4" : "Flv") + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace tuvo
