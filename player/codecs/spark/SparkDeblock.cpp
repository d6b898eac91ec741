// The post-filter across a Spark picture's 8x8 block edges, written from
// the decoded picture (which stays the unfiltered reference) into the
// picture shown: one pass that reads each source pixel once and writes
// each shown pixel once, with no separate copy of the picture.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "player/codecs/spark/SparkBlock.h"

namespace tuvo {

int deblockStrength(int qp) {
    static const int kStrength[32] = {0, 1, 1, 2, 2, 3, 3, 4,  4,  4,  5,  5,  6,  6,  7,  7,
                                      7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12};
    return kStrength[qp & 31];
}

namespace {

// The filter across one edge, on the four pixels a b | c d of a line that
// crosses it: b and c move toward each other by up to the strength, a and d
// by half that. A strength of 0 moves nothing.
struct EdgeLine {
    int a, b, c, d;
};

inline EdgeLine filterEdgeLine(int strength, int A, int B, int C, int D) {
    int diff = A - 4 * B + 4 * C - D;
    int x = (diff < 0 ? -diff : diff) >> 3;
    int over = x - strength;
    int d1 = x - 2 * (over > 0 ? over : 0);
    d1 = d1 > 0 ? d1 : 0;
    int signedD1 = diff < 0 ? -d1 : d1;
    int ad = A - D;
    int quarter = (ad < 0 ? -ad : ad) >> 2;
    int half = d1 >> 1;
    int d2 = half < quarter ? half : quarter;
    d2 = ad < 0 ? -d2 : d2;
    int b = B + signedD1, c = C - signedD1;
    b = b < 0 ? 0 : (b > 255 ? 255 : b);
    c = c < 0 ? 0 : (c > 255 ? 255 : c);
    return {(A - d2) & 0xFF, b, c, (D + d2) & 0xFF};
}

// Sixteen lines of edges at once, in lanes of 16-bit values (the sums stay
// within +-2550), each lane with its own strength.
typedef int16_t EdgeLanes __attribute__((vector_size(32)));
typedef uint8_t EdgeBytes __attribute__((vector_size(16)));

// The lanes' values clamped to 0..255, as bytes. SSE2 packs them with the
// clamp in one step; a generic clamp and narrowing compile to one move per
// lane there.
__attribute__((always_inline)) inline void clampLanes(EdgeBytes* out, const EdgeLanes* v) {
#if defined(__SSE2__)
    __m128i parts[2];
    std::memcpy(parts, v, sizeof *v);
    __m128i packed = _mm_packus_epi16(parts[0], parts[1]);
    std::memcpy(out, &packed, sizeof *out);
#else
    const EdgeLanes zero = {}, top = zero + 255;
    EdgeLanes clamped = *v > zero ? *v : zero;
    clamped = clamped < top ? clamped : top;
    *out = __builtin_convertvector(clamped, EdgeBytes);
#endif
}

// The line filter on sixteen lines, rows[i][k] the i-th pixel of line k.
__attribute__((always_inline)) inline void filterEdgeLanes(EdgeBytes rows[4], EdgeLanes s) {
    EdgeLanes A = __builtin_convertvector(rows[0], EdgeLanes), B = __builtin_convertvector(rows[1], EdgeLanes);
    EdgeLanes C = __builtin_convertvector(rows[2], EdgeLanes), D = __builtin_convertvector(rows[3], EdgeLanes);
    const EdgeLanes zero = {}, top = zero + 255;
    // Signs as masks (all ones for a negative lane): v ^ m - m negates
    // the lanes of m.
    EdgeLanes diff = A - 4 * B + 4 * C - D;
    EdgeLanes diffSign = diff >> 15;
    EdgeLanes x = ((diff ^ diffSign) - diffSign) >> 3;
    EdgeLanes over = x - s;
    EdgeLanes d1 = x - 2 * (over > 0 ? over : zero);
    d1 = d1 > 0 ? d1 : zero;
    EdgeLanes signedD1 = (d1 ^ diffSign) - diffSign;
    EdgeLanes ad = A - D;
    EdgeLanes adSign = ad >> 15;
    EdgeLanes quarter = ((ad ^ adSign) - adSign) >> 2;
    EdgeLanes half = d1 >> 1;
    EdgeLanes d2 = half < quarter ? half : quarter;
    d2 = (d2 ^ adSign) - adSign;
    // b and c clamped, a and d modulo 256.
    EdgeLanes b = B + signedD1, c = C - signedD1;
    EdgeLanes a = (A - d2) & top, d = (D + d2) & top;
    clampLanes(&rows[0], &a);
    clampLanes(&rows[1], &b);
    clampLanes(&rows[2], &c);
    clampLanes(&rows[3], &d);
}

// A horizontal edge between rows y - 1 and y: eight columns at first and
// eight at second (each at row y), the four rows around the edge read from
// the source and written, filtered, to the target at the same offsets.
__attribute__((always_inline)) inline void filterHorizontalEdge(const uint8_t* fromFirst, const uint8_t* fromSecond,
                                                                uint8_t* toFirst, uint8_t* toSecond, ptrdiff_t stride,
                                                                int strength) {
    EdgeBytes rows[4];
    const EdgeLanes s = EdgeLanes{} + static_cast<int16_t>(strength);
#if defined(__SSE2__)
    // Each row's two halves joined in a register: two 8-byte writes read
    // back as one 16-byte vector would stall the read.
    for (int i = 0; i < 4; i++) {
        __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(fromFirst + (i - 2) * stride));
        __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(fromSecond + (i - 2) * stride));
        __m128i row = _mm_unpacklo_epi64(low, high);
        std::memcpy(&rows[i], &row, sizeof row);
    }
    filterEdgeLanes(rows, s);
    for (int i = 0; i < 4; i++) {
        __m128i row;
        std::memcpy(&row, &rows[i], sizeof row);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(toFirst + (i - 2) * stride), row);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(toSecond + (i - 2) * stride), _mm_unpackhi_epi64(row, row));
    }
