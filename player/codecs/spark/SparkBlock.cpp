#include "player/codecs/spark/SparkBlock.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/codecs/yuv/BlockTranspose.h"

namespace tuvo {

namespace {

inline uint8_t clampPixel(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The 8-point butterfly; the caller descales the outputs.
constexpr void inverseButterfly(int64_t x0, int64_t x1, int64_t x2, int64_t x3, int64_t x4, int64_t x5, int64_t x6,
                             int64_t x7, int64_t y[8])
{
    int64_t tmp0 = (x0 + x4) * 8192;
    int64_t tmp1 = (x0 - x4) * 8192;
    int64_t z1 = (x2 + x6) * 4433;
    int64_t tmp2 = z1 - x6 * 15137;
    int64_t tmp3 = z1 + x2 * 6270;
    int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    int64_t z5 = (x7 + x3 + x5 + x1) * 9633;
    int64_t za = -(x7 + x1) * 7373;
    int64_t zb = -(x5 + x3) * 20995;
    int64_t zc = z5 - (x7 + x3) * 16069;
    int64_t zd = z5 - (x5 + x1) * 3196;
    int64_t o0 = x7 * 2446 + za + zc;
    int64_t o1 = x5 * 16819 + zb + zd;
    int64_t o2 = x3 * 25172 + zb + zc;
    int64_t o3 = x1 * 12299 + za + zd;
    y[0] = tmp10 + o3;
    y[7] = tmp10 - o3;
    y[1] = tmp11 + o2;
    y[6] = tmp11 - o2;
    y[2] = tmp12 + o1;
    y[5] = tmp12 - o1;
    y[3] = tmp13 + o0;
    y[4] = tmp13 - o0;
}

template <typename Store>
void inverseDct(const int32_t* in, Store store)
{
    int64_t work[64];
    for (int col = 0; col < 8; col++) {
        const int32_t* c = in + col;
        if (!c[8] && !c[16] && !c[24] && !c[32] && !c[40] && !c[48] && !c[56]) {
            for (int r = 0; r < 8; r++) {
                work[r * 8 + col] = static_cast<int64_t>(c[0]) * 4;
            }
            continue;
        }
        int64_t y[8];
        inverseButterfly(c[0], c[8], c[16], c[24], c[32], c[40], c[48], c[56], y);
        for (int r = 0; r < 8; r++) {
            work[r * 8 + col] = (y[r] + 1024) >> 11;
        }
    }
    for (int row = 0; row < 8; row++) {
        const int64_t* w = work + row * 8;
        if (!w[1] && !w[2] && !w[3] && !w[4] && !w[5] && !w[6] && !w[7]) {
            int v = static_cast<int>((w[0] + 16) >> 5);
            for (int i = 0; i < 8; i++) {
                store(row, i, v);
            }
            continue;
        }
        int64_t y[8];
        inverseButterfly(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], y);
        for (int i = 0; i < 8; i++) {
            store(row, i, static_cast<int>((y[i] + 131072) >> 18));
        }
    }
}

#if defined(__SSE2__)

// The butterfly is linear with integer constants, so each output is an exact
// integer combination of the eight inputs: kInverseMatrix[i][k] is output i
// of the butterfly fed a one at input k. Every entry fits in 16 bits (the
// largest is 11363), so a pass can multiply 16-bit inputs pairwise into 32-bit
// sums (pmaddwd) and land on exactly the butterfly's value.
constexpr std::array<std::array<int32_t, 8>, 8> inverseMatrix()
{
    std::array<std::array<int32_t, 8>, 8> m{};
    for (int k = 0; k < 8; k++) {
        int64_t x[8] = {};
        x[k] = 1;
        int64_t y[8] = {};
        inverseButterfly(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], y);
        for (int i = 0; i < 8; i++) {
            m[i][k] = static_cast<int32_t>(y[i]);
        }
    }
    return m;
}

// The multiplier pairs for pmaddwd: kPairs[i][p] holds (M[i][2p], M[i][2p+1])
// in the low and high half of each 32-bit lane.
struct InversePairs {
    int32_t pairs[8][4];
    constexpr InversePairs() : pairs{}
    {
        auto m = inverseMatrix();
        for (int i = 0; i < 8; i++) {
            for (int p = 0; p < 4; p++) {
                uint32_t lo = static_cast<uint16_t>(m[i][2 * p]);
                uint32_t hi = static_cast<uint16_t>(m[i][2 * p + 1]);
                pairs[i][p] = static_cast<int32_t>(lo | hi << 16);
            }
        }
    }
};
constexpr InversePairs kInversePairs;

// One pass over eight lanes: out[i] = (sum_k M[i][k] * in[k] + round) >> shift
// in 32 bits, packed to 16 with saturation. `spill` collects the bits above
// the 16-bit range of the unsaturated results (zero when all fit).
template <int Shift>
inline void inversePass(const __m128i in[8], __m128i out[8], __m128i& spill)
{
    __m128i lo[4], hi[4];
    for (int p = 0; p < 4; p++) {
        lo[p] = _mm_unpacklo_epi16(in[2 * p], in[2 * p + 1]);
        hi[p] = _mm_unpackhi_epi16(in[2 * p], in[2 * p + 1]);
    }
    const __m128i round = _mm_set1_epi32(1 << (Shift - 1));
    for (int i = 0; i < 8; i++) {
        __m128i sumLo = round, sumHi = round;
        for (int p = 0; p < 4; p++) {
            __m128i m = _mm_set1_epi32(kInversePairs.pairs[i][p]);
            sumLo = _mm_add_epi32(sumLo, _mm_madd_epi16(lo[p], m));
            sumHi = _mm_add_epi32(sumHi, _mm_madd_epi16(hi[p], m));
        }
        sumLo = _mm_srai_epi32(sumLo, Shift);
        sumHi = _mm_srai_epi32(sumHi, Shift);
        // v ^ (v >> 31) is v for v >= 0 and -v - 1 below: at most 0x7FFF
        // exactly when v fits in 16 bits.
        spill = _mm_or_si128(spill, _mm_xor_si128(sumLo, _mm_srai_epi32(sumLo, 31)));
        spill = _mm_or_si128(spill, _mm_xor_si128(sumHi, _mm_srai_epi32(sumHi, 31)));
        out[i] = _mm_packs_epi32(sumLo, sumHi);
    }
}

// The whole transform in 16-bit lanes; answers false (and writes nothing)
// when a first-pass value leaves 16 bits, which only far-fetched blocks do,
// and the caller then takes the 64-bit path. When every first-pass value
// fits, the second pass's true sums are below 2^31 (the largest row of |M|
// sums to 61,206, times 32,768), so 32-bit arithmetic is exact.
inline bool inverseDctVector(const int32_t* in, __m128i rows[8])
{
    __m128i v[8];
    for (int r = 0; r < 8; r++) {
        const __m128i* p = reinterpret_cast<const __m128i*>(in + r * 8);
        v[r] = _mm_packs_epi32(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
    }
    // Columns: lane c of v[k] is coefficient (k, c); out[i] is work row i.
    __m128i work[8];
    __m128i spill = _mm_setzero_si128();
    inversePass<11>(v, work, spill);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(spill, 15), _mm_setzero_si128())) != 0xFFFF) {
        return false;
    }
    transposeBlock8x8(work);
    // Rows: lane r of work[k] is work (r, k); out[i] is output column i.
    __m128i unused = _mm_setzero_si128();
    inversePass<18>(work, rows, unused);
    transposeBlock8x8(rows);
    return true;
}

