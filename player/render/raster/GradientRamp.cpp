/*
 * Turns a gradient's stops into ramps of 257 colours, in bytes or in floats. Both builders pass
 * over the entries once in ascending order with a RampWalk, which holds the colours on either side
 * of the current entry, and interpolate straight channel values between them. In linear-RGB mode
 * the stop colours become linear as they enter the walk, and each entry returns to sRGB after
 * interpolation. Premultiplying comes last, because the sRGB curve applies to straight colour.
 */
#include "player/render/raster/GradientRamp.h"

#include <cmath>

namespace tuvo {

namespace {

// Truncates instead of rounding: 10/255 lies on the straight part of the curve and gives about
// 0.77, so byte 10 becomes 0.
uint8_t srgbToLinearByte(uint8_t v) {
    float x = v / 255.0f;
    double linear = x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4);
    return static_cast<uint8_t>(static_cast<int>(static_cast<float>(linear) * 255.0f));
}

float linearToSrgbUnit(float x) {
    if (x <= 0.003130805f)
        return x * 12.92f;
    return std::fma(static_cast<float>(std::pow(static_cast<double>(x), 0.4166666666666667)), 1.055f, -0.055f);
}

uint8_t linearToSrgbByte(uint8_t v) {
    float x = linearToSrgbUnit(v / 255.0f);
    return static_cast<uint8_t>(static_cast<int>(static_cast<double>(x) * 255.0));
}

// Stepping through the stops: at most one stop is passed per entry.
struct RampWalk {
    // The current segment runs from ratio q with colour previous to ratio r with colour next; j is
    // the stop to load next.
    uint32_t previous, next;
    int32_t q = 0, r;
    int j = 1;
};

uint32_t colorOfStop(const GradientRecord& record, int i, uint8_t mode) {
    uint32_t c = record.colors[i];
    // The whole value is compared, so mode must hold the interpolation bits alone.
    if (mode != kInterpolateLinearRgb)
        return c;
    uint8_t bgra[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                       static_cast<uint8_t>(c >> 24)};
    srgbToLinear8(bgra);
    return bgra[0] | static_cast<uint32_t>(bgra[1]) << 8 | static_cast<uint32_t>(bgra[2]) << 16 |
           static_cast<uint32_t>(bgra[3]) << 24;
}

void stepWalk(RampWalk& w, const GradientRecord& record, int i, uint8_t mode) {
    // An entry equal to r still belongs to the old segment, so it gets exactly the colour of the
    // stop at r.
    if (i <= w.r)
        return;
    w.previous = w.next;
    if (w.j < record.count) {
        w.q = w.r;
        w.r = record.ratios[w.j];
        w.next = colorOfStop(record, w.j, mode);
        ++w.j;
    } else {
        // Past the last stop next stays as it is, so the ramp is flat up to entry 256.
        w.q = w.r;
        w.r = 256;
    }
}

RampWalk startWalk(const GradientRecord& record, uint8_t mode) {
    RampWalk w;
    // The first colour stands on both sides, so entries before its ratio are flat; without stops
    // the whole ramp is transparent black.
    w.previous = w.next = record.count ? colorOfStop(record, 0, mode) : 0;
    w.r = record.count ? record.ratios[0] : 0;
    return w;
}

}  // namespace

void GradientRecord::fill(uint8_t n, const uint32_t* ratioValues, const uint32_t* colorValues,
                          const float* alphaPercents) {
    count = n > kMaxStops ? kMaxStops : n;
    for (int i = 0; i < count; ++i) {
        ratios[i] = static_cast<uint8_t>(ratioValues[i]);
        // Truncates: 50 percent is 127.5 and is stored as 127.
        int a = static_cast<int>(alphaPercents[i] / 100.0 * 255.0);
        colors[i] = (colorValues[i] & 0xffffff) | static_cast<uint32_t>(a & 0xff) << 24;
    }
}

void srgbToLinear8(uint8_t* bgra) {
    for (int k = 0; k < 3; ++k)
        bgra[k] = srgbToLinearByte(bgra[k]);
}

void linearToSrgb8(uint8_t* bgra) {
    for (int k = 0; k < 3; ++k)
        bgra[k] = linearToSrgbByte(bgra[k]);
}

void linearToSrgbF(float* rgb) {
    for (int k = 0; k < 3; ++k)
        rgb[k] = linearToSrgbUnit(rgb[k] / 255.0f) * 255.0f;
}

void buildGradientRamp(const GradientRecord& record, uint8_t* out, uint8_t mode) {
    if (!out)
        return;
    RampWalk w = startWalk(record, mode);
    for (int i = 0; i < kGradientRampEntries; ++i) {
        stepWalk(w, record, i, mode);
        int32_t span = w.r - w.q;
        uint8_t* e = out + i * 4;
        for (int k = 0; k < 4; ++k) {
            int32_t p = (w.previous >> (8 * k)) & 0xff, n = (w.next >> (8 * k)) & 0xff;
            // An empty segment takes previous, which avoids dividing by zero. Between value 0 at
            // ratio 0 and value 100 at ratio 200, entry 50 gets 100 * 50 / 200 = 25.
            e[k] = span < 1 ? static_cast<uint8_t>(p) : static_cast<uint8_t>((p * (w.r - i) + n * (i - w.q)) / span);
        }
        if (mode == kInterpolateLinearRgb)
            linearToSrgb8(e);
        uint32_t a = e[3];
        if (a == 0) {
            e[0] = e[1] = e[2] = 0;
        } else if (a != 255) {
            for (int k = 0; k < 3; ++k)
                e[k] = static_cast<uint8_t>(e[k] * (a + 1) >> 8);
        }
    }
}

void buildGradientRampF(const GradientRecord& record, float* out, uint8_t mode) {
    RampWalk w = startWalk(record, mode);
    for (int i = 0; i < kGradientRampEntries; ++i) {
        stepWalk(w, record, i, mode);
        float span = static_cast<float>(w.r - w.q);
        float* e = out + i * 4;
        // Channels in red, green, blue, alpha order (the colour words hold
        // blue in the lowest byte).
        const int shifts[4] = {16, 8, 0, 24};
        for (int k = 0; k < 4; ++k) {
            float p = static_cast<float>((w.previous >> shifts[k]) & 0xff);
            float n = static_cast<float>((w.next >> shifts[k]) & 0xff);
            e[k] = span < 1.0f ? p : (p * static_cast<float>(w.r - i) + n * static_cast<float>(i - w.q)) / span;
        }
        if (mode == kInterpolateLinearRgb)
            linearToSrgbF(e);
        float a = e[3];
        if (a <= 0.0f) {
            // Opaque entries must skip the scaling: its factor is (a + 1) / 255, which would raise
            // them by 256/255.
            e[0] = e[1] = e[2] = 0.0f;
        } else if (a < 255.0f) {
            for (int k = 0; k < 3; ++k)
                e[k] = static_cast<float>(e[k] * (a + 1.0f) * 0.00392156862745098);
        }
    }
}

}  // namespace tuvo
