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

// The line filter on sixteen lines of values, in[i][k] the i-th pixel of
// line k: out holds a and d modulo 256, and b and c not yet clamped (the
// packing into bytes clamps them).
__attribute__((always_inline)) inline void filterEdgeValues(const EdgeLanes in[4], EdgeLanes out[4],
                                                            const EdgeLanes& s) {
    const EdgeLanes A = in[0], B = in[1], C = in[2], D = in[3];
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
    out[0] = (A - d2) & top;
    out[1] = B + signedD1;
    out[2] = C - signedD1;
    out[3] = (D + d2) & top;
}

// The same on sixteen lines of bytes, rows[i][k] the i-th pixel of line k.
__attribute__((always_inline)) inline void filterEdgeLanes(EdgeBytes rows[4], const EdgeLanes& s) {
    EdgeLanes in[4], out[4];
    for (int i = 0; i < 4; i++) {
        in[i] = __builtin_convertvector(rows[i], EdgeLanes);
    }
    filterEdgeValues(in, out, s);
    for (int i = 0; i < 4; i++) {
        clampLanes(&rows[i], &out[i]);
    }
}

// A horizontal edge between rows y - 1 and y: eight columns at first and
// eight at second (each at row y, lanes 0-7 and 8-15 of the strengths),
// the four rows around the edge read from the source and written,
// filtered, to the target at the same offsets.
__attribute__((always_inline)) inline void filterHorizontalEdge(const uint8_t* fromFirst, const uint8_t* fromSecond,
                                                                uint8_t* toFirst, uint8_t* toSecond, ptrdiff_t stride,
                                                                const EdgeLanes& s) {
    EdgeBytes rows[4];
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

// One edge across rows along a plane row: the four rows around it (from
// two rows above `from` and `to`, which point at the row below the edge),
// read from `from` and written filtered to `to`, `width` columns (a
// multiple of 8); column x takes strengths[x >> shift] (shift 4 for luma,
// 3 for chroma: one strength a macroblock).
using HorizontalEdgeRow = void (*)(const uint8_t* from, uint8_t* to, ptrdiff_t stride, int width,
                                   const int16_t* strengths, int shift);

void horizontalEdgeRowPortable(const uint8_t* from, uint8_t* to, ptrdiff_t stride, int width, const int16_t* strengths,
                               int shift) {
    for (int x = 0; x < width; x += 16) {
        // A last group of eight columns is both halves (written twice alike).
        int second = x + 8 < width ? x + 8 : x;
        EdgeLanes s = {};
        for (int k = 0; k < 8; k++) {
            s[k] = strengths[x >> shift];
            s[k + 8] = strengths[second >> shift];
        }
        filterHorizontalEdge(from + x, from + second, to + x, to + second, stride, s);
    }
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
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++) {
        row[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from[i] + at));
        pieces[i] = _mm256_shuffle_epi8(row[i], gather);
    }
    // Per half, 32-bit words: (a of rows 0, 1), (a of rows 2, 3), then b,
    // likewise c and d.
    __m256i rows01 = _mm256_unpacklo_epi16(pieces[0], pieces[1]);
    __m256i rows23 = _mm256_unpacklo_epi16(pieces[2], pieces[3]);
    __m256i ab = _mm256_unpacklo_epi32(rows01, rows23), cd = _mm256_unpackhi_epi32(rows01, rows23);
    // Widened, each half's eight bytes of a (b, c, d) are that half's
    // eight lanes.
    const __m256i zero = _mm256_setzero_si256();
    __m256i wide[4] = {_mm256_unpacklo_epi8(ab, zero), _mm256_unpackhi_epi8(ab, zero), _mm256_unpacklo_epi8(cd, zero),
                       _mm256_unpackhi_epi8(cd, zero)};
    EdgeLanes in[4], out[4];
    std::memcpy(in, wide, sizeof in);
    // Strengths of edges e, e + 1 for the first half's lanes, e + 2, e + 3
    // for the other's.
    __m256i four = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(strengths)));
    __m256i s = _mm256_permutevar8x32_epi32(four, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
    EdgeLanes strength;
    std::memcpy(&strength, &s, sizeof s);
    filterEdgeValues(in, out, strength);
    std::memcpy(wide, out, sizeof wide);
    // Packed back (b and c clamped) in the layout they were gathered in.
    ab = _mm256_packus_epi16(wide[0], wide[1]);
    cd = _mm256_packus_epi16(wide[2], wide[3]);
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
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++) {
        __m256i merged = _mm256_or_si256(_mm256_and_si256(row[i], kept), filtered[i]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to[i] + at), merged);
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