#endif

inline void forwardButterfly(const int64_t x[8], int64_t y[8])
{
    int64_t tmp0 = x[0] + x[7], tmp7 = x[0] - x[7];
    int64_t tmp1 = x[1] + x[6], tmp6 = x[1] - x[6];
    int64_t tmp2 = x[2] + x[5], tmp5 = x[2] - x[5];
    int64_t tmp3 = x[3] + x[4], tmp4 = x[3] - x[4];
    int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    y[0] = tmp10 + tmp11;
    y[4] = tmp10 - tmp11;
    int64_t z1 = (tmp12 + tmp13) * 4433;
    y[2] = z1 + tmp13 * 6270;
    y[6] = z1 - tmp12 * 15137;
    int64_t z5 = (tmp4 + tmp5 + tmp6 + tmp7) * 9633;
    int64_t za = -(tmp4 + tmp7) * 7373;
    int64_t zb = -(tmp5 + tmp6) * 20995;
    int64_t zc = z5 - (tmp4 + tmp6) * 16069;
    int64_t zd = z5 - (tmp5 + tmp7) * 3196;
    y[7] = tmp4 * 2446 + za + zc;
    y[5] = tmp5 * 16819 + zb + zd;
    y[3] = tmp6 * 25172 + zb + zc;
    y[1] = tmp7 * 12299 + za + zd;
}

// Places the block's coefficient events; answers the last zigzag position
// placed (-1 when none), or -2 when the block is abandoned.
int readBlockEvents(SparkBitStream* s, int version, int qp, int first, int32_t* coefficients)
{
    const int16_t* dequant = clipTable() + qp * 2048;
    const uint32_t* fast = tcoefFastTable();
    int position = first;
    int lastPlaced = -1;
    for (;;) {
        int last = 0, run = 0, level = 0;
        if (!readTransformCoefficientFast(fast, s, version, last, run, level)) {
            return -2;
        }
        position += run;
        if (position > 63) {
            return -2;
        }
        int clamped = std::clamp(level, -1024, 1023);
        coefficients[kZigzag[position]] = dequant[clamped];
        lastPlaced = position;
        position++;
        if (last) {
            return lastPlaced;
        }
    }
}

}  // namespace

void inverseDctReference(const int32_t* coefficients, int16_t* out)
{
    inverseDct(coefficients, [&](int r, int c, int v) { out[r * 8 + c] = static_cast<int16_t>(v); });
}

void inverseDctToSamples(const int32_t* coefficients, int16_t* out)
{
    inverseDctToResidual(coefficients, out, 8);
}

void inverseDctToPixels(const int32_t* coefficients, uint8_t* pixels, int stride)
{
#if defined(__SSE2__)
    __m128i rows[8];
    if (inverseDctVector(coefficients, rows)) {
        for (int r = 0; r < 8; r += 2) {
            __m128i packed = _mm_packus_epi16(rows[r], rows[r + 1]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + r * stride), packed);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + (r + 1) * stride), _mm_srli_si128(packed, 8));
        }
        return;
    }
#endif
    inverseDct(coefficients, [&](int r, int c, int v) { pixels[r * stride + c] = clampPixel(v); });
}

void inverseDctToResidual(const int32_t* coefficients, int16_t* residual, int stride)
{
#if defined(__SSE2__)
    __m128i rows[8];
    if (inverseDctVector(coefficients, rows)) {
        for (int r = 0; r < 8; r++) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(residual + r * stride), rows[r]);
        }
        return;
    }
#endif
    inverseDct(coefficients, [&](int r, int c, int v) { residual[r * stride + c] = static_cast<int16_t>(v); });
}

