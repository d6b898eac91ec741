// Event sounds of movies mixed into the headless shell's WAV file: the
// sound definitions are made from fixtures ffmpeg writes at test time, and
// what the mixer produced is compared with ffmpeg's own decode of them,
// sample for sample where the format is exact (PCM, ADPCM).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/sound/tests/SoundTestSupport.h"

namespace tuvo {
namespace {

using test::TempDirectory;

// A movie that starts the sound S (its definition line given) in frame 1
// and then shows `frames` frames of nothing at 10 frames a second.
std::string eventSoundMovie(const std::string& definition, const std::string& start = "sound S", int frames = 40) {
    return "movie width=20 height=20 rate=10 version=10\n" + definition + "\nframe\n  " + start +
           "\nframe count=" + std::to_string(frames) + "\n";
}

std::string writeMovie(const TempDirectory& dir, const std::string& description) {
    std::string path = dir.file("movie.swf");
    test::writeFileBytes(path, test::compileDescription(description));
    return path;
}

// A tone whose first sample is not 0, so that where it starts shows.
const char kStereoTone[] = "aevalsrc=0.4*sin(2*PI*440*t+1)|0.3*sin(2*PI*660*t+2):s=44100";
const char kMonoTone[] = "aevalsrc=0.4*sin(2*PI*440*t+1):s=44100";

struct PcmCase {
    const char* name;
    const char* source;
    const char* codec;
    bool stereo;
};

class PcmEventSound : public ::testing::TestWithParam<PcmCase> {};

TEST_P(PcmEventSound, PlaysSampleExactFromABufferBoundary) {
    const PcmCase& c = GetParam();
    TempDirectory dir;
    std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(test::ffmpeg(std::string("-f lavfi -i \"") + c.source + ":d=0.5\" -c:a " + c.codec +
                             " -bitexact '" + wav + "'"));
    std::vector<int16_t> ref = test::ffmpegDecode(dir, wav);
    if (!c.stereo)
        ref = test::toStereo(ref);
    test::Pcm out = test::playMovieToWav(writeMovie(dir, eventSoundMovie("sound S file=" + wav)), dir, 2000);
    ASSERT_EQ(out.rate, 44100);
    ASSERT_EQ(out.channels, 2);
    int64_t start = test::firstSoundingFrame(out.samples);
    ASSERT_GE(start, 0);
    // A channel joins the mix at the next buffer of 1024 frames.
    EXPECT_EQ(start % 1024, 0);
    ASSERT_GE(out.samples.size(), size_t(start) * 2 + ref.size());
    std::vector<int16_t> heard(out.samples.begin() + start * 2, out.samples.begin() + start * 2 + int64_t(ref.size()));
    EXPECT_EQ(heard, ref);
    // And nothing after it.
    EXPECT_EQ(test::firstSoundingFrame(out.samples, start + int64_t(ref.size()) / 2), -1);
}

INSTANTIATE_TEST_SUITE_P(Formats, PcmEventSound,
                         ::testing::Values(PcmCase{"Stereo16", kStereoTone, "pcm_s16le", true},
                                           PcmCase{"Mono16", kMonoTone, "pcm_s16le", false},
                                           PcmCase{"Mono8", kMonoTone, "pcm_u8", false}),
                         [](const ::testing::TestParamInfo<PcmCase>& info) { return std::string(info.param.name); });

struct StartCase {
    const char* name;
    const char* start;  // the StartSound line
    int64_t from, to;   // the sound's frames heard, in order
    int32_t times;
};

class EventSoundStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(EventSoundStart, InOutPointsAndLoopsChooseWhatIsHeard) {
    const StartCase& c = GetParam();
    TempDirectory dir;
    std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(test::ffmpeg(std::string("-f lavfi -i \"") + kStereoTone + ":d=0.5\" -c:a pcm_s16le -bitexact '" +
                             wav + "'"));
    std::vector<int16_t> ref = test::ffmpegDecode(dir, wav);
    test::Pcm out = test::playMovieToWav(writeMovie(dir, eventSoundMovie("sound S file=" + wav, c.start)), dir, 2500);
    std::vector<int16_t> piece(ref.begin() + c.from * 2, ref.begin() + c.to * 2);
    int64_t start = test::firstSoundingFrame(out.samples);
    ASSERT_GE(start, 0);
    for (int32_t k = 0; k < c.times; ++k) {
        int64_t at = start + k * int64_t(piece.size() / 2);
        ASSERT_LE(size_t(at) * 2 + piece.size(), out.samples.size());
        EXPECT_EQ(std::vector<int16_t>(out.samples.begin() + at * 2, out.samples.begin() + at * 2 + long(piece.size())),
                  piece)
            << "time " << k;
    }
    EXPECT_EQ(test::firstSoundingFrame(out.samples, start + c.times * int64_t(piece.size() / 2)), -1);
}

// The points are 44.1 kHz frames; a loop count below 2 plays once.
INSTANTIATE_TEST_SUITE_P(Starts, EventSoundStart,
                         ::testing::Values(StartCase{"Once", "sound S loops=1", 0, 22050, 1},
                                           StartCase{"ThreeTimes", "sound S loops=3", 0, 22050, 3},
                                           StartCase{"FromInPoint", "sound S in=8820", 8820, 22050, 1},
                                           StartCase{"ToOutPoint", "sound S out=4410", 0, 4410, 1},
                                           StartCase{"BetweenPointsTwice", "sound S in=4410 out=13230 loops=2", 4410,
                                                     13230, 2}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// ffmpeg's SWF ADPCM packets each begin with their own code size and end on
// a byte: a sound definition's data is one bit stream with the code size
// once, so the packets' bits are joined (every packet holds 4096 frames).
std::vector<uint8_t> joinAdpcmPackets(const std::vector<std::vector<uint8_t>>& packets, int channels) {
    std::vector<uint8_t> out;
    uint64_t bits = 0;
    auto put = [&](uint32_t bit) {
        if (bits % 8 == 0)
            out.push_back(0);
        if (bit)
            out.back() |= uint8_t(0x80 >> (bits % 8));
        bits += 1;
    };
    for (size_t p = 0; p < packets.size(); ++p) {
        const std::vector<uint8_t>& d = packets[p];
        auto bitAt = [&](uint64_t i) { return uint32_t(d[i / 8] >> (7 - i % 8)) & 1; };
        uint32_t codeBits = ((d[0] >> 6) & 3) + 2;
        uint64_t length = 22 * uint64_t(channels) + 4095 * uint64_t(channels) * codeBits;
        if (p == 0) {
            put(bitAt(0));
            put(bitAt(1));
        }
        for (uint64_t i = 0; i < length && 2 + i < d.size() * 8; ++i)
            put(bitAt(2 + i));
    }
    return out;
}

TEST(AdpcmEventSound, PlaysSampleExactAgainstFfmpegsDecode) {
    TempDirectory dir;
    std::string flv = dir.file("tone.flv");
    // Four packets of 4096 frames.
    ASSERT_TRUE(test::ffmpeg(std::string("-f lavfi -i \"") + kStereoTone + ":d=" + std::to_string(4 * 4096 / 44100.0) +
                             "\" -c:a adpcm_swf '" + flv + "'"));
    FlvAudioStream stream;
    ASSERT_TRUE(readFlvAudio(flv, stream));
    ASSERT_EQ(stream.packets.size(), 4u);
    std::string data = dir.file("tone.adpcm");
    test::writeFileBytes(data, joinAdpcmPackets(stream.packets, 2));
    std::vector<int16_t> ref = test::ffmpegDecode(dir, flv);
    ASSERT_EQ(ref.size(), size_t(4 * 4096 * 2));
    test::Pcm out = test::playMovieToWav(
        writeMovie(dir, eventSoundMovie("sound S file=" + data + " format=adpcm stereo")), dir, 2000);
    int64_t start = test::firstSoundingFrame(out.samples);
    ASSERT_GE(start, 0);
    ASSERT_GE(out.samples.size(), size_t(start) * 2 + ref.size());
    std::vector<int16_t> heard(out.samples.begin() + start * 2, out.samples.begin() + start * 2 + int64_t(ref.size()));
    EXPECT_EQ(heard, ref);
    EXPECT_EQ(test::firstSoundingFrame(out.samples, start + int64_t(ref.size()) / 2), -1);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A rising tone: no two stretches of it look alike, so that correlation
// finds where it starts.
const char kMonoChirp[] = "aevalsrc=0.4*sin(2*PI*(200+600*t)*t+1)";
const char kStereoChirp[] = "aevalsrc=0.4*sin(2*PI*(200+600*t)*t+1)|0.3*sin(2*PI*(300+500*t)*t+2)";

// Where a sound of `ref` (interleaved stereo) starts in the mixed output:
// at a buffer boundary, found by correlation over the first `seconds`.
int64_t startByCorrelation(const std::vector<int16_t>& ref, const std::vector<int16_t>& mixed, double seconds) {
    return test::bestOffset(ref, mixed, 0, int64_t(seconds * 44100) * 2, 2048, 8192) / 2;
}

TEST(Mp3EventSound, PlaysWithinTheSnrOfAnotherDecoder) {
    TempDirectory dir;
    std::string wav = dir.file("tone.wav"), mp3 = dir.file("tone.mp3");
    ASSERT_TRUE(test::ffmpeg(std::string("-f lavfi -i \"") + kStereoChirp + ":s=44100:d=0.5\" -c:a pcm_s16le -bitexact '" +
                             wav + "'"));
    ASSERT_TRUE(runCommand("lame --quiet -t -b 160 '" + wav + "' '" + mp3 + "'"));
    std::vector<int16_t> ref = test::ffmpegDecode(dir, mp3);
    test::Pcm out = test::playMovieToWav(writeMovie(dir, eventSoundMovie("sound S file=" + mp3)), dir, 2000);
    int64_t start = startByCorrelation(ref, out.samples, 1.0);
    EXPECT_EQ(start % 1024, 0);
    EXPECT_GT(test::snrDb(ref, out.samples, start * 2), 50.0);
    // Every frame played, the last one too: nothing after the sound's end.
    EXPECT_EQ(test::firstSoundingFrame(out.samples, start + int64_t(ref.size()) / 2), -1);
    EXPECT_NEAR(double(test::lastSoundingFrame(out.samples) - start), double(test::lastSoundingFrame(ref)), 64);
}

TEST(NellymoserEventSound, PlaysWithinTheSnrOfAnotherDecoder) {
    TempDirectory dir;
    std::string flv = dir.file("voice.flv");
    ASSERT_TRUE(test::ffmpeg(std::string("-f lavfi -i \"") + kMonoChirp + ":s=22050:d=0.5\" -c:a nellymoser '" + flv + "'"));
    FlvAudioStream stream;
    ASSERT_TRUE(readFlvAudio(flv, stream));
    std::vector<uint8_t> data = test::joinedPackets(stream);
    std::string nelly = dir.file("voice.nelly");
    test::writeFileBytes(nelly, data);
    std::vector<int16_t> ref = test::ffmpegDecode(dir, flv);
    test::Pcm out = test::playMovieToWav(
        writeMovie(dir, eventSoundMovie("sound S file=" + nelly + " format=nellymoser rate=22050")), dir, 2000);
    // The 22.05 kHz frames are every other frame of the output (the ones
    // between are their midpoints), on both sides.
    std::vector<int16_t> ours;
    for (size_t i = 1; i < out.samples.size(); i += 4)
        ours.push_back(out.samples[i]);
    int64_t start = test::bestOffset(ref, ours, 0, 22050, 512, 4096);
    EXPECT_EQ(start % 512, 0);
    EXPECT_GT(test::snrDb(ref, ours, start), 10.0);
}

TEST(SpeexEventSound, PlaysAt16KilohertzConvertedTo44) {
    TempDirectory dir;
    std::string flv = dir.file("voice.flv");
    ASSERT_TRUE(test::ffmpeg(std::string("-f lavfi -i \"") + kMonoChirp + ":s=16000:d=0.5\" -c:a libspeex '" + flv + "'"));
    FlvAudioStream stream;
    ASSERT_TRUE(readFlvAudio(flv, stream));
    std::vector<uint8_t> data = test::joinedPackets(stream);
    std::string speex = dir.file("voice.spx");
    test::writeFileBytes(speex, data);
    std::vector<int16_t> ref = test::toStereo(test::ffmpegDecode(dir, flv, "-ar 44100", "libspeex"));
    test::Pcm out = test::playMovieToWav(
        writeMovie(dir, eventSoundMovie("sound S file=" + speex + " format=speex samples=" +
                                        std::to_string(stream.packets.size() * 320))),
        dir, 2000);
    int64_t start = startByCorrelation(ref, out.samples, 1.0);
    EXPECT_EQ(start % 1024, 0);
    EXPECT_GT(test::snrDb(ref, out.samples, start * 2), 20.0);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// The player paused (the shell's deactivation, System.pause in a debugger)
// stops the output while only its sounds play: the pause is silent, and the
// sound goes on from where it was when the player resumes, fading in,
// ending as much later as the pause lasted.
TEST(PausedPlayerSound, IsSilentAndGoesOnWhereItStoppedAfterTheResume) {
    TempDirectory dir;
    std::string wav = dir.file("tone.wav");
    ASSERT_TRUE(test::ffmpeg(std::string("-f lavfi -i \"") + kStereoChirp + ":s=44100:d=2\" -c:a pcm_s16le -bitexact '" +
                             wav + "'"));
    std::vector<int16_t> ref = test::ffmpegDecode(dir, wav);
    test::Pcm out = test::playMovieToWav(writeMovie(dir, eventSoundMovie("sound S file=" + wav, "sound S", 60)), dir, 0,
                                         [](PlayerDriver& driver) {
                                             driver.advance(1000);
                                             driver.setActive(false);
                                             driver.advance(1000);
                                             driver.setActive(true);
                                             driver.advance(2500);
                                         });
    int64_t start = test::firstSoundingFrame(out.samples);
    ASSERT_GE(start, 0);
    ASSERT_LT(start, 44100 / 2);
    // Silent from the buffer under way at the pause to the resume.
    int64_t paused = 44100, resumed = 2 * 44100;
    int64_t sounding = test::firstSoundingFrame(out.samples, paused + 1024);
    EXPECT_GE(sounding, resumed) << "sounding in the pause";
    EXPECT_LT(sounding, resumed + 1024);
    // What is heard after the fade-in's buffer continues the sound within a
    // buffer of where the pause took it.
    int64_t heardBefore = paused - start;
    int64_t from = resumed + 1024;
    ASSERT_GT(out.samples.size(), size_t(from + 8192) * 2);
    std::vector<int16_t> after(out.samples.begin() + from * 2, out.samples.begin() + (from + 8192) * 2);
    int64_t at = test::bestOffset(after, ref, (heardBefore + 1024 - 2048) * 2, 4096 * 2, 2, 4096) / 2;
    EXPECT_EQ(std::vector<int16_t>(ref.begin() + at * 2, ref.begin() + (at + 8192) * 2), after) << "at " << at;
    EXPECT_NEAR(double(at), double(heardBefore + 1024), 1024);
    // The rest is the sound's, to its end.
    int64_t last = test::lastSoundingFrame(out.samples);
    EXPECT_NEAR(double(last - from), double(ref.size() / 2 - size_t(at)), 64);
}

}  // namespace
}  // namespace tuvo

#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

// A sound a clip's timeline starts is shaped by the sound transforms of its
// clip and of every parent clip (here the outer clip's, set from script at
// half volume on its stream sound's record), nearest first, before the
// global transform: the tone is heard at half its samples.
TEST(ClipSoundTransform, AParentClipsTransformShapesTheSoundsItsChildrenStart) {
    TempDirectory dir;
    std::string tone = dir.file("tone.wav"), quiet = dir.file("quiet.wav");
    ASSERT_TRUE(test::ffmpeg(std::string("-f lavfi -i \"") + kStereoTone + ":d=0.5\" -c:a pcm_s16le -bitexact '" +
                             tone + "'"));
    ASSERT_TRUE(test::ffmpeg("-f lavfi -i \"aevalsrc=0|0:s=44100:d=6\" -c:a pcm_s16le -bitexact '" + quiet + "'"));
    std::vector<int16_t> ref = test::ffmpegDecode(dir, tone);
    testing::MovieFile file("package {\n"
                            "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.media.*;\n"
                            "  public class Main extends MovieClip {\n"
                            "    public var outer:MovieClip;\n"
                            "    public function Main() {\n"
                            "      addEventListener('enterFrame', function(e:Event):void {\n"
                            "        removeEventListener('enterFrame', arguments.callee);\n"
                            "        outer.soundTransform = new SoundTransform(0.5);\n"
                            "        trace('volume ' + outer.soundTransform.volume);\n"
                            "      });\n"
                            "    }\n"
                            "  }\n"
                            "}\n",
                            "movie width=20 height=20 rate=10 version=10 class=Main\n"
                            "sound S file=" + tone + "\nsound Q file=" + quiet + "\n"
                            "sprite Inner\n  frame count=3\n  frame\n    sound S\n  frame count=40\nend\n"
                            "sprite Outer\n  frame\n    stream Q\n    place Inner depth=1 name=inner\n  frame count=50\nend\n"
                            "frame\n  place Outer depth=1 name=outer\nframe count=50\n");
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    std::vector<std::string> trace;
    test::Pcm out = test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        driver.advance(2000);
        trace = driver.takeTrace();
    });
    EXPECT_EQ(trace, std::vector<std::string>{"volume 0.5"});
    int64_t start = test::firstSoundingFrame(out.samples);
    ASSERT_GE(start, 0);
    ASSERT_GE(out.samples.size(), size_t(start) * 2 + ref.size());
    std::vector<int16_t> half(ref.size());
    for (size_t i = 0; i < ref.size(); ++i)
        half[i] = int16_t(ref[i] / 2);
    std::vector<int16_t> heard(out.samples.begin() + start * 2, out.samples.begin() + start * 2 + int64_t(ref.size()));
    EXPECT_EQ(heard, half);
}

}  // namespace
}  // namespace tuvo
