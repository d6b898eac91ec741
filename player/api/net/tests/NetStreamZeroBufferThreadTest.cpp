// A server's stream played with a buffer time of 0: nothing is buffered,
// what the server sends (rtmp_test_peer.py, the ffmpeg-made fixture's tags
// at the pace of their times, as a live stream comes) goes to the play
// queue, its pictures are decoded as they come and shown at the sound's
// time (at once without sound), its sound plays through the stream's sound
// player into the WAV sink. The stage is FFmpeg's decode of the picture of
// the stream's time; the sound is FFmpeg's decode of the fixture's. No
// "NetStream.Buffer.*" event is raised without a buffer. Threads: the
// stream's data feeder (a TSafeThread), the decode threads of its
// StreamDecoder::create pipeline and the sound player's mixer output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/display/tests/OraclePictures.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/netstream/NetStreamService.h"
#include "player/net/tests/PythonPeer.h"
#include "player/sound/StreamSoundPlayer.h"
#include "player/sound/tests/SoundTestSupport.h"

namespace tuvo {
namespace zero_buffer_test {

using testing::Lines;
using testing::lineStarting;

// What one run gave: its trace, (stream time, stage) at every "t" line
// of the script (traced once a frame) and the mix.
struct StreamRun {
    Lines trace;
    std::vector<std::pair<int64_t, std::vector<uint32_t>>> stages;
    // At each of those lines: whether the stream played from its play
    // queue, and whether its sound player was playing.
    std::vector<std::pair<bool, bool>> engine;
    // (virtual clock ms, the stream's time ms) every 10 ms once the
    // stream has started.
    std::vector<std::pair<double, double>> clock;
    test::Pcm mix;
};

// Plays the peer's stream `name` of the fixture at path on a 64 x 48 Video
// (onStream sets the stream up before its play; each runs every frame
// while `self.started`, after tracing the time), until "done" is traced or
// ms have passed.
StreamRun playFromPeer(const std::string& path, const std::string& name, const std::string& onStream,
                 const std::string& each, uint32_t ms, const std::string& members = "") {
    StreamRun run;
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"media", path});
    EXPECT_GT(peer.port(), 0);
    if (peer.port() <= 0)
        return run;
    std::string script = testing::serverStream(
        "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/media",
        "        ns.client = {};\n"
        "        var v:Video = new Video(64, 48); v.deblocking = 1; self.addChild(v); v.attachNetStream(ns);\n"
        "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          trace('status', e.info.code);\n"
        "          if (e.info.code == 'NetStream.Play.Start') self.started = true;\n"
        "        });\n" +
            onStream + "        ns.play('" + name + "');\n");
    std::string frame = "if (started) {\n"
                        "  trace('t', Math.round(stream.time * 1000));\n" +
                        each + "}\n";
    testing::MovieFile file(testing::soundScriptProgram(script, frame,
                                                        std::string(testing::kStreamMember) +
                                                            "    public var started:Boolean = false;\n" + members),
                            "movie width=64 height=48 rate=10 version=20 class=Main\nframe count=600\n");
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    if (!file.compiled->record)
        return run;
    test::TempDirectory dir;
    run.mix = test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        for (uint32_t t = 0; t < ms; t += 10) {
            driver.advance(10);
            usleep(10000);
            Lines more = driver.takeTrace();
            run.trace.insert(run.trace.end(), more.begin(), more.end());
            bool done = false;
            for (const std::string& line : more) {
                if (line.rfind("t ", 0) == 0) {
                    PixelFrame f = driver.captureStage();
                    run.stages.emplace_back(std::atoll(line.c_str() + 2),
                                            std::vector<uint32_t>(f.pixels.begin(), f.pixels.end()));
                    std::vector<NetStreamCore*> streams = NetStreamService::streamsOf(driver.player());
                    NetStreamCore* core = streams.empty() ? nullptr : streams.back();
                    run.engine.emplace_back(core && core->playQueueActive(),
                                            core && core->soundPlayerFor() && core->soundPlayerFor()->isPlaying());
                }
                done = done || line == "done";
            }
            std::vector<NetStreamCore*> streams = NetStreamService::streamsOf(driver.player());
            if (!streams.empty())
                run.clock.emplace_back(double(driver.now()), streams.back()->timeMs());
            if (done)
                break;
        }
    });
    return run;
}

// The oracle's picture the stage looks most like.
size_t likestPicture(const test::FilePictures& oracle, const std::vector<uint32_t>& stage) {
    size_t best = 0;
    for (size_t i = 1; i < oracle.pictures.size(); ++i)
        if (test::colourPsnr(stage, oracle.pictures[i]) > test::colourPsnr(stage, oracle.pictures[best]))
            best = i;
    return best;
}

