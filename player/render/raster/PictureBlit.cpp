/*
 * Lays a block of premultiplied 32-bit words onto a software surface without running a fill.
 * copyPixelsToSurface clips the block in device pixels, maps each surface row to its row in memory
 * and hands the run to memcpy or to layWordsOver. A false result means the target cannot be
 * written this way and nothing was touched, while a block that is empty or clipped away counts as
 * done and gives true.
 */
#include "player/render/raster/PictureBlit.h"

#include <algorithm>
#include <cstring>

#include "player/render/gl/PixelSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/SpanPixel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tuvo {

namespace {

// Each source word over the target word of the same place, as the span
// compositor lays a texel over its span pixel: a transparent one leaves
// the target, an opaque one replaces it. Four at a time where the target
// has vectors: four transparent ones are skipped, four opaque ones stored.
void layWordsOver(uint32_t* target, const uint32_t* source, int32_t n) {
    // Shared by both loops: the vector loop leaves at most three words, which the scalar loop
    // finishes; without SSE2 the scalar loop does the whole run.
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int32_t>(0xff000000u));
    for (; i + 4 <= n; i += 4) {
        __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        __m128i alphas = _mm_and_si128(words, alphaBits);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xffff)
            continue;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaBits)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), words);
            continue;
        }
        __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
        auto over = [&](__m128i src, __m128i dst) {
            __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xff), 0xff);
            __m128i laid = overLanesOfTwo(src, dst, alpha);
            // At alpha 0 the blend would still add the source's colour lanes to the target, so
            // such pixels keep dst, as the scalar loop's continue does.
            __m128i clear = _mm_cmpeq_epi16(alpha, zero);
            return _mm_or_si128(_mm_and_si128(clear, dst), _mm_andnot_si128(clear, laid));
        };
        __m128i lo = over(_mm_unpacklo_epi8(words, zero), _mm_unpacklo_epi8(under, zero));
        __m128i hi = over(_mm_unpackhi_epi8(words, zero), _mm_unpackhi_epi8(under, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
        uint32_t p = source[i];
        uint32_t a = p >> 24;
        if (a == 0)
            continue;
        target[i] = a == 255 ? p : wordOfLanes(overLanes(lanesOfWord(p), lanesOfWord(target[i])));
    }
}

}  // namespace

bool copyPixelsToSurface(RasterContext& context, const uint32_t* source, int32_t sourceStride, int32_t x, int32_t y,
                         int32_t width, int32_t height, CopyBlend blend) {
    if (!context.pixels || !context.surface || context.surface->gpuTarget() ||
        (context.pixelFormat != kRaster32 && context.pixelFormat != kRaster32Alpha))
        return false;
    if (!source || width <= 0 || height <= 0)
        return true;
    const SRECT& clip = context.pixelClip;
    if (clip.isEmpty())
        return true;
    // 64-bit sums keep x + width from overflowing. A block 50 wide at x = -10 under a clip of 0 to
    // 30 gives x0 = 0 and x1 = 30, and reading starts at source column 10.
    int64_t x0 = std::max<int64_t>(x, clip.xmin), x1 = std::min<int64_t>(int64_t(x) + width, clip.xmax);
    int64_t y0 = std::max<int64_t>(y, clip.ymin), y1 = std::min<int64_t>(int64_t(y) + height, clip.ymax);
    if (x0 >= x1 || y0 >= y1)
        return true;
    const int32_t n = int32_t(x1 - x0);
    for (int64_t row = y0; row < y1; ++row) {
        // In a bottom-up surface of height 100, row 0 lies in memory row 99.
        int64_t r = context.bottomUp ? int64_t(context.height) - 1 - row : row;
        if (r < 0 || r >= context.height)
            continue;
        // rowBytes counts bytes but columnOffset and x0 count pixels, so they are added after the
        // cast.
        uint32_t* to = reinterpret_cast<uint32_t*>(context.pixels + r * context.rowBytes) + context.columnOffset + x0;
        // Stop at the end of the pixel memory, as the span writers do.
        if (reinterpret_cast<const uint8_t*>(to + n) > context.pixelEnd)
            break;
        const uint32_t* from = source + (row - y) * int64_t(sourceStride) + (x0 - x);
        if (blend == CopyBlend::Replace)
            std::memcpy(to, from, size_t(n) * 4);
        else
            layWordsOver(to, from, n);
    }
    return true;
}

}  // namespace tuvo
