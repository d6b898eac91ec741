// A media server's stream moves from a Video to a StageVideo after its
// last key frame (the RTMP test peer sends the whole file at once: the
// buffer then holds no key frame ahead). The decoders, built again for
// the plane, need one: the stream asks the server for it with a "seek" to
// where it stands, as the script's seek would (the peer logs the
// commands it is sent). Moved before a key frame still to come, it asks
// nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/api/net/tests/NetStreamScriptSupport.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace net_stream_display_move_thread_test {

using testing::Lines;

// The movie of the body on the virtual clock at the real one's pace, with
// a StageVideo plane, until a line holds "reported" or ms have passed.
Lines playWithPlane(const std::string& body, const std::string& each, uint32_t ms) {
    test::TempDirectory dir;
    testing::MovieFile file(testing::soundScriptProgram(body, each,
                                                        std::string(testing::kStreamMember) +
                                                            "    public var v:Video;\n    public var moved:int = -1;\n"),
                            testing::kSoundScriptMovie);
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    Lines trace;
    test::playMovieToWav(
        file.moviePath, dir, 0,
        [&](PlayerDriver& driver) {
            for (uint32_t t = 0; t < ms; t += 10) {
                driver.advance(10);
                usleep(10000);
                Lines more = driver.takeTrace();
                trace.insert(trace.end(), more.begin(), more.end());
                if (std::find(more.begin(), more.end(), "reported") != more.end())
                    break;
            }
        },
        "", 1);
    return trace;
}

// The "seek" commands the peer was sent: their milliseconds.
std::vector<double> seeksOf(const Lines& trace) {
    std::vector<double> out;
    for (const std::string& line : trace)
        if (line.rfind("log seek ", 0) == 0)
            out.push_back(std::atof(line.substr(line.rfind(' ') + 1).c_str()));
    return out;
}

Lines moveAt(const std::string& path, double seconds) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"media", path});
    EXPECT_GT(peer.port(), 0);
    if (peer.port() <= 0)
        return {};
    std::string uri = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/media";
    return playWithPlane(
        testing::serverStream(uri, "        ns.client = {};\n"
                                   "        self.v = new Video(64, 48); self.addChild(self.v);\n"
                                   "        self.v.attachNetStream(ns); ns.play('clip');\n"),
        "if (stream && moved < 0 && stream.time >= " + std::to_string(seconds) +
            ") {\n"
            "  moved = frame; trace('moved', Math.round(stream.time * 1000));\n"
            "  v.attachNetStream(null); removeChild(v); stage.stageVideos[0].attachNetStream(stream);\n"
            "}\n"
            "if (moved > 0 && frame == moved + 5) nc.call('report', new Responder(function(lines:Array):void {\n"
            "  for each (var l:String in lines) trace('log', l); trace('reported');\n"
            "}));\n",
        6000);
}

TEST(NetStreamDisplayMoveThread, AServersStreamWithNoKeyFrameAheadAsksTheServerForOne) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    // Key frames at 0, 0.8 and 1.6 s of a 2 s file.
    Lines trace = moveAt(path, 1.7);
    std::string moved = testing::lineStarting(trace, "moved ");
    ASSERT_FALSE(moved.empty()) << ::testing::PrintToString(trace);
    ASSERT_NE(std::find(trace.begin(), trace.end(), "reported"), trace.end()) << ::testing::PrintToString(trace);
    double at = std::atof(moved.c_str() + 6);
    std::vector<double> seeks = seeksOf(trace);
    ASSERT_EQ(seeks.size(), 1u) << ::testing::PrintToString(trace);
    // Where the stream stood when it moved (its clock may have stood on a
    // frame since).
    EXPECT_GE(seeks[0], at - 1);
    EXPECT_LE(seeks[0], at + 150);

    // Before the key frame at 1.6 s: the buffer holds it, nothing is asked.
    trace = moveAt(path, 1.0);
    ASSERT_NE(std::find(trace.begin(), trace.end(), "reported"), trace.end()) << ::testing::PrintToString(trace);
    EXPECT_TRUE(seeksOf(trace).empty()) << ::testing::PrintToString(trace);
}

}  // namespace net_stream_display_move_thread_test
}  // namespace tuvo