// The picture the stage shows, which is FFmpeg's picture of the stream's
// time or the one before it (the sound moved on between the update and
// the script's read).
size_t expectFollowsTheTime(const test::FilePictures& oracle, const std::vector<uint32_t>& stage, int64_t timeMs) {
    size_t index = 0;
    oracle.due(timeMs, &index);
    size_t shown = likestPicture(oracle, stage);
    EXPECT_TRUE(shown == index || shown + 1 == index) << "time " << timeMs << " shows " << shown;
    return shown;
}

// How many of the run's lines found the stream playing from its play
// queue, and its sound player playing.
std::pair<size_t, size_t> engineCounts(const StreamRun& run) {
    size_t active = 0, sounding = 0;
    for (auto [a, s] : run.engine) {
        active += a;
        sounding += s;
    }
    return {active, sounding};
}

Lines bufferEvents(const Lines& trace) {
    Lines events;
    for (const std::string& code : testing::codesOf(trace))
        if (code.find(".Buffer.") != std::string::npos)
            events.push_back(code);
    return events;
}

// A channel's root mean square and its tone's frequency between two
// frames. The frequency is the median of the half periods between zero
// crossings (each crossing placed between its two samples), so a splice
// of the SOLA compressor, which cuts one period short, does not read as a
// higher tone; a tone played at the wrong rate moves every half period and
// so the median.
std::pair<double, double> toneOf(const std::vector<int16_t>& samples, int32_t channels, int64_t from, int64_t to,
                                 int32_t channel = 0) {
    double sum = 0;
    std::vector<double> halfPeriods;
    double lastCrossing = -1;
    for (int64_t i = from; i < to; ++i) {
        double v = samples[size_t(channels * i + channel)];
        sum += v * v;
        if (i == from)
            continue;
        double before = samples[size_t(channels * (i - 1) + channel)];
        if ((before < 0) == (v < 0))
            continue;
        double crossing = double(i - 1) + before / (before - v);
        if (lastCrossing >= 0)
            halfPeriods.push_back(crossing - lastCrossing);
        lastCrossing = crossing;
    }
    double pitch = 0;
    if (!halfPeriods.empty()) {
        auto middle = halfPeriods.begin() + std::ptrdiff_t(halfPeriods.size() / 2);
        std::nth_element(halfPeriods.begin(), middle, halfPeriods.end());
        pitch = 44100.0 / (2.0 * *middle);
    }
    return {std::sqrt(sum / double(to - from)), pitch};
}

// The mix holds the fixture's sound as FFmpeg decodes it: its tone at its
// loudness, for about as long. A live stream's sound player may play a
// little faster to keep its cushion: the SOLA compressor of a mono stream
// keeps the tone's pitch, but the frame dropper of a stereo one (an FLV's
// AAC sound always says stereo) takes out one frame in L (L at least 16)
// and so raises the tone by up to L / (L - 1) when the player falls behind (a
// loaded machine). A sound played at another rate than its own (48 kHz as
// 44.1, +8.8 %) is still beyond that. minMs: how long it sounds at the least.
void expectHoldsTheSound(const test::Pcm& mix, const std::string& path, int64_t minMs) {
    test::TempDirectory dir;
    // Mono: the mixer plays a mono sound at its level on both channels,
    // and the stereo fixtures carry the same tone in both.
    std::vector<int16_t> reference = test::ffmpegDecode(dir, path, "-vn -ar 44100 -ac 1");
    int64_t length = int64_t(reference.size());
    ASSERT_GT(length, 44100);
    ASSERT_EQ(mix.channels, 2);
    int64_t first = test::firstSoundingFrame(mix.samples), last = test::lastSoundingFrame(mix.samples);
    ASSERT_GE(first, 0) << "the mix is silent";
    EXPECT_GE((last - first) * 1000 / 44100, minMs);
    auto [wantedLevel, wantedPitch] = toneOf(reference, 1, 4410, length - 4410);
    for (int32_t channel = 0; channel < 2; ++channel) {
        auto [level, pitch] = toneOf(mix.samples, 2, first + 4410, std::max(last - 4410, first + 8820), channel);
        EXPECT_GE(pitch, wantedPitch - 5.0) << "channel " << channel;
        EXPECT_LE(pitch, wantedPitch * 16.0 / 15.0 + 5.0) << "channel " << channel;
        EXPECT_NEAR(20 * std::log10(level / wantedLevel), 0.0, 1.0) << "channel " << channel << ": " << level << " "
                                                                     << wantedLevel;
    }
}

