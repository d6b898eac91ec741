// The software rasterizer's working pixel: four 16-bit lanes blue, green,
// red, alpha, each holding an 8-bit value with alpha premultiplied into the
// colour. The headroom of the lanes lets compositing multiply all four at
// once: read as one 64-bit word (lanes at bits 0, 16, 32 and 48) a product
// of lanes of at most 255 by a factor of at most 256 stays inside each lane.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tuvo {

struct SpanPixel {
    uint16_t blue;
    uint16_t green;
    uint16_t red;
    uint16_t alpha;
};
static_assert(sizeof(SpanPixel) == 8);

// The low byte of every lane.
constexpr uint64_t kLaneMask = 0x00FF00FF00FF00FFull;

inline uint64_t lanesOf(const SpanPixel& p) {
    uint64_t v;
    std::memcpy(&v, &p, 8);
    return v;
}

inline SpanPixel pixelOfLanes(uint64_t v) {
    SpanPixel p;
    std::memcpy(&p, &v, 8);
    return p;
}

inline uint32_t alphaOfLanes(uint64_t v) { return static_cast<uint32_t>(v >> 48); }

// Source over destination for premultiplied lanes of at most 255: per lane
// src + (dst * (256 - src alpha) >> 8), kept to 8 bits.
inline uint64_t overLanes(uint64_t src, uint64_t dst) {
    uint64_t k = 256 - alphaOfLanes(src);
    return (src + ((dst * k) >> 8)) & kLaneMask;
}

// A 32-bit pixel word A<<24 | R<<16 | G<<8 | B spread into lanes.
inline uint64_t lanesOfWord(uint32_t w) {
    uint64_t x = w;
    return (x & 0xff) | ((x & 0xff00) << 8) | ((x & 0xff0000) << 16) | ((x & 0xff000000) << 24);
}

// The low bytes of the lanes packed into a pixel word.
inline uint32_t wordOfLanes(uint64_t v) {
    return static_cast<uint32_t>((v & 0xff) | ((v >> 8) & 0xff00) | ((v >> 16) & 0xff0000) |
                                 ((v >> 24) & 0xff000000));
}

inline SpanPixel spanPixel(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
    return {static_cast<uint16_t>(blue), static_cast<uint16_t>(green), static_cast<uint16_t>(red),
            static_cast<uint16_t>(alpha)};
}

// n span pixels of one value, two to a store where the target has vectors
// (the compiler leaves the loop at 8-byte stores).
inline void fillSpan(SpanPixel* span, int32_t n, SpanPixel value) {
    int32_t i = 0;
#if defined(__SSE2__)
    __m128i two = _mm_set1_epi64x(static_cast<long long>(lanesOf(value)));
    for (; i + 2 <= n; i += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(span + i), two);
#endif
    for (; i < n; ++i)
        span[i] = value;
}

}  // namespace tuvo
