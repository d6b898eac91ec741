// The sound of a NetStream: what the WAV sink received is the stream's
// sound, and it is heard in step with the stream's clock (which the pictures
// follow): the tone that starts 1 s into the file starts in the output
// when the stream's time passes 1 s, within one mixer buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"

namespace tuvo {
namespace {

using testing::soundingSpan;

struct SoundCase {
    const char* name;
    const char* audio;      // ffmpeg's encoder
    const char* video;      // ffmpeg's encoder options
    const char* container;  // ffmpeg's muxer (and the file's extension)
    // ffmpeg's options to read the file (its own: an MP4's edit list hides
    // the AAC encoder's priming frame, as the player's reader does).
    const char* decodeOptions;
};

// 1 s of silence, then a tone; pictures beside it.
std::string delayedToneFixture(const SoundCase& c) {
    std::string name = std::string("delayed_tone_") + c.name + "." + c.container;
    return test::ffmpegFixture(name, "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi "
                                     "-i sine=frequency=440:sample_rate=22050,adelay=1000 -t 2.5 " +
                                         std::string(c.video) + " -c:a " + c.audio + " -ar 22050 -ac 1 -f " +
                                         c.container);
}

// FFmpeg's decode of the file's sound: mono 16-bit at 22050 Hz.
std::vector<int16_t> ffmpegSound(const std::string& path, const std::string& options) {
    std::string raw = test::commandOutput("ffmpeg -nostdin -loglevel error " + options + " -i '" + path +
                                          "' -map 0:a -f s16le -ac 1 -ar 22050 -");
    std::vector<int16_t> out(raw.size() / 2);
    std::memcpy(out.data(), raw.data(), out.size() * 2);
    return out;
}

// A movie that plays the file on a local connection's stream and runs
// `everyFrame` at every frame.
std::string playingProgram(const std::string& path, const std::string& everyFrame) {
    return testing::soundScriptProgram(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc);\n"
        "      stream.play('" + testing::fileUrl(path) + "');\n",
        everyFrame, testing::kStreamMember);
}

class NetStreamSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(NetStreamSound, TheToneIsHeardWhenTheStreamsTimeReachesIt) {
    std::string path = delayedToneFixture(GetParam());
    ASSERT_FALSE(path.empty());
    std::string program = playingProgram(path, "trace('t', Math.round(stream.time * 1000));");
    test::TempDirectory dir;
    testing::MovieFile file(program, testing::kSoundScriptMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    // (virtual clock ms, stream time ms) at every frame.
    std::vector<std::pair<double, double>> clock;
    test::Pcm out = test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        driver.takeTrace();
        for (int32_t frame = 0; frame < 40; ++frame) {
            driver.frames(1);
            for (const std::string& line : driver.takeTrace())
                if (line.rfind("t ", 0) == 0)
                    clock.emplace_back(double(driver.now()), std::stod(line.substr(2)));
        }
    });
    ASSERT_EQ(out.rate, 44100);
    ASSERT_EQ(out.channels, 2);
    // Where the tone is in FFmpeg's decode (the codec's delay included), in
    // the stream's time, and where it was heard, in the virtual clock's.
    auto [refFirst, refLast] = soundingSpan(ffmpegSound(path, GetParam().decodeOptions), 1);
    ASSERT_GE(refFirst, 0);
    double toneMs = double(refFirst) * 1000.0 / 22050.0;
    auto [onset, last] = soundingSpan(out.samples, 2);
    ASSERT_GE(onset, 0);
    double heardMs = double(onset) * 1000.0 / 44100.0;
    // When the stream's time passed the tone.
    double dueMs = testing::clockWhenStreamReached(clock, toneMs);
    ASSERT_GE(dueMs, 0) << "the stream's time never reached the tone";
    // One mixer buffer is 1024 frames.
    const double bufferMs = 1024 * 1000.0 / 44100.0;
    EXPECT_NEAR(heardMs, dueMs, bufferMs + 1) << GetParam().name;
    // And all of it is heard.
    EXPECT_NEAR(double(last - onset) / 44.1, double(refLast - refFirst) / 22.05, bufferMs + 1) << GetParam().name;
}

// The stream's sound is decoded on the decoder's own thread, and a run on
// the virtual clock waits for it before it reads: two runs of the same
// file hear the same samples at the same frames.
TEST(NetStreamSoundRuns, EveryRunHearsTheSameSamples) {
    SoundCase c{"Mp3", "libmp3lame", "-c:v flv -g 8", "flv", ""};
    std::string path = delayedToneFixture(c);
    ASSERT_FALSE(path.empty());
    std::string program = playingProgram(path, "");
    testing::MovieFile file(program, testing::kSoundScriptMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    std::vector<std::vector<int16_t>> runs;
    for (int32_t run = 0; run < 2; ++run) {
        test::TempDirectory dir;
        test::Pcm out = test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) { driver.frames(40); });
        runs.push_back(out.samples);
    }
    ASSERT_FALSE(runs[0].empty());
    auto [onset, last] = soundingSpan(runs[0], 2);
    EXPECT_GE(onset, 0);
    EXPECT_GT(last, onset);
    EXPECT_TRUE(runs[0] == runs[1]) << "the runs differ";
}

constexpr const char* kSorenson = "-c:v flv -g 8";
constexpr const char* kH264 = "-c:v libx264 -preset fast -g 8 -pix_fmt yuv420p";

const SoundCase kSoundCases[] = {
    {"Pcm", "pcm_s16le", kSorenson, "flv", ""},
    {"Mp3", "libmp3lame", kSorenson, "flv", ""},
    {"Adpcm", "adpcm_swf", kSorenson, "flv", ""},
    {"Aac", "aac", kSorenson, "flv", ""},
    {"H264AacMp4", "aac", kH264, "mp4", ""},
    {"AacMp4", "aac", "-vn", "mp4", ""},
};

INSTANTIATE_TEST_SUITE_P(Codecs, NetStreamSound, ::testing::ValuesIn(kSoundCases),
                         [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo
