// How a played file's stream sets its decoder up from what it holds first:
// a file of neither sound nor pictures ends with its stop alone, and sets
// up no decoder; sound that begins a little after the first picture is set
// up with it (its silence until then is a gap from the picture's time),
// sound that begins well after is set up when it comes, and either is heard
// at its time. Fixtures are ffmpeg's, the sound read from the WAV sink.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/netstream/NetStreamService.h"
#include "player/net/netstream/StreamMediaBuffer.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace net_stream_format_set_up_test {

using testing::Lines;

const char kVideoMovie[] = "movie width=64 height=48 rate=10 version=20 class=Main\nframe count=80\n";
const char kTraceTime[] = "trace('t', Math.round(stream.time * 1000));";

NetStreamCore* engineOf(PlayerDriver& driver) {
    std::vector<NetStreamCore*> streams = NetStreamService::streamsOf(driver.player());
    return streams.size() == 1 ? streams[0] : nullptr;
}

int64_t streamTimeOf(const Lines& lines) {
    int64_t t = -1;
    for (const std::string& line : lines)
        if (line.rfind("t ", 0) == 0)
            t = std::stoll(line.substr(2));
    return t;
}

// The ms of the first sample louder than a whisper (-1: silence).
double firstSoundMs(const test::Pcm& pcm) {
    for (size_t i = 0; i < pcm.samples.size(); ++i)
        if (std::abs(int32_t(pcm.samples[i])) > 256)
            return double(i / size_t(pcm.channels)) * 1000.0 / pcm.rate;
    return -1;
}

TEST(NetStreamSetUp, AStreamOfNeitherSoundNorPicturesEndsWithItsStopAlone) {
    // The metadata ffmpeg's FLV muxer wrote for a file of sound and
    // pictures, alone in a file.
    std::string media = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(media.empty());
    std::vector<uint8_t> metadata;
    for (const std::unique_ptr<MediaMessage>& m : test::readFlvMessages(media))
        if (m->isData() && metadata.empty())
            metadata.assign(m->payload(), m->payload() + m->length());
    ASSERT_FALSE(metadata.empty());
    test::TempDirectory dir;
    std::string path = dir.file("metadata_only.flv");
    test::writeFileBytes(path, test::flvWithScriptData(metadata));
    testing::MovieFile file(testing::statusTracingPlay(path, ""), kVideoMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    Lines trace;
    bool decoding = true;
    test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        driver.frames(30);
        trace = driver.takeTrace();
        decoding = engineOf(driver) && engineOf(driver)->decoding();
    });
    Lines codes = testing::linesStarting(trace, "status ");
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), "status NetStream.Play.Start");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "status NetStream.Play.Stop"), 1)
        << ::testing::PrintToString(codes);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "status NetStream.Play.Failed"), 0)
        << ::testing::PrintToString(codes);
    EXPECT_FALSE(decoding) << "a decoder was set up for nothing";
}

struct LateSoundCase {
    const char* name;
    const char* fixture;
    const char* arguments;  // empty: the shared fixture of the name
    int64_t soundMs;         // the first sound message's time
};

class NetStreamLateSound : public ::testing::TestWithParam<LateSoundCase> {};

// Sound that begins a little after the first picture (the decoder set up
// with it, a gap before it) and well after (set up when it comes): the
// stream ends up playing the sound's format, and the sound is heard when
// the stream's time reaches it.
TEST_P(NetStreamLateSound, TheSoundIsSetUpByItsDistanceAndHeardAtItsTime) {
    const LateSoundCase& c = GetParam();
    std::string path = *c.arguments ? test::ffmpegFixture(c.fixture, c.arguments) : testing::netStreamFixture(c.fixture);
    ASSERT_FALSE(path.empty());
    std::vector<test::ProbedPacket> sound = test::probePackets(path, "-select_streams a");
    ASSERT_FALSE(sound.empty());
    ASSERT_EQ(sound.front().pts, c.soundMs);
    int32_t header = -1;
    for (const std::unique_ptr<MediaMessage>& m : test::readFlvMessages(path))
        if (m->isAudio() && m->length() > 0 && header < 0)
            header = m->payload()[0];
    testing::MovieFile file(testing::statusTracingPlay(path, kTraceTime), kVideoMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    test::TempDirectory dir;
    int32_t atEnd = -1;
    std::vector<std::pair<double, double>> clock;
    test::Pcm out = test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        for (int32_t frame = 0; frame < 25; ++frame) {
            driver.frames(1);
            int64_t t = streamTimeOf(driver.takeTrace());
            if (NetStreamCore* engine = engineOf(driver))
                atEnd = engine->audioHeaderByte();
            if (t >= 0)
                clock.emplace_back(double(driver.now()), double(t));
        }
    });
    EXPECT_EQ(atEnd, header);
    double due = testing::clockWhenStreamReached(clock, double(c.soundMs));
    ASSERT_GE(due, 0) << "the stream's time never reached the sound";
    const double bufferMs = 1024 * 1000.0 / 44100.0;
    EXPECT_NEAR(firstSoundMs(out), due, bufferMs + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, NetStreamLateSound,
    ::testing::Values(LateSoundCase{"ALittleAfter", "spark_pcm_120.flv",
                                    "-f lavfi -i testsrc2=size=64x48:rate=10:duration=2 -itsoffset 0.12 -f lavfi "
                                    "-i sine=frequency=440:sample_rate=22050:duration=1.5 -c:v flv -g 8 "
                                    "-c:a pcm_s16le -f flv",
                                    120},
                      LateSoundCase{"WellAfter", "spark_late_pcm.flv", "", 750}),
    [](const ::testing::TestParamInfo<LateSoundCase>& info) { return std::string(info.param.name); });

}  // namespace net_stream_format_set_up_test
}  // namespace tuvo
