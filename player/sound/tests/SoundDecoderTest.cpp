// The sound decoders against their references: the MP3 decoder gives every
// frame of complete data (the last one too, which the codec holds back
// until it knows the data ended), gets past damaged data in a bounded
// number of calls, and converts frames of another rate; the Speex decoder
// gives what the Speex library gives through ffmpeg.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/sound/CoreSound.h"
#include "player/sound/SoundDecoder.h"
#include "player/sound/tests/SoundTestSupport.h"

namespace tuvo {
namespace {

using test::TempDirectory;

CoreSound soundOf(uint32_t format, const std::vector<uint8_t>& data, bool complete) {
    CoreSound s;
    resetCoreSound(s);
    s.format = format;
    s.data = data.data();
    s.dataLength = int32_t(data.size());
    s.complete = complete;
    return s;
}

// Decodes in pieces of `piece` frames until the decoder gives nothing (at
// most `calls` calls); the frames, interleaved.
std::vector<int16_t> decodeAll(SoundDecoder& d, int32_t channels, int32_t piece = 1000, int32_t calls = 100000) {
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(size_t(piece) * size_t(channels));
    for (int32_t i = 0; i < calls; ++i) {
        int32_t n = d.decompress(buffer.data(), piece);
        if (n <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + int64_t(n) * channels);
    }
    return out;
}

// A stereo MP3 of half a second at 44.1 kHz made by lame, without the
// information frame, so that ffmpeg decodes every frame.
std::string makeMp3(const TempDirectory& dir, int rate = 44100) {
    std::string wav = dir.file("tone.wav"), mp3 = dir.file("tone.mp3");
    EXPECT_TRUE(test::ffmpeg("-f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t+1)|0.3*sin(2*PI*660*t+2):s=" +
                             std::to_string(rate) + ":d=0.5\" -c:a pcm_s16le -bitexact '" + wav + "'"));
    EXPECT_TRUE(runCommand("lame --quiet -t -b 128 '" + wav + "' '" + mp3 + "'"));
    return mp3;
}

TEST(Mp3SoundDecoder, CompleteDataGivesEveryFrameTheLastOneToo) {
    TempDirectory dir;
    std::string mp3 = makeMp3(dir);
    std::vector<uint8_t> data = test::readFileBytes(mp3);
    std::vector<int16_t> ref = test::ffmpegDecode(dir, mp3);
    ASSERT_FALSE(ref.empty());
    std::unique_ptr<SoundDecoder> d(createSoundDecoder(kSoundMp3 << 4));
    // While the data may still grow, the last frame waits for a header
    // after it.
    CoreSound loading = soundOf(0x2f, data, false);
    d->start(&loading, DecoderStart::Restart, 0);
    std::vector<int16_t> early = decodeAll(*d, 2);
    EXPECT_EQ(early.size() + 1152 * 2, ref.size());
    EXPECT_EQ(d->status(), kDecoderWaiting);
    // Once it is complete the last frame comes, and then the end.
    loading.complete = true;
    std::vector<int16_t> rest = decodeAll(*d, 2);
    EXPECT_EQ(rest.size(), size_t(1152 * 2));
    EXPECT_EQ(d->status(), kDecoderEnded);
    early.insert(early.end(), rest.begin(), rest.end());
    ASSERT_EQ(early.size(), ref.size());
    // libmad and ffmpeg's decoder round differently.
    EXPECT_GT(test::snrDb(ref, early), 60.0);
}

TEST(Mp3SoundDecoder, DamagedDataEndsInABoundedNumberOfCalls) {
    TempDirectory dir;
    std::vector<uint8_t> data = test::readFileBytes(makeMp3(dir));
    ASSERT_GT(data.size(), 4000u);
    // Frames whose headers stay but whose bodies are noise, and a run of
    // bytes that look like sync words.
    for (size_t i = 1500; i < 3000; ++i)
        if (i % 7 != 0)
            data[i] = uint8_t(i * 131 + 7);
    for (size_t i = 3000; i < 3200; ++i)
        data[i] = 0xff;
    std::unique_ptr<SoundDecoder> d(createSoundDecoder(kSoundMp3 << 4));
    CoreSound s = soundOf(0x2f, data, true);
    d->start(&s, DecoderStart::Restart, 0);
    std::vector<int16_t> out = decodeAll(*d, 2, 1000, 200);
    EXPECT_TRUE(d->status() == kDecoderEnded || d->status() == kDecoderFailed);
    // It found its way back to the frames after the damage.
    EXPECT_GT(out.size(), size_t(10 * 1152 * 2));
}

TEST(Mp3SoundDecoder, FramesOfAnotherRateComeOutAtTheFormatWordsRate) {
    TempDirectory dir;
    std::string mp3 = makeMp3(dir, 48000);
    std::vector<uint8_t> data = test::readFileBytes(mp3);
    std::vector<int16_t> ref = test::ffmpegDecode(dir, mp3);
    std::unique_ptr<SoundDecoder> d(createSoundDecoder(kSoundMp3 << 4));
    CoreSound s = soundOf(0x2f, data, true);  // says 44.1 kHz
    d->start(&s, DecoderStart::Restart, 0);
    std::vector<int16_t> out = decodeAll(*d, 2);
    int64_t expected = int64_t(ref.size() / 2) * 44100 / 48000;
    EXPECT_NEAR(double(out.size() / 2), double(expected), 2.0);
    // Sample and hold: each output frame is the newest decoded frame, one
    // taken for every 44100 of a phase that gains 48000 a frame.
    std::vector<int16_t> held;
    double phase = 0;
    int64_t taken = -1;
    for (size_t i = 0; i < out.size() / 2; ++i) {
        for (; phase >= 0; phase -= 44100)
            taken += 1;
        phase += 48000;
        held.push_back(ref[size_t(2 * taken)]);
        held.push_back(ref[size_t(2 * taken + 1)]);
    }
    EXPECT_GT(test::snrDb(held, out), 60.0);
}

TEST(SpeexSoundDecoder, GivesWhatTheSpeexLibraryGivesThroughFfmpeg) {
    TempDirectory dir;
    std::string flv = dir.file("voice.flv");
    ASSERT_TRUE(test::ffmpeg("-f lavfi -i \"aevalsrc=0.4*sin(2*PI*440*t+1):s=16000:d=0.5\" -c:a libspeex '" + flv + "'"));
    FlvAudioStream stream;
    ASSERT_TRUE(readFlvAudio(flv, stream));
    std::vector<uint8_t> data = test::joinedPackets(stream);
    // ffmpeg's own Speex decoder is not the library's: it is asked for
    // the library.
    std::vector<int16_t> ref = test::ffmpegDecode(dir, flv, "", "libspeex");
    std::unique_ptr<SoundDecoder> d(createSoundDecoder(kSoundSpeex << 4));
    CoreSound s = soundOf(uint32_t(stream.header), data, true);
    d->start(&s, DecoderStart::Restart, 0);
    std::vector<int16_t> out = decodeAll(*d, 1, 320);
    EXPECT_EQ(out, ref);
    EXPECT_EQ(d->layout().rate, 16000u);
}

}  // namespace
}  // namespace tuvo
