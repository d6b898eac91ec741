// Conversions between the colours scripts see (straight ARGB words: alpha in
// bits 24 to 31, then red, green, blue) and the pixels transparent bitmaps
// store (the colour channels premultiplied by alpha). Opaque bitmaps store
// alpha 255 and need neither.
#pragma once

#include <cstdint>

namespace tuvo {

// Every channel of pixel scaled by factor / 255, rounded to nearest. Factor
// 0 gives 0 and 255 the pixel itself. Callers pass the colour with alpha
// forced to 255 and the wanted alpha as factor, so the result carries it.
inline uint32_t premultiplyPixel(uint32_t pixel, uint32_t factor) {
    if (factor == 0)
        return 0;
    if (factor >= 255)
        return pixel;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t t = ((pixel >> shift) & 0xFF) * factor;
        out |= (((t + ((t + 127) >> 8) + 128) >> 8) & 0xFF) << shift;
    }
    return out;
}

// The colour a script passes (straight alpha) as a transparent bitmap
// stores it.
inline uint32_t premultiplyColor(uint32_t color) { return premultiplyPixel(color | 0xFF000000u, color >> 24); }

// floor(65280 / a) for a = 1..255, entry 0 being 0.
extern const uint32_t kUnpremultiplyFactor[256];

// The straight colour of a stored premultiplied pixel: 0 and alpha 255 stay
// as they are; otherwise every colour channel c becomes
// (c * floor(65280 / a) + 127) >> 8 (alpha 0 therefore gives colour 0).
inline uint32_t unpremultiplyPixel(uint32_t pixel) {
    uint32_t a = pixel >> 24;
    if (pixel == 0 || a == 255)
        return pixel;
    uint32_t r = kUnpremultiplyFactor[a];
    uint32_t out = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t c = ((((pixel >> shift) & 0xFF) * r + 127) >> 8);
        out |= (c > 255 ? 255 : c) << shift;
    }
    return out;
}

// round(a * b / 255) of two bytes.
inline uint32_t multiplyBytes(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 128;
    return ((t >> 8) + t) >> 8;
}

}  // namespace tuvo