void forwardDct(const int16_t* samples, int32_t* coefficients)
{
    int64_t work[64];
    for (int row = 0; row < 8; row++) {
        int64_t x[8], y[8];
        for (int i = 0; i < 8; i++) {
            x[i] = samples[row * 8 + i];
        }
        forwardButterfly(x, y);
        for (int i = 0; i < 8; i++) {
            work[row * 8 + i] = (i == 0 || i == 4) ? y[i] * 4 : (y[i] + 1024) >> 11;
        }
    }
    for (int col = 0; col < 8; col++) {
        int64_t x[8], y[8];
        for (int i = 0; i < 8; i++) {
            x[i] = work[i * 8 + col];
        }
        forwardButterfly(x, y);
        for (int i = 0; i < 8; i++) {
            int64_t v = (i == 0 || i == 4) ? (y[i] + 16) >> 5 : (y[i] + 131072) >> 18;
            coefficients[i * 8 + col] = static_cast<int32_t>(v);
        }
    }
}

void fillBlockDc(uint8_t* pixels, int stride, int value)
{
    for (int r = 0; r < 8; r++) {
        std::memset(pixels + r * stride, value, 8);
    }
}

void decodeIntraBlock(bool coded, SparkBitStream* s, int version, int qp, uint8_t* pixels, int stride)
{
    int dc = static_cast<int>(readBits(s, 8));
    if (dc == 255) {
        dc = 128;
    }
    if (!coded) {
        fillBlockDc(pixels, stride, dc);
        return;
    }
    int32_t coefficients[64] = {};
    coefficients[0] = dc * 8;
    if (readBlockEvents(s, version, qp, 1, coefficients) == -2) {
        return;
    }
    inverseDctToPixels(coefficients, pixels, stride);
}

void decodeInterBlock(bool coded, SparkBitStream* s, int version, int qp, int16_t* residual, int stride)
{
    if (!coded) {
        return;
    }
    int32_t coefficients[64] = {};
    if (readBlockEvents(s, version, qp, 0, coefficients) == -2) {
        return;
    }
    inverseDctToResidual(coefficients, residual, stride);
}

namespace {

template <typename Emit>
void halfPel(const uint8_t* plane, int planeStride, int x, int y, int vx, int vy, Emit emit, int size = 8)
{
    const uint8_t* src = plane + static_cast<ptrdiff_t>(y + (vy >> 1)) * planeStride + (x + (vx >> 1));
    int mode = (vx & 1) | ((vy & 1) << 1);
    for (int r = 0; r < size; r++) {
        const uint8_t* a = src + static_cast<ptrdiff_t>(r) * planeStride;
        const uint8_t* c = a + planeStride;
        switch (mode) {
        case 0:
            for (int i = 0; i < size; i++) {
                emit(r, i, a[i]);
            }
            break;
        case 1:
            for (int i = 0; i < size; i++) {
                emit(r, i, (a[i] + a[i + 1] + 1) >> 1);
            }
            break;
        case 2:
            for (int i = 0; i < size; i++) {
                emit(r, i, (a[i] + c[i] + 1) >> 1);
            }
            break;
        default:
            for (int i = 0; i < size; i++) {
                emit(r, i, (a[i] + a[i + 1] + c[i] + c[i + 1] + 2) >> 2);
            }
            break;
        }
    }
}


#if defined(__SSE2__)

inline __m128i loadRow(const uint8_t* p, int size)
{
    return size == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
                      : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// The four-neighbour average (a + b + c + d + 2) >> 2 over 16-bit lanes.
inline __m128i average4(__m128i a, __m128i b, __m128i c, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                               _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)));
    __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                               _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero)));
    const __m128i two = _mm_set1_epi16(2);
    lo = _mm_srli_epi16(_mm_add_epi16(lo, two), 2);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, two), 2);
    return _mm_packus_epi16(lo, hi);
}

