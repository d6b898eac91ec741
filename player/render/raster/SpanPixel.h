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

inline bool operator==(const SpanPixel& a, const SpanPixel& b) {
    return a.blue == b.blue && a.green == b.green && a.red == b.red && a.alpha == b.alpha;
}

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

#if defined(__SSE2__)
// overLanes of two pixels at once, src's alpha lanes given spread over each
// pixel's four lanes: the lanes' products, then the 64-bit shift and sum of
// each pixel as overLanes does them, so that a lane whose sum passes 255
// carries into the next as it does there.
inline __m128i overLanesOfTwo(__m128i src, __m128i dst, __m128i alpha) {
    __m128i product = _mm_mullo_epi16(dst, _mm_sub_epi16(_mm_set1_epi16(256), alpha));
    return _mm_and_si128(_mm_add_epi64(src, _mm_srli_epi64(product, 8)), _mm_set1_epi16(0xff));
}
#endif

// n pixel words spread into span pixels (lanesOfWord), each alpha lane
// set to 255 when `opaque`; four at a time where the target has vectors.
inline void spanOfWords(const uint32_t* words, SpanPixel* span, int32_t n, bool opaque) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i forced = opaque ? _mm_set1_epi32(static_cast<int32_t>(0xff000000u)) : zero;
    for (; i + 4 <= n; i += 4) {
        __m128i w = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i)), forced);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(span + i), _mm_unpacklo_epi8(w, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(span + i + 2), _mm_unpackhi_epi8(w, zero));
    }
#endif
    for (; i < n; ++i)
        span[i] = pixelOfLanes(lanesOfWord(opaque ? words[i] | 0xff000000u : words[i]));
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