// Sixteen columns of the four rows a step, widened into lanes as they are
// loaded and packed back two rows to a register.
TUVO_AVX2 void horizontalEdgeRowAvx2(const uint8_t* from, uint8_t* to, ptrdiff_t stride, int width,
                                     const int16_t* strengths, int shift) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i v[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; i++) {
            v[i] = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + (i - 2) * stride + x)));
        }
        EdgeLanes in[4], out[4], strength;
        std::memcpy(in, v, sizeof in);
        __m256i s =
            _mm256_set_m128i(_mm_set1_epi16(strengths[(x + 8) >> shift]), _mm_set1_epi16(strengths[x >> shift]));
        std::memcpy(&strength, &s, sizeof s);
        filterEdgeValues(in, out, strength);
        std::memcpy(v, out, sizeof v);
        // Packing gives each half's eight bytes of one row then the other's;
        // the permute puts each row's sixteen together.
        __m256i ab = _mm256_permute4x64_epi64(_mm256_packus_epi16(v[0], v[1]), 0xD8);
        __m256i cd = _mm256_permute4x64_epi64(_mm256_packus_epi16(v[2], v[3]), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to - 2 * stride + x), _mm256_castsi256_si128(ab));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to - stride + x), _mm256_extracti128_si256(ab, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm256_castsi256_si128(cd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + stride + x), _mm256_extracti128_si256(cd, 1));
    }
    if (x < width) {
        horizontalEdgeRowPortable(from + x, to + x, stride, width - x, strengths + (x >> shift), shift);
    }
}
#undef TUVO_AVX2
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
    for (int mbx = 0; mbx < columns; mbx++) {
        int16_t s = static_cast<int16_t>(deblockStrength(quantizers[mbx]));
        for (int k = 0; k < perMacroblock; k++) {
            strengths[mbx * perMacroblock + k] = s;
        }
    }
    strengths[0] = 0;
    std::memset(strengths + edges, 0, sizeof(int16_t) * 8);
}

// The kernels a processor runs, chosen once.
struct DeblockKernels {
    HorizontalEdgeRow across;
    VerticalEdgeRows along;
};

const DeblockKernels& deblockKernels() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const DeblockKernels kernels = __builtin_cpu_supports("avx2")
                                              ? DeblockKernels{horizontalEdgeRowAvx2, verticalEdgeRowsAvx2}
                                              : DeblockKernels{horizontalEdgeRowPortable, verticalEdgeRowsPortable};
#else
    static const DeblockKernels kernels{horizontalEdgeRowPortable, verticalEdgeRowsPortable};
#endif
    return kernels;
}

// One macroblock row of one plane, `width` columns from the picture's
// column x0, its `lines` rows read from `from` (the row's first picture
// row in the source) and written to `to` (the same row in the picture
// written, stride apart as the source's). Every edge across rows is
// filtered before any edge across columns that shares a pixel with it; the
// edges across rows never share pixels with each other, nor do the edges
// across columns, so each reads the source's pixels. The edges across rows
// that reach into the row (its top one when topEdge, written into the two
// rows above too; its middle one for luma; the next row's top one when
// bottomEdge, into the next row's first two), then its picture rows four
// at a time, each read from `to` where an edge across rows wrote it (its
// top one whenever the row has one above: written here or with the row
// above) and from the source elsewhere, and written with its edges across
// columns filtered. own and below: strengths per macroblock of the row and
// of the next; edgeStrengths those of its edges across columns.
struct MacroblockRowPlane {
    const uint8_t* from;
    uint8_t* to;
    ptrdiff_t stride;
    int width, lines, shift;
    bool above, topEdge, bottomEdge;
};

