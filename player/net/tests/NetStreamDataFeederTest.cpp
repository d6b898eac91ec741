// The data feeder: its thread moves what is due out of the media buffer in
// timestamp order (at equal times the picture first), up to each kind's
// limit and count, while the buffer's other writer goes on adding; its
// passes are the thread's own; it stops at once and starts again, and
// without a thread the caller does the pass.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "player/net/netstream/NetStreamDataFeeder.h"
#include "player/net/tests/ThreadCount.h"
#include "platform/linux/shell/ShellHeap.h"
#include "platform/linux/shell/TSafeThread.h"

namespace tuvo {
namespace {

std::unique_ptr<MediaMessage> media(uint8_t type, uint32_t ms) {
    auto m = std::make_unique<MediaMessage>(type);
    uint8_t b[2] = {uint8_t(type == kMessageAudio ? 0x2f : 0x22), uint8_t(ms)};
    m->append(b, sizeof b);
    m->setTimestamp(ms);
    return m;
}

// The decoders a feeder feeds: they take every command, and name them
// "a<time>", "v<time>" and "g<time>" (an audio gap) in the order fed;
// restarts are "r<time>".
struct Decoders : NetStreamDataFeeder::DecoderInput {
    std::vector<std::string> fed;
    // Refuses sound from this time on (-1: none).
    int64_t refuseSoundFrom = -1;
    bool offer(DecoderCommand* c, bool, DecoderCommandList&) override {
        if (c->isSoundKind() && refuseSoundFrom >= 0 && c->timestamp() >= refuseSoundFrom)
            return false;
        const char* kind = c->type() == kCommandAudio ? "a" : c->type() == kCommandAudioGap ? "g" : "v";
        fed.push_back(kind + std::to_string(c->timestamp()));
        c->release();
        return true;
    }
    int32_t handleFormatChange(const MediaMessage*, const MediaMessage*, StreamKind) override { return 0; }
    // A restart sends the pictures' configuration again (fed as a
    // picture "v<time>"), at this time (-1: none stored).
    int64_t resendAt = -1;
    bool sound = false;
    void restartDecoder(int64_t atMs, DecoderCommandList& pending) override {
        fed.push_back("r" + std::to_string(atMs));
        if (resendAt >= 0)
            pending.append(DecoderCommand::fromMessage(media(kMessageVideo, uint32_t(resendAt))));
    }
    bool hasSound() const override { return sound; }
    void endOfInput(StreamKind kind) override { fed.push_back(kind == kKindVideo ? "video end" : "sound end"); }
    std::vector<std::string> take() { return std::move(fed); }
};

// What a pass fed.
std::vector<std::string> names(NetStreamDataFeeder& feeder, Decoders& decoders,
                               const NetStreamDataFeeder::FeedLimits& l) {
    feeder.feedThrough(l);
    return decoders.take();
}

int feederThreads() { return test::threadsNamed("NetStreamDataFeeder"); }

// The platform's threads run inside the heap, as the player's do.
struct ShellHeap {
    ShellHeap() { launchShellHeap(); }
    ~ShellHeap() { shutdownShellHeap(); }
};

NetStreamDataFeeder::FeedLimits limits(uint32_t audioMs, uint32_t videoMs, uint32_t videoCount = UINT32_MAX) {
    NetStreamDataFeeder::FeedLimits l;
    l.audio = true;
    l.audioLimit = audioMs;
    l.video = true;
    l.videoLimit = videoMs;
    l.videoCount = videoCount;
    return l;
}

TEST(NetStreamDataFeeder, TheThreadFeedsWhatIsDueInTimestampOrder) {
    ShellHeap heap;
    StreamMediaBuffer buffer;
    for (uint32_t t : {0u, 40u, 80u, 120u})
        buffer.push(media(kMessageVideo, t), 0, 0);
    for (uint32_t t : {0u, 23u, 46u, 69u, 92u, 115u, 1100u})
        buffer.push(media(kMessageAudio, t), 0, 0);
    Decoders decoders;
    NetStreamDataFeeder feeder(buffer, decoders);
    int before = feederThreads();
    ASSERT_TRUE(feeder.startDataFeeder());
    // The thread names itself once it runs: by the first pass it has.
    EXPECT_EQ(names(feeder, decoders, (limits(0, 0))), (std::vector<std::string>{"v0", "a0"}));
    EXPECT_EQ(feederThreads(), before + 1);
    EXPECT_EQ(names(feeder, decoders, (limits(1080, 40))),
              (std::vector<std::string>{"a23", "v40", "a46", "a69", "a92", "a115"}));
    // One picture beyond, then nothing more due.
    EXPECT_EQ(names(feeder, decoders, (limits(1080, 1040, 1))), (std::vector<std::string>{"v80"}));
    NetStreamDataFeeder::FeedLimits picturesOnly = limits(0, 1040);
    picturesOnly.audio = false;
    EXPECT_EQ(names(feeder, decoders, (picturesOnly)), (std::vector<std::string>{"v120"}));
    EXPECT_TRUE(names(feeder, decoders, (limits(1080, 1040))).empty());
    EXPECT_EQ(buffer.count(), 1);
    EXPECT_EQ(feeder.threadPasses(), 5u);
    EXPECT_EQ(feeder.inlinePasses(), 0u);
    feeder.stopDataFeeder();
    EXPECT_FALSE(feeder.feederRunning());
    EXPECT_EQ(feederThreads(), before);
    // Stopped, the caller feeds; started again, the thread does.
    EXPECT_EQ(names(feeder, decoders, (limits(2000, 0))), (std::vector<std::string>{"a1100"}));
    EXPECT_EQ(feeder.inlinePasses(), 1u);
    ASSERT_TRUE(feeder.startDataFeeder());
    buffer.push(media(kMessageVideo, 2000), 0, 0);
    EXPECT_EQ(names(feeder, decoders, (limits(0, 2000))), (std::vector<std::string>{"v2000"}));
    EXPECT_EQ(feeder.threadPasses(), 6u);
}

// The feed limit holds back both kinds past its time, whatever a pass
// asks, until it is lifted.
TEST(NetStreamDataFeeder, NothingPastTheFeedLimitIsFed) {
    StreamMediaBuffer buffer;
    for (uint32_t t : {0u, 100u, 200u, 300u})
        buffer.push(media(kMessageVideo, t), 0, 0);
    for (uint32_t t : {50u, 150u, 250u})
        buffer.push(media(kMessageAudio, t), 0, 0);
    Decoders decoders;
    NetStreamDataFeeder feeder(buffer, decoders);
    EXPECT_EQ(feeder.feedLimit(), NetStreamDataFeeder::kNoFeedLimit);
    feeder.setFeedLimit(150);
    EXPECT_EQ(names(feeder, decoders, (limits(2000, 2000))), (std::vector<std::string>{"v0", "a50", "v100", "a150"}));
    EXPECT_TRUE(names(feeder, decoders, (limits(2000, 2000))).empty());
    feeder.setFeedLimit(NetStreamDataFeeder::kNoFeedLimit);
    EXPECT_EQ(names(feeder, decoders, (limits(2000, 250))), (std::vector<std::string>{"v200", "a250"}));
}

std::unique_ptr<MediaMessage> infoFrame(uint32_t ms, uint8_t mark) {
    auto m = std::make_unique<MediaMessage>(kMessageVideo);
    uint8_t b[2] = {0x52, mark};
    m->append(b, sizeof b);
    m->setTimestamp(ms);
    return m;
}

// A client-side seeking sequence (info frame 0, pictures, info frame 1):
// its start marker waits for what follows and goes unfed, restarting the
// decoders once at its time + 1; each picture inside is fed just before
// the one after it (just after, before the end marker); the end marker
// is fed, and pictures after it keep their times.
TEST(NetStreamDataFeeder, AClientSideSeekingSequenceRestartsOnceAndRetimesItsPictures) {
    StreamMediaBuffer buffer;
    Decoders decoders;
    NetStreamDataFeeder feeder(buffer, decoders);
    buffer.push(infoFrame(500, 0), 0, 0);
    EXPECT_TRUE(names(feeder, decoders, (limits(0, 5000))).empty());
    for (uint32_t t : {900u, 900u, 900u})
        buffer.push(media(kMessageVideo, t), 0, 0);
    // The decoders restart before the sequence's pictures; the last
    // picture waits for its follower.
    EXPECT_EQ(names(feeder, decoders, (limits(0, 5000))), (std::vector<std::string>{"r501", "v899", "v899"}));
    EXPECT_TRUE(feeder.clientSeeking());
    buffer.push(infoFrame(900, 1), 0, 0);
    buffer.push(media(kMessageVideo, 1000), 0, 0);
    EXPECT_EQ(names(feeder, decoders, (limits(0, 5000))), (std::vector<std::string>{"v901", "v900", "v1000"}));
    EXPECT_FALSE(feeder.clientSeeking());
    // A start marker followed at once by an end marker restarts nothing.
    buffer.push(infoFrame(1100, 0), 0, 0);
    buffer.push(infoFrame(1100, 1), 0, 0);
    EXPECT_EQ(names(feeder, decoders, (limits(0, 5000))), (std::vector<std::string>{"v1100"}));
}

// A restart inside a stream with sound: the configuration sent again and,
// when no sound waits, the silence from the seek's time go before the
// sequence's pictures; sound that waits needs no gap.
TEST(NetStreamDataFeeder, AClientSideSeekingRestartResendsTheHeadersAndFillsMissingSoundWithSilence) {
    struct Case {
        bool sound;
        bool soundWaits;
        std::vector<std::string> fed;
    } cases[] = {
        {true, false, {"r501", "v900", "g501", "v899"}},
        {true, true, {"r501", "v900", "v899", "a950"}},
        {false, false, {"r501", "v900", "v899"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sound << c.soundWaits);
        StreamMediaBuffer buffer;
        Decoders decoders;
        decoders.sound = c.sound;
        decoders.resendAt = 900;
        NetStreamDataFeeder feeder(buffer, decoders);
        buffer.push(infoFrame(500, 0), 0, 0);
        buffer.push(media(kMessageVideo, 900), 0, 0);
        buffer.push(media(kMessageVideo, 900), 0, 0);
        if (c.soundWaits)
            buffer.push(media(kMessageAudio, 950), 0, 0);
        EXPECT_EQ(names(feeder, decoders, (limits(1000, 5000))), c.fed);
        EXPECT_EQ(feeder.audioGap(), c.sound && !c.soundWaits);
    }
}

// Where a playback starts: at the first picture when the sound begins
// later, but at most half a second before the sound; where it stands
// otherwise (sound first, at once, or before the playback's place; a
// picture that comes before that place, as a seek's key frame does).
// Sound alone starts with its sound, unless that lies before the place.
TEST(NetStreamDataFeeder, TheStartIsHalfASecondBeforeALaterSoundAtTheMost) {
    struct Case {
        int64_t sound, picture;  // -1: none buffered
        int64_t from, start;
    } cases[] = {
        {750, 0, 0, 250},  {300, 0, 0, 0},    {300, 100, 0, 100}, {0, 0, 0, 0},      {0, 200, 0, 0},
        {750, -1, 0, 750}, {4990, -1, 5000, 5000}, {-1, 0, 0, 0},     {5600, 4800, 5000, 5000}, {6000, 5100, 5000, 5500},
        {1030, 1100, 1010, 1010},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MediaMessage> a = c.sound >= 0 ? media(kMessageAudio, uint32_t(c.sound)) : nullptr;
        std::unique_ptr<MediaMessage> v = c.picture >= 0 ? media(kMessageVideo, uint32_t(c.picture)) : nullptr;
        EXPECT_EQ(NetStreamDataFeeder::startTime(a.get(), v.get(), c.from), c.start)
            << "sound " << c.sound << " picture " << c.picture << " from " << c.from;
    }
}

// A (re)start's pass: the start time, and before any message the
// audio-gap command that makes the time before a later sound silence. Sound
// 800 ms after the pictures starts the clock 500 ms before it; sound at or
// before the start needs no gap; a stream of sound alone starts with its
// sound.
TEST(NetStreamDataFeeder, ARestartFixesItsStartTimeWithTheSilenceBeforeALaterSound) {
    struct Case {
        std::vector<uint32_t> sound, pictures;
        int64_t from, start;
        bool gap;
    } cases[] = {
        {{800, 823}, {0, 40, 80}, 0, 300, true},
        {{0, 23}, {0, 40}, 0, 0, false},
        {{750}, {}, 0, 750, false},
        {{}, {0, 40}, 0, 0, true},
        {{5100}, {5000}, 5000, 5000, true},
    };
    for (const Case& c : cases) {
        StreamMediaBuffer buffer;
        for (uint32_t t : c.pictures)
            buffer.push(media(kMessageVideo, t), 0, 0);
        for (uint32_t t : c.sound)
            buffer.push(media(kMessageAudio, t), 0, 0);
        Decoders decoders;
        NetStreamDataFeeder feeder(buffer, decoders);
        NetStreamDataFeeder::FeedLimits start;
        start.restartFromMs = c.from;
        NetStreamDataFeeder::PassReport report = feeder.feedThrough(start);
        EXPECT_EQ(report.startTime, c.start) << "from " << c.from;
        std::vector<std::string> gap;
        if (c.gap)
            gap.push_back("g" + std::to_string(c.start));
        EXPECT_EQ(decoders.take(), gap) << "from " << c.from;
        EXPECT_EQ(feeder.audioGap(), c.gap);
        // Then what lies before the start is due at once; the first sound
        // ends the gap.
        NetStreamDataFeeder::FeedLimits first = limits(uint32_t(c.start) + 1000, uint32_t(c.start));
        first.nowMs = c.start;
        feeder.feedThrough(first);
        if (!c.sound.empty()) {
            EXPECT_FALSE(feeder.audioGap());
        }
    }
    // The first case in full: the pictures before 300 go at once, the
    // sound within its lead.
    StreamMediaBuffer buffer;
    for (uint32_t t : {0u, 40u, 80u, 320u})
        buffer.push(media(kMessageVideo, t), 0, 0);
    for (uint32_t t : {800u, 823u})
        buffer.push(media(kMessageAudio, t), 0, 0);
    Decoders decoders;
    NetStreamDataFeeder feeder(buffer, decoders);
    NetStreamDataFeeder::FeedLimits start;
    start.restartFromMs = 0;
    EXPECT_EQ(feeder.feedThrough(start).startTime, 300);
    EXPECT_EQ(names(feeder, decoders, limits(1300, 300)), (std::vector<std::string>{"g300", "v0", "v40", "v80", "a800", "a823"}));
}

// A file of pictures alone whose next picture lies 10001 ms or more beyond
// the stream's time restarts the clock there; nothing past the jump is fed
// in that pass. Not before its first picture was fed, not for 10000 ms,
// not while the clock may not restart (sound, a stopped clock).
TEST(NetStreamDataFeeder, PicturesAloneThatJumpTenSecondsAheadRestartTheClockThere) {
    struct Case {
        uint32_t next;
        bool jumpsRestart;
        int64_t jumpTo;
    } cases[] = {
        {10041, true, 10041},
        {10040, true, -1},
        {10041, false, -1},
    };
    for (const Case& c : cases) {
        StreamMediaBuffer buffer;
        for (uint32_t t : {0u, 40u, c.next})
            buffer.push(media(kMessageVideo, t), 0, 0);
        Decoders decoders;
        NetStreamDataFeeder feeder(buffer, decoders);
        NetStreamDataFeeder::FeedLimits l = limits(0, 0);
        l.jumpsRestart = c.jumpsRestart;
        // The first picture: nothing fed before it, no jump.
        EXPECT_EQ(feeder.feedThrough(l).jumpTo, -1);
        EXPECT_EQ(decoders.take(), (std::vector<std::string>{"v0"}));
        l = limits(1040, 40);
        l.nowMs = 40;
        l.jumpsRestart = c.jumpsRestart;
        EXPECT_EQ(feeder.feedThrough(l).jumpTo, -1);
        EXPECT_EQ(decoders.take(), (std::vector<std::string>{"v40"}));
        EXPECT_EQ(feeder.lastVideoFed(), 40);
        NetStreamDataFeeder::PassReport report = feeder.feedThrough(l);
        EXPECT_EQ(report.jumpTo, c.jumpTo) << c.next;
        EXPECT_TRUE(decoders.take().empty());
        EXPECT_EQ(buffer.count(), 1);
    }
}

// Sound that stops coming while the pictures go on: once no sound waits, a
// picture after the last sound fed does and the stream's time comes within
// 100 ms of that sound, the pass reports it. Not while more sound waits,
// not while the gap of a start is open, not when the stream's end is known.
TEST(NetStreamDataFeeder, SoundThatStopsComingWhileThePicturesGoOnIsReported) {
    StreamMediaBuffer buffer;
    for (uint32_t t = 0; t <= 2000; t += 40)
        buffer.push(media(kMessageVideo, t), 0, 0);
    for (uint32_t t = 0; t <= 1000; t += 100)
        buffer.push(media(kMessageAudio, t), 0, 0);
    Decoders decoders;
    NetStreamDataFeeder feeder(buffer, decoders);
    auto at = [&](int64_t now, bool playing) {
        NetStreamDataFeeder::FeedLimits l = limits(uint32_t(now) + 1000, uint32_t(now));
        l.nowMs = now;
        l.soundPlaying = playing;
        NetStreamDataFeeder::PassReport report = feeder.feedThrough(l);
        decoders.take();
        return report.soundStopped;
    };
    // All the sound is fed by now (its lead); the pictures waiting are
    // not yet past it.
    EXPECT_FALSE(at(0, true));
    EXPECT_EQ(feeder.lastAudioFed(), 1000);
    EXPECT_FALSE(at(960, true));
    EXPECT_FALSE(at(1000, false));
    EXPECT_TRUE(at(1000, true));
    // More sound comes: it plays on, until that too stops.
    buffer.push(media(kMessageAudio, 1100), 0, 0);
    EXPECT_FALSE(at(1010, true));
    EXPECT_EQ(feeder.lastAudioFed(), 1100);
    EXPECT_FALSE(at(1040, true));
    EXPECT_TRUE(at(1100, true));
    // A restart's gap is open until its sound: no report meanwhile.
    NetStreamDataFeeder::FeedLimits restart;
    restart.restartFromMs = 1100;
    feeder.feedThrough(restart);
    decoders.take();
    EXPECT_TRUE(feeder.audioGap());
    EXPECT_FALSE(at(1120, true));
}

// A command the decoders refuse is not lost: its message stays at the head
// of its list, and the other kind is fed on.
TEST(NetStreamDataFeeder, ARefusedMessageStaysAtTheHeadAndTheOtherKindGoesOn) {
    StreamMediaBuffer buffer;
    for (uint32_t t : {0u, 40u, 80u})
        buffer.push(media(kMessageVideo, t), 0, 0);
    for (uint32_t t : {0u, 30u, 60u})
        buffer.push(media(kMessageAudio, t), 0, 0);
    Decoders decoders;
    decoders.refuseSoundFrom = 30;
    NetStreamDataFeeder feeder(buffer, decoders);
    EXPECT_EQ(names(feeder, decoders, limits(100, 100)), (std::vector<std::string>{"v0", "a0", "v40", "v80"}));
    ASSERT_NE(buffer.peek(kKindAudio), nullptr);
    EXPECT_EQ(buffer.peek(kKindAudio)->timestamp(), 30u);
    decoders.refuseSoundFrom = -1;
    EXPECT_EQ(names(feeder, decoders, limits(100, 100)), (std::vector<std::string>{"a30", "a60"}));
}

// The end of the media: once the stream's end arrived and its last picture
// was fed, the pictures' decoder is told that no more input follows (at
// every such pass). Not before the last picture went, nor before the end.
TEST(NetStreamDataFeeder, TheLastPictureFedEndsThePicturesInput) {
    StreamMediaBuffer buffer;
    for (uint32_t t : {0u, 40u})
        buffer.push(media(kMessageVideo, t), 0, 0);
    Decoders decoders;
    NetStreamDataFeeder feeder(buffer, decoders);
    EXPECT_EQ(names(feeder, decoders, limits(1000, 40)), (std::vector<std::string>{"v0", "v40"}));
    buffer.push(media(kMessageVideo, 80), 0, 0);
    buffer.markEndOfStream(0, 0);
    EXPECT_EQ(names(feeder, decoders, limits(1000, 40)), (std::vector<std::string>{}));
    EXPECT_EQ(names(feeder, decoders, limits(1000, 80)), (std::vector<std::string>{"v80", "video end"}));
    EXPECT_EQ(names(feeder, decoders, limits(1000, 120)), (std::vector<std::string>{"video end"}));
}

TEST(NetStreamDataFeeder, WhatIsFedDoesNotDependOnTheWriterRunningBeside) {
    // A writer adds a second of sound and pictures while the reader asks
    // for 40 ms more each time: every message comes out once, in order,
    // never one past the limit asked for.
    ShellHeap heap;
    StreamMediaBuffer buffer;
    Decoders decoders;
    NetStreamDataFeeder feeder(buffer, decoders);
    ASSERT_TRUE(feeder.startDataFeeder());
    std::atomic<bool> written{false};
    // A platform thread, as the file stream's worker is.
    TSafeThread writer("writer", [&] {
        for (uint32_t t = 0; t < 1000; t += 10)
            buffer.push(media(t % 20 == 0 ? kMessageVideo : kMessageAudio, t), 0, 0);
        written = true;
    });
    ASSERT_TRUE(writer.start());
    std::vector<std::string> all;
    uint32_t limit = 0;
    for (;;) {
        bool done = written.load();
        std::vector<std::string> fed = names(feeder, decoders, (limits(limit, limit)));
        for (const std::string& n : fed)
            EXPECT_LE(uint32_t(std::stoul(n.substr(1))), limit);
        all.insert(all.end(), fed.begin(), fed.end());
        if ((done && limit >= 1000) || limit > 1000000)
            break;
        limit += done ? 200 : 40;
    }
    writer.join();
    EXPECT_FALSE(writer.aborted());
    EXPECT_EQ(feeder.inlinePasses(), 0u);
    ASSERT_EQ(all.size(), 100u);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(all[i], (i % 2 == 0 ? "v" : "a") + std::to_string(i * 10));
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

TEST(NetStreamDataFeeder, AThreadTheHeapRefusesLeavesTheCallerToFeed) {
    // No heap: the thread's body is refused entry and ends at once.
    StreamMediaBuffer buffer;
    buffer.push(media(kMessageVideo, 0), 0, 0);
    Decoders decoders;
    NetStreamDataFeeder feeder(buffer, decoders);
    feeder.startDataFeeder();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(names(feeder, decoders, (limits(0, 0))), (std::vector<std::string>{"v0"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(NetStreamDataFeeder::kPassWaitMs));
    EXPECT_EQ(feeder.inlinePasses(), 1u);
    EXPECT_FALSE(feeder.feederRunning());
}

}  // namespace
}  // namespace tuvo
