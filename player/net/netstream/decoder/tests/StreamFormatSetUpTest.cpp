// What a stream decides when it sets its decoder up: which codecs a
// decoder's lists take (and when the sound needs a decoder of its own), how
// far ahead it may decode; and the road of sound through that separate
// sound decoder, which hands the stream's decoder linear PCM: G.711 comes
// out at 11025 Hz as FFmpeg decodes it, AAC gives nothing before its
// configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/shell/ShellHeap.h"
#include "player/media/MediaMessage.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/netstream/StreamMediaBuffer.h"
#include "player/net/netstream/decoder/StreamAudioDecoder.h"
#include "player/net/netstream/decoder/StreamDecoder.h"
#include "tools/tests/TempDirectory.h"

namespace tuvo {
namespace {

TEST(StreamFormatSetUp, TheDecodersListsSayWhatItDecodes) {
    StreamDecoder* software = StreamDecoder::create(nullptr);
    StreamCapabilities pipeline;
    ASSERT_TRUE(software->capabilities(pipeline));
    software->release();
    // A decoder that takes H.264 and PCM only (as a platform's would).
    StreamCapabilities pcmOnly;
    pcmOnly.audio = {0, kNoTrackCodec};
    pcmOnly.video = {7, kNoTrackCodec};
    // One without the generic entry.
    StreamCapabilities noGeneric;
    noGeneric.audio = {32};
    noGeneric.video = {2};
    struct Case {
        const char* name;
        const StreamCapabilities* c;
        int32_t video, audio;
        bool supported, separate;
    } cases[] = {
        {"H.264 and AAC: FFmpeg decodes both here", &pipeline, 7, 160, true, false},
        {"Sorenson and MP3", &pipeline, 2, 32, true, false},
        {"pictures alone", &pipeline, 4, kNoTrackCodec, true, false},
        {"sound alone", &pipeline, kNoTrackCodec, 112, true, false},
        {"neither", &pipeline, kNoTrackCodec, kNoTrackCodec, true, false},
        {"an unknown video codec", &pipeline, 9, 32, false, false},
        {"a sound format not listed, beside pictures: the generic entry", &pipeline, 2, 208, true, true},
        {"a sound format not listed, alone", &pipeline, kNoTrackCodec, 208, false, false},
        {"PCM only: MP3 beside H.264 goes through its own decoder", &pcmOnly, 7, 32, true, true},
        {"PCM only: PCM itself", &pcmOnly, 7, 0, true, false},
        {"PCM only: MP3 without pictures", &pcmOnly, kNoTrackCodec, 32, false, false},
        {"PCM only: Sorenson", &pcmOnly, 2, 0, false, false},
        {"no generic entry: AAC", &noGeneric, 2, 160, false, false},
        {"no generic entry: MP3", &noGeneric, 2, 32, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool separate = false;
        EXPECT_EQ(NetStreamCore::codecsSupported(*c.c, c.video, c.audio, &separate), c.supported);
        EXPECT_EQ(separate, c.separate);
    }
}

TEST(StreamFormatSetUp, TheDecodeAheadLimitFollowsTheBufferTime) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {1000, 650}, {200, 100}, {450, 100}, {451, 101}, {5000, 2000}, {2350, 2000}, {0, 0}, {1, 100},
    };
    for (auto [bufferTime, limit] : cases)
        EXPECT_EQ(NetStreamCore::decodeAheadLimit(bufferTime), limit) << "buffer time " << bufferTime;
}

TEST(StreamFormatSetUp, PcmHeaderBytesTellTheDecodedLayout) {
    auto header = [](int32_t rate, uint8_t channels, uint8_t bytes) {
        StreamOutputFormat f;
        f.sampleRate = rate;
        f.channels = channels;
        f.bytesPerSample = bytes;
        return NetStreamCore::pcmHeaderByte(f);
    };
    EXPECT_EQ(header(11025, 1, 2), 0x06);
    EXPECT_EQ(header(44100, 2, 2), 0x0f);
    EXPECT_EQ(header(5512, 1, 1), 0x00);
    EXPECT_EQ(header(22050, 2, 1), 0x09);
    EXPECT_EQ(header(48000, 2, 2), -1);
    EXPECT_EQ(header(44100, 6, 2), -1);
}

// The sound a decoder is set up with, from the first sound and picture a
// buffer holds: "v" a picture, "a" a sound (MP3 22 kHz), "e" an empty
// sound message, each with its time.
TEST(StreamFormatSetUp, TheFirstSoundChoosesTheDecodersSound) {
    constexpr int32_t kMp3 = 0x2a;
    struct Case {
        const char* name;
        std::vector<std::pair<char, uint32_t>> messages;
        int32_t header;
        int64_t gapAtMs;
    } cases[] = {
        {"sound 120 ms after the picture: a gap from the picture", {{'v', 0}, {'a', 120}}, kMp3, 0},
        {"sound 299 ms after", {{'v', 40}, {'a', 339}}, kMp3, 40},
        {"sound 300 ms after: set up when it comes", {{'v', 0}, {'a', 300}}, kNoTrackCodec, -1},
        {"sound 800 ms after", {{'v', 0}, {'a', 800}}, kNoTrackCodec, -1},
        {"sound with the picture", {{'v', 0}, {'a', 0}}, kMp3, -1},
        {"sound before the picture", {{'a', 0}, {'v', 100}}, kMp3, -1},
        {"sound alone", {{'a', 500}}, kMp3, -1},
        {"pictures alone", {{'v', 0}}, kNoTrackCodec, -1},
        {"nothing", {}, kNoTrackCodec, -1},
        {"an empty sound before one: past it, no gap", {{'v', 0}, {'e', 10}, {'a', 100}}, kMp3, -1},
        {"an empty sound alone", {{'e', 0}}, NetStreamCore::kPlaceholderSound, -1},
        {"an empty sound with the picture", {{'v', 0}, {'e', 0}}, NetStreamCore::kPlaceholderSound, -1},
        {"an empty sound after the picture: a gap, no sound yet", {{'v', 0}, {'e', 50}}, kNoTrackCodec, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamMediaBuffer buffer;
        for (auto [kind, ms] : c.messages) {
            auto m = std::make_unique<MediaMessage>(kind == 'v' ? kMessageVideo : kMessageAudio);
            const uint8_t picture[] = {0x12, 0, 0, 0};
            const uint8_t sound[] = {kMp3, 0xff, 0xfb, 0x50, 0xc4};
            if (kind == 'v')
                m->append(picture, sizeof picture);
            if (kind == 'a')
                m->append(sound, sizeof sound);
            m->setTimestamp(ms);
            buffer.push(std::move(m), 0, 0);
        }
        int64_t gap = -2;
        EXPECT_EQ(NetStreamCore::chooseAudioFormat(buffer, &gap), c.header);
        EXPECT_EQ(gap, c.gapAtMs);
    }
}

// The heap the sound decoders' allocations use.
class SeparateSound : public ::testing::Test {
protected:
    void SetUp() override { launchShellHeap(); }
    void TearDown() override { shutdownShellHeap(); }
};

std::unique_ptr<MediaMessage> soundMessage(uint8_t header, const uint8_t* data, size_t length, uint32_t ms) {
    auto m = std::make_unique<MediaMessage>(kMessageAudio);
    m->append(&header, 1);
    m->append(data, length);
    m->setTimestamp(ms);
    return m;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<uint8_t> readAll(const std::string& path) { return test::fileBytes(path); }

std::vector<int16_t> samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// A-law at 8 kHz in packets of 160 bytes (20 ms), as a stream carries it:
// each packet comes out as (int)(160 x 1.378125) = 220 frames of 16-bit
// PCM at 11025 Hz (header byte 0x06), stamped with the packet's time, its
// samples FFmpeg's decode of the A-law bytes carried to 11025 Hz between
// neighbours (the packet's first frame is FFmpeg's sample itself).
TEST_F(SeparateSound, G711ComesOutAsPcmAt11025Hz) {
    test::TempDirectory dir;
    std::string alaw = dir.file("sine.alaw"), reference = dir.file("sine.raw");
    ASSERT_TRUE(run("ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t 1 -f alaw '" +
                    alaw + "'"));
    ASSERT_TRUE(run("ffmpeg -v error -nostdin -y -f alaw -ar 8000 -ac 1 -i '" + alaw + "' -f s16le '" + reference +
                    "'"));
    std::vector<uint8_t> coded = readAll(alaw);
    std::vector<int16_t> decoded = samples(readAll(reference));
    ASSERT_EQ(coded.size(), 8000u);
    ASSERT_EQ(decoded.size(), coded.size());
    StreamAudioDecoder decoder;
    StreamOutputFormat format;
    ASSERT_TRUE(decoder.configure(0x72, format));
    const size_t packet = 160;
    for (size_t at = 0; at < coded.size(); at += packet) {
        uint32_t ms = uint32_t(at / 8);
        SCOPED_TRACE("packet at " + std::to_string(ms) + " ms");
        DecoderCommandList pending;
        DecoderCommand* c = DecoderCommand::fromMessage(soundMessage(0x72, coded.data() + at, packet, ms));
        ASSERT_TRUE(NetStreamCore::feedSeparateAudio(decoder, c, pending));
        std::vector<int16_t> got;
        for (size_t i = 0; i < pending.size(); ++i) {
            DecoderCommand* pcm = pending.at(i);
            ASSERT_EQ(pcm->type(), uint32_t(kCommandAudio));
            const MediaMessage* m = pcm->message();
            ASSERT_TRUE(m);
            EXPECT_EQ(m->payload()[0], 0x06);
            EXPECT_LE(m->length(), uint32_t(NetStreamCore::kSeparatePcmBytes) + 1);
            if (i == 0) {
                EXPECT_EQ(m->timestamp(), ms);
            }
            std::vector<int16_t> part = samples(std::vector<uint8_t>(m->payload() + 1, m->payload() + m->length()));
            got.insert(got.end(), part.begin(), part.end());
        }
        ASSERT_EQ(got.size(), 220u);
        const int16_t* in = decoded.data() + at;
        EXPECT_EQ(got[0], in[0]);
        for (size_t i = 0; i < got.size(); ++i) {
            double x = double(i) / StreamAudioDecoder::kResampleFactor;
            size_t a = size_t(x);
            size_t b = std::min(a + 1, packet - 1);
            double expected = in[a] + (in[b] - in[a]) * (x - double(a));
            EXPECT_NEAR(got[i], expected, 1.0) << "frame " << i;
        }
    }
}

// The separate decoder changes its format with the stream's sound: from
// G.711 to linear PCM at 44.1 kHz the PCM it hands on says the new layout
// (0x0e) and is the sound's own samples; the same format again keeps it as
// it is.
TEST_F(SeparateSound, AFormatChangeReconfiguresIt) {
    StreamAudioDecoder decoder;
    StreamOutputFormat format;
    ASSERT_TRUE(decoder.configure(0x72, format));
    std::vector<uint8_t> alaw(160, 0xd5);
    DecoderCommandList pending;
    ASSERT_TRUE(NetStreamCore::feedSeparateAudio(
        decoder, DecoderCommand::fromMessage(soundMessage(0x72, alaw.data(), alaw.size(), 0)), pending));
    ASSERT_GT(pending.size(), 0u);
    EXPECT_EQ(pending.at(0)->message()->payload()[0], 0x06);
    ASSERT_TRUE(decoder.reconfigure(0x72, format));
    EXPECT_EQ(format.sampleRate, 11025);
    // Linear PCM, little-endian, 44.1 kHz, 16-bit, mono.
    ASSERT_TRUE(decoder.reconfigure(0x3e, format));
    EXPECT_EQ(format.sampleRate, 44100);
    EXPECT_EQ(format.channels, 1);
    std::vector<uint8_t> pcm(441 * 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = uint8_t(i * 7);
    DecoderCommandList after;
    ASSERT_TRUE(NetStreamCore::feedSeparateAudio(
        decoder, DecoderCommand::fromMessage(soundMessage(0x3e, pcm.data(), pcm.size(), 20)), after));
    std::vector<uint8_t> got;
    for (size_t i = 0; i < after.size(); ++i) {
        const MediaMessage* m = after.at(i)->message();
        EXPECT_EQ(m->payload()[0], 0x0e);
        got.insert(got.end(), m->payload() + 1, m->payload() + m->length());
    }
    EXPECT_TRUE(got == pcm);
    EXPECT_EQ(after.at(0)->timestamp(), 20);
}

// AAC frames before the first configuration cannot be decoded: fed through
// the separate decoder they give nothing; from the configuration on the
// frames come out as FFmpeg decodes them (44.1 kHz stereo, header 0x0f).
TEST_F(SeparateSound, AacGivesNothingUntilItsConfiguration) {
    std::string path = test::ffmpegFixture(
        "aac_sine.flv", "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -ac 2 -c:a aac -b:a 128k -f flv");
    ASSERT_FALSE(path.empty());
    std::vector<std::unique_ptr<MediaMessage>> all = test::readFlvMessages(path);
    std::vector<const MediaMessage*> sound;
    for (const std::unique_ptr<MediaMessage>& m : all)
        if (m->isAudio() && m->length() > 1)
            sound.push_back(m.get());
    ASSERT_GT(sound.size(), 20u);
    ASSERT_TRUE(isAacConfig(*sound[0]));
    test::TempDirectory dir;
    std::string reference = dir.file("aac.raw");
    ASSERT_TRUE(run("ffmpeg -v error -nostdin -y -i '" + path + "' -f s16le -ac 2 -ar 44100 '" + reference + "'"));
    std::vector<int16_t> oracle = samples(readAll(reference));
    ASSERT_FALSE(oracle.empty());

    StreamAudioDecoder decoder;
    StreamOutputFormat format;
    ASSERT_TRUE(decoder.configure(sound[0]->payload()[0], format));
    EXPECT_EQ(format.sampleRate, 44100);
    EXPECT_EQ(format.channels, 2);
    auto feed = [&](const MediaMessage& m, std::vector<int16_t>* out) {
        DecoderCommandList pending;
        DecoderCommand* c = DecoderCommand::fromMessage(m.clone());
        EXPECT_TRUE(NetStreamCore::feedSeparateAudio(decoder, c, pending));
        size_t pieces = pending.size();
        for (size_t i = 0; i < pending.size(); ++i) {
            const MediaMessage* pcm = pending.at(i)->message();
            EXPECT_EQ(pcm->payload()[0], 0x0f);
            std::vector<int16_t> part =
                samples(std::vector<uint8_t>(pcm->payload() + 1, pcm->payload() + pcm->length()));
            out->insert(out->end(), part.begin(), part.end());
        }
        return pieces;
    };
    std::vector<int16_t> before;
    for (size_t i = 1; i <= 5; ++i)
        EXPECT_EQ(feed(*sound[i], &before), 0u) << "frame " << i;
    EXPECT_TRUE(before.empty());
    std::vector<int16_t> got;
    for (const MediaMessage* m : sound)
        feed(*m, &got);
    // A frame decodes to 1024 stereo frames; the codec's delay may hold
    // one back at the end.
    EXPECT_GE(got.size(), (sound.size() - 3) * 1024 * 2);
    // FFmpeg's decode from the start of the file, maybe without the
    // encoder's priming frame: the offset where ours meets it, and every
    // sample after it.
    auto matches = [&](ptrdiff_t offset, size_t i) {
        ptrdiff_t j = ptrdiff_t(i) + offset;
        return j >= 0 && size_t(j) < got.size() && i < oracle.size() &&
               std::abs(int32_t(got[size_t(j)]) - oracle[i]) <= 1;
    };
    bool aligned = false;
    ptrdiff_t offset = -4096;
    for (; offset <= 4096 && !aligned; offset += 2) {
        aligned = true;
        for (size_t i = 8192; i < 8192 + 512 && aligned; ++i)
            aligned = matches(offset, i);
    }
    offset -= 2;
    ASSERT_TRUE(aligned) << "no alignment with FFmpeg's decode";
    size_t compared = 0;
    for (size_t i = size_t(std::max<ptrdiff_t>(0, -offset)); ptrdiff_t(i) + offset < ptrdiff_t(got.size()) &&
                                                                 i < oracle.size();
         ++i, ++compared)
        ASSERT_TRUE(matches(offset, i)) << "sample " << i << " offset " << offset;
    EXPECT_GE(compared, size_t(40000));
}

}  // namespace
}  // namespace tuvo
