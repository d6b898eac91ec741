// The area-averaging sampler of shrunk high-quality bitmaps and the two
// perspective samplers.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "player/base/geom/FixedPoint.h"
#include "player/render/raster/BitmapFetchers.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterTables.h"

namespace tuvo {

namespace {

int32_t wrapInto(int32_t v, int32_t size) {
    v %= size;
    return v < 0 ? v + size : v;
}

// The colour of a texel for averaging: formats without own pixels count as
// transparent black.
uint64_t areaTexel(const BitmapFetchState& s, int32_t column, int32_t row) {
    const uint8_t* r = s.pixels + static_cast<intptr_t>(s.rowBytes) * row;
    switch (s.format) {
    case kBitmapIndexed8:
        return lanesOfWord(s.palette[r[column]]);
    case kBitmap555: {
        uint16_t p;
        std::memcpy(&p, r + 2 * column, 2);
        return kExpand5To8[p & 31] | uint64_t(kExpand5To8[(p >> 5) & 31]) << 16 |
               uint64_t(kExpand5To8[(p >> 10) & 31]) << 32 | uint64_t(255) << 48;
    }
    case kBitmap8888: {
        uint32_t p;
        std::memcpy(&p, r + 4 * column, 4);
        return lanesOfWord(p);
    }
    default:
        return 0;
    }
}

}  // namespace

void sampleBitmapArea(const BitmapFetchState& s, int32_t* px, int32_t* py, int32_t count, SpanPixel* out) {
    int32_t W = std::max(std::abs(s.a), std::abs(s.c));
    int32_t H = std::max(std::abs(s.b), std::abs(s.d));
    if (W <= 0x10000 && H <= 0x10000)
        return;
    if (s.width <= 0 || s.height <= 0 || !s.pixels) {
        std::memset(out, 0, sizeof(SpanPixel) * static_cast<size_t>(count));
        return;
    }
    int32_t x = *px, y = *py;
    for (int32_t i = 0; i < count; ++i) {
        int32_t c0 = x >> 16, c1 = wrapAdd(x, W) >> 16;
        int32_t r0 = y >> 16, r1 = wrapAdd(y, H) >> 16;
        uint64_t sum[4] = {0, 0, 0, 0};
        uint64_t total = 0;
        for (int32_t r = r0; r <= r1; ++r) {
            uint32_t rowWeight = 256;
            if (r == r0)
                rowWeight = 255 - ((static_cast<uint32_t>(y) >> 8) & 0xff);
            else if (r == r1)
                rowWeight = (static_cast<uint32_t>(wrapAdd(y, H)) >> 8) & 0xff;
            int32_t row = s.clamp ? std::clamp(r, 0, s.height - 1) : wrapInto(r, s.height);
            for (int32_t c = c0; c <= c1; ++c) {
                uint32_t weight = 256;
                if (c == c0)
                    weight = 255 - ((static_cast<uint32_t>(x) >> 8) & 0xff);
                else if (c == c1)
                    weight = (static_cast<uint32_t>(wrapAdd(x, W)) >> 8) & 0xff;
                weight = weight * rowWeight >> 8;
                int32_t column = s.clamp ? std::clamp(c, 0, s.width - 1) : wrapInto(c, s.width);
                uint64_t t = areaTexel(s, column, row);
                if (s.opaque && (t >> 48) == 0)
                    continue;
                sum[0] += (t & 0xffff) * weight;
                sum[1] += ((t >> 16) & 0xffff) * weight;
                sum[2] += ((t >> 32) & 0xffff) * weight;
                sum[3] += (t >> 48) * weight;
                total += weight;
            }
        }
        if (sum[3] == 0) {
            if (total == 0 || s.opaque) {
                int32_t cx = std::clamp(c0, 0, s.width - 1), cy = std::clamp(r0, 0, s.height - 1);
                out[i] = pixelOfLanes(areaTexel(s, cx, cy));
            } else {
                out[i] = spanPixel(0, 0, 0, 0);
            }
        } else {
            uint32_t lane[4];
            if (total < 65536) {
                uint64_t reciprocal = (uint64_t(1) << 24) / total;
                for (int k = 0; k < 4; ++k)
                    lane[k] = static_cast<uint32_t>((sum[k] * reciprocal) >> 24) & 0xff;
            } else {
                for (int k = 0; k < 4; ++k)
                    lane[k] = static_cast<uint32_t>(std::min<uint64_t>(sum[k] / total, 255));
            }
            out[i] = spanPixel(lane[0], lane[1], lane[2], lane[3]);
        }
        x = wrapAdd(x, s.a);
        y = wrapAdd(y, s.b);
    }
    *px = x;
    *py = y;
}

namespace {

// A 16.16 texel coordinate from the integer nearest a quotient: wrapped into
// the bitmap's size when repeating (the integer's low 16 bits are a fraction
// of it), clamped to the largest coordinate otherwise.
inline int32_t texelCoordinate(int32_t i, int32_t scale, SampleWrap wrap) {
    if (wrap == SampleWrap::Repeat)
        return wrapMul(scale, i & 0xffff);
    return std::clamp(i, 0, scale);
}

// A run's positions are evaluated, not accumulated: position k of a run is
// (u + k du, v + k dv, w + k dw), so a run gives the same texels however it
// is cut into blocks and four positions are taken at once without a chain
// of additions.
inline float positionAt(float start, float step, int32_t k) { return start + static_cast<float>(k) * step; }

// The state moved on by n positions.
void advanceSampler(PerspectiveSampler& st, int32_t n) {
    st.u = positionAt(st.u, st.du, n);
    st.v = positionAt(st.v, st.dv, n);
    st.w = positionAt(st.w, st.dw, n);
}

// The 16.16 texel coordinates of position k.
void perspectiveCoordinates(const PerspectiveSampler& st, SampleWrap wrap, int32_t k, int32_t* c, int32_t* r) {
    float w = positionAt(st.w, st.dw, k);
    *c = texelCoordinate(rintToInt32(positionAt(st.u, st.du, k) / w), st.scaleX, wrap);
    *r = texelCoordinate(rintToInt32(positionAt(st.v, st.dv, k) / w), st.scaleY, wrap);
}

// n quotient pairs rounded one at a time, where a vector conversion gave
// the integer indefinite for one of them.
inline void roundEach(const float* u, const float* v, int n, int32_t* ru, int32_t* rv) {
    for (int j = 0; j < n; ++j) {
        ru[j] = rintToInt32(u[j]);
        rv[j] = rintToInt32(v[j]);
    }
}

#if defined(__SSE2__)
// Each lane clamped to 0 .. hi (hi not negative), as std::clamp does.
inline __m128i clampLanes(__m128i v, __m128i hi) {
    v = _mm_andnot_si128(_mm_srai_epi32(v, 31), v);
    __m128i above = _mm_cmpgt_epi32(v, hi);
    return _mm_or_si128(_mm_and_si128(above, hi), _mm_andnot_si128(above, v));
}

// The rounded quotients (u/w, v/w) of positions k .. k + 3, as the scalar
// conversion gives them: a quotient outside the 32-bit range (the vector
// conversion gives the integer indefinite) is converted again on its own.
inline void quotientsOfFour(const PerspectiveSampler& st, int32_t k, __m128i* iu, __m128i* iv) {
    const __m128 steps = _mm_add_ps(_mm_set1_ps(static_cast<float>(k)), _mm_set_ps(3, 2, 1, 0));
    __m128 w = _mm_add_ps(_mm_set1_ps(st.w), _mm_mul_ps(steps, _mm_set1_ps(st.dw)));
    __m128 qu = _mm_div_ps(_mm_add_ps(_mm_set1_ps(st.u), _mm_mul_ps(steps, _mm_set1_ps(st.du))), w);
    __m128 qv = _mm_div_ps(_mm_add_ps(_mm_set1_ps(st.v), _mm_mul_ps(steps, _mm_set1_ps(st.dv))), w);
    __m128i cu = _mm_cvtps_epi32(qu), cv = _mm_cvtps_epi32(qv);
    const __m128i indefinite = _mm_set1_epi32(INT32_MIN);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(cu, indefinite), _mm_cmpeq_epi32(cv, indefinite)))) {
        alignas(16) float fu[4], fv[4];
        alignas(16) int32_t ru[4], rv[4];
        _mm_store_ps(fu, qu);
        _mm_store_ps(fv, qv);
        roundEach(fu, fv, 4, ru, rv);
        cu = _mm_load_si128(reinterpret_cast<const __m128i*>(ru));
        cv = _mm_load_si128(reinterpret_cast<const __m128i*>(rv));
    }
    *iu = cu;
    *iv = cv;
}
#endif

