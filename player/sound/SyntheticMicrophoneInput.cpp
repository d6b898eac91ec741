/*
 * Generates a sine tone, with paced reads held back by a due time. open() makes the first packet
 * due at once; readPacket() then answers kNone after a short sleep until the clock reaches the due
 * time, and moves it on by each packet's duration.
 */
#include "player/sound/SyntheticMicrophoneInput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "platform/linux/port/PlatformClock.h"

namespace tuvo {

SyntheticMicrophoneInput::SyntheticMicrophoneInput(double frequency, int32_t amplitude, bool paced)
    : frequency_(frequency), amplitude_(std::clamp(amplitude, 0, 32767)), paced_(paced) {}

bool SyntheticMicrophoneInput::open(int32_t packetBytes, uint32_t sampleRate) {
    if (unavailable_ || packetBytes <= 0 || sampleRate == 0)
        return false;
    rate_ = sampleRate;
    open_ = true;
    dueMs_ = double(platformClock()->monotonicMillis());
    return true;
}

MicrophoneInput::Read SyntheticMicrophoneInput::readPacket(int16_t* samples, int32_t count) {
    if (!open_)
        return Read::kStop;
    if (paced_) {
        // Waits in short steps so that a stop request is seen soon.
        PlatformClock* clock = platformClock();
        double now = double(clock->monotonicMillis());
        if (now < dueMs_) {
            // A virtual clock moves when the player ticks: look again soon.
            int64_t wait = clock->isVirtual() ? 1 : std::min<int64_t>(10, int64_t(dueMs_ - now) + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            return Read::kNone;
        }
        // At 8000 Hz, 160 samples move the due time by 20 ms. A late reader catches up on at most
        // one second: due at 5000 and read at 8000, the next is due at 7020.
        dueMs_ = std::max(dueMs_, now - 1000) + count * 1000.0 / rate_;
    }
    double step = 2 * std::numbers::pi * frequency_ / rate_;
    // setAmplitude() stores its value unchecked, so the clamp here keeps samples within 16 bits.
    int32_t amplitude = std::clamp(amplitude_.load(std::memory_order_relaxed), 0, 32767);
    for (int32_t i = 0; i < count; ++i) {
        samples[i] = int16_t(std::lround(amplitude * std::sin(phase_)));
        phase_ = std::fmod(phase_ + step, 2 * std::numbers::pi);
    }
    return Read::kPacket;
}

}  // namespace tuvo
