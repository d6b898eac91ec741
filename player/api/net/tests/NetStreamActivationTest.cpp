// The application leaves the foreground while a file plays on a Video: the
// stream's decoders go (their threads and what they decoded ahead), and
// when it comes back they are rebuilt from the key frame before where the
// stream stood. The stage shows FFmpeg's picture of the stream's time at
// every frame, the same picture on either side of the time in the
// background, the sound plays on, and the script hears nothing of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/core/PlayerEntry.h"
#include "player/display/tests/OraclePictures.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/netstream/NetStreamService.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace net_stream_activation_test {

using testing::Lines;

constexpr int32_t kWidth = 64, kHeight = 48;
const char kVideoMovie[] = "movie width=64 height=48 rate=10 version=20 class=Main\nframe count=80\n";

struct Shown {
    int64_t timeMs = -1;
    std::vector<uint32_t> pixels;
};

class NetStreamActivation : public ::testing::TestWithParam<const char*> {};

TEST_P(NetStreamActivation, TheDecodersAreRebuiltAndThePictureStays) {
    std::string path = testing::netStreamFixture(GetParam());
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = test::filePictures(path, kWidth, kHeight);
    ASSERT_GE(oracle.pictures.size(), 16u);
    // An FLV's pictures are due at their tags' times (ffprobe's frame
    // times of it start at the sound's delay).
    if (std::string(GetParam()).find(".flv") != std::string::npos) {
        oracle.times.clear();
        for (const test::ProbedPacket& p : test::probePackets(path, "-select_streams v"))
            oracle.times.push_back(p.pts);
        ASSERT_EQ(oracle.times.size(), oracle.pictures.size());
    }
    std::string program = testing::statusTracingPlay(path, "trace('t', Math.round(stream.time * 1000));");
    testing::MovieFile file(program, kVideoMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    // Into the background after the 6th frame: the stream stands between
    // two key frames (every 0.8 s).
    const int32_t kAway = 6, kFrames = 17;
    std::vector<Shown> shown;
    Lines during, after;
    bool decodingAway = true, decodingBefore = false;
    uint64_t backMs = 0;
    test::TempDirectory dir;
    test::Pcm mixed = test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        driver.takeTrace();
        auto engine = [&] {
            std::vector<NetStreamCore*> streams = NetStreamService::streamsOf(driver.player());
            return streams.size() == 1 ? streams[0] : nullptr;
        };
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            if (frame == kAway) {
                decodingBefore = engine() && engine()->decoding();
                driver.setActive(false);
                driver.advance(3000);
                during = driver.takeTrace();
                decodingAway = engine() && engine()->decoding();
                driver.setActive(true);
                backMs = driver.now();
            }
            driver.frames(1);
            Shown s;
            for (const std::string& line : driver.takeTrace()) {
                if (line.rfind("t ", 0) == 0)
                    s.timeMs = std::stoll(line.substr(2));
                if (frame >= kAway)
                    after.push_back(line);
            }
            PixelFrame f = driver.captureStage();
            if (f.width == kWidth && f.height == kHeight)
                s.pixels.assign(f.pixels.begin(), f.pixels.end());
            shown.push_back(std::move(s));
        }
    });
    ASSERT_EQ(shown.size(), size_t(kFrames));
    EXPECT_TRUE(decodingBefore);
    EXPECT_FALSE(decodingAway) << "the decoders run in the background";
    EXPECT_TRUE(during.empty()) << ::testing::PrintToString(during);
    // Only the times: no status event of the rebuild.
    for (const std::string& line : after)
        EXPECT_EQ(line.rfind("t ", 0), 0u) << ::testing::PrintToString(after);
    // On from where it stood (a frame on at most, give or take the sound's
    // blocks), and playing.
    const Shown& before = shown[kAway - 1];
    const Shown& back = shown[kAway];
    ASSERT_GT(before.timeMs, 0);
    EXPECT_GE(back.timeMs, before.timeMs);
    EXPECT_LE(back.timeMs, before.timeMs + 150);
    EXPECT_GE(shown.back().timeMs - back.timeMs, 300);
    // At once: four frames on the time moved on with the clock (the sound
    // from the key frame to where it stood is neither heard nor waited for).
    EXPECT_GE(shown[kAway + 4].timeMs - back.timeMs, 300) << "the stream stood after the return";
    // Every frame from the first picture on shows FFmpeg's picture of the
    // stream's time: the one due then, or the one before it (the script
    // reads the time a little after the picture was chosen, the sound
    // having moved on meanwhile).
    auto shownIndex = [&](const Shown& s) {
        size_t best = 0;
        double bestPsnr = -1;
        for (size_t k = 0; k < oracle.pictures.size(); ++k) {
            double p = test::colourPsnr(s.pixels, oracle.pictures[k]);
            if (p > bestPsnr) {
                bestPsnr = p;
                best = k;
            }
        }
        EXPECT_GE(bestPsnr, 40.0) << "time " << s.timeMs;
        return best;
    };
    for (int32_t i = 2; i < kFrames; ++i) {
        const Shown& s = shown[size_t(i)];
        ASSERT_FALSE(s.pixels.empty()) << "frame " << i;
        size_t due = 0;
        oracle.due(s.timeMs, &due);
        size_t index = shownIndex(s);
        EXPECT_TRUE(index == due || index + 1 == due)
            << "frame " << i << " time " << s.timeMs << " shows picture " << index << ", due " << due;
    }
    // The picture the stream stood on comes back, or the next one.
    size_t was = shownIndex(before), now = shownIndex(back);
    EXPECT_TRUE(now == was || now == was + 1) << was << " then " << now;
    // The sound plays on after the return: a tone in most of the mix from
    // a tenth of a second after it for most of a second.
    ASSERT_EQ(mixed.channels, 2);
    int64_t from = int64_t(backMs + 100) * 441 / 10, to = int64_t(backMs + 800) * 441 / 10;
    ASSERT_LT(to, mixed.frames());
    int64_t loud = 0;
    for (int64_t f = from; f < to; ++f)
        loud += std::abs(int32_t(mixed.samples[size_t(f * 2)])) > 1000 ? 1 : 0;
    EXPECT_GT(loud, (to - from) / 4) << "no sound after the return";
}

