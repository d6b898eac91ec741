// The headless shell's microphone: a sine tone generated packet by packet
// at the rate the device opens it with, so capture runs without a sound
// card. Its phase carries across packets and reopenings.
#pragma once

#include <atomic>
#include <cmath>

#include "player/sound/MicrophoneInput.h"

namespace tuvo {

class SyntheticMicrophoneInput final : public MicrophoneInput {
public:
    // frequency in Hz, amplitude as a peak 16-bit sample value. A paced
    // input hands out packets as a sound card would, one per packet's
    // duration of the platform's clock (a virtual clock in a headless run);
    // an unpaced one at once.
    SyntheticMicrophoneInput(double frequency, int32_t amplitude, bool paced = true);

    bool open(int32_t packetBytes, uint32_t sampleRate) override;
    Read readPacket(int16_t* samples, int32_t count) override;
    void close() override { open_ = false; }
    int64_t nextPacketDueMs() const override { return paced_ && open_ ? int64_t(std::ceil(dueMs_)) : -1; }

    // Later packets carry this amplitude (0 makes the microphone quiet).
    void setAmplitude(int32_t amplitude) { amplitude_.store(amplitude, std::memory_order_relaxed); }
    uint32_t sampleRate() const { return rate_; }
    bool isOpen() const { return open_; }
    // Makes the next opens fail, as an input whose device went away.
    void setUnavailable(bool unavailable) { unavailable_ = unavailable; }

private:
    double frequency_;
    std::atomic<int32_t> amplitude_;
    bool paced_;
    double dueMs_ = 0;  // when the next packet is ready, on the platform's clock
    uint32_t rate_ = 0;
    double phase_ = 0;  // radians
    bool open_ = false;
    bool unavailable_ = false;
};

}  // namespace tuvo