// The stream's time at virtual clock ms t, between the samples around it
// (-1 before the first).
double streamTimeAt(const std::vector<std::pair<double, double>>& clock, double t) {
    for (size_t i = 1; i < clock.size(); ++i) {
        auto [t0, s0] = clock[i - 1];
        auto [t1, s1] = clock[i];
        if (t0 <= t && t <= t1)
            return s0 + (s1 - s0) * (t - t0) / (t1 - t0);
    }
    return -1;
}

// The sound is heard in step with the stream's time, within a few mixer
// buffers: when the mix's tone starts, the time is where it starts in
// FFmpeg's decode of the fixture; and the time stops (at the end of the
// stream's sound) when the tone in the mix ends.
void expectHeardInStep(const StreamRun& run, const std::string& path) {
    test::TempDirectory dir;
    std::vector<int16_t> reference = test::ffmpegDecode(dir, path, "-vn -ar 44100 -ac 1");
    auto [refFirst, refLast] = testing::soundingSpan(reference, 1);
    auto [first, last] = testing::soundingSpan(run.mix.samples, 2);
    ASSERT_GE(refFirst, 0);
    ASSERT_GE(first, 0) << "the mix is silent";
    ASSERT_FALSE(run.clock.empty());
    // The mixer's buffer is 1024 frames; its rate converter pulls the
    // stream's sound ahead of it, and the stream comes at a live pace:
    // three of them.
    const double bufferMs = 3 * 1024 * 1000.0 / 44100.0;
    double onset = double(first) * 1000.0 / 44100.0, offset = double(last) * 1000.0 / 44100.0;
    EXPECT_NEAR(streamTimeAt(run.clock, onset), double(refFirst) * 1000.0 / 44100.0, bufferMs + 1)
        << "the time when the tone is first heard at " << onset;
    double stopped = run.clock.back().first;
    for (size_t i = run.clock.size(); i-- > 0 && run.clock[i].second == run.clock.back().second;)
        stopped = run.clock[i].first;
    EXPECT_NEAR(stopped, offset, bufferMs + 1) << "the time stopped at " << run.clock.back().second;
}

// Pictures alone: each shows once it is decoded, and the stream's time is
// the picture's. Every tick's stage is FFmpeg's picture of the time the
// script reads, and the time runs to the last picture.
TEST(NetStreamZeroBufferThread, PicturesAloneShowAsTheyCome) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = test::filePictures(path, 64, 48);
    ASSERT_EQ(oracle.pictures.size(), 20u);
    StreamRun run = playFromPeer(path, "live", "        ns.bufferTime = 0;\n",
                                 "if (stream.time * 1000 >= 1900 && !ended) {\n"
                                 "  ended = true; trace('shown', stream.decodedFrames); trace('done');\n"
                                 "}\n",
                                 8000, "    public var ended:Boolean = false;\n");
    ASSERT_FALSE(lineStarting(run.trace, "shown ").empty()) << ::testing::PrintToString(run.trace);
    EXPECT_EQ(bufferEvents(run.trace), Lines{});
    ASSERT_GT(run.stages.size(), 10u);
    size_t index = 0;
    for (auto& [timeMs, stage] : run.stages) {
        if (timeMs == 0)
            continue;  // nothing shown yet
        oracle.due(timeMs, &index);
        EXPECT_EQ(oracle.times[index], timeMs);
        test::expectShowsPicture(stage, oracle.pictures, index, 40.0, "time " + std::to_string(timeMs));
    }
    // Sent 100 ms apart, at most a frame's worth arrives in one tick: most
    // pictures were seen.
    EXPECT_GE(std::atoi(lineStarting(run.trace, "shown ").c_str() + 6), 18) << lineStarting(run.trace, "shown ");
    auto [active, sounding] = engineCounts(run);
    EXPECT_GE(active + 2, run.engine.size());
    EXPECT_EQ(sounding, 0u);
}

// Pictures and PCM sound: the sound plays through the stream's sound
// player (in the mix as FFmpeg decodes it) and its time is the stream's:
// the stage shows FFmpeg's picture of that time (or the one before it,
// when the sound moved on between the update and the script's read).
// The stream sound player plays PCM, MP3 (whose codec reads across the
// messages) and AAC (its configuration first), mono at 22.05 kHz or
// stereo at 44.1 and 48 kHz (the sound on both channels), or with the
// jitter buffer asked for (NetStream.useJitterBuffer) decodes them as its
// output pulls them. On either road the tone is heard in step with the
// time.
struct ZeroBufferSound {
    const char* name;
    const char* file;
    bool jitterBuffer;
};

class NetStreamZeroBufferSound : public ::testing::TestWithParam<ZeroBufferSound> {};

