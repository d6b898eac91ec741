// Content that is unloaded and stopped (what Loader.unloadAndStop asks of
// the network objects of its movie) closes the NetConnections its code
// constructed: a local connection hears its close, and the stream playing
// a file on it stops, its clock standing and its sound ending in the
// mixer's output. Another movie's unload leaves them alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/NetworkASyncObject.h"

namespace tuvo {
namespace {

using testing::Lines;

// The stream's times ("t MS" lines) of a trace.
std::vector<int> timesOf(const Lines& trace) {
    std::vector<int> t;
    for (const std::string& line : trace)
        if (line.rfind("t ", 0) == 0)
            t.push_back(std::atoi(line.c_str() + 2));
    return t;
}

// The root mean square of the mixer's output between two times (ms).
double rmsBetween(const test::Pcm& pcm, int64_t fromMs, int64_t toMs) {
    int64_t from = fromMs * pcm.rate / 1000, to = std::min(toMs * pcm.rate / 1000, pcm.frames());
    double sum = 0;
    int64_t n = 0;
    for (int64_t f = from; f < to; ++f)
        for (int32_t c = 0; c < pcm.channels; ++c, ++n)
            sum += double(pcm.samples[size_t(f * pcm.channels + c)]) * pcm.samples[size_t(f * pcm.channels + c)];
    return n ? std::sqrt(sum / double(n)) : 0;
}

TEST(NetConnectionUnload, TheContentsConnectionClosesAndItsStreamStops) {
    std::string path = testing::netStreamFixture("spark_pcm.flv");
    ASSERT_FALSE(path.empty());
    test::TempDirectory dir;
    testing::MovieFile file(
        testing::soundScriptProgram(
            "      var nc:NetConnection = new NetConnection();\n"
            "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
            "        trace('nc', e.info.code, nc.connected);\n"
            "      });\n"
            "      nc.connect(null);\n"
            "      var ns:NetStream = new NetStream(nc); stream = ns;\n"
            "      ns.client = {};\n"
            "      ns.play('" + testing::fileUrl(path) + "');\n",
            "trace('t', Math.round(stream.time * 1000));", testing::kStreamMember),
        testing::kSoundScriptMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    Lines before, other, after;
    test::Pcm pcm = test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        driver.advance(500);
        before = driver.takeTrace();
        int elsewhere = 0;
        enterPlayer(driver.player(), [&] { networkRegistry().releaseMovieObjects(&elsewhere); });
        driver.advance(200);
        other = driver.takeTrace();
        enterPlayer(driver.player(),
                    [&] { networkRegistry().releaseMovieObjects(driver.player()->mainMovie()); });
        after = driver.takeTrace();
        driver.advance(1000);
        Lines more = driver.takeTrace();
        after.insert(after.end(), more.begin(), more.end());
    });
    EXPECT_EQ(before.front(), "nc NetConnection.Connect.Success true") << ::testing::PrintToString(before);
    // Another movie's content going changes nothing: the stream plays on.
    std::vector<int> playing = timesOf(other);
    ASSERT_GE(playing.size(), 2u) << ::testing::PrintToString(other);
    EXPECT_GT(playing.back(), playing.front()) << ::testing::PrintToString(other);
    // The close is heard at once, then the stream's clock stands.
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), "nc NetConnection.Connect.Closed false") << ::testing::PrintToString(after);
    std::vector<int> stopped = timesOf(after);
    ASSERT_GE(stopped.size(), 5u) << ::testing::PrintToString(after);
    EXPECT_EQ(stopped.front(), stopped.back()) << ::testing::PrintToString(after);
    // The file's 2 s of tone: heard while it played, silent from a mixer
    // buffer after the close (at 700 ms) on.
    ASSERT_GT(pcm.rate, 0);
    EXPECT_GT(rmsBetween(pcm, 200, 600), 1000);
    EXPECT_LT(rmsBetween(pcm, 1000, 1600), 1);
}

}  // namespace
}  // namespace tuvo
