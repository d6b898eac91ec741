// Gradient ramps: 257 premultiplied colours built from a gradient's stops,
// looked up by the gradient span procedures and the gradient filters; entry
// i stands for the position i/256. A float form serves anti-alias factors of
// 8 and above. The conversions between sRGB and linear light serve the
// linear-RGB interpolation mode (and the GPU's ramps).
#pragma once

#include <cstdint>

namespace tuvo {

struct GradientRecord {
    static constexpr int kMaxStops = 16;
    uint8_t count;            // stops, at most 16
    uint8_t ratios[kMaxStops];  // 0..255, ascending
    uint32_t colors[kMaxStops];  // 0xAARRGGBB, straight

    // From script arrays: alphas in percent.
    void fill(uint8_t n, const uint32_t* ratioValues, const uint32_t* colorValues, const float* alphaPercents);
};

// Interpolation modes (bits 0-1 of a gradient's mode byte).
enum GradientInterpolation : uint8_t {
    kInterpolateRgb = 0,
    kInterpolateLinearRgb = 1,
};

constexpr int kGradientRampEntries = 257;

// Byte ramp: 257 entries of blue, green, red, alpha, premultiplied. Nothing
// is written when out is null.
void buildGradientRamp(const GradientRecord& record, uint8_t* out, uint8_t mode);
// Float ramp: 257 entries of red, green, blue, alpha on a 0-255 scale,
// premultiplied.
void buildGradientRampF(const GradientRecord& record, float* out, uint8_t mode);

// Blue, green and red bytes of a colour (in that memory order) between sRGB
// and linear light; alpha untouched.
void srgbToLinear8(uint8_t* bgra);
void linearToSrgb8(uint8_t* bgra);
// Three floats on a 0-255 scale from linear light to sRGB.
void linearToSrgbF(float* rgb);

}  // namespace tuvo