void filterMacroblockRow(const DeblockKernels& kernels, const MacroblockRowPlane& r, const int16_t* own,
                         const int16_t* below, const int16_t* edgeStrengths) {
    auto edgeAcross = [&](int k, const int16_t* strengths) {
        ptrdiff_t at = static_cast<ptrdiff_t>(k) * r.stride;
        kernels.across(r.from + at, r.to + at, r.stride, r.width, strengths, r.shift);
    };
    if (r.topEdge) {
        edgeAcross(0, own);
    }
    bool middle = r.lines == 16;
    if (middle) {
        edgeAcross(8, own);
    }
    if (r.bottomEdge) {
        edgeAcross(r.lines, below);
    }
    auto filteredAcross = [&](int k) {
        return (k < 2 && r.above) || (k >= r.lines - 2 && r.bottomEdge) || (middle && k >= 6 && k < 10);
    };
    for (int k = 0; k < r.lines; k += 4) {
        const uint8_t* from[4];
        uint8_t* to[4];
        for (int i = 0; i < 4; i++) {
            ptrdiff_t at = static_cast<ptrdiff_t>(k + i) * r.stride;
            from[i] = (filteredAcross(k + i) ? r.to : r.from) + at;
            to[i] = r.to + at;
        }
        kernels.along(from, to, r.width, edgeStrengths);
    }
}

// The planes of a picture being filtered and their geometry.
struct DeblockFrame {
    const uint8_t* const* source;
    uint8_t* const* target;
    int lumaStride, chromaStride;
    int columns, rows;
    const int32_t* quantizers;
};

void fillAcross(int16_t* across, const int32_t* quantizers, int count) {
    for (int i = 0; i < count; i++) {
        across[i] = static_cast<int16_t>(deblockStrength(quantizers[i]));
    }
}

// Whether a call filters the row's top edge, or the row above wrote it.
enum class TopEdge { Written, Filter };

// Macroblocks [first, end) of row mby, with `to` addressing, for plane
// c, where that plane's picture row 0 of the macroblock row goes (the
// target's row itself, or a strip) at the picture's columns.
void filterRowSpan(const DeblockKernels& kernels, const DeblockFrame& f, int mby, int first, int end,
                   uint8_t* const to[3], TopEdge top) {
    int16_t own[kEdgeSlots], below[kEdgeSlots], strengths[kEdgeSlots];
    int count = end - first;
    bool lowerEdge = mby + 1 < f.rows;
    const int32_t* quantizers = f.quantizers + mby * f.columns + first;
    fillAcross(own, quantizers, count);
    if (lowerEdge) {
        fillAcross(below, quantizers + f.columns, count);
    }
    for (int c = 0; c < 3; c++) {
        int lines = c ? 8 : 16, step = c ? 8 : 16;
        ptrdiff_t stride = c ? f.chromaStride : f.lumaStride;
        MacroblockRowPlane r;
        r.from = f.source[c] + static_cast<ptrdiff_t>(mby) * lines * stride + first * step;
        r.to = to[c] + first * step;
        r.stride = stride;
        r.width = count * step;
        r.lines = lines;
        r.shift = c ? 3 : 4;
        r.above = mby > 0;
        r.topEdge = top == TopEdge::Filter && mby > 0;
        r.bottomEdge = lowerEdge;
        if (c < 2) {
            fillEdgeStrengths(strengths, quantizers, count, c ? 1 : 2);
        }
        filterMacroblockRow(kernels, r, own, below, strengths);
    }
}

