// The SOLA time stretcher and the catch-up processors: their frame
// lengths, an unchanged copy at speed 1, the room a stream asks for, the
// frame dropper's count, and a tone made shorter (or longer) whose pitch
// stays: its zero crossings a second are the tone's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "player/sound/CatchUpProcessor.h"
#include "player/sound/CoreSound.h"
#include "player/sound/SolaTimeStretcher.h"

namespace tuvo {
namespace {

std::vector<int16_t> tone(double hz, int32_t rate, int32_t samples) {
    std::vector<int16_t> s(static_cast<size_t>(samples));
    for (int32_t i = 0; i < samples; ++i)
        s[size_t(i)] = int16_t(std::lround(12000 * std::sin(2 * M_PI * hz * i / rate)));
    return s;
}

// Upward zero crossings per second over the middle of the signal.
double crossingsPerSecond(const std::vector<int16_t>& s, int32_t rate) {
    size_t from = s.size() / 4, to = s.size() * 3 / 4;
    int32_t n = 0;
    for (size_t i = from + 1; i < to; ++i)
        n += s[i - 1] < 0 && s[i] >= 0;
    return n * double(rate) / double(to - from);
}

int32_t largestStep(const std::vector<int16_t>& s) {
    int32_t most = 0;
    for (size_t i = 1; i + 1 < s.size(); ++i)
        most = std::max(most, std::abs(int32_t(s[i]) - s[i - 1]));
    return most;
}

// The smallest of the largest magnitudes of windows of `window` samples
// (the ends left out).
int32_t smallestLocalPeak(const std::vector<int16_t>& s, size_t window) {
    int32_t least = 32767;
    for (size_t at = window; at + 2 * window < s.size(); at += window / 2) {
        int32_t peak = 0;
        for (size_t i = at; i < at + window; ++i)
            peak = std::max(peak, std::abs(int32_t(s[i])));
        least = std::min(least, peak);
    }
    return least;
}

TEST(SolaTimeStretcher, FrameLengthsByRate) {
    struct Case {
        int32_t rate, length;
    };
    for (Case c : {Case{8000, 270}, Case{11025, 360}, Case{16000, 510}, Case{22050, 730}, Case{44100, 1480},
                   Case{48000, 1567}, Case{32000, 1044}})
        EXPECT_EQ(SolaTimeStretcher::frameLengthOf(c.rate), c.length) << c.rate;
    SolaTimeStretcher s(44100, 1.25);
    EXPECT_EQ(s.outLength(), 1480);
    EXPECT_EQ(s.inLength(), 1850);
}

TEST(SolaTimeStretcher, SpeedOneCopiesTheInput) {
    SolaTimeStretcher s(22050, 1.0);
    std::vector<int16_t> in = tone(440, 22050, 730);
    std::vector<int16_t> out(730);
    s.processFrame(in.data(), out.data(), -1);
    EXPECT_EQ(out, in);
}

TEST(SolaTimeStretcher, TooLittleRoomIsReportedAndNothingTaken) {
    SolaTimeStretcher s(8000, 1.5);
    std::vector<int16_t> in = tone(300, 8000, 2000), out(4000);
    int32_t capacity = 10, hint = -1;
    EXPECT_FALSE(s.processStream(in.data(), 2000, out.data(), capacity, false, hint));
    // Four whole steps of 405 samples: 4 x 270 out.
    EXPECT_EQ(capacity, 1080);
    EXPECT_EQ(s.staged(), 0);
    capacity = 4000;
    EXPECT_TRUE(s.processStream(in.data(), 2000, out.data(), capacity, false, hint));
    EXPECT_EQ(capacity, 1080);
    EXPECT_EQ(s.staged(), 2000 - 4 * 405);
}

TEST(SolaTimeStretcher, AToneChangesLengthButNotPitch) {
    for (double speed : {1.25, 1.5, 0.8}) {
        SolaTimeStretcher s(16000, speed);
        std::vector<int16_t> in = tone(440, 16000, 32000);
        std::vector<int16_t> out(64000);
        int32_t capacity = int32_t(out.size()), hint = -1;
        ASSERT_TRUE(s.processStream(in.data(), int32_t(in.size()), out.data(), capacity, true, hint)) << speed;
        out.resize(size_t(capacity));
        EXPECT_NEAR(double(out.size()), in.size() / speed, 600) << speed;
        EXPECT_NEAR(crossingsPerSecond(out, 16000), 440, 440 * 0.03) << speed;
        // The joins fall where the tone matches itself: no step between
        // neighbours is much larger than the tone's own, and the cross-fades
        // join pieces in phase (out of phase they would cancel: the level
        // would dip).
        EXPECT_LT(largestStep(out), 1.2 * largestStep(in)) << speed;
        EXPECT_GT(smallestLocalPeak(out, 80), 0.9 * 12000) << speed;
    }
}

TEST(CatchUpProcessor, TheFrameDropperTakesOneFrameInTheLevel) {
    std::vector<int16_t> frames(3200);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = int16_t(i / 2);
    FrameDropper dropper;
    EXPECT_EQ(dropper.process(frames.data(), 1600, 16, 6400, 0x3f), 1500);
    // Frames 0, 16, 32 ... are gone.
    EXPECT_EQ(frames[0], 1);
    EXPECT_EQ(frames[2 * 14], 15);
    EXPECT_EQ(frames[2 * 15], 17);
    EXPECT_EQ(dropper.process(frames.data(), 100, 0, 400, 0x3f), 100);
}

TEST(CatchUpProcessor, TheSolaCompressorShortensMonoAndStereo) {
    for (uint32_t format : {0x36u /* 22.05 kHz mono */, 0x37u /* stereo */}) {
        SolaCompressor compressor;
        int32_t channels = format & 1 ? 2 : 1;
        int32_t total = 0, inTotal = 0;
        std::vector<int16_t> heard;
        for (int32_t block = 0; block < 20; ++block) {
            std::vector<int16_t> mono = tone(300, 22050, 4096 * 20);
            std::vector<int16_t> buffer(4096 * size_t(channels));
            for (int32_t i = 0; i < 2048; ++i)
                for (int32_t c = 0; c < channels; ++c)
                    buffer[size_t(i * channels + c)] = mono[size_t(block * 2048 + i)];
            int32_t n = compressor.process(buffer.data(), 2048, 5, int32_t(buffer.size() * 2), format);
            inTotal += 2048;
            total += n;
            for (int32_t i = 0; i < n; ++i)
                heard.push_back(buffer[size_t(i * channels)]);
        }
        // Level 5: speed 5/4.
        EXPECT_NEAR(double(total), inTotal / 1.25, 2 * 730) << format;
        EXPECT_NEAR(crossingsPerSecond(heard, 22050), 300, 300 * 0.03) << format;
    }
}

}  // namespace
}  // namespace tuvo