#else
    for (int i = 0; i < 4; i++) {
        std::memcpy(reinterpret_cast<uint8_t*>(&rows[i]), fromFirst + (i - 2) * stride, 8);
        std::memcpy(reinterpret_cast<uint8_t*>(&rows[i]) + 8, fromSecond + (i - 2) * stride, 8);
    }
    filterEdgeLanes(rows, s);
    for (int i = 0; i < 4; i++) {
        std::memcpy(toFirst + (i - 2) * stride, reinterpret_cast<uint8_t*>(&rows[i]), 8);
        std::memcpy(toSecond + (i - 2) * stride, reinterpret_cast<uint8_t*>(&rows[i]) + 8, 8);
    }
#endif
}

// The edges across columns of four picture rows, edge e between columns
// 8e - 1 and 8e with strengths[e] (0 at the picture's sides and past its
// right side: the sweeps read a few lanes there). Each row is read from
// from[i] and written whole, its edges filtered, to to[i] (the same row
// when the filter runs in place), `width` columns and no column outside.
using VerticalEdgeRows = void (*)(const uint8_t* const from[4], uint8_t* const to[4], int width,
                                  const int16_t* strengths);

void verticalEdgeRowsPortable(const uint8_t* const from[4], uint8_t* const to[4], int width, const int16_t* strengths) {
    for (int i = 0; i < 4; i++) {
        if (from[i] != to[i]) {
            std::memcpy(to[i], from[i], static_cast<size_t>(width));
        }
        for (int e = 1; 8 * e < width; e++) {
            if (int s = strengths[e]) {
                uint8_t* p = to[i] + 8 * e;
                EdgeLine l = filterEdgeLine(s, p[-2], p[-1], p[0], p[1]);
                p[-2] = static_cast<uint8_t>(l.a);
                p[-1] = static_cast<uint8_t>(l.b);
                p[0] = static_cast<uint8_t>(l.c);
                p[1] = static_cast<uint8_t>(l.d);
            }
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TUVO_AVX2 __attribute__((target("avx2")))

// Four edges of four rows in one step: 32 bytes of each row from two
// columns before edge e, so that the pixels a b c d around edges e .. e + 3
// sit at bytes 0-3 and 8-11 of each 128-bit half. They are gathered into
// the lanes of a, b, c and d (lane order: the half's two edges of row 0,
// of row 1, ..., then the other half's), filtered, and put back between
// the bytes they left, and each row is stored whole.
TUVO_AVX2 __attribute__((always_inline)) inline void filterFourEdgesOfFourRows(const uint8_t* const from[4],
                                                                               uint8_t* const to[4], ptrdiff_t at,
                                                                               const int16_t* strengths) {
    // Per half: a, b, c and d of its two edges as the half's words 0-3.
    const __m256i gather = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, -1, -1, -1, -1, -1, -1, -1, -1, 0, 8, 1, 9, 2, 10,
                                            3, 11, -1, -1, -1, -1, -1, -1, -1, -1);
    __m256i row[4], pieces[4];
    for (int i = 0; i < 4; i++) {
        row[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from[i] + at));
        pieces[i] = _mm256_shuffle_epi8(row[i], gather);
    }
    // Per half, 32-bit words: (a of rows 0, 1), (a of rows 2, 3), then b,
    // likewise c and d; then the halves' a joined as one 128-bit half.
    __m256i rows01 = _mm256_unpacklo_epi16(pieces[0], pieces[1]);
    __m256i rows23 = _mm256_unpacklo_epi16(pieces[2], pieces[3]);
    __m256i ab = _mm256_permute4x64_epi64(_mm256_unpacklo_epi32(rows01, rows23), 0xD8);
    __m256i cd = _mm256_permute4x64_epi64(_mm256_unpackhi_epi32(rows01, rows23), 0xD8);
    EdgeBytes lanes[4];
    std::memcpy(&lanes[0], reinterpret_cast<const char*>(&ab), 16);
    std::memcpy(&lanes[1], reinterpret_cast<const char*>(&ab) + 16, 16);
    std::memcpy(&lanes[2], reinterpret_cast<const char*>(&cd), 16);
    std::memcpy(&lanes[3], reinterpret_cast<const char*>(&cd) + 16, 16);
    // Strengths of edges e, e + 1 for the first half's lanes, e + 2, e + 3
    // for the other's.
    __m256i four = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(strengths)));
    __m256i s = _mm256_permutevar8x32_epi32(four, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
    EdgeLanes strength;
    std::memcpy(&strength, &s, sizeof s);
    filterEdgeLanes(lanes, strength);
    __m128i parts[4];
    std::memcpy(parts, lanes, sizeof parts);
    ab = _mm256_permute4x64_epi64(_mm256_set_m128i(parts[1], parts[0]), 0xD8);
    cd = _mm256_permute4x64_epi64(_mm256_set_m128i(parts[3], parts[2]), 0xD8);
    ab = _mm256_shuffle_epi32(ab, 0xD8);
    cd = _mm256_shuffle_epi32(cd, 0xD8);
    // Per half, 16-bit words: a, b, c, d of row 0 in turn with row 1's
    // between them; the same of rows 2 and 3.
    rows01 = _mm256_unpacklo_epi64(ab, cd);
    rows23 = _mm256_unpackhi_epi64(ab, cd);
    const __m256i evenRow = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, 1, 5, 9, 13, -1, -1, -1, -1, 0, 4, 8, 12, -1,
                                             -1, -1, -1, 1, 5, 9, 13, -1, -1, -1, -1);
    const __m256i oddRow = _mm256_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, 3, 7, 11, 15, -1, -1, -1, -1, 2, 6, 10, 14,
                                            -1, -1, -1, -1, 3, 7, 11, 15, -1, -1, -1, -1);
    const __m256i kept = _mm256_setr_epi8(0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0, 0, -1, -1,
                                          -1, -1, 0, 0, 0, 0, -1, -1, -1, -1);
    __m256i filtered[4] = {_mm256_shuffle_epi8(rows01, evenRow), _mm256_shuffle_epi8(rows01, oddRow),
                           _mm256_shuffle_epi8(rows23, evenRow), _mm256_shuffle_epi8(rows23, oddRow)};
    for (int i = 0; i < 4; i++) {
        __m256i out = _mm256_or_si256(_mm256_and_si256(row[i], kept), filtered[i]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[i] + at), out);
    }
}