// Whole rows of the half-pixel prediction: pavgb's (a + b + 1) >> 1 is the
// codec's two-neighbour rounding; the four-neighbour case widens to 16 bits.
// Loads touch exactly the bytes the per-pixel form reads.
template <typename Emit>
inline void halfPelRows(const uint8_t* plane, int planeStride, int x, int y, int vx, int vy, int size, Emit emit)
{
    const uint8_t* src = plane + static_cast<ptrdiff_t>(y + (vy >> 1)) * planeStride + (x + (vx >> 1));
    int mode = (vx & 1) | ((vy & 1) << 1);
    for (int r = 0; r < size; r++) {
        const uint8_t* a = src + static_cast<ptrdiff_t>(r) * planeStride;
        const uint8_t* c = a + planeStride;
        __m128i v;
        switch (mode) {
        case 0:
            v = loadRow(a, size);
            break;
        case 1:
            v = _mm_avg_epu8(loadRow(a, size), loadRow(a + 1, size));
            break;
        case 2:
            v = _mm_avg_epu8(loadRow(a, size), loadRow(c, size));
            break;
        default:
            v = average4(loadRow(a, size), loadRow(a + 1, size), loadRow(c, size), loadRow(c + 1, size));
            break;
        }
        emit(r, v);
    }
}

#endif

}  // namespace

void predictBlock(const uint8_t* plane, int planeStride, int x, int y, int vx, int vy, uint8_t* out, int stride)
{
    predictBlockSized(plane, planeStride, x, y, vx, vy, out, stride, 8);
}

void predictBlockSized(const uint8_t* plane, int planeStride, int x, int y, int vx, int vy, uint8_t* out, int stride,
                       int size)
{
#if defined(__SSE2__)
    if (size == 8 || size == 16) {
        halfPelRows(plane, planeStride, x, y, vx, vy, size, [&](int r, __m128i v) {
            uint8_t* to = out + static_cast<ptrdiff_t>(r) * stride;
            if (size == 16) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
            } else {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to), v);
            }
        });
        return;
    }
#endif
    halfPel(
        plane, planeStride, x, y, vx, vy,
        [&](int r, int i, int v) { out[r * stride + i] = static_cast<uint8_t>(v); }, size);
}

void predictBlockAddResidual(const uint8_t* plane, int planeStride, int x, int y, int vx, int vy, uint8_t* out,
                             const int16_t* residual, int residualStride, int stride)
{
#if defined(__SSE2__)
    halfPelRows(plane, planeStride, x, y, vx, vy, 8, [&](int r, __m128i v) {
        __m128i wide = _mm_unpacklo_epi8(v, _mm_setzero_si128());
        __m128i add = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + r * residualStride));
        __m128i sum = _mm_packus_epi16(_mm_adds_epi16(wide, add), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<ptrdiff_t>(r) * stride), sum);
    });
#else
    halfPel(plane, planeStride, x, y, vx, vy,
            [&](int r, int i, int v) { out[r * stride + i] = clampPixel(v + residual[r * residualStride + i]); });
#endif
}

int chromaVectorOne(int v)
{
    if (v == 0) {
        return 0;
    }
    int m = v < 0 ? -v : v;
    int c = (m % 4 != 0) ? ((m >> 1) | 1) : (m >> 1);
    return v < 0 ? -c : c;
}

int chromaVectorFour(int sum)
{
    static const int kRound[16] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
    int m = sum < 0 ? -sum : sum;
    int c = 2 * (m >> 4) + kRound[m & 15];
    return sum < 0 ? -c : c;
}

int deblockStrength(int qp)
{
    static const int kStrength[32] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7,
                                      7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12};
    return kStrength[qp & 31];
}

