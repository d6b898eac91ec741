// Seeks inside the media buffer and the stream's back buffer: what was
// played is kept for the window behind the playhead (from a key frame on),
// a seek inside it replays the back buffer from the key frame at or before
// the target with the stream's configuration put before it, a seek outside
// changes nothing, repeats are buffered once, and a step finds the n-th
// picture in presentation order; a server's cut drops what is pending from
// its time on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/net/netstream/ReplayBackBuffer.h"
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
// every 50. All pushed, then played (kept behind) up to playedMs.
void fill(StreamMediaBuffer& b, ReplayBackBuffer& back, uint32_t playedMs, uint32_t windowMs = 3000) {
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
            back.record(*m);
            b.popDue(kind, StreamMediaBuffer::kNone);
        }
    back.trim(playedMs, windowMs);
}

bool seek(StreamMediaBuffer& b, ReplayBackBuffer& back, int64_t ms) {
    StreamMediaBuffer::SeekReplay behind = back.replay();
    if (!b.seekInBuffer(ms, behind))
        return false;
    back.takeBack(std::move(behind));
    return true;
}

TEST(StreamMediaBufferBack, ASeekInsideStartsAtTheKeyFrameBeforeWithTheConfiguration) {
    StreamMediaBuffer b;
    ReplayBackBuffer back;
    fill(b, back, 1000);
    EXPECT_EQ(back.length(), 1000u);
    // Back to 700 ms: from the key frame at 400, a copy of the
    // configuration timed at it first; the sound from 700 with its own.
    ASSERT_TRUE(seek(b, back, 700));
    // What the seek went past stays behind: the pictures before 400, the
    // sound before 700.
    EXPECT_EQ(back.kept(kKindVideo).back()->timestamp(), 300u);
    EXPECT_EQ(back.kept(kKindAudio).back()->timestamp(), 650u);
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
    ReplayBackBuffer back;
    fill(b, back, 1000);
    std::vector<std::unique_ptr<MediaMessage>> unheard;
    unheard.push_back(sound(900));
    unheard.push_back(sound(950));
    b.unshift(kKindAudio, std::move(unheard));
    ASSERT_TRUE(seek(b, back, 850));
    std::vector<std::string> audio = drain(b, kKindAudio);
    ASSERT_GE(audio.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(audio.begin(), audio.begin() + 5),
              (std::vector<std::string>{"c850", "850", "900", "950", "1000"}));
}

TEST(StreamMediaBufferBack, ASeekOutsideChangesNothing) {
    StreamMediaBuffer b;
    ReplayBackBuffer back;
    fill(b, back, 1000);
    size_t kept = back.backBufferCount();
    EXPECT_FALSE(seek(b, back, 2500));
    EXPECT_EQ(back.backBufferCount(), kept);
    std::vector<std::string> video = drain(b, kKindVideo);
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(video.front(), "1100");
}

// The replay comes from the back buffer alone: with nothing left pending
// in the media buffer a seek back still plays from the key frame on.
TEST(StreamMediaBufferBack, ASeekBackReplaysTheBackBufferAlone) {
    StreamMediaBuffer b;
    ReplayBackBuffer back;
    fill(b, back, 1000);
    drain(b, kKindVideo);
    drain(b, kKindAudio);
    ASSERT_TRUE(seek(b, back, 700));
    EXPECT_EQ(drain(b, kKindVideo), (std::vector<std::string>{"c400", "k400", "500", "600", "700", "k800", "900", "1000"}));
    std::vector<std::string> audio = drain(b, kKindAudio);
    ASSERT_EQ(audio.size(), 7u);
    EXPECT_EQ(audio.front(), "c700");
    EXPECT_EQ(audio.back(), "950");
    // And again, after it played a second time.
    StreamMediaBuffer again;
    ReplayBackBuffer twice;
    fill(again, twice, 1000);
    ASSERT_TRUE(seek(again, twice, 700));
    while (std::unique_ptr<MediaMessage> m = again.popDue(kKindVideo, 1000))
        twice.record(*m);
    // The configuration right before the key frame was played with it
    // and is not put first again.
    ASSERT_TRUE(seek(again, twice, 300));
    std::vector<std::string> video = drain(again, kKindVideo);
    ASSERT_GE(video.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(video.begin(), video.begin() + 5),
              (std::vector<std::string>{"k0", "100", "200", "300", "k400"}));
}

struct TrimCase {
    const char* name;
    uint32_t played, window;
    uint32_t length;       // what the back buffer spans after the trim
    int64_t outside, inside;  // a seek to each
};

class StreamMediaBufferTrim : public ::testing::TestWithParam<TrimCase> {};

// backBufferTime behind the playhead: the pictures from the newest key
// frame at or before that time, the sound as far back as they go; before
// it nothing stays and a seek there is outside.
TEST_P(StreamMediaBufferTrim, KeepsFromTheKeyFrameBeforeTheWindow) {
    const TrimCase& c = GetParam();
    StreamMediaBuffer b;
    ReplayBackBuffer back;
    fill(b, back, c.played, c.window);
    EXPECT_EQ(back.length(), c.length);
    std::vector<const MediaMessage*> video = back.kept(kKindVideo), audio = back.kept(kKindAudio);
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(int64_t(audio.front()->timestamp()), int64_t(video.front()->timestamp()));
    if (c.outside >= 0) {
        EXPECT_FALSE(seek(b, back, c.outside));
    }
    EXPECT_TRUE(seek(b, back, c.inside));
}

