/*
 * Turns a gradient under a colour transform into a 256 x 1 texture. setKey copies the key and
 * marks the ramp stale; bind creates the texture on first use and uploads new texels while the
 * mark is set. The mark is cleared only after a successful upload, so a failed one is tried again
 * at the next bind.
 */
#include "player/render/gpu/GradientRampTexture.h"

#include <cstring>

#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/raster/GradientRamp.h"

namespace tuvo {

GradientRampTexture::GradientRampTexture(const GradientPaint& gradient, const SCXFORM& transform, uint32_t homeSlot)
    : home(homeSlot) {
    setKey(gradient, transform);
}

GradientRampTexture::~GradientRampTexture() { delete texture_; }

// Copies all 16 slots whatever the count, so the gradient's arrays must hold at least 16 ratios
// and 16 colours. The count itself must not exceed 16, since matches and buildRamp index the
// copies with it.
void GradientRampTexture::setKey(const GradientPaint& gradient, const SCXFORM& transform) {
    gradientType_ = gradient.gradientType;
    interpolation_ = gradient.interpolation;
    count_ = gradient.count;
    std::memcpy(ratios_, gradient.ratios, sizeof ratios_);
    std::memcpy(colors_, gradient.colors, sizeof colors_);
    hash_ = gradient.hash;
    transform_ = transform;
    rebuild = 1;
}

// Only the first count_ stops are compared, so leftovers in the unused slots don't matter. The
// hash takes no part.
bool GradientRampTexture::matches(const GradientPaint& gradient, const SCXFORM& transform) const {
    if (count_ != gradient.count || gradientType_ != gradient.gradientType || interpolation_ != gradient.interpolation)
        return false;
    if (!(transform_ == transform))
        return false;
    for (uint32_t i = 0; i < count_; ++i)
        if (ratios_[i] != gradient.ratios[i] || colors_[i] != gradient.colors[i])
            return false;
    return true;
}

void GradientRampTexture::buildRamp(uint8_t out[kTexels * 4]) const {
    // In linear mode the stops are converted first, so the transform and the blending both work on
    // linear values; the texels go back to sRGB just before premultiplying.
    bool linear = interpolation_ == 1;
    uint32_t colors[16];
    // A gradient without stops becomes a single colour, 0 taken through the transform.
    uint32_t n = count_ == 0 ? 1 : count_;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t c = count_ == 0 ? 0 : colors_[i];
        if (linear) {
            // Bytes in blue, green, red order for the conversion.
            uint8_t bytes[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                                static_cast<uint8_t>(c >> 24)};
            srgbToLinear8(bytes);
            c = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        }
        colors[i] = transform_.applyToArgb(c);
    }
    uint32_t texels[kTexels];
    int32_t first = count_ == 0 ? 0 : ratios_[0];
    int32_t i = 0;
    // Texel i stands for ratio i. With stops at 64 and 192, texels 0 to 64 take the first colour,
    // 65 to 192 are blended and 193 to 255 take the last.
    for (; i <= first && i < kTexels; ++i)
        texels[i] = colors[0];
    for (uint32_t s = 1; s < n; ++s) {
        int32_t r0 = ratios_[s - 1], r1 = ratios_[s];
        uint32_t c0 = colors[s - 1], c1 = colors[s];
        // i carries on from the previous stop, so two stops at one ratio add no texels between
        // them and make a hard edge: that texel keeps the earlier colour and the next one starts
        // from the later.
        for (; i <= r1 && i < kTexels; ++i) {
            if (c0 == c1 || r1 <= r0) {
                texels[i] = c0;
                continue;
            }
            // The weighted sum divided by the span, rounded half up. (A
            // reciprocal 65536 / span truncated to an integer would take
            // equal channels below their value: an opaque gradient would
            // come out with alpha 254 between its stops.)
            int32_t span = r1 - r0;
            uint32_t texel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                int32_t a = (c0 >> shift) & 0xff, b = (c1 >> shift) & 0xff;
                // From 0 at ratio 0 to 255 at ratio 4, texel 1 gives (2 * 255 + 4) / 8 = 64, where
                // the exact value is 63.75.
                int32_t v = (2 * (a * (r1 - i) + b * (i - r0)) + span) / (2 * span);
                texel |= static_cast<uint32_t>(v & 0xff) << shift;
            }
            texels[i] = texel;
        }
    }
    for (; i < kTexels; ++i)
        texels[i] = colors[n - 1];
    for (int32_t k = 0; k < kTexels; ++k) {
        uint32_t c = texels[k];
        uint8_t bgra[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                           static_cast<uint8_t>(c >> 24)};
        if (linear)
            linearToSrgb8(bgra);
        // Premultiplied as c * a >> 8, except that opaque texels keep their
        // colour (the shift alone would take 255 down to 254).
        uint32_t a = bgra[3];
        auto premultiply = [a](uint32_t c) { return static_cast<uint8_t>(a == 255 ? c : c * a >> 8); };
        // Red and blue trade places here for the RGBA upload. A channel of 200 under alpha 128
        // becomes 25600 >> 8 = 100.
        out[k * 4 + 0] = premultiply(bgra[2]);
        out[k * 4 + 1] = premultiply(bgra[1]);
        out[k * 4 + 2] = premultiply(bgra[0]);
        out[k * 4 + 3] = static_cast<uint8_t>(a);
    }
}

bool GradientRampTexture::bind(GpuRenderer* renderer, int32_t unit, int32_t levelOfDetail, int32_t mode) {
    if (!texture_)
        texture_ = renderer->createTexture(this);
    // Newly allocated storage holds no ramp, so the texels are needed again even when the key has
    // not changed.
    if (!texture_->isValid()) {
        rebuild = 1;
        if (!texture_->allocate(renderer, kTexels, 1, kTexelRgba))
            return false;
    }
    if (rebuild) {
        uint8_t texels[kTexels * 4];
        buildRamp(texels);
        if (!texture_->upload(renderer, 0, 0, kTexels, 1, texels, kTexels * 4, kTexelRgba, nullptr))
            return false;
        rebuild = 0;
    }
    return texture_->bind(renderer, unit, mode ? mode : kFilterLinear);
}

void GradientRampTexture::unbind(GpuRenderer* renderer, int32_t unit) {
    if (texture_)
        texture_->unbind(renderer, unit);
}

void GradientRampTexture::release(GpuRenderer* renderer, GlNameRelease names) {
    if (texture_)
        texture_->release(renderer, names);
}

}  // namespace tuvo
