// Voice blocks turned into PCM: the microphone's encoding of a 440 Hz tone
// in each voice codec, converted block by block, is the tone again at the
// PCM rate the result's header names (a least-squares sine fit over a
// range of frequencies finds its pitch and what is left over); a stream
// sound player whose output failed once plays voice blocks so afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/sound/StreamSoundPlayer.h"
#include "player/sound/VoiceBlockConverter.h"
#include "player/sound/tests/MicrophoneTestSupport.h"

namespace tuvo {
namespace {

struct SineFit {
    double frequency = 0;
    double snr = -1e9;  // dB, the fitted sine against the rest
};

// The sine (any phase and amplitude) of a frequency from 430 to 450 Hz, in
// steps of 0.1 Hz, that leaves the least of `samples[from, from + count)`
// at `rate`.
SineFit fitSine(const std::vector<int16_t>& samples, size_t from, size_t count, double rate) {
    SineFit best;
    if (from + count > samples.size())
        return best;
    for (int32_t step = 0; step <= 200; ++step) {
        double f = 430 + step * 0.1;
        double w = 2 * std::numbers::pi * f / rate;
        // Normal equations of a·sin + b·cos.
        double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0, yy = 0;
        for (size_t i = 0; i < count; ++i) {
            double sn = std::sin(w * double(i)), cs = std::cos(w * double(i)), y = samples[from + i];
            ss += sn * sn;
            cc += cs * cs;
            sc += sn * cs;
            ys += y * sn;
            yc += y * cs;
            yy += y * y;
        }
        double det = ss * cc - sc * sc;
        if (det <= 0)
            continue;
        double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
        double fitted = a * ys + b * yc;  // energy of the projection
        double rest = std::max(yy - fitted, 1e-9);
        double snr = 10 * std::log10(fitted / rest);
        if (snr > best.snr)
            best = {f, snr};
    }
    return best;
}

struct ConversionCase {
    const char* name;
    const char* codec;
    int32_t rateKHz;
    uint8_t header;     // of the microphone's blocks
    uint8_t pcmHeader;  // of the converted blocks
    uint32_t pcmRate;
    double minSnr;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class VoiceBlockConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(VoiceBlockConversion, TheToneComesOutAtThePcmRate) {
    const ConversionCase& c = GetParam();
    auto packets = test::tonePackets(c.codec, 60, c.rateKHz);
    VoiceBlockConverter converter;
    std::vector<int16_t> pcm;
    for (auto& packet : packets) {
        ASSERT_EQ(packet->payload()[0], c.header);
        uint32_t stamp = packet->timestamp();
        bool converted = false;
        std::unique_ptr<MediaMessage> out = converter.convert(std::move(packet), &converted);
        ASSERT_TRUE(converted);
        ASSERT_EQ(out->payload()[0], c.pcmHeader);
        EXPECT_EQ(out->timestamp(), stamp);
        ASSERT_EQ(out->length() % 2, 1u);
        size_t frames = (out->length() - 1) / 2;
        size_t at = pcm.size();
        pcm.resize(at + frames);
        std::memcpy(pcm.data() + at, out->payload() + 1, frames * 2);
    }
    // 60 packets of at least 20 ms each (a packet's frames are rounded
    // down at the new rate).
    ASSERT_GT(pcm.size(), size_t(c.pcmRate));
    // The last 8,000 samples, well past the codecs' start.
    SineFit fit = fitSine(pcm, pcm.size() - 8000, 8000, c.pcmRate);
    EXPECT_NEAR(fit.frequency, 440, 2.2) << "the pitch moved: the rate is not the header's";
    EXPECT_GT(fit.snr, c.minSnr);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, VoiceBlockConversion,
    ::testing::Values(ConversionCase{"Nellymoser8k", "nellymoser", 8, 0x52, 0x06, 11025, 15},
                      ConversionCase{"Nellymoser16k", "nellymoser", 16, 0x42, 0x0A, 22050, 15},
                      ConversionCase{"Alaw", "pcma", 8, 0x72, 0x06, 11025, 25},
                      ConversionCase{"Mulaw", "pcmu", 8, 0x82, 0x06, 11025, 25},
                      ConversionCase{"Speex", "speex", 16, 0xB2, 0x0A, 22050, 10}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

// Other formats, and what no decoder could read, pass as they came.
TEST(VoiceBlockConverterTest, OtherBlocksPassUnchanged) {
    VoiceBlockConverter converter;
    for (uint8_t header : {uint8_t(0x06), uint8_t(0x2F), uint8_t(0x6A), uint8_t(0xA0)}) {
        auto block = std::make_unique<MediaMessage>(kMessageAudio);
        ASSERT_TRUE(block->setLength(65));
        block->payload()[0] = header;
        const MediaMessage* was = block.get();
        bool converted = true;
        std::unique_ptr<MediaMessage> out = converter.convert(std::move(block), &converted);
        EXPECT_FALSE(converted) << int(header);
        EXPECT_EQ(out.get(), was) << int(header);
    }
    // A Nellymoser block shorter than one packet has nothing to decode.
    auto shortBlock = std::make_unique<MediaMessage>(kMessageAudio);
    ASSERT_TRUE(shortBlock->setLength(20));
    shortBlock->payload()[0] = 0x52;
    bool converted = true;
    EXPECT_NE(converter.convert(std::move(shortBlock), &converted), nullptr);
    EXPECT_FALSE(converted);
}

// An output that refuses its first opening, then plays.
class FailingOnceOutput final : public StreamSoundOutput {
public:
    bool open(StreamSoundPlayer*, uint32_t rate, int32_t) override {
        this->rate = rate;
        return ++opens > 1;
    }
    void close() override {}
    uint32_t rate = 0;
    int32_t opens = 0;
};

// After its output failed, the player takes mu-law blocks as PCM at 11025
// Hz: decoded as they come (no jitter buffer), the tone in what it plays
// in real time.
TEST(VoiceBlockConverterTest, AStreamWhoseOutputFailedPlaysVoiceAsPcm) {
    auto packets = test::tonePackets("pcmu", 160);
    auto* output = new FailingOnceOutput;
    StreamSoundPlayer player([output] { return std::unique_ptr<StreamSoundOutput>(output); }, nullptr);
    uint32_t now = 0;
    player.addBlock(std::move(packets[0]), now);
    EXPECT_EQ(output->rate, 8000u) << "the first block is voice";
    // One block of 20 ms a 20 ms render.
    std::vector<int16_t> played;
    for (size_t i = 1; i < packets.size(); ++i) {
        now += 20;
        player.addBlock(std::move(packets[i]), now);
        size_t at = played.size();
        played.resize(at + 220);
        player.render(played.data() + at, 220, now);
    }
    EXPECT_EQ(player.format().format, 0x06u);
    EXPECT_EQ(output->rate, 11025u);
    EXPECT_FALSE(player.usesJitterBuffer());
    SineFit fit = fitSine(played, played.size() - 8000, 8000, 11025);
    EXPECT_NEAR(fit.frequency, 440, 2.2);
    EXPECT_GT(fit.snr, 25);
}

}  // namespace
}  // namespace tuvo