TEST_P(NetStreamZeroBufferSound, TheSoundPlaysAndThePicturesFollowIt) {
    std::string path = testing::netStreamFixture(GetParam().file);
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = test::filePictures(path, 64, 48);
    ASSERT_EQ(oracle.pictures.size(), 20u);
    StreamRun run = playFromPeer(path, "live",
                                 std::string("        ns.bufferTime = 0;\n") +
                                     (GetParam().jitterBuffer ? "        ns.useJitterBuffer = true;\n" : ""),
                                 "if (stream.time * 1000 >= 1950) { if (++after == 10) trace('done'); }\n", 8000,
                                 "    public var after:int = 0;\n");
    ASSERT_NE(std::find(run.trace.begin(), run.trace.end(), "done"), run.trace.end())
        << ::testing::PrintToString(run.trace);
    EXPECT_EQ(bufferEvents(run.trace), Lines{});
    size_t checked = 0, last = 0;
    for (auto& [timeMs, stage] : run.stages) {
        if (timeMs < oracle.times[1])
            continue;
        size_t shown = expectFollowsTheTime(oracle, stage, timeMs);
        EXPECT_GE(test::colourPsnr(stage, oracle.pictures[shown]), 40.0) << "time " << timeMs;
        EXPECT_GE(shown, last) << "time " << timeMs;
        last = shown;
        checked += 1;
    }
    EXPECT_GT(checked, 10u);
    EXPECT_EQ(last, oracle.pictures.size() - 1);
    // From the play queue; the stream sound player played the sound (its
    // jitter buffer's output as much as its decoded buffers).
    auto [active, sounding] = engineCounts(run);
    EXPECT_GE(active + 2, run.engine.size());
    EXPECT_GT(sounding, 10u);
    expectHoldsTheSound(run.mix, path, 1500);
    expectHeardInStep(run, path);
}

INSTANTIATE_TEST_SUITE_P(Files, NetStreamZeroBufferSound,
                         ::testing::Values(ZeroBufferSound{"Pcm", "spark_pcm.flv", false},
                                           ZeroBufferSound{"Mp3", "spark_mp3.flv", false},
                                           ZeroBufferSound{"Aac", "spark_aac.flv", false},
                                           ZeroBufferSound{"Mp3Stereo44k", "spark_mp3_44k_stereo.flv", false},
                                           ZeroBufferSound{"AacStereo48k", "spark_aac_48k_stereo.flv", false},
                                           ZeroBufferSound{"PcmJitterBuffer", "spark_pcm.flv", true},
                                           ZeroBufferSound{"Mp3JitterBuffer", "spark_mp3.flv", true},
                                           ZeroBufferSound{"AacJitterBuffer", "spark_aac.flv", true}),
                         [](const ::testing::TestParamInfo<ZeroBufferSound>& info) {
                             return std::string(info.param.name);
                         });

