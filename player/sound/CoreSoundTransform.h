// A sound transform as the mixer keeps it: five whole percentages. On a
// stereo frame L' = volume x (leftToLeft x L + rightToLeft x R) / 10000 and
// R' = volume x (leftToRight x L + rightToRight x R) / 10000; a mono sample
// is scaled by the volume alone. Results saturate to 16 bits.
#pragma once

#include <cstdint>

namespace tuvo {

struct CoreSoundTransform {
    // The count of the percentages.
    static constexpr int32_t kParts = 5;

    int32_t volume = 100;
    int32_t leftToLeft = 100;
    int32_t rightToLeft = 0;
    int32_t leftToRight = 0;
    int32_t rightToRight = 100;

    bool isIdentity() const {
        return volume == 100 && leftToLeft == 100 && rightToLeft == 0 && leftToRight == 0 && rightToRight == 100;
    }
    bool operator==(const CoreSoundTransform& o) const {
        return volume == o.volume && leftToLeft == o.leftToLeft && rightToLeft == o.rightToLeft &&
               leftToRight == o.leftToRight && rightToRight == o.rightToRight;
    }
    // The five in the mixer's order (volume, leftToLeft, rightToLeft,
    // leftToRight, rightToRight).
    static CoreSoundTransform fromParts(const int32_t parts[kParts]) {
        return {parts[0], parts[1], parts[2], parts[3], parts[4]};
    }
    // One of them in that order; 0 for an index outside it.
    int32_t part(int32_t index) const {
        const int32_t parts[kParts] = {volume, leftToLeft, rightToLeft, leftToRight, rightToRight};
        return index >= 0 && index < kParts ? parts[index] : 0;
    }
};

// `first` applied, then `then` (each division by 100 truncates toward zero).
CoreSoundTransform composeTransforms(const CoreSoundTransform& first, const CoreSoundTransform& then);

// Applies the transform to interleaved 16-bit samples in place (nothing for
// the identity).
void applyTransform(const CoreSoundTransform& t, int16_t* samples, int32_t frames, int32_t channels);

}  // namespace tuvo
