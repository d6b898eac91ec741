/*
 * Cleans captured packets step by step: each step pairs the captured samples with as many played
 * ones from the reader, cancels the echo, then runs the preprocessor on the result and writes it
 * back over the input.
 */
#include "player/sound/EchoCanceller.h"

#include <algorithm>

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

namespace tuvo {

namespace {

// Searches down from 20 ms for a divisor of the packet: 240 samples at 8000 Hz start at 160 and
// settle on 120. When only 1 divides it, the whole packet is the step.
int32_t stepOf(int32_t packet, uint32_t rate) {
    int32_t most = std::max(1, int32_t(rate / 50));
    for (int32_t step = std::min(packet, most); step > 1; --step)
        if (packet % step == 0)
            return step;
    return std::max(1, packet);
}

}  // namespace

EchoCanceller::EchoCanceller(EchoReference& reference, int32_t packetSamples, uint32_t rate,
                             int32_t noiseSuppressionDb)
    : packet_(packetSamples),
      step_(stepOf(packetSamples, rate)),
      reader_(reference, rate),
      played_(size_t(step_)),
      cleaned_(size_t(step_)) {
    int tail = int(int64_t(rate) * EchoReference::kTailMs / 1000);
    echo_ = speex_echo_state_init(step_, tail);
    int sampleRate = int(rate);
    speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &sampleRate);
    preprocess_ = speex_preprocess_state_init(step_, sampleRate);
    int on = 1;
    // A positive level is cut to 0.
    int level = std::min(0, noiseSuppressionDb);
    speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &level);
    speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_ECHO_STATE, echo_);
}

EchoCanceller::~EchoCanceller() {
    // The preprocessor goes first, as it was given the echo state.
    speex_preprocess_state_destroy(preprocess_);
    speex_echo_state_destroy(echo_);
}

void EchoCanceller::process(int16_t* samples) {
    for (int32_t at = 0; at + step_ <= packet_; at += step_) {
        reader_.read(played_.data(), step_);
        speex_echo_cancellation(echo_, samples + at, played_.data(), cleaned_.data());
        speex_preprocess_run(preprocess_, cleaned_.data());
        std::copy(cleaned_.begin(), cleaned_.end(), samples + at);
    }
}

}  // namespace tuvo
