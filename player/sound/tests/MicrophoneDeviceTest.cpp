// The microphone device's capture pipeline over the synthetic input: each
// codec's packets decoded by FFmpeg, the settings' snapping and clamping,
// activity, silence and echo suppression.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <numbers>
#include <string>
#include <vector>

#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/media/MediaMessage.h"
#include "player/sound/MicrophoneDevice.h"
#include "player/sound/SyntheticMicrophoneInput.h"
#include "player/sound/tests/MicrophoneTestSupport.h"

namespace tuvo {
namespace {

using Collector = test::PacketCollector;

// Drives the device by hand: beginCapture and capturePacket are called directly, so the time is
// whatever the test passes in. The device owns the input through its unique_ptr; the raw pointer
// stays only so that a test can change the input later, and is valid as long as the device. It
// must be declared before the device, whose initialiser reads it.
struct Rig {
    SyntheticMicrophoneInput* input;
    MicrophoneDevice device;
    Collector collector;

    explicit Rig(int32_t amplitude, double frequency = 440)
        : input(new SyntheticMicrophoneInput(frequency, amplitude, false)),
          device(0, "Synthetic microphone", std::unique_ptr<MicrophoneInput>(input), 50, false, 1234) {
        device.attach(&collector);
    }
    // Captures `packets` packets, one every packet's duration of the
    // virtual clock from startMs.
    void capture(int32_t packets, uint32_t startMs = 1000, bool soundPlaying = false) {
        // A failed assertion in this helper returns from capture only; the calling test goes on.
        ASSERT_TRUE(device.beginCapture());
        uint32_t now = startMs;
        for (int32_t i = 0; i < packets; ++i) {
            ASSERT_TRUE(device.capturePacket(now, soundPlaying));
            // The format is read after the packet, so a reopened input is counted at its own size.
            // 256 samples at 8000 Hz advance the clock by 32 ms; the division drops fractions.
            now += uint32_t(device.format().sampleCount * 1000 / int32_t(device.captureRate()));
        }
    }
};

// The SNR in dB of `decoded` against the tone, at the lag (the codec's
// delay, up to 2,000 samples) that fits best.
double toneSnr(const std::vector<int16_t>& decoded, double frequency, int32_t amplitude, uint32_t rate) {
    // This value stays when there are 4000 samples or fewer, as no lag is then tried, and it fails
    // every minimum.
    double best = -1e9;
    double step = 2 * std::numbers::pi * frequency / rate;
    // Trying each lag also finds the tone's phase, since the reference starts at phase zero.
    for (size_t lag = 0; lag < 2000 && lag + 4000 < decoded.size(); ++lag) {
        double signal = 0, noise = 0;
        for (size_t i = 0; i < 4000; ++i) {
            double want = std::lround(amplitude * std::sin(step * double(i)));
            double got = decoded[lag + i];
            signal += want * want;
            // No gain is fitted, so a wrong level counts as noise: a tone decoded at half its
            // amplitude leaves a quarter of the signal's energy as noise, about 6 dB.
            noise += (got - want) * (got - want);
        }
        // The floor on the noise avoids a division by zero when the match is exact.
        best = std::max(best, 10 * std::log10(signal / std::max(noise, 1e-9)));
    }
    return best;
}

// One codec setting and what must come out: header is the byte in front of each packet's data, and
// decodeRate is in Hz, while rateKHz is the rate asked of the device.
struct CodecCase {
    const char* name;
    const char* codec;
    int32_t rateKHz;
    uint8_t header;
    const char* ffmpegDecoder;
    uint32_t decodeRate;
    double minSnr;
};

// GoogleTest finds this by its name and signature and prints the case's name instead of its raw
// bytes.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class MicrophoneCodecTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(MicrophoneCodecTest, FfmpegDecodesTheToneItsPacketsCarry) {
    const CodecCase& c = GetParam();
    Rig rig(8000);
    ASSERT_EQ(rig.device.setCodec(c.codec), 0);
    rig.device.setRate(c.rateKHz);
    // Sixty packets are ample for the comparison: with 160 samples each, as A-law has, they make
    // 9600.
    rig.capture(60);
    EXPECT_EQ(rig.device.format().format, c.header);
    ASSERT_FALSE(rig.collector.messages.empty());
    std::vector<std::vector<uint8_t>> payloads;
    uint32_t lastStamp = 0;
    for (const auto& m : rig.collector.messages) {
        ASSERT_TRUE(m->isAudio());
        // An empty message would have no header byte to read below, so it must stop the test here.
        ASSERT_GT(m->length(), 1u);
        EXPECT_EQ(m->payload()[0], c.header);
        EXPECT_GE(m->timestamp(), lastStamp);
        lastStamp = m->timestamp();
        // The decoder gets the codec's data alone, without the header byte.
        payloads.emplace_back(m->payload() + 1, m->payload() + m->length());
    }
    std::vector<int16_t> decoded = ffmpegDecodeAudio(c.ffmpegDecoder, payloads, int(c.decodeRate));
    // toneSnr compares 4000 samples at up to 2000 lags; more than 6000 samples let it try them
    // all.
    ASSERT_GT(decoded.size(), 6000u);
    double snr = toneSnr(decoded, 440, 8000, c.decodeRate);
    EXPECT_GT(snr, c.minSnr);
}

// The lambda names each test after its case; GoogleTest needs these names unique and made of
// letters, digits or underscores. Speex is asked for 8 kHz but decoded at 16000 Hz, the rate it
// runs at whatever was asked.
INSTANTIATE_TEST_SUITE_P(Codecs, MicrophoneCodecTest,
                         ::testing::Values(CodecCase{"Nellymoser8k", "nellymoser", 8, 0x52, "nellymoser", 8000, 20},
                                           CodecCase{"Nellymoser16k", "nellymoser", 16, 0x42, "nellymoser", 16000, 20},
                                           CodecCase{"Nellymoser11k", "nellymoser", 11, 0x66, "nellymoser", 11025, 20},
                                           CodecCase{"Alaw", "pcma", 8, 0x72, "pcm_alaw", 8000, 35},
                                           CodecCase{"Mulaw", "pcmu", 8, 0x82, "pcm_mulaw", 8000, 35},
                                           CodecCase{"Speex", "speex", 8, 0xB2, "libspeex", 16000, 15}),
                         [](const ::testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

TEST(MicrophoneDeviceTest, RatesSnapToTheCodecsRates) {
    struct Case {
        int32_t requested, rate, header;
    };
    // A rate between two steps goes up to the next one, not to the nearest: 9 becomes 11 although
    // 8 is closer. Anything below the lowest becomes 5. In the headers, 5, 11, 22 and 44 kHz
    // differ by steps of 4 from 0x62, while 8 and 16 kHz have a high digit of their own.
    for (Case c : {Case{-3, 5, 0x62}, Case{5, 5, 0x62}, Case{7, 8, 0x52}, Case{9, 11, 0x66}, Case{12, 16, 0x42},
                   Case{22, 22, 0x6A}, Case{23, 44, 0x6E}}) {
        Rig rig(0);
        rig.device.setRate(c.requested);
        EXPECT_EQ(rig.device.rateKHz(), c.rate) << c.requested;
        EXPECT_EQ(rig.device.pendingHeader(), c.header) << c.requested;
    }
    Rig rig(0);
    rig.device.setRate(11);
    ASSERT_EQ(rig.device.setCodec("Speex"), 0);
    EXPECT_EQ(rig.device.codec(), "speex");
    EXPECT_EQ(rig.device.rateKHz(), 16);
    // The header still follows the rate asked for: 0xB6 after 11, where the codec cases expect
    // 0xB2 after 8, though the device reports 16 for speex.
    EXPECT_EQ(rig.device.pendingHeader(), 0xB6);
    // An unknown codec returns 1 and leaves the current one in place.
    EXPECT_EQ(rig.device.setCodec("mp3"), 1);
    EXPECT_EQ(rig.device.codec(), "speex");
    EXPECT_EQ(rig.device.setCodec("PCMU"), 0);
    EXPECT_EQ(rig.device.rateKHz(), 8);
    EXPECT_EQ(rig.device.pendingHeader(), 0x82);
}

TEST(MicrophoneDeviceTest, SettingsClampAndFollowTheirCodec) {
    Rig rig(0);
    rig.device.setFramesPerPacket(20);
    EXPECT_EQ(rig.device.framesPerPacket(), 2);  // nellymoser has none
    rig.device.setEncodeQuality(3);
    // The 3 is not taken while the codec is nellymoser.
    EXPECT_EQ(rig.device.encodeQuality(), 6);
    rig.device.setCodec("pcmu");
    rig.device.setFramesPerPacket(20);
    EXPECT_EQ(rig.device.framesPerPacket(), 8);
    rig.device.setCodec("speex");
    rig.device.setEncodeQuality(14);
    EXPECT_EQ(rig.device.encodeQuality(), 10);
    rig.device.setNoiseSuppressionLevel(12);
    EXPECT_EQ(rig.device.noiseSuppressionLevel(), 0);

    rig.device.setGain(50);
    EXPECT_FLOAT_EQ(rig.device.gainFactor(), 1.0f);
    rig.device.setGain(100);
    EXPECT_FLOAT_EQ(rig.device.gainFactor(), 10.0f);
    // A gain this close to zero is stored as zero, and the factor is then exactly 0.
    rig.device.setGain(0.0005);
    EXPECT_EQ(rig.device.gain(), 0);
    EXPECT_EQ(rig.device.gainFactor(), 0);
    // A timeout of -1 is a special value that reads back as 2000; another negative one, such as -7
    // below, becomes 0.
    rig.device.setSilenceLevel(150, -1);
    EXPECT_EQ(rig.device.silenceLevel(), 100);
    EXPECT_EQ(rig.device.silenceTimeout(), 2000);
    rig.device.setSilenceLevel(-4, -7);
    EXPECT_EQ(rig.device.silenceLevel(), 0);
    EXPECT_EQ(rig.device.silenceTimeout(), 0);

    // The second argument marks the script's own choice. Calls without it count only until the
    // first call that has it.
    rig.device.setUseEchoSuppression(true, false);
    EXPECT_TRUE(rig.device.useEchoSuppression());
    rig.device.setUseEchoSuppression(false, true);
    rig.device.setUseEchoSuppression(true, false);  // the script's choice stands
    EXPECT_FALSE(rig.device.useEchoSuppression());
}

TEST(MicrophoneDeviceTest, ActivityIsTheMeanLevelAgainstTheReference) {
    Rig rig(4096);
    EXPECT_EQ(rig.device.activityLevel(), -1);
    rig.capture(4);
    // A sine's mean absolute value is 2/pi of its peak.
    EXPECT_NEAR(rig.device.activityLevel(), 100 * 2 / std::numbers::pi, 1);
    EXPECT_FALSE(rig.device.silent());
    // The first loud packet ends the initial silence, which is one change; the packets after it
    // add none.
    EXPECT_EQ(rig.collector.activityEvents, 1);
    rig.device.endCapture();
    EXPECT_EQ(rig.device.activityLevel(), -1);
}

TEST(MicrophoneDeviceTest, QuietInputGoesSilentOnceAfterTheTimeoutWithOneEmptyMessage) {
    Rig rig(4096);
    rig.device.setSilenceLevel(10, 500);
    rig.capture(3, 1000);
    size_t loud = rig.collector.messages.size();
    EXPECT_EQ(loud, 3u);
    rig.input->setAmplitude(0);
    // 256-sample packets at 8 kHz: 32 ms each. The first quiet packet
    // starts the timeout, which ends 500 ms later.
    uint32_t now = 2000;
    // The timeout ends at 2500, so the packet at 2512 is the first one past it; forty packets run
    // on to 3248 to show that nothing more is sent.
    for (int i = 0; i < 40; ++i, now += 32)
        ASSERT_TRUE(rig.device.capturePacket(now, false));
    EXPECT_TRUE(rig.device.silent());
    EXPECT_EQ(rig.collector.activityEvents, 2);
    size_t empties = 0;
    for (size_t i = loud; i < rig.collector.messages.size(); ++i)
        empties += rig.collector.messages[i]->length() == 0;
    EXPECT_EQ(empties, 1u);
    // Quiet packets before the timeout are still sent, after it none.
    EXPECT_EQ(rig.collector.messages.back()->length(), 0u);

    // Loud again: the stamp base restarts from the clock.
    rig.input->setAmplitude(4096);
    ASSERT_TRUE(rig.device.capturePacket(9000, false));
    EXPECT_EQ(rig.collector.messages.back()->timestamp(), 9000u);
    EXPECT_EQ(rig.collector.activityEvents, 3);
}

TEST(MicrophoneDeviceTest, EchoSuppressionHalvesTheSignalWhileSoundPlays) {
    for (bool playing : {false, true}) {
        Rig rig(2000);
        rig.device.setCodec("pcmu");
        // Suppression is on in both passes, so only the playing flag can make the difference.
        rig.device.setUseEchoSuppression(true, true);
        rig.capture(10, 1000, playing);
        std::vector<std::vector<uint8_t>> payloads;
        for (const auto& m : rig.collector.messages)
            payloads.emplace_back(m->payload() + 1, m->payload() + m->length());
        std::vector<int16_t> decoded = ffmpegDecodeAudio("pcm_mulaw", payloads, 8000);
        int32_t peak = 0;
        for (int16_t s : decoded)
            peak = std::max(peak, std::abs(int32_t(s)));
        // The margin covers mu-law's coarse steps: 2000 decodes to about 1980 and 1000 to about
        // 988.
        EXPECT_NEAR(peak, playing ? 1000 : 2000, 60) << playing;
        // The activity is measured as if the signal had not been halved.
        EXPECT_NEAR(rig.device.activityLevel(), 2000 * 2 / std::numbers::pi * 100 / 4096, 1) << playing;
    }
}

TEST(MicrophoneDeviceTest, PacketsReadInABurstAreStampedByTheirSamples) {
    Rig rig(4096);
    ASSERT_TRUE(rig.device.beginCapture());
    // Four 32 ms packets read at once, then one that arrives late.
    for (uint32_t now : {1000u, 1000u, 1001u, 1001u, 1500u, 1490u})
        ASSERT_TRUE(rig.device.capturePacket(now, false));
    std::vector<uint32_t> stamps;
    for (const auto& m : rig.collector.messages)
        stamps.push_back(m->timestamp());
    // Each stamp is the last one plus 32 ms while the clock lags behind. After 1096 the next would
    // be 1128, but the clock has reached 1500, so the stamp jumps there. The final reading, 1490,
    // lies behind that, and 1500 + 32 gives 1532, so stamps don't run backwards.
    EXPECT_EQ(stamps, (std::vector<uint32_t>{1000, 1032, 1064, 1096, 1500, 1532}));
}

TEST(MicrophoneDeviceTest, AnInputThatCannotOpenEndsCaptureSilently) {
    Rig rig(4096);
    rig.input->setUnavailable(true);
    EXPECT_FALSE(rig.device.beginCapture());
    EXPECT_FALSE(rig.device.capturePacket(1000, false));
    EXPECT_TRUE(rig.device.silent());
    EXPECT_EQ(rig.device.activityLevel(), -1);
    // Not even the empty message that marks silence is sent.
    EXPECT_TRUE(rig.collector.messages.empty());
}

TEST(MicrophoneDeviceTest, ACodecChangeTakesEffectAtTheNextPacket) {
    Rig rig(4096);
    rig.capture(2);
    EXPECT_EQ(rig.device.format().format, 0x52);
    rig.device.setCodec("pcma");
    ASSERT_TRUE(rig.device.capturePacket(5000, false));  // read in the old format: dropped, input reopened
    ASSERT_TRUE(rig.device.capturePacket(5100, false));
    EXPECT_EQ(rig.device.format().format, 0x72);
    EXPECT_EQ(rig.input->sampleRate(), 8000u);
    EXPECT_EQ(rig.collector.messages.back()->payload()[0], 0x72);
    // One header byte and 160 A-law bytes, one per sample: 20 ms at 8 kHz.
    EXPECT_EQ(rig.collector.messages.back()->length(), 161u);
}

TEST(MicrophoneDeviceTest, EveryConsumerWithUsersGetsThePacket) {
    Rig rig(4096);
    Collector second, idle;
    // Still attached, but with no users it must be passed over.
    idle.users = 0;
    rig.device.attach(&second);
    rig.device.attach(&idle);
    rig.capture(3);
    EXPECT_EQ(rig.collector.messages.size(), 3u);
    ASSERT_EQ(second.messages.size(), 3u);
    EXPECT_TRUE(idle.messages.empty());
    EXPECT_EQ(second.messages[1]->length(), rig.collector.messages[1]->length());
    // Both collectors are destroyed before the rig, so the device has to let go of them here.
    rig.device.detach(&second);
    rig.device.detach(&idle);
}

}  // namespace
}  // namespace tuvo
