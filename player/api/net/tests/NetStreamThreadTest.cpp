// A NetStream's engine and its file stream's worker thread meet at the
// media buffer: seeks, closes and a new play while the worker reads, with
// the sound's mixer taking blocks meanwhile. The run ends with the file
// played to its end (and, under the thread sanitizer, without a race).
#include <gtest/gtest.h>

#include <algorithm>

#include "player/api/net/tests/NetStreamScriptSupport.h"

namespace tuvo {
namespace {

using testing::Lines;

TEST(NetStreamThread, SeeksClosesAndPlaysWhileTheWorkerReads) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    std::string url = testing::fileUrl(path);
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc);\n"
        "      stream.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        trace('status', e.info.code);\n"
        "      });\n"
        "      stream.play('" + url + "'); stream.seek(1.2);\n",
        "if (frame == 2) stream.seek(0.4);\n"
        "if (frame == 3) { stream.seek(1.8); stream.seek(0.1); }\n"
        "if (frame == 4) { stream.close(); stream.play('" + url + "'); }\n"
        "if (frame == 5) stream.togglePause();\n"
        "if (frame == 6) { stream.togglePause(); stream.seek(1); }\n",
        5000, nullptr, testing::kStreamMember);
    Lines codes = testing::codesOf(trace);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), "NetStream.Buffer.Empty") << ::testing::PrintToString(trace);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Play.Stop"), 1) << ::testing::PrintToString(trace);
}

}  // namespace
}  // namespace tuvo
