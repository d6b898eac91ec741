// The AAC decoder as a NetStream's sound channel drives it, one FLV audio
// message at a time: its samples are ffmpeg's own decode of the same file
// in the mixer's layout (the same decoder and resampler), at the stream's
// own rate and at one the mixer converts; the configuration outlives a
// restart; the clock a configuration gives matches the file's timestamps;
// damaged frames and frames before any configuration give no samples and
// no crash.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/media/AacAudioConfig.h"
#include "player/media/MediaMessage.h"
#include "player/media/tests/MediaTestSupport.h"
#include "platform/linux/player/media/AacSoundDecoder.h"

namespace tuvo {
namespace {

// ffmpeg's decode of the file's sound as 44.1 kHz 16-bit stereo: a mono
// file's on both channels at its own level (as the mixer plays mono).
std::vector<int16_t> ffmpegSamples(const std::string& path, int32_t channels) {
    std::string raw = path + "." + std::to_string(getpid()) + ".pcm";
    EXPECT_TRUE(runCommand("ffmpeg -nostdin -loglevel error -y -i '" + path + "' -f s16le -ac " +
                           std::to_string(channels == 1 ? 1 : 2) + " -ar 44100 '" + raw + "'"));
    std::vector<uint8_t> bytes = test::fileBytes(raw);
    std::remove(raw.c_str());
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    if (channels != 1)
        return out;
    std::vector<int16_t> stereo(out.size() * 2);
    for (size_t i = 0; i < out.size(); ++i)
        stereo[2 * i] = stereo[2 * i + 1] = out[i];
    return stereo;
}

std::vector<const MediaMessage*> audioMessages(const std::vector<std::unique_ptr<MediaMessage>>& all) {
    std::vector<const MediaMessage*> out;
    for (const auto& m : all) {
        if (m->isAudio())
            out.push_back(m.get());
    }
    return out;
}

// Every sample the messages give, block by block as the mixer hands them.
std::vector<int16_t> decodeAll(SoundDecoder& decoder, const std::vector<const MediaMessage*>& messages) {
    std::vector<int16_t> out;
    int16_t chunk[4096 * 2];
    for (const MediaMessage* m : messages) {
        decoder.queueBlock(m->payload() + 1, int32_t(m->length() - 1));
        for (int i = 0; i < 64; ++i) {
            int32_t n = decoder.decompress(chunk, 4096);
            if (n <= 0)
                break;
            out.insert(out.end(), chunk, chunk + 2 * n);
        }
    }
    return out;
}

struct AacCase {
    const char* name;
    const char* fixture;
    const char* arguments;
    uint32_t rate;
    int32_t channels;
};

class AacSoundDecoderCases : public ::testing::TestWithParam<AacCase> {};

TEST_P(AacSoundDecoderCases, SamplesAreFfmpegsDecode) {
    const AacCase& c = GetParam();
    std::string path = test::ffmpegFixture(c.fixture, c.arguments);
    ASSERT_FALSE(path.empty());
    std::vector<std::unique_ptr<MediaMessage>> all = test::readFlvMessages(path);
    std::vector<const MediaMessage*> messages = audioMessages(all);
    ASSERT_GT(messages.size(), 10u);
    ASSERT_EQ(messages[0]->payload()[1], AacSoundDecoder::kSequenceHeader);

    // The configuration tells the rate the clock runs at.
    AacAudioConfig config;
    ASSERT_TRUE(parseAacAudioConfig(messages[0]->payload() + 2, int32_t(messages[0]->length() - 2), &config));
    EXPECT_EQ(config.objectType, 2);
    EXPECT_EQ(config.sampleRate, c.rate);
    EXPECT_EQ(config.channels, c.channels);
    EXPECT_EQ(config.frameLength, 1024);
    // Each raw frame is 1024 samples: the file's timestamps step by that.
    int64_t last = messages.back()->timestamp();
    EXPECT_NEAR(double(last), double(messages.size() - 2) * 1024 * 1000 / c.rate, 1.0);

    // The player's factory gives the platform's decoder for AAC.
    std::unique_ptr<SoundDecoder> made(createSoundDecoder(uint32_t(kSoundAac) << 4));
    ASSERT_TRUE(made);
    auto& decoder = static_cast<AacSoundDecoder&>(*made);
    EXPECT_EQ(decoder.layout().rate, 44100u);
    EXPECT_EQ(decoder.layout().channels, 2);
    std::vector<int16_t> got = decodeAll(decoder, messages);
    EXPECT_TRUE(decoder.configured());
    std::vector<int16_t> expected = ffmpegSamples(path, c.channels);
    ASSERT_GT(expected.size(), 44100u);
    // ffmpeg flushes the resampler's last few frames at the end.
    ASSERT_LE(got.size(), expected.size());
    ASSERT_GE(got.size() + 2 * 64, expected.size());
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i)
        differ += got[i] != expected[i];
    EXPECT_EQ(differ, 0u);
}

const AacCase kCases[] = {
    {"Stereo44k", "aac_stereo44k.flv",
     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:a aac -b:a 128k", 44100, 2},
    {"Mono48k", "aac_mono48k.flv", "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=1 -c:a aac -b:a 64k",
     48000, 1},
};

INSTANTIATE_TEST_SUITE_P(Streams, AacSoundDecoderCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AacCase>& info) { return std::string(info.param.name); });

TEST(AacSoundDecoder, RestartKeepsTheConfiguration) {
    std::string path = test::ffmpegFixture(kCases[0].fixture, kCases[0].arguments);
    ASSERT_FALSE(path.empty());
    std::vector<std::unique_ptr<MediaMessage>> all = test::readFlvMessages(path);
    std::vector<const MediaMessage*> messages = audioMessages(all);
    ASSERT_GT(messages.size(), 20u);
    AacSoundDecoder decoder;
    CoreSound sound;
    resetCoreSound(sound);
    sound.format = (uint32_t(kSoundAac) << 4) | 0xf;
    decoder.start(&sound, DecoderStart::Continue, 0);
    std::vector<const MediaMessage*> head(messages.begin(), messages.begin() + 10);
    EXPECT_FALSE(decodeAll(decoder, head).empty());
    // A seek: the samples not played are dropped, and frames alone decode.
    decoder.queueBlock(messages[10]->payload() + 1, int32_t(messages[10]->length() - 1));
    EXPECT_GT(decoder.pendingFrames(), 0);
    decoder.start(&sound, DecoderStart::Restart, 0);
    EXPECT_EQ(decoder.pendingFrames(), 0);
    std::vector<const MediaMessage*> tail(messages.begin() + 11, messages.end());
    std::vector<int16_t> got = decodeAll(decoder, tail);
    EXPECT_GE(got.size(), size_t(2) * 1024 * (tail.size() - 1));
    EXPECT_TRUE(decoder.configured());
}

TEST(AacSoundDecoder, DamagedFramesGiveNoSamples) {
    std::string path = test::ffmpegFixture(kCases[0].fixture, kCases[0].arguments);
    ASSERT_FALSE(path.empty());
    std::vector<std::unique_ptr<MediaMessage>> all = test::readFlvMessages(path);
    std::vector<const MediaMessage*> messages = audioMessages(all);
    ASSERT_GT(messages.size(), 5u);
    AacSoundDecoder decoder;
    // A frame before any configuration, and a configuration of nothing.
    decoder.queueBlock(messages[3]->payload() + 1, int32_t(messages[3]->length() - 1));
    const uint8_t empty[1] = {AacSoundDecoder::kSequenceHeader};
    decoder.queueBlock(empty, 1);
    decoder.queueBlock(nullptr, 0);
    EXPECT_EQ(decoder.pendingFrames(), 0);
    EXPECT_FALSE(decoder.configured());
    decoder.queueBlock(messages[0]->payload() + 1, int32_t(messages[0]->length() - 1));
    ASSERT_TRUE(decoder.configured());
    // Noise in place of frames, truncated frames: bounded, no crash.
    uint32_t seed = 12345;
    for (int k = 0; k < 64; ++k) {
        std::vector<uint8_t> junk(1 + (k * 37) % 400);
        junk[0] = AacSoundDecoder::kRawFrame;
        for (size_t i = 1; i < junk.size(); ++i)
            junk[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        decoder.queueBlock(junk.data(), int32_t(junk.size()));
        const MediaMessage* m = messages[1 + k % 4];
        decoder.queueBlock(m->payload() + 1, int32_t(m->length() - 1) / 2);
    }
    int16_t sink[4096 * 2];
    for (int i = 0; i < 1024 && decoder.decompress(sink, 4096) > 0; ++i) {
    }
    EXPECT_EQ(decoder.pendingFrames(), 0);
    // Good frames decode again after the damage.
    decoder.queueBlock(messages[5]->payload() + 1, int32_t(messages[5]->length() - 1));
    decoder.queueBlock(messages[6]->payload() + 1, int32_t(messages[6]->length() - 1));
    EXPECT_GT(decoder.pendingFrames(), 0);
}

TEST(AacAudioConfig, ReadsEscapedAndExplicitForms) {
    struct Bytes {
        std::vector<uint8_t> data;
        bool ok;
        uint32_t rate;
        int32_t type, channels, frameLength;
    };
    const Bytes table[] = {
        {{0x12, 0x10}, true, 44100, 2, 2, 1024},                    // LC, 44.1 kHz, stereo
        {{0x11, 0x8c}, true, 48000, 2, 1, 960},                     // LC, 48 kHz, mono, 960-sample frames
        {{0x17, 0x80, 0x01, 0xf4, 0x10}, true, 1000, 2, 2, 1024},   // an explicit rate (index 15)
        {{0x2b, 0x92, 0x08}, true, 22050, 5, 2, 1024},        // SBR: core 22.05 kHz, output 44.1
        {{0x16, 0x90}, false, 0, 0, 0, 0},                          // a reserved rate index
        {{0x12}, false, 0, 0, 0, 0},                                // too short
    };
    for (const Bytes& b : table) {
        AacAudioConfig c;
        ASSERT_EQ(parseAacAudioConfig(b.data.data(), int32_t(b.data.size()), &c), b.ok);
        if (!b.ok)
            continue;
        EXPECT_EQ(c.sampleRate, b.rate);
        EXPECT_EQ(c.objectType, b.type);
        EXPECT_EQ(c.channels, b.channels);
        EXPECT_EQ(c.frameLength, b.frameLength);
    }
}

}  // namespace
}  // namespace tuvo