const TrimCase kTrimCases[] = {
    // 1500 - 500 = 1000: the key frame at 800 is the newest before it.
    {"HalfASecond", 1500, 500, 700, 750, 850},
    // 1500 - 300 = 1200, a key frame itself.
    {"OnAKeyFrame", 1500, 300, 300, 1100, 1250},
    // Everything played lies inside the window: from the first picture.
    {"AllInside", 1500, 3000, 1500, -1, 100},
};

INSTANTIATE_TEST_SUITE_P(Windows, StreamMediaBufferTrim, ::testing::ValuesIn(kTrimCases),
                         [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(b.stepTarget(c.frames, c.base, true, {}), c.target);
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

// A cut at a time drops, in every kind, the first pending message at or
// after it and all that follow; an H.264 stream gets an end of sequence
// (6 bytes: key frame, packet type 2, composition time 0) at the cut's
// time when asked; other pictures get none.
TEST(StreamMediaBufferTruncate, DropsFromTheTimeOnWithAnEndOfSequence) {
    auto sorenson = [](uint32_t ms) {
        auto m = std::make_unique<MediaMessage>(kMessageVideo);
        uint8_t b[2] = {0x12, uint8_t(ms)};
        m->append(b, sizeof b);
        m->setTimestamp(ms);
        return m;
    };
    auto data = [](uint32_t ms) {
        auto m = std::make_unique<MediaMessage>(kMessageDataAmf0);
        uint8_t b[1] = {5};
        m->append(b, sizeof b);
        m->setTimestamp(ms);
        return m;
    };
    struct Case {
        bool avc, endSequence;
        uint32_t at;
        std::vector<std::string> video, sound;
        std::vector<std::string> data;
        uint32_t lastBuffered;
    } cases[] = {
        {true, true, 200, {"k0", "100", "200e"}, {"0", "50", "100", "150"}, {"150"}, 200},
        {true, false, 200, {"k0", "100"}, {"0", "50", "100", "150"}, {"150"}, 150},
        {false, true, 200, {"0", "100"}, {"0", "50", "100", "150"}, {"150"}, 150},
        {true, true, 120, {"k0", "100", "120e"}, {"0", "50", "100"}, {}, 120},
        {true, true, 0, {"0e"}, {}, {}, 0},
        {true, false, 1000, {"k0", "100", "200", "300"}, {"0", "50", "100", "150", "200", "250", "300", "350"},
         {"150"}, 350},
    };
    for (const Case& c : cases) {
        StreamMediaBuffer b;
        b.setBufferTime(5000);
        for (uint32_t t = 0; t < 400; t += 100) {
            b.push(c.avc ? picture(t, t == 0) : sorenson(t), 0, 0);
            b.push(sound(t), 0, 0);
            b.push(sound(t + 50), 0, 0);
        }
        b.push(data(150), 0, 0);
        b.truncateFrom(c.at, c.endSequence);
        EXPECT_EQ(b.lastBufferedTimestamp(), c.lastBuffered) << c.at;
        std::vector<std::string> video, sounds, datas;
        while (std::unique_ptr<MediaMessage> m = b.popDue(kKindVideo, StreamMediaBuffer::kNone)) {
            bool end = c.avc && m->payload()[1] == 2;
            if (end) {
                EXPECT_EQ(std::vector<uint8_t>(m->payload(), m->payload() + m->length()),
                          (std::vector<uint8_t>{0x17, 0x02, 0, 0, 0, 0}));
            }
            std::string key = !end && c.avc && (m->payload()[0] >> 4) == 1 ? "k" : "";
            video.push_back(key + std::to_string(m->timestamp()) + (end ? "e" : ""));
        }
        while (std::unique_ptr<MediaMessage> m = b.popDue(kKindAudio, StreamMediaBuffer::kNone))
            sounds.push_back(std::to_string(m->timestamp()));
        while (std::unique_ptr<MediaMessage> m = b.popDue(kKindData, StreamMediaBuffer::kNone))
            datas.push_back(std::to_string(m->timestamp()));
        EXPECT_EQ(video, c.video) << c.at << (c.avc ? " avc" : " sorenson") << (c.endSequence ? " end" : "");
        EXPECT_EQ(sounds, c.sound) << c.at;
        EXPECT_EQ(datas, c.data) << c.at;
        EXPECT_EQ(b.lastBufferedTimestamp(), 0u);
    }
}

// What the back buffer keeps first: its oldest picture, else its oldest
// sound; and the most messages one kind keeps.
TEST(StreamMediaBufferBack, TheFirstRetainedIsTheOldestPictureElseSound) {
    ReplayBackBuffer back;
    EXPECT_EQ(back.firstRetained(), nullptr);
    EXPECT_EQ(back.backBufferCount(), 0u);
    back.record(*sound(0));
    back.record(*sound(50));
    ASSERT_NE(back.firstRetained(), nullptr);
    EXPECT_EQ(back.firstRetained()->type(), kMessageAudio);
    EXPECT_EQ(back.firstRetained()->timestamp(), 0u);
    back.record(*picture(40, true));
    ASSERT_NE(back.firstRetained(), nullptr);
    EXPECT_EQ(back.firstRetained()->type(), kMessageVideo);
    EXPECT_EQ(back.firstRetained()->timestamp(), 40u);
    EXPECT_EQ(back.backBufferCount(), 2u);
}

}  // namespace
}  // namespace tuvo