// The server sends its stream anew ("NetStream.Play.Reset", then
// "NetStream.Play.Start": a play list's next item, its times from 0 again):
// what played of the first goes, and the stream's time starts afresh from
// the second's first message. Its pictures show at their times as FFmpeg
// decodes them, and its sound plays through the sound player again.
TEST(NetStreamZeroBufferThread, APlayResetStartsTheStreamAfresh) {
    std::string path = testing::netStreamFixture("spark_pcm.flv");
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = test::filePictures(path, 64, 48);
    ASSERT_EQ(oracle.pictures.size(), 20u);
    StreamRun run = playFromPeer(
        path, "reset",
        "        ns.bufferTime = 0;\n"
        "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          if (e.info.code == 'NetStream.Play.Reset') { self.reset = true; trace('reset', Math.round(ns.time * 1000)); }\n"
        "        });\n",
        "if (reset && !back && stream.time < 0.5) { back = true; trace('back', Math.round(stream.time * 1000)); }\n"
        "if (back && stream.time * 1000 >= 1900 && !ended) {\n"
        "  ended = true; trace('end', stream.decodedFrames); trace('done');\n"
        "}\n",
        12000,
        "    public var reset:Boolean = false;\n    public var back:Boolean = false;\n"
        "    public var ended:Boolean = false;\n");
    Lines codes = testing::codesOf(run.trace);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Play.Reset"), 1) << ::testing::PrintToString(codes);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Play.Start"), 2) << ::testing::PrintToString(codes);
    // The stream's time is the new play's already when the script hears
    // of the reset.
    EXPECT_EQ(lineStarting(run.trace, "reset "), "reset 0") << ::testing::PrintToString(run.trace);
    ASSERT_FALSE(lineStarting(run.trace, "back ").empty()) << ::testing::PrintToString(run.trace);
    ASSERT_FALSE(lineStarting(run.trace, "end ").empty()) << ::testing::PrintToString(run.trace);
    // Both plays' pictures were decoded: more than one play holds (a
    // sanitized build on a loaded machine may skip a few that came late).
    EXPECT_GT(std::atoi(lineStarting(run.trace, "end ").c_str() + 4), 24) << lineStarting(run.trace, "end ");
    EXPECT_EQ(bufferEvents(run.trace), Lines{});
    // After the reset the stage follows the second play from its start.
    auto at = std::find_if(run.trace.begin(), run.trace.end(), [](const std::string& l) { return l.rfind("back ", 0) == 0; });
    size_t before = size_t(std::count_if(run.trace.begin(), at, [](const std::string& l) { return l.rfind("t ", 0) == 0; }));
    size_t checked = 0, last = 0;
    for (size_t i = before; i < run.stages.size(); ++i) {
        auto& [timeMs, stage] = run.stages[i];
        if (timeMs < oracle.times[1])
            continue;
        size_t shown = expectFollowsTheTime(oracle, stage, timeMs);
        EXPECT_GE(shown, last) << "time " << timeMs;
        last = shown;
        checked += 1;
    }
    EXPECT_GT(checked, 10u);
    // The tone of both plays, one after the other (between them the sound
    // player's cushion fills again).
    ASSERT_EQ(run.mix.channels, 2);
    int64_t sounds = test::firstSoundingFrame(run.mix.samples), ends = test::lastSoundingFrame(run.mix.samples);
    ASSERT_GE(sounds, 0) << "the mix is silent";
    // More than one play's 2 s (a slow machine's sound player catches up
    // some: a sanitized build at a load of 60 kept 2.97 s of the 4).
    EXPECT_GE((ends - sounds) * 1000 / 44100, 2500);
    for (int64_t from : std::vector<int64_t>{sounds + 4410, ends - 4410 - 44100}) {
        auto [level, pitch] = toneOf(run.mix.samples, 2, from, from + 44100);
        EXPECT_NEAR(pitch, 440.0, 5.0) << from;
        EXPECT_GT(level, 1000.0) << from;
    }
}

// A seek sent to the server flushes the stream, which then holds: what
// the server sent before it heard of the seek (here five tags of where
// it was, a moment before its reply) goes as it comes, and the stream
// plays what the server sends after its "NetStream.Play.Start": the stage
// never shows a picture of before the seek again, and then shows FFmpeg's
// picture of the stream's time from the seek's key frame on.
TEST(NetStreamZeroBufferThread, WhatComesBetweenASeekAndTheServersStartGoes) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = test::filePictures(path, 64, 48);
    ASSERT_EQ(oracle.pictures.size(), 20u);
    StreamRun run = playFromPeer(
        path, "seekable", "        ns.bufferTime = 0;\n",
        "if (!sought && stream.time >= 1.2) { sought = true; trace('seek', Math.round(stream.time * 1000)); stream.seek(0); }\n"
        "else if (sought && stream.time * 1000 >= 1900 && !ended) {\n"
        "  ended = true; trace('end', stream.decodedFrames); trace('done');\n"
        "}\n",
        12000, "    public var sought:Boolean = false;\n    public var ended:Boolean = false;\n");
    std::string seek = lineStarting(run.trace, "seek ");
    ASSERT_FALSE(seek.empty()) << ::testing::PrintToString(run.trace);
    ASSERT_FALSE(lineStarting(run.trace, "end ").empty()) << ::testing::PrintToString(run.trace);
    Lines codes = testing::codesOf(run.trace);
    ASSERT_NE(std::find(codes.begin(), codes.end(), "NetStream.Play.Reset"), codes.end());
    int64_t seekMs = std::atoll(seek.c_str() + 5);
    auto at = std::find(run.trace.begin(), run.trace.end(), seek);
    size_t before = size_t(std::count_if(run.trace.begin(), at, [](const std::string& l) { return l.rfind("t ", 0) == 0; }));
    ASSERT_LT(before, run.stages.size());
    // From the seek the time goes back, and no picture after the seek's
    // time shows until the stream plays past it again.
    bool again = false;
    size_t checked = 0;
    for (size_t i = before; i < run.stages.size(); ++i) {
        auto& [timeMs, stage] = run.stages[i];
        size_t shown = likestPicture(oracle, stage);
        if (!again) {
            EXPECT_LE(oracle.times[shown], seekMs) << "time " << timeMs << " shows " << shown;
            EXPECT_LE(timeMs, seekMs) << "the stream played what the server sent before the seek";
        }
        again = again || (timeMs > 0 && timeMs < 500);
        if (again && timeMs >= oracle.times[1]) {
            expectFollowsTheTime(oracle, stage, timeMs);
            checked += 1;
        }
    }
    EXPECT_TRUE(again);
    EXPECT_GT(checked, 10u);
}

