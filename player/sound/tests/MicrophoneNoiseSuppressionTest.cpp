// The Speex codec's noise suppression (speexdsp's preprocessor) against a
// synthetic noisy signal: white noise alone, then a tone over the same
// noise. FFmpeg decodes what the device encoded, with the suppression at
// its default and switched off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/media/MediaMessage.h"
#include "player/sound/MicrophoneDevice.h"
#include "player/sound/MicrophoneInput.h"
#include "player/sound/tests/MicrophoneTestSupport.h"

namespace tuvo {
namespace {

constexpr uint32_t kRate = 16000;
constexpr int32_t kNoiseOnlySamples = 2 * kRate;
constexpr int32_t kToneSamples = kRate;

// Uniform white noise of a fixed seed throughout; a 440 Hz tone from
// kNoiseOnlySamples on.
class NoisyInput final : public MicrophoneInput {
public:
    bool open(int32_t, uint32_t sampleRate) override { return sampleRate == kRate; }
    Read readPacket(int16_t* samples, int32_t count) override {
        for (int32_t i = 0; i < count; ++i, ++at_) {
            seed_ = seed_ * 1664525u + 1013904223u;
            double noise = (double(seed_ >> 8) / double(1 << 24) * 2 - 1) * 1500;
            double tone = at_ >= kNoiseOnlySamples ? 8000 * std::sin(2 * std::numbers::pi * 440 * at_ / kRate) : 0;
            samples[i] = int16_t(std::lround(noise + tone));
        }
        return Read::kPacket;
    }
    void close() override {}

private:
    uint32_t seed_ = 12345;
    int64_t at_ = 0;
};

// What FFmpeg decodes of the Speex packets of the noisy signal.
std::vector<int16_t> captureNoisy(int32_t noiseSuppressionDb) {
    MicrophoneDevice device(0, "Noisy", std::make_unique<NoisyInput>(), 50, false, 1234);
    test::PacketCollector collector;
    device.attach(&collector);
    EXPECT_EQ(device.setCodec("speex"), 0);
    // No silence detection: every packet is encoded.
    device.setSilenceLevel(0, -1);
    device.setNoiseSuppressionLevel(noiseSuppressionDb);
    EXPECT_TRUE(device.beginCapture());
    uint32_t now = 1000;
    int32_t packets = (kNoiseOnlySamples + kToneSamples) / 320;
    for (int32_t i = 0; i < packets; ++i, now += 20)
        EXPECT_TRUE(device.capturePacket(now, false));
    device.endCapture();
    std::vector<std::vector<uint8_t>> payloads;
    for (const auto& m : collector.messages)
        if (m->length() > 1)
            payloads.emplace_back(m->payload() + 1, m->payload() + m->length());
    return ffmpegDecodeAudio("libspeex", payloads, int(kRate));
}

// The RMS of samples [from, to).
double rmsOf(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

TEST(MicrophoneNoiseSuppression, NoiseFallsAndTheToneStays) {
    std::vector<int16_t> plain = captureNoisy(0);
    std::vector<int16_t> suppressed = captureNoisy(-30);
    size_t total = size_t(kNoiseOnlySamples + kToneSamples);
    ASSERT_GE(plain.size(), total - 1000);
    ASSERT_GE(suppressed.size(), total - 1000);
    // The second second of noise alone, once the preprocessor has learnt it.
    double noisePlain = rmsOf(plain, kRate, 2 * kRate - 1000);
    double noiseSuppressed = rmsOf(suppressed, kRate, 2 * kRate - 1000);
    EXPECT_GT(noisePlain, 500);
    EXPECT_GT(20 * std::log10(noisePlain / noiseSuppressed), 12)
        << "noise " << noisePlain << " suppressed to " << noiseSuppressed;
    // The tone keeps its level within 3 dB.
    size_t toneFrom = size_t(kNoiseOnlySamples) + 2000, toneTo = total - 2000;
    double tonePlain = rmsOf(plain, toneFrom, toneTo), toneSuppressed = rmsOf(suppressed, toneFrom, toneTo);
    EXPECT_LT(std::abs(20 * std::log10(toneSuppressed / tonePlain)), 3)
        << "tone " << tonePlain << " against " << toneSuppressed;
}

}  // namespace
}  // namespace tuvo
