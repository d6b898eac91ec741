// Voice processing of captured packets (speexdsp): the echo of what the
// player played is cancelled from each packet by an adaptive filter over
// the EchoReference, then the preprocessor suppresses the residual echo
// and noise. One canceller serves one open input: packets of one size at
// one rate, on the capture thread. A packet is processed in steps of at
// most 20 ms (the largest that divides it): the filter adapts, and tells
// talk from echo, better over short steps than over a codec's long
// packets.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/sound/EchoReference.h"

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace tuvo {

class EchoCanceller {
public:
    // packetSamples: the samples of one packet (mono 16-bit at `rate`);
    // noiseSuppressionDb: the preprocessor's noise attenuation (negative).
    EchoCanceller(EchoReference& reference, int32_t packetSamples, uint32_t rate, int32_t noiseSuppressionDb);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    // Processes one packet in place (its length is the packet size).
    void process(int16_t* samples);
    int32_t packetSamples() const { return packet_; }
    int32_t stepSamples() const { return step_; }

private:
    int32_t packet_;
    int32_t step_;
    EchoReference::Reader reader_;
    SpeexEchoState_* echo_ = nullptr;
    SpeexPreprocessState_* preprocess_ = nullptr;
    std::vector<int16_t> played_;
    std::vector<int16_t> cleaned_;
};

}  // namespace tuvo