// A buffer time of 2 s, changed to 0 while the stream plays: what the
// buffer held goes to the play queue and plays on from there (nothing is
// lost: every picture is decoded and the time runs to the end), and the
// buffer's length is then the play queue's, a little of a live stream.
TEST(NetStreamZeroBufferThread, ABufferTimeOfTwoTurnedToZeroPlaysOn) {
    std::string path = testing::netStreamFixture("spark_pcm_5s.flv");
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = test::filePictures(path, 64, 48);
    ASSERT_EQ(oracle.pictures.size(), 50u);
    StreamRun run = playFromPeer(
        path, "live", "        ns.bufferTime = 2;\n",
        "if (!switched && stream.time >= 1) {\n"
        "  switched = true; trace('held', Math.round(stream.bufferLength * 10)); stream.bufferTime = 0;\n"
        "  trace('switched', Math.round(stream.time * 1000), Math.round(stream.bufferLength * 10));\n"
        "} else if (switched && ++after == 20) {\n"
        "  trace('playing', Math.round(stream.bufferLength * 1000));\n"
        "}\n"
        "if (stream.time * 1000 >= 4900 && !ended) { ended = true; trace('end', stream.decodedFrames); trace('done'); }\n",
        15000, "    public var switched:Boolean = false;\n    public var ended:Boolean = false;\n"
               "    public var after:int = 0;\n");
    ASSERT_FALSE(lineStarting(run.trace, "end ").empty()) << ::testing::PrintToString(run.trace);
    // Full once, at 2 s buffered; nothing after the change.
    EXPECT_EQ(bufferEvents(run.trace), Lines{"NetStream.Buffer.Full"}) << ::testing::PrintToString(run.trace);
    // The buffer held its 2 s (give or take a tag) when it changed, and the
    // play queue all of it at once.
    std::string held = lineStarting(run.trace, "held ");
    ASSERT_FALSE(held.empty());
    EXPECT_GE(std::atoi(held.c_str() + 5), 18) << held;
    std::string switched = lineStarting(run.trace, "switched ");
    ASSERT_FALSE(switched.empty());
    EXPECT_GE(std::atoi(switched.c_str() + switched.rfind(' ')), std::atoi(held.c_str() + 5)) << switched;
    // Later only what arrived ahead of the sound waits (the sound player
    // keeps its cushion of its own).
    std::string playing = lineStarting(run.trace, "playing ");
    ASSERT_FALSE(playing.empty());
    EXPECT_LT(std::atoi(playing.c_str() + 8), 300) << playing;
    EXPECT_EQ(lineStarting(run.trace, "end "), "end 50");
    size_t last = 0;
    for (auto& [timeMs, stage] : run.stages) {
        if (timeMs < oracle.times[1])
            continue;  // none shown yet
        size_t shown = likestPicture(oracle, stage);
        EXPECT_GE(shown, last) << "time " << timeMs;
        last = std::max(last, shown);
    }
    EXPECT_GE(last, 48u);
    // The media buffer until the change, the play queue and the sound
    // player after it.
    size_t change = 0;
    while (change < run.engine.size() && !run.engine[change].first)
        change += 1;
    ASSERT_LT(change, run.engine.size());
    EXPECT_GT(change, 15u);
    for (size_t i = 0; i < change; ++i)
        EXPECT_FALSE(run.engine[i].second) << i;
    size_t sounding = 0;
    for (size_t i = change; i < run.engine.size(); ++i) {
        EXPECT_TRUE(run.engine[i].first) << i;
        sounding += run.engine[i].second;
    }
    EXPECT_GT(sounding, 20u);
    expectHoldsTheSound(run.mix, path, 4000);
}

