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

// FFmpeg's pictures of a fixture with the times they are due. An FLV's
// are due at their tags' times (ffprobe's frame times of it start at the
// sound's delay).
test::FilePictures oraclePictures(const std::string& path) {
    test::FilePictures oracle = test::filePictures(path, kWidth, kHeight);
    if (path.find(".flv") != std::string::npos) {
        oracle.times.clear();
        for (const test::ProbedPacket& p : test::probePackets(path, "-select_streams v"))
            oracle.times.push_back(p.pts);
        // The packets come in decoding order, the pictures in showing order.
        std::sort(oracle.times.begin(), oracle.times.end());
        EXPECT_EQ(oracle.times.size(), oracle.pictures.size());
    }
    return oracle;
}

// The index of FFmpeg's picture closest to what the stage showed.
size_t closestPicture(const test::FilePictures& oracle, const Shown& s) {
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
}

// The stage shows FFmpeg's picture of the stream's time: the one due then,
// or the one before it (the script reads the time a little after the
// picture was chosen, the sound having moved on meanwhile).
void expectDuePicture(const test::FilePictures& oracle, const Shown& s, int32_t frame) {
    ASSERT_FALSE(s.pixels.empty()) << "frame " << frame;
    size_t due = 0;
    oracle.due(s.timeMs, &due);
    size_t index = closestPicture(oracle, s);
    EXPECT_TRUE(index == due || index + 1 == due)
        << "frame " << frame << " time " << s.timeMs << " shows picture " << index << ", due " << due;
}

class NetStreamActivation : public ::testing::TestWithParam<const char*> {};

TEST_P(NetStreamActivation, TheDecodersAreRebuiltAndThePictureStays) {
    std::string path = testing::netStreamFixture(GetParam());
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = oraclePictures(path);
    ASSERT_GE(oracle.pictures.size(), 16u);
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
    auto shownIndex = [&](const Shown& s) { return closestPicture(oracle, s); };
    for (int32_t i = 2; i < kFrames; ++i)
        expectDuePicture(oracle, shown[size_t(i)], i);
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

// A group of pictures far longer than the buffer time: the wake reads the
// file again from its one key frame, seconds before where the stream
// stood. The buffer counts only what lies past that point, so the clock
// goes on from there once it arrived: the script hears no buffer running
// empty or full, its buffer time stays as it set it, and every frame after
// shows FFmpeg's picture of the stream's time.
class NetStreamActivationLongGop : public ::testing::TestWithParam<const char*> {};

TEST_P(NetStreamActivationLongGop, TheWakeIsSilentAndTheBufferTimeStays) {
    std::string path = testing::netStreamFixture(GetParam());
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = oraclePictures(path);
    ASSERT_GE(oracle.pictures.size(), 50u);
    std::string program = testing::statusTracingPlay(
        path, "trace('t', Math.round(stream.time * 1000)); trace('b', Math.round(stream.bufferTime * 1000));");
    testing::MovieFile file(program, kVideoMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    // 2.5 s into the group of pictures.
    const int32_t kAway = 25, kFrames = 45;
    std::vector<Shown> shown;
    Lines after;
    std::string bufferTime;
    test::TempDirectory dir;
    test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        driver.takeTrace();
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            if (frame == kAway) {
                driver.setActive(false);
                driver.advance(3000);
                driver.setActive(true);
            }
            driver.frames(1);
            Shown s;
            for (const std::string& line : driver.takeTrace()) {
                if (line.rfind("t ", 0) == 0)
                    s.timeMs = std::stoll(line.substr(2));
                else if (line.rfind("b ", 0) == 0 && bufferTime.empty())
                    bufferTime = line;
                if (frame >= kAway - 1)
                    after.push_back(line);
            }
            PixelFrame f = driver.captureStage();
            if (f.width == kWidth && f.height == kHeight)
                s.pixels.assign(f.pixels.begin(), f.pixels.end());
            shown.push_back(std::move(s));
        }
    });
    ASSERT_EQ(shown.size(), size_t(kFrames));
    ASSERT_EQ(bufferTime, "b 100");
    for (const std::string& line : after) {
        EXPECT_NE(line.rfind("status ", 0), 0u) << "the wake was heard: " << line;
        if (line.rfind("b ", 0) == 0) {
            EXPECT_EQ(line, bufferTime);
        }
    }
    const Shown& before = shown[kAway - 1];
    const Shown& back = shown[kAway];
    ASSERT_GE(before.timeMs, 2000);
    EXPECT_GE(back.timeMs, before.timeMs);
    EXPECT_LE(back.timeMs, before.timeMs + 150);
    // It plays on at once: the clock moves with the frames.
    EXPECT_GE(shown[kAway + 4].timeMs - back.timeMs, 300) << "the stream stood after the return";
    EXPECT_GE(shown.back().timeMs - back.timeMs, 1500);
    for (int32_t i = kAway; i < kFrames; ++i)
        expectDuePicture(oracle, shown[size_t(i)], i);
}

INSTANTIATE_TEST_SUITE_P(Files, NetStreamActivationLongGop,
                         ::testing::Values("avc_aac_long_gop.mp4", "avc_mp3_long_gop.flv"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).find(".mp4") != std::string::npos ? "Mp4Aac" : "FlvMp3";
                         });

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