namespace {

// The filter across one edge, on the four pixels a b | c d of a line that
// crosses it: b and c move toward each other by up to the strength, a and d
// by half that. Written as plain integer steps on values so that the loop
// along an edge's rows is vectorized.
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

// A horizontal edge between rows y - 1 and y: Count pixels of four rows at
// once, the line filter's steps on lanes of 16-bit values (the sums stay
// within +-2040).
// Sixteen lines of an edge at once: a luma macroblock's sixteen, or the
// eight of its two chroma blocks side by side (they share the edge's
// strength and place).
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

// The line filter on sixteen lines at once, rows[i][k] the i-th pixel of
// line k, in lanes of 16-bit values (the sums stay within +-2040).
__attribute__((always_inline)) inline void filterEdgeLanes(EdgeBytes rows[4], int strength) {
    EdgeLanes A = __builtin_convertvector(rows[0], EdgeLanes), B = __builtin_convertvector(rows[1], EdgeLanes);
    EdgeLanes C = __builtin_convertvector(rows[2], EdgeLanes), D = __builtin_convertvector(rows[3], EdgeLanes);
    const EdgeLanes zero = {}, top = zero + 255, s = zero + static_cast<int16_t>(strength);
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

// A horizontal edge between rows y - 1 and y: eight columns from first and
// eight from second (each at row y), the four rows around the edge.
__attribute__((always_inline)) inline void filterHorizontalEdge(uint8_t* first, uint8_t* second, ptrdiff_t stride,
                                                                 int strength) {
    EdgeBytes rows[4];
#if defined(__SSE2__)
    // Each row's two halves joined in a register: two 8-byte writes read
    // back as one 16-byte vector would stall the read.
    for (int i = 0; i < 4; i++) {
        __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + (i - 2) * stride));
        __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + (i - 2) * stride));
        __m128i row = _mm_unpacklo_epi64(low, high);
        std::memcpy(&rows[i], &row, sizeof row);
    }
    filterEdgeLanes(rows, strength);
    for (int i = 0; i < 4; i++) {
        __m128i row;
        std::memcpy(&row, &rows[i], sizeof row);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(first + (i - 2) * stride), row);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(second + (i - 2) * stride), _mm_unpackhi_epi64(row, row));
    }
#else
    for (int i = 0; i < 4; i++) {
        std::memcpy(reinterpret_cast<uint8_t*>(&rows[i]), first + (i - 2) * stride, 8);
        std::memcpy(reinterpret_cast<uint8_t*>(&rows[i]) + 8, second + (i - 2) * stride, 8);
    }
    filterEdgeLanes(rows, strength);
    for (int i = 0; i < 4; i++) {
        std::memcpy(first + (i - 2) * stride, reinterpret_cast<uint8_t*>(&rows[i]), 8);
        std::memcpy(second + (i - 2) * stride, reinterpret_cast<uint8_t*>(&rows[i]) + 8, 8);
    }
#endif
}

