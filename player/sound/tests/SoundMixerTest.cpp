// The mixer on its own: channels of sounds made in memory, mixed by a
// clocked output on a virtual clock into memory. Loops and their
// positions, the channel limits, the start flags, envelopes, transforms,
// saturation, rate doubling, a loading sound's underrun, and pausing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/linux/port/PlatformClock.h"
#include "player/sound/ClockedAudioOutput.h"
#include "player/sound/CoreSound.h"
#include "player/sound/MixerChannel.h"

namespace tuvo {
namespace {

struct MemorySink : PcmSink {
    std::vector<int16_t>* out;
    explicit MemorySink(std::vector<int16_t>* o) : out(o) {}
    void write(const int16_t* frames, int32_t count) override { out->insert(out->end(), frames, frames + 2 * count); }
};

// A clocked output on a virtual clock of its own, writing into `mixed`.
class MixerBench : public ::testing::Test {
protected:
    void SetUp() override {
        setPlatformClock(&clock);
        output = std::make_unique<ClockedAudioOutput>(nullptr, std::make_unique<MemorySink>(&mixed));
    }
    void TearDown() override {
        output.reset();
        setPlatformClock(nullptr);
    }
    // Moves the clock on and presents what fell due.
    void advance(uint64_t ms) {
        clock.advance(ms);
        output->advanceTo(clock.monotonicMillis());
    }
    // A sound of 16-bit stereo frames at 44.1 kHz (or another format word).
    CoreSound& soundOf(std::vector<int16_t> samples, uint32_t format = kFormatPcm44Stereo16) {
        data.push_back(std::make_unique<std::vector<int16_t>>(std::move(samples)));
        sounds.push_back(std::make_unique<CoreSound>());
        CoreSound& s = *sounds.back();
        resetCoreSound(s);
        s.format = format;
        s.data = reinterpret_cast<const uint8_t*>(data.back()->data());
        s.dataLength = int32_t(data.back()->size() * 2);
        s.sampleCount = s.dataLength / soundBytesPerFrame(format);
        return s;
    }
    MixerChannel* channelOf(CoreSound& s, int32_t loops = 0, int32_t version = 10) {
        auto* c = new MixerChannel(nullptr, nullptr);
        c->sound = &s;
        c->loops = loops;
        channels.push_back(c);
        (void)version;
        return c;
    }
    bool add(MixerChannel* c, int32_t version = 10) { return output->addChannel(c, version); }
    // The frames mixed from `from`, left and right.
    int16_t left(int64_t frame) const { return mixed[size_t(frame) * 2]; }
    int16_t right(int64_t frame) const { return mixed[size_t(frame) * 2 + 1]; }

