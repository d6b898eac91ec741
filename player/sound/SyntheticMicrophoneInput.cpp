#include "player/sound/SyntheticMicrophoneInput.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tuvo {

SyntheticMicrophoneInput::SyntheticMicrophoneInput(double frequency, int32_t amplitude)
    : frequency_(frequency), amplitude_(std::clamp(amplitude, 0, 32767)) {}

bool SyntheticMicrophoneInput::open(int32_t packetBytes, uint32_t sampleRate) {
    if (unavailable_ || packetBytes <= 0 || sampleRate == 0)
        return false;
    rate_ = sampleRate;
    open_ = true;
    return true;
}

MicrophoneInput::Read SyntheticMicrophoneInput::readPacket(int16_t* samples, int32_t count) {
    if (!open_)
        return Read::kStop;
    double step = 2 * std::numbers::pi * frequency_ / rate_;
    int32_t amplitude = std::clamp(amplitude_, 0, 32767);
    for (int32_t i = 0; i < count; ++i) {
        samples[i] = int16_t(std::lround(amplitude * std::sin(phase_)));
        phase_ = std::fmod(phase_ + step, 2 * std::numbers::pi);
    }
    return Read::kPacket;
}

}  // namespace tuvo