void deblockPictureWith(const DeblockKernels& kernels, const uint8_t* const source[3], uint8_t* const target[3],
                        int lumaStride, int chromaStride, int paddedWidth, int paddedHeight, const int32_t* quantizers,
                        int macroblockCount) {
    int columns = paddedWidth / 16, rows = paddedHeight / 16;
    if (columns * rows > macroblockCount || paddedWidth > 32768) {
        return;
    }
    DeblockFrame f{source, target, lumaStride, chromaStride, columns, rows, quantizers};
    for (int mby = 0; mby < rows; mby++) {
        uint8_t* to[3];
        for (int c = 0; c < 3; c++) {
            ptrdiff_t stride = c ? chromaStride : lumaStride;
            to[c] = target[c] + static_cast<ptrdiff_t>(mby) * (c ? 8 : 16) * stride;
        }
        filterRowSpan(kernels, f, mby, 0, columns, to, TopEdge::Written);
    }
}

// The filter of the macroblocks marked in `refilter` only, each through a
// strip of its row reaching one macroblock further on either side (the
// pixels of a macroblock depend on those of its eight neighbours, which
// are filtered along so that its edges read what the whole filter reads),
// and copied from the strip into the target; every other pixel of the
// target stays as it is.
void deblockMarkedWith(const DeblockKernels& kernels, const DeblockFrame& f, const uint8_t* refilter,
                       uint8_t* scratch) {
    uint8_t* strip[3];
    strip[0] = scratch + 2 * static_cast<ptrdiff_t>(f.lumaStride);
    strip[1] = scratch + kSparkDeblockLumaStripRows * static_cast<ptrdiff_t>(f.lumaStride) +
               2 * static_cast<ptrdiff_t>(f.chromaStride);
    strip[2] = strip[1] + kSparkDeblockChromaStripRows * static_cast<ptrdiff_t>(f.chromaStride);
    for (int mby = 0; mby < f.rows; mby++) {
        const uint8_t* marks = refilter + mby * f.columns;
        int mbx = 0;
        while (mbx < f.columns) {
            if (!marks[mbx]) {
                mbx++;
                continue;
            }
            // A run of marked macroblocks; gaps of up to two join it, as
            // their strips would overlap.
            int first = mbx, last = mbx;
            for (mbx++; mbx < f.columns && mbx <= last + 3; mbx++) {
                if (marks[mbx]) {
                    last = mbx;
                }
            }
            mbx = last + 1;
            int from = first > 0 ? first - 1 : 0, end = last + 2 < f.columns ? last + 2 : f.columns;
            filterRowSpan(kernels, f, mby, from, end, strip, TopEdge::Filter);
            // The marked macroblocks of the run into the target, those next
            // to each other together.
            for (int at = first; at <= last;) {
                if (!marks[at]) {
                    at++;
                    continue;
                }
                int next = at;
                while (next <= last && marks[next]) {
                    next++;
                }
                for (int c = 0; c < 3; c++) {
                    int lines = c ? 8 : 16, step = c ? 8 : 16;
                    ptrdiff_t stride = c ? f.chromaStride : f.lumaStride;
                    uint8_t* to = f.target[c] + static_cast<ptrdiff_t>(mby) * lines * stride + at * step;
                    const uint8_t* filtered = strip[c] + at * step;
                    size_t bytes = static_cast<size_t>(next - at) * step;
                    for (int k = 0; k < lines; k++) {
                        std::memcpy(to + k * stride, filtered + k * stride, bytes);
                    }
                }
                at = next;
            }
        }
    }
}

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
    deblockPictureWith(deblockKernels(), source, target, lumaStride, chromaStride, paddedWidth, paddedHeight,
                       quantizers, macroblockCount);
}

void deblockMarkedMacroblocks(const uint8_t* const source[3], uint8_t* const target[3], int lumaStride,
                              int chromaStride, int paddedWidth, int paddedHeight, const int32_t* quantizers,
                              int macroblockCount, const uint8_t* refilter, uint8_t* scratch) {
    int columns = paddedWidth / 16, rows = paddedHeight / 16;
    if (columns * rows > macroblockCount || paddedWidth > 32768) {
        return;
    }
    DeblockFrame f{source, target, lumaStride, chromaStride, columns, rows, quantizers};
    deblockMarkedWith(deblockKernels(), f, refilter, scratch);
}

}  // namespace tuvo