TUVO_AVX2 void verticalEdgeRowsAvx2(const uint8_t* const from[4], uint8_t* const to[4], int width,
                                    const int16_t* strengths) {
    // Columns 0-5 hold no pixel of an edge; the sweep starts at edge 1.
    int head = width < 6 ? width : 6;
    for (int i = 0; i < 4; i++) {
        if (from[i] != to[i]) {
            std::memcpy(to[i], from[i], static_cast<size_t>(head));
        }
    }
    int e = 1;
    for (; 8 * e + 30 <= width; e += 4) {
        filterFourEdgesOfFourRows(from, to, 8 * e - 2, strengths + e);
    }
    int start = 8 * e - 2;
    if (start < width) {
        // The last columns (fewer than 32) through rows of their own, so
        // that nothing past the picture's side is read or written.
        alignas(32) uint8_t tail[4][32] = {};
        const uint8_t* tailFrom[4];
        uint8_t* tailTo[4];
        size_t count = static_cast<size_t>(width - start);
        for (int i = 0; i < 4; i++) {
            std::memcpy(tail[i], from[i] + start, count);
            tailFrom[i] = tailTo[i] = tail[i];
        }
        filterFourEdgesOfFourRows(tailFrom, tailTo, 0, strengths + e);
        for (int i = 0; i < 4; i++) {
            std::memcpy(to[i] + start, tail[i], count);
        }
    }
}
#endif

