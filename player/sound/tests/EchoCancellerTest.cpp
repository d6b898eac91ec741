// Voice processing's echo canceller on a simulated room: what the mixer
// plays (a broadband signal) comes back into the capture delayed and
// weaker, beside a talker of the room's own. The canceller must take the
// echo out and leave the talker.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/media/MediaMessage.h"
#include "player/sound/EchoCanceller.h"
#include "player/sound/EchoReference.h"
#include "player/sound/MicrophoneDevice.h"
#include "player/sound/MicrophoneInput.h"
#include "player/sound/tests/MicrophoneTestSupport.h"

namespace tuvo {
namespace {

constexpr double kPi = 3.14159265358979;

// A band-limited signal defined at any time (so the mix at 44.1 kHz and
// the capture at the microphone's rate sample one signal): sines at
// random pitches and phases below 3.4 kHz, swelling and fading like
// syllables, so that noise suppression alone cannot take it for noise.
class FarSignal {
public:
    FarSignal() {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> pitch(120, 3400), phase(0, 2 * kPi);
        for (int i = 0; i < 48; ++i)
            parts_.push_back({pitch(random), phase(random)});
    }
    double at(double seconds) const {
        double v = 0;
        for (const Part& p : parts_)
            v += 300 * std::sin(2 * kPi * p.pitch * seconds + p.phase);
        return v * (0.1 + 0.9 * std::fabs(std::sin(2 * kPi * 2.5 * seconds)));
    }

private:
    struct Part {
        double pitch, phase;
    };
    std::vector<Part> parts_;
};

double power(const std::vector<int16_t>& s, size_t from) {
    double sum = 0;
    for (size_t i = from; i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return sum / double(s.size() - from);
}

struct Room {
    uint32_t rate;
    int32_t packet;  // samples
};

void PrintTo(const Room& r, std::ostream* os) { *os << r.rate << " Hz, " << r.packet << " samples"; }

class EchoCancellerTest : public ::testing::TestWithParam<Room> {
protected:
    // Runs `seconds` of capture: the mixer plays the far signal (when
    // `farEnd`) a buffer ahead of the capture, the echo comes back 80 ms
    // later at 0.4 of its level, and the room's talker (when `talker`) is
    // a 300 Hz tone, on for 200 ms and off for 200 ms. Answers the
    // capture before (`raw`) and after the canceller.
    std::vector<int16_t> run(double seconds, bool farEnd, bool talker, std::vector<int16_t>* raw) {
        const Room& room = GetParam();
        FarSignal far;
        EchoReference& reference = EchoReference::instance();
        EchoCanceller canceller(reference, room.packet, room.rate, -30);
        // What the mixer wrote before the capture began.
        int64_t mixed = -int64_t(EchoReference::kRate) / 5;
        auto mixUpTo = [&](double until) {
            std::vector<int16_t> buffer;
            for (; double(mixed) / EchoReference::kRate < until; ++mixed)
                buffer.push_back(int16_t(farEnd ? far.at(double(mixed) / EchoReference::kRate) : 0));
            reference.append(buffer.data(), int32_t(buffer.size()), 1);
        };
        std::vector<int16_t> out;
        int32_t packets = int32_t(seconds * room.rate / room.packet);
        for (int32_t k = 0; k < packets; ++k) {
            int64_t first = int64_t(k) * room.packet;
            mixUpTo(double(first + room.packet) / room.rate + 0.023);
            std::vector<int16_t> packet(size_t(room.packet));
            for (int32_t i = 0; i < room.packet; ++i) {
                double t = double(first + i) / room.rate;
                double v = farEnd ? 0.4 * far.at(t - 0.08) : 0;
                if (talker && std::fmod(t, 0.4) < 0.2)
                    v += 3000 * std::sin(2 * kPi * 300 * t);
                packet[size_t(i)] = int16_t(std::lround(v));
            }
            raw->insert(raw->end(), packet.begin(), packet.end());
            canceller.process(packet.data());
            out.insert(out.end(), packet.begin(), packet.end());
        }
        return out;
    }
};

// With only the far end, the last second holds less than a hundredth of
// the echo's power.
TEST_P(EchoCancellerTest, TheEchoIsTakenOut) {
    std::vector<int16_t> raw;
    std::vector<int16_t> out = run(6, true, false, &raw);
    size_t from = out.size() - GetParam().rate;
    double reduction = 10 * std::log10(power(raw, from) / power(out, from));
    EXPECT_GT(reduction, 20) << "dB";
}

// The talker alone passes: its power stays within 3 dB.
TEST_P(EchoCancellerTest, TheTalkerStays) {
    std::vector<int16_t> raw;
    std::vector<int16_t> out = run(3, false, true, &raw);
    size_t from = out.size() - GetParam().rate;
    double change = 10 * std::log10(power(out, from) / power(raw, from));
    EXPECT_NEAR(change, 0, 3) << "dB";
}

// Goertzel's power of one pitch over the samples the mask keeps.
double pitchPower(const std::vector<int16_t>& s, const std::vector<size_t>& at, double pitch, uint32_t rate) {
    double re = 0, im = 0;
    for (size_t i : at) {
        re += s[i] * std::cos(2 * kPi * pitch * double(i) / rate);
        im += s[i] * std::sin(2 * kPi * pitch * double(i) / rate);
    }
    return re * re + im * im;
}

double maskedPower(const std::vector<int16_t>& s, const std::vector<size_t>& at) {
    double sum = 0;
    for (size_t i : at)
        sum += double(s[i]) * s[i];
    return sum / double(at.size());
}

// Talker and echo together, over the last two seconds: while the talker
// is silent the echo drops to a tenth, and while it talks its pitch keeps
// its level within 3 dB.
TEST_P(EchoCancellerTest, TheTalkerStaysOverTheEcho) {
    std::vector<int16_t> raw;
    std::vector<int16_t> out = run(6, true, true, &raw);
    uint32_t rate = GetParam().rate;
    std::vector<size_t> talking, silent;
    for (size_t i = out.size() - 2 * rate; i < out.size(); ++i) {
        // Away from the switches by 20 ms.
        double phase = std::fmod(double(i) / rate, 0.4);
        if (phase > 0.02 && phase < 0.18)
            talking.push_back(i);
        else if (phase > 0.22 && phase < 0.38)
            silent.push_back(i);
    }
    double talker = 10 * std::log10(pitchPower(out, talking, 300, rate) / pitchPower(raw, talking, 300, rate));
    double echo = 10 * std::log10(maskedPower(raw, silent) / maskedPower(out, silent));
    EXPECT_GT(talker, -3) << "dB";
    EXPECT_GT(echo, 10) << "dB";
}

INSTANTIATE_TEST_SUITE_P(Rooms, EchoCancellerTest,
                         ::testing::Values(Room{8000, 160}, Room{16000, 320}, Room{8000, 512}),
                         [](const ::testing::TestParamInfo<Room>& info) {
                             return std::to_string(info.param.rate) + "Hz_" + std::to_string(info.param.packet);
                         });

// A microphone in the simulated room: what it hears is the far signal's
// echo, 80 ms after the mixer played it, and the test plays the far
// signal into the EchoReference a little ahead of each packet.
class RoomInput final : public MicrophoneInput {
public:
    explicit RoomInput(const FarSignal& far) : far_(far) {}
    bool open(int32_t, uint32_t sampleRate) override {
        rate_ = sampleRate;
        return true;
    }
    Read readPacket(int16_t* samples, int32_t count) override {
        for (int32_t i = 0; i < count; ++i, ++at_)
            samples[i] = int16_t(std::lround(0.4 * far_.at(double(at_) / rate_ - 0.08)));
        return Read::kPacket;
    }
    void close() override {}

private:
    const FarSignal& far_;
    uint32_t rate_ = 8000;
    int64_t at_ = 0;
};

// What FFmpeg decodes of the mu-law packets a device sends from the room,
// with voice processing on or off.
std::vector<int16_t> roomCapture(bool voiceProcessing) {
    FarSignal far;
    MicrophoneDevice device(0, "Room", std::make_unique<RoomInput>(far), 50, false, 1234);
    test::PacketCollector collector;
    device.attach(&collector);
    EXPECT_EQ(device.setCodec("pcmu"), 0);
    device.setSilenceLevel(0, -1);
    device.setVoiceProcessing(voiceProcessing);
    EXPECT_TRUE(device.beginCapture());
    EchoReference& reference = EchoReference::instance();
    int64_t mixed = 0, captured = 0;
    uint32_t now = 1000;
    for (int32_t i = 0; i < 300; ++i, now += 20) {
        std::vector<int16_t> buffer;
        for (; mixed * 8000 < (captured + 160 + 200) * int64_t(EchoReference::kRate); ++mixed)
            buffer.push_back(int16_t(far.at(double(mixed) / EchoReference::kRate)));
        reference.append(buffer.data(), int32_t(buffer.size()), 1);
        EXPECT_TRUE(device.capturePacket(now, false));
        captured += 160;
    }
    device.endCapture();
    std::vector<std::vector<uint8_t>> payloads;
    for (const auto& m : collector.messages)
        if (m->length() > 1)
            payloads.emplace_back(m->payload() + 1, m->payload() + m->length());
    return ffmpegDecodeAudio("pcm_mulaw", payloads, 8000);
}

// An enhanced microphone's packets carry less than a hundredth of the
// echo's power once the canceller has learnt the room; a plain one's carry
// the echo whole.
TEST(MicrophoneVoiceProcessing, TheEnhancedMicrophoneSendsNoEcho) {
    std::vector<int16_t> plain = roomCapture(false);
    std::vector<int16_t> processed = roomCapture(true);
    ASSERT_GE(plain.size(), 6u * 8000 - 500);
    ASSERT_GE(processed.size(), 6u * 8000 - 500);
    size_t from = plain.size() - 8000;
    double echo = power(plain, from);
    EXPECT_GT(echo, 1e5);
    EXPECT_GT(10 * std::log10(echo / power(processed, from)), 20) << "dB";
}

}  // namespace
}  // namespace tuvo