// The other way: a stream without a buffer given one of 1 s while it
// plays buffers again from there: what waits in the play queue moves to
// the buffer, the clock stands until it holds its second
// ("NetStream.Buffer.Full"), then plays on from where it stood, and every
// picture is decoded.
TEST(NetStreamZeroBufferThread, ABufferTimeGivenWhilePlayingBuffersAgain) {
    std::string path = testing::netStreamFixture("spark_pcm_5s.flv");
    ASSERT_FALSE(path.empty());
    StreamRun run = playFromPeer(
        path, "live", "        ns.bufferTime = 0;\n",
        "if (!switched && stream.time >= 1) {\n"
        "  switched = true; stream.bufferTime = 1; trace('switched', Math.round(stream.time * 1000));\n"
        "}\n"
        "if (stream.time * 1000 >= 4900 && !ended) { ended = true; trace('end', stream.decodedFrames); trace('done'); }\n",
        15000, "    public var switched:Boolean = false;\n    public var ended:Boolean = false;\n");
    ASSERT_FALSE(lineStarting(run.trace, "end ").empty()) << ::testing::PrintToString(run.trace);
    EXPECT_EQ(lineStarting(run.trace, "end "), "end 50");
    // Full once, then (the server's end of the stream reached the buffer)
    // its flush, and empty only once it played out.
    Lines events = bufferEvents(run.trace);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], "NetStream.Buffer.Full");
    EXPECT_EQ(std::count(events.begin(), events.end(), "NetStream.Buffer.Full"), 1) << ::testing::PrintToString(events);
    auto empty = std::find(events.begin(), events.end(), "NetStream.Buffer.Empty");
    EXPECT_TRUE(empty == events.end() || std::find(events.begin(), empty, "NetStream.Buffer.Flush") != empty)
        << ::testing::PrintToString(events);
    // The clock stood from the change until the buffer was full.
    std::string switched = lineStarting(run.trace, "switched ");
    ASSERT_FALSE(switched.empty());
    int64_t at = std::atoll(switched.c_str() + 9);
    auto change = std::find_if(run.trace.begin(), run.trace.end(), [](const std::string& l) { return l.rfind("switched ", 0) == 0; });
    auto full = std::find(change, run.trace.end(), "status NetStream.Buffer.Full");
    ASSERT_NE(full, run.trace.end());
    size_t standing = 0;
    for (auto it = change; it != full; ++it)
        if (it->rfind("t ", 0) == 0) {
            EXPECT_LE(std::abs(std::atoll(it->c_str() + 2) - at), 100) << *it;
            standing += 1;
        }
    EXPECT_GE(standing, 2u);
    // The play queue until the change, the media buffer after it.
    size_t active = 0;
    for (auto [a, sound] : run.engine)
        active += a;
    EXPECT_GT(active, 5u);
    EXPECT_FALSE(run.engine.back().first);
    EXPECT_FALSE(run.engine.back().second);
}

// Paused at once, the stream takes what the server sends (here all of it
// at once) into the play queue and feeds nothing: its length and bytes
// are what ffprobe reads of the file's tags; a step finds no buffer to
// step in (nothing happens); resumed, it plays all of it, the sound into
// the mix.
// Given a buffer of 1 s before the resume instead, it plays what it held
// from its media buffer: full at once, every picture decoded, the sound
// through the decoder's track.
class NetStreamZeroBufferPause : public ::testing::TestWithParam<bool> {};

TEST_P(NetStreamZeroBufferPause, APausedStreamHoldsWhatComesAndPlaysItOnResume) {
    bool buffered = GetParam();
    std::string path = testing::netStreamFixture("spark_pcm.flv");
    ASSERT_FALSE(path.empty());
    int64_t videoBytes = 0, audioBytes = 0, lastVideo = 0, lastAudio = 0, pictures = 0;
    auto streams = test::probeStreams(path);
    int32_t video = streams[0]["codec_type"] == "video" ? 0 : 1;
    for (const test::ProbedPacket& p : test::probePackets(path)) {
        // Each tag's payload is its codec's packet after one header byte.
        (p.stream == video ? videoBytes : audioBytes) += p.size + 1;
        (p.stream == video ? lastVideo : lastAudio) = std::max(p.stream == video ? lastVideo : lastAudio, p.dts);
        pictures += p.stream == video;
    }
    StreamRun run = playFromPeer(
        path, "all",
        "        ns.bufferTime = 0;\n"
        // Paused as the server starts: what it sends next waits.
        "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          if (e.info.code == 'NetStream.Play.Start') ns.pause();\n"
        "        });\n",
        "if (!resumed && ++waited == 20) {\n"
        "  trace('held', Math.round(stream.bufferLength * 1000), stream.info.videoBufferByteLength,\n"
        "        stream.info.audioBufferByteLength, Math.round(stream.time * 1000), stream.decodedFrames);\n"
        "  stream.step(1);\n"
        "} else if (!resumed && waited == 25) {\n"
        "  resumed = true;" + std::string(buffered ? " stream.bufferTime = 1;" : "") + " stream.resume();\n"
        "} else if (resumed && stream.decodedFrames == " + std::to_string(pictures) + " && !ended) {\n"
        "  ended = true; trace('end', Math.round(stream.bufferLength * 1000)); trace('done');\n"
        "}\n",
        10000, "    public var waited:int = 0;\n    public var resumed:Boolean = false;\n"
               "    public var ended:Boolean = false;\n");
    EXPECT_EQ(lineStarting(run.trace, "held "), "held " + std::to_string(std::max(lastVideo, lastAudio)) + " " +
                                                    std::to_string(videoBytes) + " " + std::to_string(audioBytes) +
                                                    " 0 0")
        << ::testing::PrintToString(run.trace);
    ASSERT_FALSE(lineStarting(run.trace, "end ").empty()) << ::testing::PrintToString(run.trace);
    EXPECT_EQ(testing::linesStarting(run.trace, "status NetStream.Step."), Lines{});
    auto [active, sounding] = engineCounts(run);
    if (!buffered) {
        // All of it in the play queue, played by the sound player.
        EXPECT_EQ(lineStarting(run.trace, "end "), "end 0");
        EXPECT_GE(active + 2, run.engine.size());
        EXPECT_GT(sounding, 5u);
        EXPECT_EQ(bufferEvents(run.trace), Lines{});
    } else {
        // The play queue while paused, the media buffer from the resume.
        EXPECT_GE(active, 20u);
        EXPECT_LE(active, 26u);
        EXPECT_EQ(sounding, 0u);
        EXPECT_FALSE(run.engine.back().first);
        Lines events = bufferEvents(run.trace);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0], "NetStream.Buffer.Full");
    }
    expectHoldsTheSound(run.mix, path, buffered ? 1800 : 1000);
}