// The texel coordinates of positions 0 .. n - 1 into c and r; four at a
// time where the target has vectors.
void perspectiveCoordinateRun(const PerspectiveSampler& st, SampleWrap wrap, int32_t n, int32_t* c, int32_t* r) {
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        __m128i cu, cv;
        quotientsOfFour(st, i, &cu, &cv);
        if (wrap == SampleWrap::Clamp) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), clampLanes(cu, _mm_set1_epi32(st.scaleX)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), clampLanes(cv, _mm_set1_epi32(st.scaleY)));
            continue;
        }
        alignas(16) int32_t iu[4], iv[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(iu), cu);
        _mm_store_si128(reinterpret_cast<__m128i*>(iv), cv);
        for (int k = 0; k < 4; ++k) {
            c[i + k] = texelCoordinate(iu[k], st.scaleX, wrap);
            r[i + k] = texelCoordinate(iv[k], st.scaleY, wrap);
        }
    }
#endif
    for (; i < n; ++i)
        perspectiveCoordinates(st, wrap, i, c + i, r + i);
}

// A texel index kept inside the bitmap: wrapped when repeating, clamped
// otherwise.
int32_t texelIndex(int32_t i, int32_t size, SampleWrap wrap) {
    if (wrap == SampleWrap::Repeat)
        return wrapInto(i, size);
    return std::clamp(i, 0, size - 1);
}

// Channels 0 and 2 of a pixel word in the low 8 bits of each 32-bit half,
// and channels 1 and 3.
inline uint64_t evenChannels(uint32_t p) { return (p & 0xffu) | uint64_t(p & 0xff0000u) << 16; }
inline uint64_t oddChannels(uint32_t p) { return ((p >> 8) & 0xffu) | uint64_t(p & 0xff000000u) << 8; }

// The bilinear blend of two channels in the halves of 64-bit words: each
// row (256 - fx) l + fx r (at most 65,280), then (256 - fy) top + fy bottom
// (below 2^24), shifted down by 16, so no half carries into the other.
inline uint64_t blendHalves(uint64_t tl, uint64_t tr, uint64_t bl, uint64_t br, uint64_t fx, uint64_t fy) {
    uint64_t top = (256 - fx) * tl + fx * tr;
    uint64_t bottom = (256 - fx) * bl + fx * br;
    return (((256 - fy) * top + fy * bottom) >> 16) & 0x000000ff000000ffull;
}

// The blend of four texel words as span lanes (blue, green, red, alpha at
// 16-bit spacing).
inline uint64_t bilinearLanes(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, int32_t fx, int32_t fy) {
    uint64_t x = static_cast<uint64_t>(fx), y = static_cast<uint64_t>(fy);
    uint64_t even = blendHalves(evenChannels(tl), evenChannels(tr), evenChannels(bl), evenChannels(br), x, y);
    uint64_t odd = blendHalves(oddChannels(tl), oddChannels(tr), oddChannels(bl), oddChannels(br), x, y);
    return even | odd << 16;
}

std::atomic<bool> wideSampling{true};

// A projected picture's texels are read along slanted lines, which the
// processor's own prefetch does not follow: a block of positions asks for
// the line its first texel's column reaches a few target rows on
// (PerspectiveSampler::ahead), so the rows below find it in the cache. A
// prefetch never faults, and its address is only formed as a number.
inline void prefetchAhead(const uint32_t* texels, uint32_t index, int32_t ahead) {
    uintptr_t at = reinterpret_cast<uintptr_t>(texels) + 4 * static_cast<uintptr_t>(index) +
                   static_cast<uintptr_t>(4 * static_cast<intptr_t>(ahead));
    __builtin_prefetch(reinterpret_cast<const void*>(at));
}

// Whether the processor has AVX2, asked once.
bool processorHasAvx2() {
#if defined(__x86_64__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

#if defined(__x86_64__)
// What the eight-lane loop of nearestTexelWords keeps in registers.
struct WideTexelRun {
    __m256 u0, v0, w0, du, dv, dw;
    __m256i lastX, lastY, strides;
};

// The clamped 16.16 texel coordinates of positions k + 0 .. k + 7 (steps
// holds them as floats): the same operations in the same order as the
// four-lane loop (no fused multiply-add is enabled), so every quotient and
// texel is the same.
__attribute__((target("avx2"), always_inline)) inline void wideCoordinates(const WideTexelRun& run, __m256 steps,
                                                                          __m256i* u, __m256i* v) {
    const __m256i indefinite = _mm256_set1_epi32(INT32_MIN);
    __m256 w = _mm256_add_ps(run.w0, _mm256_mul_ps(steps, run.dw));
    __m256 qu = _mm256_div_ps(_mm256_add_ps(run.u0, _mm256_mul_ps(steps, run.du)), w);
    __m256 qv = _mm256_div_ps(_mm256_add_ps(run.v0, _mm256_mul_ps(steps, run.dv)), w);
    __m256i cu = _mm256_cvtps_epi32(qu), cv = _mm256_cvtps_epi32(qv);
    if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi32(cu, indefinite), _mm256_cmpeq_epi32(cv, indefinite)))) {
        alignas(32) float fu[8], fv[8];
        alignas(32) int32_t ru[8], rv[8];
        _mm256_store_ps(fu, qu);
        _mm256_store_ps(fv, qv);
        roundEach(fu, fv, 8, ru, rv);
        cu = _mm256_load_si256(reinterpret_cast<const __m256i*>(ru));
        cv = _mm256_load_si256(reinterpret_cast<const __m256i*>(rv));
    }
    const __m256i zero = _mm256_setzero_si256();
    *u = _mm256_min_epi32(_mm256_max_epi32(cu, zero), run.lastX);
    *v = _mm256_min_epi32(_mm256_max_epi32(cv, zero), run.lastY);
}

// The word indices of the nearest texels of positions k + 0 .. k + 7.
__attribute__((target("avx2"), always_inline)) inline __m256i wideTexelIndices(const WideTexelRun& run, __m256 steps) {
    __m256i cu, cv;
    wideCoordinates(run, steps, &cu, &cv);
    const __m256i half = _mm256_set1_epi32(0x7fff);
    __m256i column = _mm256_srai_epi32(_mm256_add_epi32(cu, half), 16);
    __m256i row = _mm256_srai_epi32(_mm256_add_epi32(cv, half), 16);
    return _mm256_madd_epi16(_mm256_or_si256(column, _mm256_slli_epi32(row, 16)), run.strides);
}

__attribute__((target("avx2"))) inline WideTexelRun wideRunOf(const PerspectiveSampler& st, int32_t stride) {
    WideTexelRun run;
    run.u0 = _mm256_set1_ps(st.u), run.v0 = _mm256_set1_ps(st.v), run.w0 = _mm256_set1_ps(st.w);
    run.du = _mm256_set1_ps(st.du), run.dv = _mm256_set1_ps(st.dv), run.dw = _mm256_set1_ps(st.dw);
    run.lastX = _mm256_set1_epi32(std::min(st.scaleX, (st.width - 1) << 16));
    run.lastY = _mm256_set1_epi32(std::min(st.scaleY, (st.height - 1) << 16));
    run.strides = _mm256_set1_epi32(1 | stride << 16);
    return run;
}

// The eight texel words at the indices, with the forced bits set, into
// out: eight loads of their own
// (the processors this runs on gather slower than they load), the indices
// taken out of the register in pairs rather than through memory, where a
// narrow read of a wide store waits for it.
__attribute__((target("avx2"), always_inline)) inline void loadTexelWords(const uint32_t* texels, __m256i index,
                                                                          uint32_t forced, uint32_t* out) {
    __m128i low = _mm256_castsi256_si128(index), high = _mm256_extracti128_si256(index, 1);
    uint64_t i01 = static_cast<uint64_t>(_mm_cvtsi128_si64(low));
    uint64_t i23 = static_cast<uint64_t>(_mm_extract_epi64(low, 1));
    uint64_t i45 = static_cast<uint64_t>(_mm_cvtsi128_si64(high));
    uint64_t i67 = static_cast<uint64_t>(_mm_extract_epi64(high, 1));
    out[0] = texels[static_cast<uint32_t>(i01)] | forced;
    out[1] = texels[i01 >> 32] | forced;
    out[2] = texels[static_cast<uint32_t>(i23)] | forced;
    out[3] = texels[i23 >> 32] | forced;
    out[4] = texels[static_cast<uint32_t>(i45)] | forced;
    out[5] = texels[i45 >> 32] | forced;
    out[6] = texels[static_cast<uint32_t>(i67)] | forced;
    out[7] = texels[i67 >> 32] | forced;
}

// The clamped loop of nearestTexelWords eight positions at a time with
// AVX2. A last block of fewer than eight is taken whole and only its
// positions kept: every index is clamped inside the bitmap, so the others
// read texels that are there. Answers how many positions it did (all).
__attribute__((target("avx2"))) int32_t nearestTexelWordsWide(const PerspectiveSampler& st, const uint32_t* texels,
                                                               int32_t stride, int32_t n, uint32_t forced,
                                                               uint32_t* words) {
    WideTexelRun run = wideRunOf(st, stride);
    const __m256 eight = _mm256_set1_ps(8);
    // k + lane for each lane: whole numbers, exact in single precision.
    __m256 steps = _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0);
    int32_t k = 0;
    if (st.ahead != 0) {
        for (; k + 8 <= n; k += 8, steps = _mm256_add_ps(steps, eight)) {
            __m256i index = wideTexelIndices(run, steps);
            prefetchAhead(texels, static_cast<uint32_t>(_mm256_cvtsi256_si32(index)), st.ahead);
            loadTexelWords(texels, index, forced, words + k);
        }
    }
    for (; k + 8 <= n; k += 8, steps = _mm256_add_ps(steps, eight))
        loadTexelWords(texels, wideTexelIndices(run, steps), forced, words + k);
    if (k < n) {
        uint32_t block[8];
        loadTexelWords(texels, wideTexelIndices(run, steps), forced, block);
        for (int32_t j = 0; k + j < n; ++j)
            words[k + j] = block[j];
    }
    return n;
}

// Two texel pairs (a texel and the one to its right, 64 bits each) in one
// 128-bit half.
__attribute__((target("avx2"), always_inline)) inline __m128i texelPairs(const uint32_t* texels, uint32_t first,
                                                                         uint32_t second) {
    __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + first));
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(pair), reinterpret_cast<const double*>(texels + second)));
}

// One row's blend of a register of texel pairs (two pixels, one in each
// 128-bit half): the pairs' channels interleaved left, right into 16-bit
// lanes and multiplied by (256 - fx, fx) in one multiply-add: per channel
// (256 - fx) left + fx right (at most 65,280) in a 32-bit lane.
__attribute__((target("avx2"), always_inline)) inline void rowBlends(__m256i pairs, __m256i weightsLow,
                                                                     __m256i weightsHigh, __m256i* low, __m256i* high) {
    const __m256i interleave =
        _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10,
                         14, 11, 15);
    __m256i t = _mm256_shuffle_epi8(pairs, interleave);
    *low = _mm256_madd_epi16(_mm256_unpacklo_epi8(t, _mm256_setzero_si256()), weightsLow);
    *high = _mm256_madd_epi16(_mm256_unpackhi_epi8(t, _mm256_setzero_si256()), weightsHigh);
}

// The column blend in 16-bit lanes: ((256 - fy) top + fy bottom) >> 16
// exactly, as the high halves of the two products plus the carry of their
// low halves' sum.
__attribute__((target("avx2"), always_inline)) inline __m256i columnBlend16(__m256i top, __m256i bottom, __m256i fy) {
    __m256i ky = _mm256_sub_epi16(_mm256_set1_epi16(256), fy);
    __m256i low1 = _mm256_mullo_epi16(top, ky), low2 = _mm256_mullo_epi16(bottom, fy);
    __m256i high = _mm256_add_epi16(_mm256_mulhi_epu16(top, ky), _mm256_mulhi_epu16(bottom, fy));
    __m256i sum = _mm256_add_epi16(low1, low2);
    // No carry where the sum is at least its first part: -1 there, so
    // high + 1 + noCarry adds the carry.
    __m256i noCarry = _mm256_cmpeq_epi16(_mm256_min_epu16(sum, low1), low1);
    return _mm256_add_epi16(_mm256_add_epi16(high, _mm256_set1_epi16(1)), noCarry);
}

// The bilinear words of positions k + 0 .. k + 7, as bilinearTexelWord
// finds each. A position's left texel column is kept below the last (the
// last column taken as the right texel at weight 256 instead), and its top
// row above the last, so every pair and the pair below it lie inside.
__attribute__((target("avx2"), always_inline)) inline __m256i wideBilinearWords(const WideTexelRun& run, __m256 steps,
                                                                                const uint32_t* texels,
                                                                                uint32_t stride, __m256i lastPairs,
                                                                                uint32_t* first) {
    __m256i cu, cv;
    wideCoordinates(run, steps, &cu, &cv);
    // lastPairs: the last left column in its low 16 bits, the last top
    // row in its high 16 bits.
    __m256i column = _mm256_min_epi32(_mm256_srai_epi32(cu, 16), _mm256_and_si256(lastPairs, _mm256_set1_epi32(0xffff)));
    __m256i row = _mm256_min_epi32(_mm256_srai_epi32(cv, 16), _mm256_srli_epi32(lastPairs, 16));
    const __m256i full = _mm256_set1_epi32(256);
    __m256i fx = _mm256_sub_epi32(_mm256_srai_epi32(cu, 8), _mm256_slli_epi32(column, 8));
    __m256i fy = _mm256_sub_epi32(_mm256_srai_epi32(cv, 8), _mm256_slli_epi32(row, 8));
    __m256i wx = _mm256_or_si256(_mm256_sub_epi32(full, fx), _mm256_slli_epi32(fx, 16));
    __m256i index = _mm256_madd_epi16(_mm256_or_si256(column, _mm256_slli_epi32(row, 16)), run.strides);
    __m128i low = _mm256_castsi256_si128(index), high = _mm256_extracti128_si256(index, 1);
    uint64_t i01 = static_cast<uint64_t>(_mm_cvtsi128_si64(low));
    uint64_t i23 = static_cast<uint64_t>(_mm_extract_epi64(low, 1));
    uint64_t i45 = static_cast<uint64_t>(_mm_cvtsi128_si64(high));
    uint64_t i67 = static_cast<uint64_t>(_mm_extract_epi64(high, 1));
    uint32_t i[8] = {static_cast<uint32_t>(i01), static_cast<uint32_t>(i01 >> 32), static_cast<uint32_t>(i23),
                     static_cast<uint32_t>(i23 >> 32), static_cast<uint32_t>(i45), static_cast<uint32_t>(i45 >> 32),
                     static_cast<uint32_t>(i67), static_cast<uint32_t>(i67 >> 32)};
    *first = i[0];
    // Pixels 0, 1 | 4, 5 in one register and 2, 3 | 6, 7 in the other, so
    // that each 128-bit half's weights are one in-lane shuffle away.
    __m256i topA = _mm256_set_m128i(texelPairs(texels, i[4], i[5]), texelPairs(texels, i[0], i[1]));
    __m256i topB = _mm256_set_m128i(texelPairs(texels, i[6], i[7]), texelPairs(texels, i[2], i[3]));
    const uint32_t* below = texels + stride;
    __m256i bottomA = _mm256_set_m128i(texelPairs(below, i[4], i[5]), texelPairs(below, i[0], i[1]));
    __m256i bottomB = _mm256_set_m128i(texelPairs(below, i[6], i[7]), texelPairs(below, i[2], i[3]));
    __m256i wx0 = _mm256_shuffle_epi32(wx, 0x00), wx1 = _mm256_shuffle_epi32(wx, 0x55);
    __m256i wx2 = _mm256_shuffle_epi32(wx, 0xaa), wx3 = _mm256_shuffle_epi32(wx, 0xff);
    __m256i top04, top15, top26, top37, bottom04, bottom15, bottom26, bottom37;
    rowBlends(topA, wx0, wx1, &top04, &top15);
    rowBlends(topB, wx2, wx3, &top26, &top37);
    rowBlends(bottomA, wx0, wx1, &bottom04, &bottom15);
    rowBlends(bottomB, wx2, wx3, &bottom26, &bottom37);
    // fy of pixels 0, 1 | 4, 5 and 2, 3 | 6, 7, each over its four 16-bit
    // channels.
    __m256i fy16 = _mm256_packs_epi32(fy, fy);
    fy16 = _mm256_unpacklo_epi16(fy16, fy16);
    __m256i fyA = _mm256_unpacklo_epi32(fy16, fy16), fyB = _mm256_unpackhi_epi32(fy16, fy16);
    // Halves [0, 1 | 4, 5] and [2, 3 | 6, 7] packed to [0 1 2 3 | 4 5 6 7].
    __m256i a = columnBlend16(_mm256_packus_epi32(top04, top15), _mm256_packus_epi32(bottom04, bottom15), fyA);
    __m256i b = columnBlend16(_mm256_packus_epi32(top26, top37), _mm256_packus_epi32(bottom26, bottom37), fyB);
    return _mm256_packus_epi16(a, b);
}

// The clamped bilinear loop of bilinearTexelWords eight positions at a
// time; a last part-block is taken whole and only its positions kept.
__attribute__((target("avx2"))) void bilinearTexelWordsWide(const PerspectiveSampler& st, const uint32_t* texels,
                                                             int32_t stride, int32_t n, uint32_t forced,
                                                             uint32_t* words) {
    WideTexelRun run = wideRunOf(st, stride);
    const __m256i lastPairs = _mm256_set1_epi32((st.width - 2) | (st.height - 2) << 16);
    const __m256i force = _mm256_set1_epi32(static_cast<int32_t>(forced));
    const __m256 eight = _mm256_set1_ps(8);
    __m256 steps = _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0);
    uint32_t s = static_cast<uint32_t>(stride);
    int32_t k = 0;
    uint32_t first;
    for (; k + 8 <= n; k += 8, steps = _mm256_add_ps(steps, eight)) {
        __m256i block = _mm256_or_si256(wideBilinearWords(run, steps, texels, s, lastPairs, &first), force);
        if (st.ahead != 0) {
            prefetchAhead(texels, first, st.ahead);
            prefetchAhead(texels, first + s, st.ahead);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + k), block);
    }
    if (k < n) {
        alignas(32) uint32_t block[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(block),
                           _mm256_or_si256(wideBilinearWords(run, steps, texels, s, lastPairs, &first), force));
        for (int32_t j = 0; k + j < n; ++j)
            words[k + j] = block[j];
    }
}
#endif

// The words of the nearest texels of positions 0 .. n - 1 of a 32-bit
// source whose rows hold at least a row of texels (every index is kept
// inside the bitmap, so no read is checked), with the forced bits set.
void nearestTexelWords(const PerspectiveSampler& st, const uint8_t* pixels, int32_t rowBytes, SampleWrap wrap,
                       int32_t n, uint32_t forced, uint32_t* words) {
    int32_t k = 0;
#if defined(__SSE2__)
    // Clamped: column and row four at a time, and the word's index within
    // the pixels as row * stride + column in one multiply-add of 16-bit
    // halves where both fit.
    if (wrap == SampleWrap::Clamp && rowBytes % 4 == 0 && rowBytes / 4 <= 32767 && st.height <= 32768) {
        // A coordinate clamped to the last texel's centre rounds to a texel
        // inside: one clamp serves both bounds of the scalar path.
        const __m128i lastX = _mm_set1_epi32(std::min(st.scaleX, (st.width - 1) << 16));
        const __m128i lastY = _mm_set1_epi32(std::min(st.scaleY, (st.height - 1) << 16));
        const __m128i half = _mm_set1_epi32(0x7fff);
        const __m128i stride = _mm_set1_epi32(1 | (rowBytes / 4) << 16);
        const uint32_t* texels = reinterpret_cast<const uint32_t*>(pixels);
#if defined(__x86_64__)
        if (wideSampling.load(std::memory_order_relaxed) && processorHasAvx2())
            k = nearestTexelWordsWide(st, texels, rowBytes / 4, n, forced, words);
#endif
        for (; k + 4 <= n; k += 4) {
            __m128i cu, cv;
            quotientsOfFour(st, k, &cu, &cv);
            __m128i column = _mm_srai_epi32(_mm_add_epi32(clampLanes(cu, lastX), half), 16);
            __m128i row = _mm_srai_epi32(_mm_add_epi32(clampLanes(cv, lastY), half), 16);
            __m128i index = _mm_madd_epi16(_mm_or_si128(column, _mm_slli_epi32(row, 16)), stride);
            if (st.ahead != 0 && (k & 4) == 0)
                prefetchAhead(texels, static_cast<uint32_t>(_mm_cvtsi128_si32(index)), st.ahead);
            uint32_t t0, t1, t2, t3;
            std::memcpy(&t0, texels + _mm_cvtsi128_si32(index), 4);
            std::memcpy(&t1, texels + _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 0x55)), 4);
            std::memcpy(&t2, texels + _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 0xaa)), 4);
            std::memcpy(&t3, texels + _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 0xff)), 4);
            words[k] = t0 | forced;
            words[k + 1] = t1 | forced;
            words[k + 2] = t2 | forced;
            words[k + 3] = t3 | forced;
        }
    }
#endif
    for (; k < n; ++k) {
        int32_t c, r;
        perspectiveCoordinates(st, wrap, k, &c, &r);
        int32_t column = texelIndex(wrapAdd(c, 0x7fff) >> 16, st.width, wrap);
        int32_t row = texelIndex(wrapAdd(r, 0x7fff) >> 16, st.height, wrap);
        uint32_t word;
        std::memcpy(&word, pixels + static_cast<intptr_t>(rowBytes) * row + 4 * column, 4);
        words[k] = word | forced;
    }
}

// The bilinear word of position k of a clamped run whose reads lie inside
// (bilinearWordsApply): the left column at most width - 2 and the top row
// at most height - 2, a weight of 256 taking the last one, which is the
// blend of the texel with itself the clamped sampler makes there.
uint32_t bilinearWordAt(const PerspectiveSampler& st, const uint8_t* pixels, int32_t rowBytes, int32_t k) {
    int32_t c, r;
    perspectiveCoordinates(st, SampleWrap::Clamp, k, &c, &r);
    c = std::min(c, (st.width - 1) << 16);
    r = std::min(r, (st.height - 1) << 16);
    int32_t column = std::min(c >> 16, st.width - 2), row = std::min(r >> 16, st.height - 2);
    int32_t fx = (c >> 8) - (column << 8), fy = (r >> 8) - (row << 8);
    const uint8_t* p = pixels + static_cast<intptr_t>(rowBytes) * row + 4 * column;
    uint32_t t[4];
    std::memcpy(t, p, 8);
    std::memcpy(t + 2, p + rowBytes, 8);
    return wordOfLanes(bilinearLanes(t[0], t[1], t[2], t[3], fx, fy));
}

}  // namespace

bool bilinearWordsApply(const PerspectiveSampler& st, const uint8_t* pixels, int32_t rowBytes, const uint8_t* end) {
    return st.width >= 2 && st.height >= 2 && st.scaleX >= 0 && st.scaleY >= 0 && rowBytes % 4 == 0 &&
           rowBytes / 4 <= 32767 && st.height <= 32768 && perspectiveReadsInside(st, pixels, rowBytes, end);
}

void sampleBilinearTexelWords(PerspectiveSampler& st, const uint8_t* pixels, int32_t rowBytes, int32_t count,
                              uint32_t* words, uint32_t forced) {
    int32_t k = 0;
#if defined(__x86_64__)
    if (wideSampling.load(std::memory_order_relaxed) && processorHasAvx2()) {
        bilinearTexelWordsWide(st, reinterpret_cast<const uint32_t*>(pixels), rowBytes / 4, count, forced, words);
        k = count;
    }
#endif
    for (; k < count; ++k)
        words[k] = bilinearWordAt(st, pixels, rowBytes, k) | forced;
    advanceSampler(st, count);
}

uint32_t bilinearTexelWord(const PerspectiveSampler& st, const uint8_t* pixels, int32_t rowBytes) {
    return bilinearWordAt(st, pixels, rowBytes, 0);
}

bool useWideSampling(bool use) { return wideSampling.exchange(use, std::memory_order_relaxed); }

uint32_t nearestTexelWord(const PerspectiveSampler& st, const uint8_t* pixels, int32_t rowBytes, SampleWrap wrap) {
    int32_t c, r;
    perspectiveCoordinates(st, wrap, 0, &c, &r);
    int32_t column = texelIndex(wrapAdd(c, 0x7fff) >> 16, st.width, wrap);
    int32_t row = texelIndex(wrapAdd(r, 0x7fff) >> 16, st.height, wrap);
    uint32_t word;
    std::memcpy(&word, pixels + static_cast<intptr_t>(rowBytes) * row + 4 * column, 4);
    return word;
}

bool perspectiveReadsInside(const PerspectiveSampler& st, const uint8_t* pixels, int32_t rowBytes, const uint8_t* end) {
    return st.width > 0 && st.height > 0 && rowBytes >= 4 * st.width &&
           end == pixels + static_cast<intptr_t>(rowBytes) * st.height;
}

void sampleNearestTexelWords(PerspectiveSampler& st, const uint8_t* pixels, int32_t rowBytes, int32_t count,
                             uint32_t* words, SampleWrap wrap, uint32_t forced) {
    nearestTexelWords(st, pixels, rowBytes, wrap, count, forced, words);
    advanceSampler(st, count);
}

void sampleBitmapPerspective(PerspectiveSampler& st, const uint8_t* pixels, int32_t rowBytes, int32_t count,
                             SpanPixel* out, SampleFilter filter, SampleWrap wrap, const uint8_t* end) {
    if (st.width <= 0 || st.height <= 0)
        return;
    // Indices are kept inside the bitmap, so rows of at least a row's bytes
    // that end where the pixels end are read without a check per texel.
    const bool inside = perspectiveReadsInside(st, pixels, rowBytes, end);
    auto at = [&](int32_t column, int32_t row, uint32_t* word) {
        const uint8_t* p = pixels + static_cast<intptr_t>(rowBytes) * row + 4 * column;
        if (!inside && (rowBytes >= 0 ? p + 4 > end : p < end))
            return false;
        std::memcpy(word, p, 4);
        return true;
    };
    constexpr int32_t kBlock = 64;
    for (int32_t done = 0; done < count;) {
        int32_t n = std::min(count - done, kBlock);
        SpanPixel* o = out + done;
        if (inside && filter == SampleFilter::Nearest) {
            // No read can pass the pixels: the texels' words first, then
            // spread into span pixels together.
            uint32_t words[kBlock];
            nearestTexelWords(st, pixels, rowBytes, wrap, n, 0, words);
            spanOfWords(words, o, n, false);
            advanceSampler(st, n);
            done += n;
            continue;
        }
        int32_t cs[kBlock], rs[kBlock];
        perspectiveCoordinateRun(st, wrap, n, cs, rs);
        int32_t i = 0;
        for (; i < n; ++i) {
            int32_t c = cs[i], r = rs[i];
            if (filter == SampleFilter::Nearest) {
                int32_t column = texelIndex(wrapAdd(c, 0x7fff) >> 16, st.width, wrap);
                int32_t row = texelIndex(wrapAdd(r, 0x7fff) >> 16, st.height, wrap);
                uint32_t p;
                if (!at(column, row, &p))
                    break;
                o[i] = pixelOfLanes(lanesOfWord(p));
            } else {
                int32_t fx = (c >> 8) & 0xff, fy = (r >> 8) & 0xff;
                int32_t c0 = texelIndex(c >> 16, st.width, wrap), c1 = texelIndex((c >> 16) + 1, st.width, wrap);
                int32_t r0 = texelIndex(r >> 16, st.height, wrap), r1 = texelIndex((r >> 16) + 1, st.height, wrap);
                uint32_t tl, tr, bl, br;
                if (!at(c0, r0, &tl) || !at(c1, r0, &tr) || !at(c0, r1, &bl) || !at(c1, r1, &br))
                    break;
                o[i] = pixelOfLanes(bilinearLanes(tl, tr, bl, br, fx, fy));
            }
        }
        // A read past the pixels ends the run: the state is left past the
        // pixels written.
        advanceSampler(st, i);
        if (i < n)
            return;
        done += n;
    }
}

void sampleBitmapPerspective555(PerspectiveSampler& st, const uint8_t* pixels, int32_t rowBytes, int32_t count,
                                SpanPixel* out, SampleFilter, SampleWrap wrap, const uint8_t* end) {
    if (st.width <= 0 || st.height <= 0)
        return;
    int32_t i = 0;
    for (; i < count; ++i) {
        int32_t c, r;
        perspectiveCoordinates(st, wrap, i, &c, &r);
        int32_t column = texelIndex(wrapAdd(c, 0x7fff) >> 16, st.width, wrap);
        int32_t row = texelIndex(wrapAdd(r, 0x7fff) >> 16, st.height, wrap);
        const uint8_t* p = pixels + static_cast<intptr_t>(rowBytes) * row + 2 * column;
        if (rowBytes >= 0 ? p + 2 > end : p < end)
            break;
        uint16_t v;
        std::memcpy(&v, p, 2);
        out[i] = spanPixel(kExpand5To8[v & 31], kExpand5To8[(v >> 5) & 31], kExpand5To8[(v >> 10) & 31], 255);
    }
    advanceSampler(st, i);
}

}  // namespace tuvo
