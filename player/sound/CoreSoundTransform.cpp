/*
 * Folds two percentage transforms into one and applies one to 16-bit samples in place. The left
 * and right percentages act as a 2x2 matrix and the volume as a separate factor, so the volumes
 * multiply apart from the matrix.
 */
#include "player/sound/CoreSoundTransform.h"

#include <algorithm>

namespace tuvo {

CoreSoundTransform composeTransforms(const CoreSoundTransform& a, const CoreSoundTransform& b) {
    CoreSoundTransform t;
    t.volume = int32_t(int64_t(a.volume) * b.volume / 100);
    // Each entry sums the two paths through a's outputs, weighted by b. With leftToLeft 50 in both
    // and no crossing, 50 x 50 / 100 gives 25.
    t.leftToLeft = int32_t((int64_t(b.leftToLeft) * a.leftToLeft + int64_t(b.rightToLeft) * a.leftToRight) / 100);
    t.rightToLeft = int32_t((int64_t(b.leftToLeft) * a.rightToLeft + int64_t(b.rightToLeft) * a.rightToRight) / 100);
    t.leftToRight = int32_t((int64_t(b.leftToRight) * a.leftToLeft + int64_t(b.rightToRight) * a.leftToRight) / 100);
    t.rightToRight = int32_t((int64_t(b.leftToRight) * a.rightToLeft + int64_t(b.rightToRight) * a.rightToRight) / 100);
    return t;
}

namespace {

int16_t saturate(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace

void applyTransform(const CoreSoundTransform& t, int16_t* s, int32_t frames, int32_t channels) {
    if (t.isIdentity())
        return;
    if (channels == 1) {
        for (int32_t i = 0; i < frames; ++i)
            s[i] = saturate(int64_t(t.volume) * s[i] / 100);
        return;
    }
    for (int32_t i = 0; i < frames; ++i) {
        // Both channels are read before either is written, since each output needs the original
        // pair.
        int64_t l = s[2 * i], r = s[2 * i + 1];
        s[2 * i] = saturate(t.volume * (t.leftToLeft * l + t.rightToLeft * r) / 10000);
        s[2 * i + 1] = saturate(t.volume * (t.leftToRight * l + t.rightToRight * r) / 10000);
    }
}

}  // namespace tuvo
