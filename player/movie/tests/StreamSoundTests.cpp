// The stream sound of a timeline: the first block starts a channel, which
// pulls the following blocks by reading ahead in the tag stream (event
// sounds met on the way start there), waits after an underrun until its
// buffer time of frames has loaded, and skips the latency samples of the
// first MP3 block after a restart.

#include <gtest/gtest.h>

#include "player/movie/StreamSound.h"
#include "player/movie/swf/SwfTags.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundMixerCore.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// Ten frames of uncompressed 44 kHz 16-bit stereo stream blocks; frame 2
// also starts the event sound 1.
std::string streamMovie() {
    std::string d = "movie width=100 height=100 rate=10 version=8\n"
                    "tag 14 hex=\"01 00 3E 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\"\n"
                    "frame\n  tag 18 hex=\"0E 3E 10 00\"\n  tag 19 hex=\"00 00 00 00\"\n"
                    "frame\n  tag 19 hex=\"00 00 00 00\"\n  tag 15 hex=\"01 00 00\"\n";
    for (int i = 2; i < 10; ++i)
        d += "frame\n  tag 19 hex=\"00 00 00 00\"\n";
    return d;
}

TEST(StreamSound, TheReadAheadWaitsForItsBufferOfFrames) {
    std::vector<uint8_t> swf = test::compileDescription(streamMovie());
    std::vector<test::TagRecord> tags = test::walkTags(swf, test::readMovieHeader(swf).firstTag);
    // Everything up to the end of the fourth frame.
    const test::TagRecord* fourth = test::findTag(tags, kTagShowFrame, 3);
    ASSERT_NE(fourth, nullptr);
    size_t cut = static_cast<size_t>(fourth->bodyStart + fourth->length);
    MoviePlayer p;
    p.enter([&] { movieStateOf(p.player).soundBufferSeconds = 0.2; });  // two frames at 10 a second
    p.load(std::vector<uint8_t>(swf.begin(), swf.begin() + static_cast<long>(cut)), nullptr, false);
    SwfMovie* root = p.root();
    p.enter([&] {
        StreamSoundState* s = root->streamSound;
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->channel, nullptr);
        EXPECT_EQ(root->framesLoaded, 3);
        // Frames 0 to 3 are there: the channel's start read ahead to the end
        // of each and queued their blocks (two frames each).
        EXPECT_FALSE(pullStreamBlock(*root));
        EXPECT_TRUE(s->waitingForData);
        EXPECT_EQ(s->aheadFrame, 3);
        EXPECT_EQ(s->channel->streamBlocks.queuedFrames44(), 8);
        // The event sound of frame 1 started from the read-ahead.
        SoundMixerCore* mixer = mixerOf(p.player);
        ASSERT_NE(mixer, nullptr);
        int events = 0;
        mixer->forEachChannel([&](MixerChannel* c) { events += c->sound == &root->findCharacter(1)->payload.sound; });
        EXPECT_EQ(events, 1);
        // One more frame is not the buffer of two.
        size_t fifth = static_cast<size_t>(test::findTag(tags, kTagShowFrame, 4)->bodyStart);
        root->dataReceived(swf.data() + cut, static_cast<int64_t>(fifth - cut));
        EXPECT_EQ(root->framesLoaded, 4);
        EXPECT_FALSE(pullStreamBlock(*root));
        EXPECT_TRUE(s->waitingForData);
        root->dataReceived(swf.data() + fifth, static_cast<int64_t>(swf.size() - fifth));
        EXPECT_TRUE(pullStreamBlock(*root));
        EXPECT_FALSE(s->waitingForData);
        EXPECT_EQ(s->aheadFrame, 4);
    });
}

TEST(StreamSound, TheFirstMp3BlockAfterARestartSkipsItsLatency) {
    MoviePlayer p;
    p.load(test::compileDescription("movie width=100 height=100 version=8\nframe\n"));
    p.enter([&] {
        SwfMovie* t = p.root();
        struct Step {
            bool restart;
            uint32_t samples;
            int32_t seek;
            uint32_t left, dropped;
            bool pending;
        };
        const Step steps[] = {
            {true, 1152, 528, 624, 528, false},
            {false, 1152, 528, 1152, 0, false},  // no restart: nothing skipped
            {true, 0, 528, 0, 0, true},          // no samples: the skip waits
            {false, 1152, 528, 624, 528, false},
            {true, 1152, -5, 1152, 0, true},     // a negative seek leaves it pending
        };
        for (const Step& s : steps) {
            if (s.restart)
                t->flags |= Timeline::kStreamRestart;
            StreamBlock b;
            b.frames = int32_t(s.samples);
            adjustMp3Seek(*t, b, s.seek);
            EXPECT_EQ(uint32_t(b.frames), s.left);
            EXPECT_EQ(uint32_t(b.drop), s.dropped);
            EXPECT_EQ(t->hasFlag(Timeline::kMp3SeekPending), s.pending);
            EXPECT_FALSE(t->hasFlag(Timeline::kStreamRestart));
        }
    });
}

// A player of fed audio that records what it is fed.
struct RecordingPlayer : FedSoundPlayer {
    std::vector<std::string>* log;
    std::string name;
    ~RecordingPlayer() override { log->push_back("end " + name); }
    void feed(const FedSoundBlock& block, Timeline*) override {
        log->push_back(name + " " + std::to_string(block.length));
    }
};

TEST(StreamSound, FedAudioGoesToThePlayerOfItsSource) {
    MoviePlayer p;
    std::vector<std::string> log;
    p.load(test::compileDescription("movie width=100 height=100 version=8\nframe\n"));
    static const char kCamera[] = "camera", kStream[] = "stream";
    uint8_t bytes[8] = {};
    p.enter([&] {
        SwfMovie* t = p.root();
        // Without a maker of players no fed audio plays: the blocks are
        // dropped.
        feedStreamPlayer(*t, {bytes, 4, 0x3E, 1}, kStream);
        EXPECT_EQ(t->streamPlayer, nullptr);
        movieStateOf(p.player).streamPlayerFactory = [&](const void* source) -> FedSoundPlayer* {
            auto* r = new RecordingPlayer();
            r->log = &log;
            r->name = static_cast<const char*>(source);
            return r;
        };
        feedStreamPlayer(*t, {bytes, 4, 0x3E, 1}, kStream);
        feedStreamPlayer(*t, {bytes, 8, 0x3E, 2}, kStream);
        feedStreamPlayer(*t, {bytes, 2, 0x3E, 1}, kCamera);
        releaseStreamPlayer(*t);
        releaseStreamPlayer(*t);
        movieStateOf(p.player).streamPlayerFactory = nullptr;
    });
    EXPECT_EQ(log, (std::vector<std::string>{"stream 4", "stream 8", "end stream", "camera 2", "end camera"}));
}

}  // namespace
}  // namespace tuvo
