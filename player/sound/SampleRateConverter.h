// Converts 16-bit frames of a codec that decodes at a rate the mixer does
// not double or halve (8 and 16 kHz: G.711, Speex, Nellymoser) to 44.1 kHz
// by linear interpolation, keeping the surplus of each call for the next.
#pragma once

#include <cstdint>

#include "player/sound/SoundDecoder.h"

namespace tuvo {

class SampleRateConverter {
public:
    static constexpr int32_t kOutputRate = 44100;
    // 8192 bytes of converted frames (stereo 16-bit) held over.
    static constexpr int32_t kHeldFrames = 2048;

    // Fills `out` (interleaved, `channels` a frame) with up to `frames`
    // frames at 44.1 kHz from the decoder; returns how many. Fewer when the
    // decoder ran dry.
    int32_t pull(SoundDecoder& decoder, int16_t* out, int32_t frames);
    void reset();

private:
    int32_t convert(const int16_t* in, int32_t inFrames, int32_t channels, uint32_t rate);

    int16_t held_[kHeldFrames * 2];
    int32_t heldRead_ = 0;
    int32_t heldCount_ = 0;
    // The input frame before the next chunk, and the position of the next
    // output frame past it, in input frames.
    int32_t previous_[2] = {};
    double position_ = 0;
    bool primed_ = false;
};

}  // namespace tuvo