// A vertical edge between columns x - 1 and x: eight rows down from first
// and eight from second (each at column x), the four pixels of each around
// the edge turned into the lanes of four vectors (a, b, c, d) and back.
// SSE2 transposes the rows' 4-byte pieces with unpacks; elsewhere they are
// gathered byte by byte.
__attribute__((always_inline)) inline void filterVerticalEdge(uint8_t* first, uint8_t* second, ptrdiff_t stride,
                                                               int strength) {
    EdgeBytes rows[4];
#if defined(__SSE2__)
    // x[g]: lines 4g..4g+3, each's a b c d in turn; groups 0 and 1 from
    // first, 2 and 3 from second. Pieces go in and out of registers
    // directly: a vector stored to memory and read back in pieces stalls
    // each read.
    auto load = [](const uint8_t* p) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    __m128i x[4];
    for (int g = 0; g < 4; g++) {
        const uint8_t* p = (g < 2 ? first + 4 * g * stride : second + 4 * (g - 2) * stride) - 2;
        x[g] = _mm_setr_epi32(load(p), load(p + stride), load(p + 2 * stride), load(p + 3 * stride));
    }
    __m128i y0 = _mm_unpacklo_epi8(x[0], x[1]), y1 = _mm_unpackhi_epi8(x[0], x[1]);
    __m128i y2 = _mm_unpacklo_epi8(x[2], x[3]), y3 = _mm_unpackhi_epi8(x[2], x[3]);
    __m128i z0 = _mm_unpacklo_epi8(y0, y1), z1 = _mm_unpackhi_epi8(y0, y1);
    __m128i z2 = _mm_unpacklo_epi8(y2, y3), z3 = _mm_unpackhi_epi8(y2, y3);
    __m128i w0 = _mm_unpacklo_epi8(z0, z1), w1 = _mm_unpackhi_epi8(z0, z1);  // a0-7 b0-7, c0-7 d0-7
    __m128i w2 = _mm_unpacklo_epi8(z2, z3), w3 = _mm_unpackhi_epi8(z2, z3);  // the same of lines 8-15
    __m128i lanes[4] = {_mm_unpacklo_epi64(w0, w2), _mm_unpackhi_epi64(w0, w2), _mm_unpacklo_epi64(w1, w3),
                        _mm_unpackhi_epi64(w1, w3)};
    std::memcpy(rows, lanes, sizeof rows);
    filterEdgeLanes(rows, strength);
    std::memcpy(lanes, rows, sizeof rows);
    __m128i p0 = _mm_unpacklo_epi8(lanes[0], lanes[1]), p1 = _mm_unpackhi_epi8(lanes[0], lanes[1]);
    __m128i q0 = _mm_unpacklo_epi8(lanes[2], lanes[3]), q1 = _mm_unpackhi_epi8(lanes[2], lanes[3]);
    __m128i out[4] = {_mm_unpacklo_epi16(p0, q0), _mm_unpackhi_epi16(p0, q0), _mm_unpacklo_epi16(p1, q1),
                      _mm_unpackhi_epi16(p1, q1)};
    for (int g = 0; g < 4; g++) {
        uint8_t* p = (g < 2 ? first + 4 * g * stride : second + 4 * (g - 2) * stride) - 2;
        __m128i v = out[g];
        for (int k = 0; k < 4; k++) {
            int32_t piece = _mm_cvtsi128_si32(v);
            std::memcpy(p + k * stride, &piece, 4);
            v = _mm_srli_si128(v, 4);
        }
    }
#else
    auto line = [&](int k) { return (k < 8 ? first + k * stride : second + (k - 8) * stride) - 2; };
    for (int k = 0; k < 16; k++) {
        for (int i = 0; i < 4; i++) {
            rows[i][k] = line(k)[i];
        }
    }
    filterEdgeLanes(rows, strength);
    for (int k = 0; k < 16; k++) {
        for (int i = 0; i < 4; i++) {
            line(k)[i] = rows[i][k];
        }
    }
#endif
}