// The most edges across columns a plane row has (its width over 8), and
// the lanes a sweep reads past the last.
constexpr int kEdgeSlots = 32768 / 8 + 8;

// The strengths of a macroblock row's edges across columns, `perMacroblock`
// of them a macroblock: edge e of luma (2) is the left (even e) or middle
// (odd e) edge of macroblock e / 2, edge e of chroma (1) the left edge of
// macroblock e; none at the picture's left side, at its right side or
// past it.
void fillEdgeStrengths(int16_t* strengths, const int32_t* quantizers, int columns, int perMacroblock) {
    int edges = perMacroblock * columns;
    std::memset(strengths, 0, sizeof(int16_t) * static_cast<size_t>(edges + 8));
    for (int e = 1; e < edges; e++) {
        strengths[e] = static_cast<int16_t>(deblockStrength(quantizers[e / perMacroblock]));
    }
}

// The filter over a whole picture, inlined whole into each of the
// processor-specific copies below (the lane arithmetic then takes the
// widest registers the copy may use). Every edge across rows is filtered
// before any edge across columns that shares a pixel with it; the edges
// across rows never share pixels with each other, nor do the edges across
// columns, so each reads the source's pixels. Row by row of macroblocks:
// the edges across rows that reach into its rows (its own middle one, its
// top one, done with the row above, and the next row's top one), then its
// picture rows four at a time, each read from the target where an edge
// across rows wrote it and from the source elsewhere, and written to the
// target with its edges across columns filtered.
__attribute__((always_inline)) inline void deblockPictureOn(const uint8_t* const source[3], uint8_t* const target[3],
                                                            int lumaStride, int chromaStride, int paddedWidth,
                                                            int paddedHeight, const int32_t* quantizers,
                                                            int macroblockCount, VerticalEdgeRows verticalEdgeRows) {
    int columns = paddedWidth / 16, rows = paddedHeight / 16;
    if (columns * rows > macroblockCount || paddedWidth > 32768) {
        return;
    }
    auto offset = [](int stride, int x, int y) { return static_cast<ptrdiff_t>(y) * stride + x; };
    auto strengthAt = [&](int mbx, int mby) { return deblockStrength(quantizers[mby * columns + mbx]); };
    int16_t strengths[kEdgeSlots];
    for (int mby = 0; mby < rows; mby++) {
        for (int mbx = 0; mbx < columns; mbx++) {
            int s = strengthAt(mbx, mby);
            ptrdiff_t middle = offset(lumaStride, mbx * 16, mby * 16 + 8);
            filterHorizontalEdge(source[0] + middle, source[0] + middle + 8, target[0] + middle, target[0] + middle + 8,
                                 lumaStride, s);
        }
        bool lowerEdge = mby + 1 < rows;
        if (lowerEdge) {
            for (int mbx = 0; mbx < columns; mbx++) {
                int s = strengthAt(mbx, mby + 1);
                ptrdiff_t top = offset(lumaStride, mbx * 16, mby * 16 + 16);
                filterHorizontalEdge(source[0] + top, source[0] + top + 8, target[0] + top, target[0] + top + 8,
                                     lumaStride, s);
                ptrdiff_t chroma = offset(chromaStride, mbx * 8, mby * 8 + 8);
                filterHorizontalEdge(source[1] + chroma, source[2] + chroma, target[1] + chroma, target[2] + chroma,
                                     chromaStride, s);
            }
        }
        // Which rows of the macroblock row an edge across rows wrote (row
        // k of `lines`: the two next to its top and bottom, and for luma
        // the four around its middle).
        auto filteredAcross = [&](int k, int lines) {
            return (k < 2 && mby > 0) || (k >= lines - 2 && lowerEdge) || (lines == 16 && k >= 6 && k < 10);
        };
        auto sweep = [&](int plane, int stride, int width, int lines) {
            for (int k = 0; k < lines; k += 4) {
                const uint8_t* from[4];
                uint8_t* to[4];
                for (int i = 0; i < 4; i++) {
                    ptrdiff_t at = offset(stride, 0, mby * lines + k + i);
                    from[i] = (filteredAcross(k + i, lines) ? target[plane] : source[plane]) + at;
                    to[i] = target[plane] + at;
                }
                verticalEdgeRows(from, to, width, strengths);
            }
        };
        fillEdgeStrengths(strengths, quantizers + mby * columns, columns, 2);
        sweep(0, lumaStride, paddedWidth, 16);
        fillEdgeStrengths(strengths, quantizers + mby * columns, columns, 1);
        sweep(1, chromaStride, paddedWidth / 2, 8);
        sweep(2, chromaStride, paddedWidth / 2, 8);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen 16-bit lanes are one AVX2 register where SSE2 takes two.
TUVO_AVX2 __attribute__((flatten)) void deblockPictureAvx2(const uint8_t* const source[3], uint8_t* const target[3],
                                                           int lumaStride, int chromaStride, int paddedWidth,
                                                           int paddedHeight, const int32_t* quantizers,
                                                           int macroblockCount) {
    deblockPictureOn(source, target, lumaStride, chromaStride, paddedWidth, paddedHeight, quantizers, macroblockCount,
                     verticalEdgeRowsAvx2);
}
#undef TUVO_AVX2
#endif

}  // namespace

void deblockEdge(int strength, uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& d) {
    EdgeLine l = filterEdgeLine(strength, a, b, c, d);
    a = static_cast<uint8_t>(l.a);
    b = static_cast<uint8_t>(l.b);
    c = static_cast<uint8_t>(l.c);
    d = static_cast<uint8_t>(l.d);
}

void deblockPicture(const uint8_t* const source[3], uint8_t* const target[3], int lumaStride, int chromaStride,
                    int paddedWidth, int paddedHeight, const int32_t* quantizers, int macroblockCount) {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        deblockPictureAvx2(source, target, lumaStride, chromaStride, paddedWidth, paddedHeight, quantizers,
                           macroblockCount);
        return;
    }
#endif
    deblockPictureOn(source, target, lumaStride, chromaStride, paddedWidth, paddedHeight, quantizers, macroblockCount,
                     verticalEdgeRowsPortable);
}

}  // namespace tuvo