INSTANTIATE_TEST_SUITE_P(Resumes, NetStreamZeroBufferPause, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithABuffer" : "WithoutABuffer";
                         });

// The player is reset while a server's stream plays (buffer time 0: the
// data feeder and the stream's sound player; 1 s: the decoding pipeline;
// all the server's tags at once with a buffer of 0.1 s): the stream is
// closed at once (it plays and decodes nothing), its sound stops within
// one mixer buffer and the server's process ends with its one client.
struct PlayerReset {
    const char* name;
    const char* file;
    const char* bufferTime;
    const char* streamName;
};

class NetStreamPlayerReset : public ::testing::TestWithParam<PlayerReset> {};

TEST_P(NetStreamPlayerReset, EndsThePlayingStreamAndItsConnection) {
    const PlayerReset& c = GetParam();
    std::string path = testing::netStreamFixture(c.file);
    ASSERT_FALSE(path.empty());
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"media", path});
    ASSERT_GT(peer.port(), 0);
    std::string script = testing::serverStream(
        "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/media",
        std::string("        ns.client = {};\n"
                    "        var v:Video = new Video(64, 48); self.addChild(v); v.attachNetStream(ns);\n"
                    "        ns.bufferTime = ") +
            c.bufferTime + ";\n        ns.play('" + c.streamName + "');\n");
    testing::MovieFile file(testing::soundScriptProgram(script, "", testing::kStreamMember),
                            "movie width=64 height=48 rate=10 version=20 class=Main\nframe count=600\n");
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    constexpr int64_t kResetMs = 1500;
    bool played = false, gone = false;
    test::TempDirectory dir;
    test::Pcm mix = test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        for (int64_t t = 0; t < kResetMs + 1500; t += 10) {
            if (t == kResetMs) {
                std::vector<NetStreamCore*> streams = NetStreamService::streamsOf(driver.player());
                played = !streams.empty() && streams.back()->timeMs() > 0;
                enterPlayer(driver.player(), [&] { driver.player()->reset(CorePlayer::ResetScope::Full); });
                gone = true;
                for (NetStreamCore* core : NetStreamService::streamsOf(driver.player()))
                    gone = gone && core->source() == NetStreamCore::Source::None && !core->decoding();
            }
            driver.advance(10);
            usleep(10000);
        }
    });
    EXPECT_TRUE(played);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(peer.exitsWithin(5000));
    ASSERT_EQ(mix.channels, 2);
    int64_t first = test::firstSoundingFrame(mix.samples), last = test::lastSoundingFrame(mix.samples);
    ASSERT_GE(first, 0) << "the mix is silent";
    EXPECT_LT(last * 1000 / 44100, kResetMs + 100);
}

INSTANTIATE_TEST_SUITE_P(Resets, NetStreamPlayerReset,
                         ::testing::Values(PlayerReset{"SoundPlayer", "spark_mp3.flv", "0", "live"},
                                           PlayerReset{"Pipeline", "spark_aac.flv", "1", "live"},
                                           PlayerReset{"AllAtOnce", "avc_mp3_long_gop.flv", "0.1", "all"}),
                         [](const ::testing::TestParamInfo<PlayerReset>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace zero_buffer_test
}  // namespace tuvo
