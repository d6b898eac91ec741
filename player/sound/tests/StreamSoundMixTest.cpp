// A movie's stream sound mixed into the headless shell's WAV file: each
// frame's block is heard while that frame shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/sound/tests/SoundTestSupport.h"
#include "platform/linux/player/tests/PrivateBusSupport.h"

namespace tuvo {
namespace {

using test::TempDirectory;

TEST(StreamSoundMix, EachFramesBlockIsHeardWhileTheFrameShows) {
    TempDirectory dir;
    // Two seconds of steps: a level of its own for every tenth of a second.
    std::string wav = dir.file("steps.wav");
    ASSERT_TRUE(test::ffmpeg("-f lavfi -i \"aevalsrc=0.02*(1+floor(t*10)):s=44100:d=2\" -c:a pcm_s16le -bitexact '" +
                             wav + "'"));
    test::Pcm source = test::readWav(wav);
    ASSERT_EQ(source.frames(), 88200);
    std::string movie = dir.file("movie.swf");
    test::writeFileBytes(movie, test::compileDescription("movie width=20 height=20 rate=10 version=10\n"
                                                         "sound S file=" + wav + "\n"
                                                         "frame\n  stream S\nframe count=24\n"));
    std::map<int32_t, uint64_t> shown;  // frame -> when it was processed (ms)
    test::Pcm out = test::playMovieToWav(movie, dir, 0, [&](PlayerDriver& driver) {
        driver.onFrame([&](int32_t frame) { shown[frame] = driver.now(); });
        driver.advance(3000);
    });
    ASSERT_GE(shown.size(), 20u);
    // The driver counts the frames processed after the first, which the
    // load showed a period before them.
    ASSERT_EQ(shown.begin()->first, 1);
    uint64_t first = shown.begin()->second - 100;
    for (auto [frame, ms] : shown) {
        int32_t block = frame;  // the stream's first block came with the first frame, at the load
        if (block >= 20)
            break;
        // Somewhat into the frame: its block plays (a channel joins the
        // mix within a buffer of 1024 frames).
        int64_t at = int64_t(ms) * 441 / 10 + 1500;
        int16_t expected = source.samples[size_t(block * 4410 + 200)];
        EXPECT_EQ(out.samples[size_t(at) * 2], expected) << "frame " << frame;
        EXPECT_EQ(out.samples[size_t(at) * 2 + 1], expected) << "frame " << frame;
    }
    // The stream's twenty blocks and no more, until the movie's 25 frames
    // loop and it starts again (with the second frame: the first of a
    // loop is reached by a seek, which starts no stream).
    int64_t end = int64_t(first) * 441 / 10 + 20 * 4410 + 1024;
    int64_t again = test::firstSoundingFrame(out.samples, end);
    EXPECT_GE(again, int64_t(first) * 441 / 10 + 25 * 4410);
    EXPECT_LT(again, int64_t(first) * 441 / 10 + 26 * 4410 + 1024);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

TEST(StreamSoundMix, AnMp3StreamPlaysWholeAcrossItsBlocks) {
    TempDirectory dir;
    std::string wav = dir.file("chirp.wav"), mp3 = dir.file("chirp.mp3");
    ASSERT_TRUE(test::ffmpeg("-f lavfi -i \"aevalsrc=0.4*sin(2*PI*(200+300*t)*t+1)|0.3*sin(2*PI*(300+200*t)*t):"
                             "s=44100:d=1.5\" -c:a pcm_s16le -bitexact '" + wav + "'"));
    ASSERT_TRUE(runCommand("lame --quiet -t -b 128 '" + wav + "' '" + mp3 + "'"));
    std::vector<int16_t> ref = test::ffmpegDecode(dir, mp3);
    std::string movie = dir.file("movie.swf");
    test::writeFileBytes(movie, test::compileDescription("movie width=20 height=20 rate=12 version=10\n"
                                                         "sound S file=" + mp3 + "\n"
                                                         "frame\n  stream S\nframe count=40\n"));
    test::Pcm out = test::playMovieToWav(movie, dir, 2500);
    // The blocks' frames follow one another without a gap: the decode of
    // the whole file, within another decoder's rounding.
    int64_t start = test::bestOffset(ref, out.samples, 0, 44100 * 2, 2, 8192) / 2;
    EXPECT_GT(test::snrDb(ref, out.samples, start * 2), 40.0);
}

}  // namespace
}  // namespace tuvo

#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

// The frames of a timeline with a stream sound follow the sound, not the
// frame clock: a stream cut in blocks of a tenth of a second keeps the
// timeline at ten frames a second when script sets the rate to 30 (frames
// held until their blocks are heard) and when it sets 5 (two frames a tick
// to keep up); at the movie's own rate nothing changes.
// A movie at 10 frames a second with a stream sound of five seconds from
// its first frame, whose script sets the rate and traces each frame shown
// ("frame time").
std::unique_ptr<testing::MovieFile> streamSoundMovie(TempDirectory& dir, int rate) {
    std::string wav = dir.file("long.wav");
    EXPECT_TRUE(test::ffmpeg("-f lavfi -i \"aevalsrc=0.2*sin(2*PI*330*t):s=44100:d=5\" -c:a pcm_s16le -bitexact '" + wav +
                             "'"));
    return std::make_unique<testing::MovieFile>("package {\n"
                                "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.utils.*;\n"
                                "  public class Main extends MovieClip {\n"
                                "    public function Main() {\n"
                                "      stage.frameRate = " + std::to_string(rate) + ";\n"
                                "      addEventListener('enterFrame', function(e:Event):void {\n"
                                "        trace(currentFrame + ' ' + getTimer());\n"
                                "      });\n"
                                "    }\n"
                                "  }\n"
                                "}\n",
                                "movie width=20 height=20 rate=10 version=10 class=Main\n"
                                "sound S file=" + wav + "\nframe\n  stream S\nframe count=150\n");
}

TEST(StreamSoundMix, TheTimelineFollowsItsStreamSoundWhateverTheFrameRate) {
    TempDirectory dir;
    for (int rate : {10, 30, 5}) {
        SCOPED_TRACE(rate);
        std::unique_ptr<testing::MovieFile> movie = streamSoundMovie(dir, rate);
        testing::MovieFile& file = *movie;
        ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
        std::vector<std::string> trace;
        test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
            driver.advance(3000);
            trace = driver.takeTrace();
        });
        ASSERT_FALSE(trace.empty());
        int frame = 0, first = -1, at = 0;
        for (const std::string& line : trace) {
            std::sscanf(line.c_str(), "%d %d", &frame, &at);
            if (first < 0)
                first = at;
        }
        // The last frame shown is the one whose block was heard then: a
        // frame a tenth of a second from the first.
        EXPECT_NEAR(double(frame), 1.0 + (at - first + 100) / 100.0, 1.5) << trace.back();
    }
}

// The login manager's sleep notice on the system bus reaches the running
// player: PrepareForSleep(true) marks the system asleep (timelines then
// stop waiting for their stream sounds), PrepareForSleep(false) awake.
TEST(StreamSoundMix, TheLoginManagersSleepNoticeReachesThePlayer) {
    testing::PrivateSystemBus bus;
    ASSERT_TRUE(bus.start()) << "dbus-daemon gave no address";
    const char* script = std::getenv("TUVO_LOGIND_FAKE");
    ASSERT_NE(script, nullptr);
    testing::Child logind;
    ASSERT_TRUE(logind.start({"/usr/bin/python3", script, bus.address}));
    ASSERT_EQ(testing::lineOf(logind.out), "ready");
    TempDirectory dir;
    std::unique_ptr<testing::MovieFile> movie = streamSoundMovie(dir, 30);
    ASSERT_TRUE(movie->compiled->record) << movie->compiled->errors;
    std::vector<bool> sleeping;
    test::playMovieToWav(movie->moviePath, dir, 0, [&](PlayerDriver& driver) {
        driver.advance(200);
        sleeping.push_back(driver.player()->lifecycle().isSystemSleeping());
        for (const char* notice : {"1", "0"}) {
            ASSERT_TRUE(logind.say(notice));
            ASSERT_EQ(testing::lineOf(logind.out), "sent");
            // The daemon passes the signal on; a few ticks read it.
            for (int i = 0; i < 50 && driver.player()->lifecycle().isSystemSleeping() != (notice[0] == '1'); ++i)
                driver.advance(100);
            sleeping.push_back(driver.player()->lifecycle().isSystemSleeping());
        }
    });
    logind.stop();
    EXPECT_EQ(sleeping, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace tuvo