// A file played to its end stays as it was through a deactivation: nothing
// is read again, and the script hears nothing.
TEST(NetStreamActivationAtTheEnd, AStreamPlayedOutIsLeftAsItIs) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    std::string program = testing::statusTracingPlay(path, "");
    testing::MovieFile file(program, kVideoMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    Lines before, after;
    std::vector<uint32_t> last, back;
    test::TempDirectory dir;
    test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        driver.frames(30);
        before = driver.takeTrace();
        PixelFrame f = driver.captureStage();
        last.assign(f.pixels.begin(), f.pixels.end());
        driver.setActive(false);
        driver.advance(3000);
        driver.setActive(true);
        driver.frames(5);
        after = driver.takeTrace();
        PixelFrame g = driver.captureStage();
        back.assign(g.pixels.begin(), g.pixels.end());
    });
    ASSERT_NE(std::find(before.begin(), before.end(), "status NetStream.Play.Stop"), before.end())
        << ::testing::PrintToString(before);
    EXPECT_TRUE(after.empty()) << ::testing::PrintToString(after);
    EXPECT_FALSE(last.empty());
    EXPECT_TRUE(back == last) << "the last picture changed";
}

INSTANTIATE_TEST_SUITE_P(Files, NetStreamActivation, ::testing::Values("spark_mp3.flv", "avc_aac.mp4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.')) + (name.find(".mp4") != std::string::npos ? "Mp4" : "Flv");
                         });

}  // namespace net_stream_activation_test
}  // namespace tuvo