// The filter over a whole picture, inlined whole into each of the
// processor-specific copies below (the lane arithmetic then takes the
// widest registers the copy may use).
__attribute__((always_inline)) inline void deblockPictureOn(const uint8_t* const source[3], uint8_t* const target[3],
                                                            int lumaStride, int chromaStride, int paddedWidth,
                                                            int paddedHeight, const int32_t* quantizers,
                                                            int macroblockCount)
{
    int columns = paddedWidth / 16, rows = paddedHeight / 16;
    if (columns * rows > macroblockCount) {
        return;
    }
    // A strength of 0 moves no pixel: those edges are left alone.
    auto strengthAt = [&](int mbx, int mby) { return deblockStrength(quantizers[mby * columns + mbx]); };
    auto at = [](uint8_t* plane, int stride, int x, int y) { return plane + static_cast<ptrdiff_t>(y) * stride + x; };
    // One macroblock row's rows of each plane into the target (nothing
    // when the filter runs in place).
    auto copyRow = [&](int mby) {
        for (int p = 0; p < 3; p++) {
            if (source[p] == target[p]) {
                continue;
            }
            int stride = p == 0 ? lumaStride : chromaStride;
            int width = p == 0 ? paddedWidth : paddedWidth / 2;
            int lines = p == 0 ? 16 : 8;
            for (int r = mby * lines; r < (mby + 1) * lines; r++) {
                std::memcpy(target[p] + static_cast<ptrdiff_t>(r) * stride,
                            source[p] + static_cast<ptrdiff_t>(r) * stride, static_cast<size_t>(width));
            }
        }
    };
    // The edges across rows (between y - 1 and y) of a macroblock row: its
    // middle one, and the one it shares with the row above.
    auto horizontalEdges = [&](int mby) {
        for (int mbx = 0; mbx < columns; mbx++) {
            int s = strengthAt(mbx, mby);
            if (s == 0) {
                continue;
            }
            uint8_t* middle = at(target[0], lumaStride, mbx * 16, mby * 16 + 8);
            filterHorizontalEdge(middle, middle + 8, lumaStride, s);
            if (mby > 0) {
                uint8_t* top = at(target[0], lumaStride, mbx * 16, mby * 16);
                filterHorizontalEdge(top, top + 8, lumaStride, s);
                filterHorizontalEdge(at(target[1], chromaStride, mbx * 8, mby * 8),
                                     at(target[2], chromaStride, mbx * 8, mby * 8), chromaStride, s);
            }
        }
    };
    auto verticalEdges = [&](int mby) {
        for (int mbx = 0; mbx < columns; mbx++) {
            int s = strengthAt(mbx, mby);
            if (s == 0) {
                continue;
            }
            uint8_t* middle = at(target[0], lumaStride, mbx * 16 + 8, mby * 16);
            filterVerticalEdge(middle, middle + 8 * lumaStride, lumaStride, s);
            if (mbx > 0) {
                uint8_t* left = at(target[0], lumaStride, mbx * 16, mby * 16);
                filterVerticalEdge(left, left + 8 * lumaStride, lumaStride, s);
                filterVerticalEdge(at(target[1], chromaStride, mbx * 8, mby * 8),
                                   at(target[2], chromaStride, mbx * 8, mby * 8), chromaStride, s);
            }
        }
    };
    // Every edge across rows is filtered before any edge across columns
    // that shares a pixel with it. The edges across columns of macroblock
    // row r cover its own rows alone, which the edges across rows of rows r
    // and r + 1 (the top one reaches two rows up) are the last to touch:
    // row by row, the copy of row r + 1 and its edges across rows go first,
    // then the edges across columns of row r. The picture is then read and
    // written while its rows are still in the cache.
    if (rows == 0) {
        return;
    }
    copyRow(0);
    horizontalEdges(0);
    for (int mby = 0; mby < rows; mby++) {
        if (mby + 1 < rows) {
            copyRow(mby + 1);
            horizontalEdges(mby + 1);
        }
        verticalEdges(mby);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen 16-bit lanes are one AVX2 register where SSE2 takes two.
__attribute__((target("avx2"), flatten)) void deblockPictureAvx2(const uint8_t* const source[3],
                                                                 uint8_t* const target[3], int lumaStride,
                                                                 int chromaStride, int paddedWidth, int paddedHeight,
                                                                 const int32_t* quantizers, int macroblockCount)
{
    deblockPictureOn(source, target, lumaStride, chromaStride, paddedWidth, paddedHeight, quantizers, macroblockCount);
}
#endif

}  // namespace

void deblockEdge(int strength, uint8_t& a, uint8_t& b, uint8_t& c, uint8_t& d)
{
    EdgeLine l = filterEdgeLine(strength, a, b, c, d);
    a = static_cast<uint8_t>(l.a);
    b = static_cast<uint8_t>(l.b);
    c = static_cast<uint8_t>(l.c);
    d = static_cast<uint8_t>(l.d);
}

__attribute__((flatten)) void deblockPicture(const uint8_t* const source[3], uint8_t* const target[3], int lumaStride,
                                             int chromaStride, int paddedWidth, int paddedHeight,
                                             const int32_t* quantizers, int macroblockCount)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        deblockPictureAvx2(source, target, lumaStride, chromaStride, paddedWidth, paddedHeight, quantizers,
                           macroblockCount);
        return;
    }
#endif
    deblockPictureOn(source, target, lumaStride, chromaStride, paddedWidth, paddedHeight, quantizers, macroblockCount);
}

}  // namespace tuvo