    VirtualClock clock{0};
    std::vector<int16_t> mixed;
    std::unique_ptr<ClockedAudioOutput> output;
    std::vector<std::unique_ptr<std::vector<int16_t>>> data;
    std::vector<std::unique_ptr<CoreSound>> sounds;
    struct Releaser {
        std::vector<MixerChannel*>* list;
        ~Releaser() {
            for (MixerChannel* c : *list)
                c->release();
        }
    };
    std::vector<MixerChannel*> channels;
    Releaser releaser{&channels};
};

// Frames i of a ramp: left i, right -i.
std::vector<int16_t> ramp(int32_t frames) {
    std::vector<int16_t> s;
    for (int32_t i = 0; i < frames; ++i) {
        s.push_back(int16_t(i % 30000 + 1));
        s.push_back(int16_t(-(i % 30000) - 1));
    }
    return s;
}

TEST_F(MixerBench, ALoopPlaysTheSoundAgainAndItsPositionStartsOver) {
    CoreSound& s = soundOf(ramp(3000));
    MixerChannel* c = channelOf(s, 3);
    ASSERT_TRUE(add(c));
    advance(1000);
    // Three times, then silence.
    for (int32_t loop = 0; loop < 3; ++loop)
        for (int32_t i = 0; i < 3000; i += 97)
            ASSERT_EQ(left(loop * 3000 + i), i + 1) << loop << " " << i;
    EXPECT_EQ(left(9000), 0);
    EXPECT_FALSE(c->listed() && !c->stopped);
}

TEST_F(MixerBench, PositionsOfOldContentKeepGrowingOverLoops) {
    struct Case {
        int32_t version;
        int64_t played;  // after 4096 frames of a 3000-frame sound that loops
    };
    for (Case k : {Case{10, 1096}, Case{9, 4096}}) {
        // A fresh output: its buffers start with the channel.
        output = std::make_unique<ClockedAudioOutput>(nullptr, nullptr);
        CoreSound& s = soundOf(ramp(3000));
        MixerChannel* c = channelOf(s, 5);
        ASSERT_TRUE(add(c, k.version));
        // Four buffers played and accounted.
        advance(93);
        advance(1);
        EXPECT_EQ(c->playedFrames(), k.played) << k.version;
        c->stop();
    }
}

TEST_F(MixerBench, TheChannelLimits) {
    CoreSound& s = soundOf(ramp(44100));
    for (int32_t i = 0; i < 32; ++i)
        ASSERT_TRUE(add(channelOf(s)));
    EXPECT_FALSE(add(channelOf(s)));  // the 33rd
    EXPECT_EQ(output->channelCount(), 32);
    output->stopAllChannels();
    // Content of version 7 or lower plays eight at most; newer content
    // still starts while eight old channels play.
    for (int32_t i = 0; i < 8; ++i)
        ASSERT_TRUE(add(channelOf(s), 7));
    EXPECT_FALSE(add(channelOf(s), 7));
    EXPECT_TRUE(add(channelOf(s), 8));
}

TEST_F(MixerBench, TheStartFlags) {
    CoreSound& s = soundOf(ramp(44100));
    ASSERT_TRUE(add(channelOf(s)));
    MixerChannel* once = channelOf(s);
    once->infoFlags = MixerChannel::kNoMultiple;
    EXPECT_FALSE(add(once));  // the sound plays already
    MixerChannel* stopper = channelOf(s);
    stopper->infoFlags = MixerChannel::kStopThisSound;
    EXPECT_FALSE(add(stopper));
    EXPECT_EQ(output->channelCount(), 0);
    EXPECT_FALSE(output->isPlaying(&s));
}

TEST_F(MixerBench, AnEnvelopeFadesInAndHoldsItsLastLevel) {
    std::vector<int16_t> loud(size_t(60000) * 2, 20000);
    CoreSound& s = soundOf(loud);
    MixerChannel* c = channelOf(s);
    c->envelopeCount = 2;
    c->envelope[0] = {0, 0, 0};
    c->envelope[1] = {44100, 32768, 32768};
    ASSERT_TRUE(add(c));
    advance(1400);
    for (int64_t f : {0, 1000, 22050, 44099}) {
        int32_t level = int32_t(int64_t(32768) * f / 44100);
        EXPECT_NEAR(left(f), (20000 * level) >> 15, 1) << f;
    }
    EXPECT_EQ(left(44100), 20000);
    EXPECT_EQ(left(59999), 20000);
}

TEST_F(MixerBench, TransformsMixTheSidesInWholePercentages) {
    struct Case {
        CoreSoundTransform t;
        int16_t l, r;  // of a frame (1000, -3000)
    };
    const Case cases[] = {
        {{100, 100, 0, 0, 100}, 1000, -3000},
        // Half volume with the sides swapped.
        {{50, 0, 100, 100, 0}, -1500, 500},
        // A pan full left: sqrt(2) and 0, truncated to 141 and 0.
        {{100, 141, 0, 0, 0}, 1410, 0},
        {{99, 100, 0, 0, 100}, 990, -2970},
        // Saturation.
        {{100, 1000, 1000, 0, 0}, -20000, 0},
    };
    for (const Case& k : cases) {
        mixed.clear();
        std::vector<int16_t> frames;
        for (int32_t i = 0; i < 2048; ++i) {
            frames.push_back(1000);
            frames.push_back(-3000);
        }
        CoreSound& s = soundOf(frames);
        MixerChannel* c = channelOf(s);
        c->mixTransform = k.t;
        ASSERT_TRUE(add(c));
        advance(46);
        size_t at = mixed.size() / 2 - 10;
        EXPECT_EQ(mixed[at * 2], k.l) << k.t.volume << " " << k.t.leftToLeft;
        EXPECT_EQ(mixed[at * 2 + 1], k.r);
        output->stopAllChannels();
    }
}

TEST_F(MixerBench, ChannelsSumWithSaturation) {
    std::vector<int16_t> full(size_t(4096) * 2, 30000);
    CoreSound& s = soundOf(full);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(add(channelOf(s)));
    advance(50);
    EXPECT_EQ(left(100), 32767);
    EXPECT_EQ(right(100), 32767);
}

TEST_F(MixerBench, ALowRateIsDoubledWithMidpoints) {
    // 8-bit mono at 5512 Hz: doubled three times with midpoints, the first
    // inserted frame of a buffer taken against the previous buffer's last.
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < 300; ++i)
        bytes.push_back(uint8_t(128 + (i % 2 ? 64 : -64)));
    std::vector<int16_t> words((bytes.size() + 1) / 2);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    CoreSound& s = soundOf(words, 0x30);  // uncompressed, 5512 Hz, 8-bit, mono
    s.dataLength = int32_t(bytes.size());
    s.sampleCount = int32_t(bytes.size());
    ASSERT_TRUE(add(channelOf(s)));
    advance(60);
    // Frames 64 (-64 x 256) and 192: each eighth output frame is a source
    // frame; the first buffer seeds with its own first frame.
    EXPECT_EQ(left(7), -64 * 256);
    EXPECT_EQ(left(15), 64 * 256);
    // Between them: (a + b) >> 1 at each doubling, from 64 and 192.
    EXPECT_EQ(left(11), 0);
    EXPECT_EQ(left(9), ((64 + 128) >> 1) * 256 - 32768);
    // Buffer 2 starts at source frame 128 (even, 64): its first output
    // frames average against frame 127 (192).
    EXPECT_EQ(left(1024 + 3), 0);
    EXPECT_EQ(right(1024 + 7), -64 * 256);
}

TEST_F(MixerBench, ALoadingSoundWaitsThroughItsUnderrun) {
    std::vector<int16_t> frames = ramp(8192);
    CoreSound& s = soundOf(frames);
    s.complete = false;
    s.sampleCount = INT_MAX;
    s.dataLength = 2048 * 4;  // half of it so far
    MixerChannel* c = channelOf(s);
    c->scriptChannel = true;
    ASSERT_TRUE(add(c));
    advance(93);  // four buffers
    EXPECT_TRUE(s.buffering);
    EXPECT_EQ(left(2047), 2048);
    EXPECT_EQ(left(2048), 0);
    EXPECT_EQ(left(3000), 0);
    EXPECT_LE(c->playedFrames(), 2048);
    // The rest arrives: it goes on from where it stopped.
    {
        ClockedAudioOutput::Lock hold(*output);
        s.dataLength = 8192 * 4;
        s.complete = true;
        s.buffering = false;
    }
    size_t before = mixed.size() / 2;
    advance(200);
    int64_t resumed = -1;
    for (size_t f = before; f < mixed.size() / 2 && resumed < 0; ++f)
        if (left(int64_t(f)) != 0)
            resumed = int64_t(f);
    ASSERT_GE(resumed, 0);
    EXPECT_EQ(left(resumed), 2049);
}

TEST_F(MixerBench, PausingThePlayerOfEveryChannelStopsTheOutputAndResumingFadesIn) {
    std::vector<int16_t> loud(size_t(44100) * 2, 10000);
    CoreSound& s = soundOf(loud);
    MixerChannel* c = channelOf(s);
    ASSERT_TRUE(add(c));
    advance(100);
    output->pauseOutputFor(nullptr);
    EXPECT_FALSE(output->outputStarted());
    size_t paused = mixed.size() / 2;
    advance(100);
    EXPECT_EQ(left(int64_t(paused) + 100), 0);
    output->resumeOutputFor(nullptr);
    EXPECT_TRUE(output->outputStarted());
    size_t resumed = mixed.size() / 2;
    advance(300);
    // The first buffer after it rises from silence.
    EXPECT_LT(std::abs(left(int64_t(resumed) + 1)), 100);
    EXPECT_EQ(left(int64_t(resumed) + 2000), 10000);
}

}  // namespace
}  // namespace tuvo
