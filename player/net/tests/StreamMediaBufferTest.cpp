// The media buffer's back buffer: what was played is kept for the window
// behind the playhead (from a key frame on), a seek inside it starts at
// the key frame at or before the target with the stream's configuration
// put before it, a seek outside changes nothing, repeats are buffered
// once, and a step finds the n-th picture in presentation order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/net/netstream/StreamMediaBuffer.h"

namespace tuvo {
namespace {

// An H.264 picture (composition time cts), its configuration, AAC sound.
std::unique_ptr<MediaMessage> picture(uint32_t ms, bool key, int32_t cts = 0) {
    auto m = std::make_unique<MediaMessage>(kMessageVideo);
    uint8_t b[6] = {uint8_t(key ? 0x17 : 0x27), 1, uint8_t(cts >> 16), uint8_t(cts >> 8), uint8_t(cts), uint8_t(ms)};
    m->append(b, sizeof b);
    m->setTimestamp(ms);
    return m;
}

std::unique_ptr<MediaMessage> avcConfig(uint32_t ms) {
    auto m = std::make_unique<MediaMessage>(kMessageVideo);
    uint8_t b[6] = {0x17, 0, 0, 0, 0, 0x42};
    m->append(b, sizeof b);
    m->setTimestamp(ms);
    return m;
}

std::unique_ptr<MediaMessage> sound(uint32_t ms, bool config = false) {
    auto m = std::make_unique<MediaMessage>(kMessageAudio);
    uint8_t b[3] = {0xaf, uint8_t(config ? 0 : 1), uint8_t(ms)};
    m->append(b, sizeof b);
    m->setTimestamp(ms);
    return m;
}

// What the buffer hands out of a kind, as "time" ("c" for a
// configuration, "k" for a key frame).
std::vector<std::string> drain(StreamMediaBuffer& b, StreamKind kind) {
    std::vector<std::string> out;
    while (std::unique_ptr<MediaMessage> m = b.popDue(kind, StreamMediaBuffer::kNone)) {
        std::string tag = m->payload()[1] == 0 ? "c" : (m->payload()[0] >> 4) == 1 && kind == kKindVideo ? "k" : "";
        out.push_back(tag + std::to_string(m->timestamp()));
    }
    return out;
}

// 0 ms: configurations; a key frame every 400 ms, pictures every 100; AAC
// every 50. All pushed, then played (retained) up to playedMs.
void fill(StreamMediaBuffer& b, uint32_t playedMs, uint32_t windowMs = 3000) {
    b.push(avcConfig(0), 0, 0, true);
    b.push(sound(0, true), 0, 0, true);
    for (uint32_t t = 0; t < 2000; t += 100)
        b.push(picture(t, t % 400 == 0), 0, 0, true);
    for (uint32_t t = 0; t < 2000; t += 50)
        b.push(sound(t), 0, 0, true);
    for (StreamKind kind : {kKindVideo, kKindAudio})
        while (const MediaMessage* m = b.peek(kind)) {
            if (m->timestamp() > playedMs || (m->timestamp() == playedMs && kind == kKindAudio))
                break;
            b.retainPlayed(*m, playedMs, windowMs);
            b.popDue(kind, StreamMediaBuffer::kNone);
        }
}

TEST(StreamMediaBufferBack, ASeekInsideStartsAtTheKeyFrameBeforeWithTheConfiguration) {
    StreamMediaBuffer b;
    fill(b, 1000);
    EXPECT_EQ(b.backBufferLength(), 1000u);
    // Back to 700 ms: from the key frame at 400, a copy of the
    // configuration timed at it first; the sound from 700 with its own.
    ASSERT_TRUE(b.seekInBuffer(700));
    std::vector<std::string> video = drain(b, kKindVideo);
    ASSERT_GE(video.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(video.begin(), video.begin() + 3),
              (std::vector<std::string>{"c400", "k400", "500"}));
    std::vector<std::string> audio = drain(b, kKindAudio);
    ASSERT_GE(audio.size(), 2u);
    EXPECT_EQ(audio[0], "c700");
    EXPECT_EQ(audio[1], "700");
}

// A pause gives the sound the mixer had not played back to the buffer;
// what was kept of it is not played twice after a seek.
TEST(StreamMediaBufferBack, SoundGivenBackByAPauseIsKeptOnce) {
    StreamMediaBuffer b;
    fill(b, 1000);
    std::vector<std::unique_ptr<MediaMessage>> unheard;
    unheard.push_back(sound(900));
    unheard.push_back(sound(950));
    b.unshift(kKindAudio, std::move(unheard));
    ASSERT_TRUE(b.seekInBuffer(850));
    std::vector<std::string> audio = drain(b, kKindAudio);
    ASSERT_GE(audio.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(audio.begin(), audio.begin() + 5),
              (std::vector<std::string>{"c850", "850", "900", "950", "1000"}));
}

TEST(StreamMediaBufferBack, ASeekOutsideChangesNothing) {
    StreamMediaBuffer b;
    fill(b, 1000);
    size_t kept = b.backBufferCount();
    EXPECT_FALSE(b.seekInBuffer(2500));
    EXPECT_EQ(b.backBufferCount(), kept);
    std::vector<std::string> video = drain(b, kKindVideo);
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(video.front(), "1100");
}

TEST(StreamMediaBufferBack, TheWindowKeepsFromTheKeyFrameBeforeIt) {
    StreamMediaBuffer b;
    // 500 ms kept behind 1500: the cut is at the newest key frame more than
    // the window behind (400 ms, as 800 is not); before it nothing stays,
    // and a seek there is outside.
    fill(b, 1500, 500);
    EXPECT_EQ(b.backBufferLength(), 1100u);
    EXPECT_FALSE(b.seekInBuffer(300));
    EXPECT_TRUE(b.seekInBuffer(450));
}

TEST(StreamMediaBufferBack, RepeatsAreBufferedOnceWhileSeekingInside) {
    StreamMediaBuffer b;
    b.push(picture(100, true), 0, 0, true);
    b.push(picture(100, true), 0, 0, true);
    b.push(picture(50, false), 0, 0, true);
    EXPECT_EQ(drain(b, kKindVideo), (std::vector<std::string>{"k100"}));
    // Without it, what comes is what is buffered.
    b.push(picture(100, true), 0, 0, false);
    b.push(picture(100, true), 0, 0, false);
    EXPECT_EQ(drain(b, kKindVideo).size(), 2u);
}

struct StepCase {
    const char* name;
    int32_t frames;
    int64_t base;
    int64_t target;
};

class StreamMediaBufferStep : public ::testing::TestWithParam<StepCase> {};

// Pictures decoded as I0 P3 B1 B2 P6 B4 B5 ... (100 ms apart by
// presentation): the step counts by presentation time.
TEST_P(StreamMediaBufferStep, FindsThePictureByPresentationTime) {
    StreamMediaBuffer b;
    b.push(avcConfig(0), 0, 0, true);
    uint32_t decode = 0;
    for (int32_t group = 0; group < 4; ++group) {
        int32_t base = group * 300;
        int32_t order[3] = {base + (group == 0 ? 0 : 300), base + 100, base + 200};
        if (group == 0) {
            b.push(picture(0, true, 0), 0, 0, true);
            order[0] = 300;
        }
        for (int32_t pts : order) {
            decode += 10;
            b.push(picture(decode, pts % 600 == 0, pts - int32_t(decode)), 0, 0, true);
        }
    }
    const StepCase& c = GetParam();
    EXPECT_EQ(b.stepTarget(c.frames, c.base, true), c.target);
}

const StepCase kStepCases[] = {
    {"OneOn", 1, 0, 100},
    {"ThreeOn", 3, 0, 300},
    {"OneBack", -1, 500, 400},
    {"BetweenPictures", 1, 250, 300},
    {"PastTheEnd", 40, 0, -1},
    {"None", 0, 0, -1},
};

INSTANTIATE_TEST_SUITE_P(Steps, StreamMediaBufferStep, ::testing::ValuesIn(kStepCases),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo
