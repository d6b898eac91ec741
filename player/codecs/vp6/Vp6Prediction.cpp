/*
 * Builds the 8x8 motion-compensated prediction of one VP6 block from a reference frame held in the
 * context. The block's vector is split into whole pixels and a fraction; the whole part picks the
 * source area, which is read in place or through a copied and optionally smoothed work area.
 * Whole-pixel vectors end in a plain copy, while the others go through a bilinear or four-tap
 * filter, in SSE2 form where the build has it and otherwise in a scalar form that gives the same
 * bytes. The context and its frames are only read; the result goes to the caller's 64 bytes.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/codecs/vp6/Vp6Context.h"

namespace tuvo {

namespace {

// Indexed by filter selection, then by position in eighths of a pixel, then by tap for the pixels
// at -1, 0, 1 and 2. Each set of taps sums to 128, so a flat area comes through the shift by 7
// unchanged, and position 0 is the identity. Positions 5 to 7 can't be derived by mirroring 1 to
// 3: in selection 3, position 3 is {-7, 91, 48, -4} but position 5 is {-4, 48, 92, -8}.
const int16_t kFourTap[17][8][4] = {
    {{0, 128, 0, 0}, {-3, 122, 9, 0}, {-4, 109, 24, -1}, {-5, 91, 45, -3}, {-4, 68, 68, -4}, {-3, 45, 91, -5}, {-1, 24, 109, -4}, {0, 9, 122, -3}},
    {{0, 128, 0, 0}, {-4, 124, 9, -1}, {-5, 110, 25, -2}, {-6, 91, 46, -3}, {-5, 69, 69, -5}, {-3, 46, 91, -6}, {-2, 25, 110, -5}, {-1, 9, 124, -4}},
    {{0, 128, 0, 0}, {-4, 123, 10, -1}, {-6, 110, 26, -2}, {-7, 92, 47, -4}, {-6, 70, 70, -6}, {-4, 47, 92, -7}, {-2, 26, 110, -6}, {-1, 10, 123, -4}},
    {{0, 128, 0, 0}, {-5, 124, 10, -1}, {-7, 110, 27, -2}, {-7, 91, 48, -4}, {-6, 70, 70, -6}, {-4, 48, 92, -8}, {-2, 27, 110, -7}, {-1, 10, 124, -5}},
    {{0, 128, 0, 0}, {-6, 124, 11, -1}, {-8, 111, 28, -3}, {-8, 92, 49, -5}, {-7, 71, 71, -7}, {-5, 49, 92, -8}, {-3, 28, 111, -8}, {-1, 11, 124, -6}},
    {{0, 128, 0, 0}, {-6, 123, 12, -1}, {-9, 111, 29, -3}, {-9, 93, 50, -6}, {-8, 72, 72, -8}, {-6, 50, 93, -9}, {-3, 29, 111, -9}, {-1, 12, 123, -6}},
    {{0, 128, 0, 0}, {-7, 124, 12, -1}, {-10, 111, 30, -3}, {-10, 93, 51, -6}, {-9, 73, 73, -9}, {-6, 51, 93, -10}, {-3, 30, 111, -10}, {-1, 12, 124, -7}},
    {{0, 128, 0, 0}, {-7, 123, 13, -1}, {-11, 112, 31, -4}, {-11, 94, 52, -7}, {-10, 74, 74, -10}, {-7, 52, 94, -11}, {-4, 31, 112, -11}, {-1, 13, 123, -7}},
    {{0, 128, 0, 0}, {-8, 124, 13, -1}, {-12, 112, 32, -4}, {-12, 94, 53, -7}, {-10, 74, 74, -10}, {-7, 53, 94, -12}, {-4, 32, 112, -12}, {-1, 13, 124, -8}},
    {{0, 128, 0, 0}, {-9, 124, 14, -1}, {-13, 112, 33, -4}, {-13, 95, 54, -8}, {-11, 75, 75, -11}, {-8, 54, 95, -13}, {-4, 33, 112, -13}, {-1, 14, 124, -9}},
    {{0, 128, 0, 0}, {-9, 123, 15, -1}, {-14, 113, 34, -5}, {-14, 95, 55, -8}, {-12, 76, 76, -12}, {-8, 55, 95, -14}, {-5, 34, 112, -13}, {-1, 15, 123, -9}},
    {{0, 128, 0, 0}, {-10, 124, 15, -1}, {-14, 113, 34, -5}, {-15, 96, 56, -9}, {-13, 77, 77, -13}, {-9, 56, 96, -15}, {-5, 34, 113, -14}, {-1, 15, 124, -10}},
    {{0, 128, 0, 0}, {-10, 123, 16, -1}, {-15, 113, 35, -5}, {-16, 98, 56, -10}, {-14, 78, 78, -14}, {-10, 56, 98, -16}, {-5, 35, 113, -15}, {-1, 16, 123, -10}},
    {{0, 128, 0, 0}, {-11, 124, 17, -2}, {-16, 113, 36, -5}, {-17, 98, 57, -10}, {-14, 78, 78, -14}, {-10, 57, 98, -17}, {-5, 36, 113, -16}, {-2, 17, 124, -11}},
    {{0, 128, 0, 0}, {-12, 125, 17, -2}, {-17, 114, 37, -6}, {-18, 99, 58, -11}, {-15, 79, 79, -15}, {-11, 58, 99, -18}, {-6, 37, 114, -17}, {-2, 17, 125, -12}},
    {{0, 128, 0, 0}, {-12, 124, 18, -2}, {-18, 114, 38, -6}, {-19, 99, 59, -11}, {-16, 80, 80, -16}, {-11, 59, 99, -19}, {-6, 38, 114, -18}, {-2, 18, 124, -12}},
    {{0, 128, 0, 0}, {-4, 118, 16, -2}, {-7, 106, 34, -5}, {-8, 90, 53, -7}, {-8, 72, 72, -8}, {-7, 53, 90, -8}, {-5, 34, 106, -7}, {-2, 16, 118, -4}},
};

// Gives the limit that smoothEdge takes. It falls from 14 to 2 as the quantizer rises: 5 gives 12,
// 36 gives 7 and 63 gives 2. Values below 10 index the table directly, so the quantizer must not
// be negative.
int edgeLimit(int quantizer)
{
    static const uint8_t kFirst[10] = {14, 14, 13, 13, 12, 12, 10, 10, 10, 10};
    if (quantizer < 10) {
        return kFirst[quantizer];
    }
    if (quantizer <= 35) {
        return 8;
    }
    if (quantizer <= 41) {
        return 7;
    }
    if (quantizer <= 47) {
        return 6;
    }
    if (quantizer <= 51) {
        return 5;
    }
    if (quantizer <= 58) {
        return 4;
    }
    if (quantizer <= 62) {
        return 3;
    }
    return 2;
}

// Smooths the edge between b and c (a, d one pixel further out); step is
// the distance between the four pixels.
void smoothEdge(uint8_t* p, int step, int limit)
{
    int a = p[-2 * step], b = p[-step], c = p[0], d = p[step];
    // For the pixels 100, 100, 108, 108 this is (-8 + 24 + 4) >> 3 = 2.
    int v = (a - d + 3 * (c - b) + 4) >> 3;
    int m = std::abs(v);
    // The correction grows with m up to the limit, then shrinks back to 0 at twice the limit, so a
    // strong step in the picture is left alone. With limit 8, m = 2 gives 2, m = 10 gives 6 and m
    // = 16 gives 0.
    int r = m < 2 * limit ? limit - std::abs(m - limit) : 0;
    if (v < 0) {
        r = -r;
    }
    // Both pixels move towards each other by the same amount: 100 and 108 with r = 2 become 102
    // and 106. The outer pixels also feed r, so the sums can leave the pixel range and need the
    // clamp.
    p[-step] = clampPixel(b + r);
    p[0] = clampPixel(c - r);
}

// Estimates the variance of an 8x8 block from 16 samples, taking every second pixel of every
// second row.
int blockVariance(const uint8_t* s, int stride)
{
    int sum = 0, squares = 0;
    for (int r = 0; r < 8; r += 2) {
        for (int i = 0; i < 8; i += 2) {
            int v = s[r * stride + i];
            sum += v;
            squares += v * v;
        }
    }
    // With 16 samples, 16 * squares - sum * sum is 256 times the variance, hence the shift by 8.
    // Eight samples of 0 and eight of 16 give (32768 - 16384) >> 8 = 64.
    return (16 * squares - sum * sum) >> 8;
}

#if defined(__SSE2__)

// Eight outputs of the four-tap filter clamp((t0 s[-step] + t1 s[0] +
// t2 s[step] + t3 s[2 step] + 64) >> 7) at once: pixel pairs times tap pairs
// (pmaddwd) in 32 bits, so no sum can wrap, then packed with the clamp.
// Reads exactly the pixels the per-pixel form reads.
inline __m128i fourTapEight(const uint8_t* s, ptrdiff_t step, __m128i taps01, __m128i taps23)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s - step)), zero);
    __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), zero);
    __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + step)), zero);
    __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 2 * step)), zero);
    __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), taps01),
                               _mm_madd_epi16(_mm_unpacklo_epi16(c, d), taps23));
    __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), taps01),
                               _mm_madd_epi16(_mm_unpackhi_epi16(c, d), taps23));
    const __m128i round = _mm_set1_epi32(64);
    lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 7);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 7);
    // The first pack loses nothing, because the taps keep the shifted sums far inside 16 bits; the
    // second one clamps to 0..255. Only the low eight bytes hold pixels, which is why the callers
    // store just those.
    return _mm_packus_epi16(_mm_packs_epi32(lo, hi), zero);
}

// Puts first in the low half and second in the high half of each 32-bit lane, matching the order
// in which the unpacked pixels lie. Going through uint16_t keeps the sign bits of a negative first
// tap out of the second: (-3, 122) becomes 0x007AFFFD.
inline __m128i tapPair(int16_t first, int16_t second)
{
    return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(first) |
                                               static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16));
}

// The four-tap cases of interpolate: one direction (step 1 or the stride)
// or both, horizontal first into 11 rows.
void interpolateFourTap(const uint8_t* p, int stride, int x8, int y8, int selection, uint8_t* out)
{
    // With one fraction zero a single pass is enough, and the nonzero one selects both the taps
    // and the direction.
    if (!y8 || !x8) {
        const int16_t* t = kFourTap[selection][x8 ? x8 : y8];
        __m128i t01 = tapPair(t[0], t[1]), t23 = tapPair(t[2], t[3]);
        ptrdiff_t step = x8 ? 1 : stride;
        for (int r = 0; r < 8; r++) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * 8), fourTapEight(p + r * stride, step, t01, t23));
        }
        return;
    }
    const int16_t* tx = kFourTap[selection][x8];
    const int16_t* ty = kFourTap[selection][y8];
    // Eight output rows need one row above and two below, so 11 in all; row r here comes from
    // source row r - 1. The first pass is rounded and clamped to bytes before the second reads it,
    // as in the scalar form.
    alignas(16) uint8_t h[11 * 8];
    __m128i x01 = tapPair(tx[0], tx[1]), x23 = tapPair(tx[2], tx[3]);
    for (int r = 0; r < 11; r++) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(h + r * 8), fourTapEight(p + (r - 1) * stride, 1, x01, x23));
    }
    __m128i y01 = tapPair(ty[0], ty[1]), y23 = tapPair(ty[2], ty[3]);
    // Output row r is centred on row r + 1 of h and reads rows r to r + 3, so the last one ends at
    // row 10.
    for (int r = 0; r < 8; r++) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * 8), fourTapEight(h + (r + 1) * 8, 8, y01, y23));
    }
}

// Eight outputs of the bilinear filter ((128 - w) s[0] + w s[step] + 64) >> 7
// at once, w = 16 x8: each sum is at most 128 * 255 + 64, so 16-bit lanes
// hold it and the result is at most 255.
inline __m128i bilinearEight(const uint8_t* s, ptrdiff_t step, __m128i near, __m128i far)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), zero);
    __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + step)), zero);
    // For x8 = 3 the weights are 80 and 48, so pixels 100 and 200 give (8000 + 9600 + 64) >> 7 =
    // 138.
    __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, near), _mm_mullo_epi16(b, far)), _mm_set1_epi16(64));
    return _mm_packus_epi16(_mm_srli_epi16(sum, 7), zero);
}

// The bilinear cases of interpolate: one direction or both, horizontal
// first into 9 rows.
void interpolateBilinear(const uint8_t* p, int stride, int x8, int y8, uint8_t* out)
{
    if (!y8 || !x8) {
        int w = 16 * (x8 ? x8 : y8);
        __m128i near = _mm_set1_epi16(static_cast<int16_t>(128 - w)), far = _mm_set1_epi16(static_cast<int16_t>(w));
        ptrdiff_t step = x8 ? 1 : stride;
        for (int r = 0; r < 8; r++) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * 8), bilinearEight(p + r * stride, step, near, far));
        }
        return;
    }
    // The second pass blends each row with the one below it, so eight output rows need nine.
    alignas(16) uint8_t h[9 * 8];
    __m128i xNear = _mm_set1_epi16(static_cast<int16_t>(128 - 16 * x8)), xFar = _mm_set1_epi16(static_cast<int16_t>(16 * x8));
    for (int r = 0; r < 9; r++) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(h + r * 8), bilinearEight(p + r * stride, 1, xNear, xFar));
    }
    __m128i yNear = _mm_set1_epi16(static_cast<int16_t>(128 - 16 * y8)), yFar = _mm_set1_epi16(static_cast<int16_t>(16 * y8));
    for (int r = 0; r < 8; r++) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * 8), bilinearEight(h + r * 8, 8, yNear, yFar));
    }
}

#endif

// Interpolates an 8x8 prediction from the top-left pixel p of the pairs.
void interpolate(const uint8_t* p, int stride, int x8, int y8, bool fourTap, int selection, uint8_t* out)
{
#if defined(__SSE2__)
    // In an SSE2 build, a four-tap call with both fractions zero is the one case that goes on to
    // the scalar code.
    if (fourTap && (x8 || y8)) {
        interpolateFourTap(p, stride, x8, y8, selection, out);
        return;
    }
    if (!fourTap) {
        interpolateBilinear(p, stride, x8, y8, out);
        return;
    }
#endif
    if (x8 && !y8) {
        for (int r = 0; r < 8; r++) {
            const uint8_t* s = p + r * stride;
            for (int i = 0; i < 8; i++) {
                if (fourTap) {
                    const int16_t* t = kFourTap[selection][x8];
                    out[r * 8 + i] = clampPixel((t[0] * s[i - 1] + t[1] * s[i] + t[2] * s[i + 1] + t[3] * s[i + 2] + 64) >> 7);
                } else {
                    out[r * 8 + i] = static_cast<uint8_t>(((128 - 16 * x8) * s[i] + 16 * x8 * s[i + 1] + 64) >> 7);
                }
            }
        }
        return;
    }
    if (!x8 && y8) {
        for (int r = 0; r < 8; r++) {
            const uint8_t* s = p + r * stride;
            for (int i = 0; i < 8; i++) {
                if (fourTap) {
                    const int16_t* t = kFourTap[selection][y8];
                    out[r * 8 + i] = clampPixel((t[0] * s[i - stride] + t[1] * s[i] + t[2] * s[i + stride] +
                                                 t[3] * s[i + 2 * stride] + 64) >> 7);
                } else {
                    out[r * 8 + i] = static_cast<uint8_t>(((128 - 16 * y8) * s[i] + 16 * y8 * s[i + stride] + 64) >> 7);
                }
            }
        }
        return;
    }
    if (!fourTap) {
        int h[9 * 8];
        for (int r = 0; r < 9; r++) {
            const uint8_t* s = p + r * stride;
            for (int i = 0; i < 8; i++) {
                // No clamp is needed here: the weights are not negative and sum to 128, so the
                // result stays between the two pixels.
                h[r * 8 + i] = ((128 - 16 * x8) * s[i] + 16 * x8 * s[i + 1] + 64) >> 7;
            }
        }
        for (int r = 0; r < 8; r++) {
            for (int i = 0; i < 8; i++) {
                out[r * 8 + i] = static_cast<uint8_t>(((128 - 16 * y8) * h[r * 8 + i] + 16 * y8 * h[(r + 1) * 8 + i] + 64) >> 7);
            }
        }
        return;
    }
    const int16_t* tx = kFourTap[selection][x8];
    const int16_t* ty = kFourTap[selection][y8];
    int h[11 * 8];
    for (int r = 0; r < 11; r++) {
        const uint8_t* s = p + (r - 1) * stride;
        for (int i = 0; i < 8; i++) {
            // The clamp between the passes affects the result and must stay, since the vector form
            // stores bytes at this point.
            h[r * 8 + i] = clampPixel((tx[0] * s[i - 1] + tx[1] * s[i] + tx[2] * s[i + 1] + tx[3] * s[i + 2] + 64) >> 7);
        }
    }
    for (int r = 0; r < 8; r++) {
        for (int i = 0; i < 8; i++) {
            const int* col = h + (r + 1) * 8 + i;
            out[r * 8 + i] = clampPixel((ty[0] * col[-8] + ty[1] * col[0] + ty[2] * col[8] + ty[3] * col[16] + 64) >> 7);
        }
    }
}

}  // namespace

// Writes the prediction for the block whose top-left corner is at (x, y) in its own plane, as
// eight rows of eight bytes with no gap. Blocks 0 to 3 are luma with vectors in quarter pixels; 4
// is the u plane and 5 the v plane, with vectors in eighths.
void vp6PredictBlock(Vp6Context& c, uint8_t* prediction, int block, int x, int y)
{
    bool chroma = block >= 4;
    int shift = chroma ? 3 : 2, mask = chroma ? 7 : 3;
    int vx = c.blockVector[block][0], vy = c.blockVector[block][1];
    // The division rounds towards zero while the mask below takes the fraction above the floor, so
    // the two disagree for negative vectors. A luma vx of -5 gives ix = -1 and fx = 3, though
    // -1.25 is -2 + 3/4; topLeft makes up the difference further down.
    int ix = vx / (1 << shift), iy = vy / (1 << shift);
    int fx = vx & mask, fy = vy & mask;
    int type = c.blockType[block];
    const Vp6FrameBuffer* frame = (type == 6 || type == 8 || type == 9) ? c.golden : c.previous;
    const uint8_t* plane = !chroma ? frame->y : block == 4 ? frame->u : frame->v;
    int stride = chroma ? frame->chromaStride : frame->lumaStride;
    int width = chroma ? frame->width / 2 : frame->width;
    int height = chroma ? frame->height / 2 : frame->height;
    int border = chroma ? kVp6ChromaBorder : kVp6LumaBorder;

    // The 12 x 12 area from two pixels above and left of the displaced
    // block holds every pixel a prediction may read. It is copied into a
    // work area when the loop filter is on, and also whenever it leaves the
    // picture's borders: there each coordinate is clamped into the bordered
    // plane, which continues the edge pixels, so no read leaves the frame.
    int left = x + ix - 2, top = y + iy - 2;
    bool inside = left >= -border && top >= -border && left + 12 <= width + border && top + 12 <= height + border;
    // Profile 0 never smooths its reference, whatever loopFilter says.
    bool filtered = c.profile != 0 && c.loopFilter;
    uint8_t work[12 * 16];
    const uint8_t* source;
    int sourceStride;
    if (filtered || !inside) {
        // Smoothing has to work on this copy, because the frame stays in use as a reference for
        // other blocks.
        for (int r = 0; r < 12; r++) {
            int sy = std::clamp(top + r, -border, height + border - 1);
            for (int i = 0; i < 12; i++) {
                int sx = std::clamp(left + i, -border, width + border - 1);
                work[r * 16 + i] = plane[static_cast<ptrdiff_t>(sy) * stride + sx];
            }
        }
        if (filtered) {
            int limit = edgeLimit(c.quantizer);
            // Finds the 8-pixel block edge of the reference that crosses the area, which relies on
            // x being a multiple of 8. For ix = 3 the edge lies 5 pixels into the block, at column
            // 7 of the work area. The column is between 3 and 9, so smoothEdge stays within the 12
            // copied columns. A multiple of 8 has no edge inside the block.
            if (ix & 7) {
                uint8_t* edge = work + 2 + ((-ix) & 7);
                for (int r = 0; r < 12; r++) {
                    smoothEdge(edge + r * 16, 1, limit);
                }
            }
            // Runs after the vertical edge and reads its smoothed pixels, so swapping the two
            // passes would change the result where the edges cross.
            if (iy & 7) {
                uint8_t* edge = work + (2 + ((-iy) & 7)) * 16;
                for (int i = 0; i < 12; i++) {
                    smoothEdge(edge + i, 16, limit);
                }
            }
        }
        // Skips the two margin rows and columns, so that source means the same pixel as in the
        // direct case.
        source = work + 2 * 16 + 2;
        sourceStride = 16;
    } else {
        source = plane + static_cast<ptrdiff_t>(y + iy) * stride + x + ix;
        sourceStride = stride;
    }

    // This comes after the smoothing, so whole-pixel vectors also copy smoothed pixels.
    if (fx == 0 && fy == 0) {
        for (int r = 0; r < 8; r++) {
            std::memcpy(prediction + 8 * r, source + r * sourceStride, 8);
        }
        return;
    }
    // The filters count in eighths: a luma fraction of 3 quarters becomes 6, while chroma is in
    // eighths already.
    int x8 = chroma ? fx : 2 * fx;
    int y8 = chroma ? fy : 2 * fy;
    bool fourTap;
    if (chroma || c.profile == 0) {
        fourTap = false;
    } else if (c.filterMode == 0) {
        fourTap = false;
    } else if (c.filterMode == 1) {
        fourTap = true;
    } else {
        // Any other filter mode decides per block. A nonzero code sets a limit of 2 << code
        // quarter pixels on each component: code 3 allows 16, or four pixels, and a longer vector
        // gets the bilinear filter.
        int code = c.maxVectorLengthCode;
        if (code != 0 && (std::abs(vx) > (2 << code) || std::abs(vy) > (2 << code))) {
            fourTap = false;
        } else if (c.varianceThreshold != 0) {
            // Flat blocks fall back to the bilinear filter. The variance is taken at source,
            // before the shift for negative vectors, and on smoothed pixels if the filter ran;
            // measuring at topLeft could choose differently.
            fourTap = blockVariance(source, sourceStride) >= c.varianceThreshold;
        } else {
            fourTap = true;
        }
    }
    // Steps back one pixel in each direction where a negative vector has a fraction, turning the
    // rounding towards zero into a floor. For vx = -5 the start moves from -1 to -2, and fx = 3
    // then leads to -1.25. The four-tap filter thus reads from 2 before the block to 9 after its
    // start, which is the 12-pixel span checked above.
    const uint8_t* topLeft = source + (fx && vx < 0 ? -1 : 0) + (fy && vy < 0 ? -sourceStride : 0);
    interpolate(topLeft, sourceStride, x8, y8, fourTap, c.filterSelection, prediction);
}

}  // namespace tuvo
