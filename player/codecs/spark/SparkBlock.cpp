#include "player/codecs/spark/SparkBlock.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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
void inversePass(const __m128i in[8], __m128i out[8], __m128i& spill) {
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

#if defined(__x86_64__) && defined(__GNUC__)
// The same pass on processors with AVX2: a column pair's low and high
// halves side by side in one register, so each output row takes four
// multiplies where SSE2 takes eight (the loops unrolled, as the compiler
// does not on its own here).
template <int Shift>
__attribute__((target("avx2"))) void inversePassAvx2(const __m128i in[8], __m128i out[8], __m128i& spill) {
    __m256i pairs[4];
#pragma GCC unroll 4
    for (int p = 0; p < 4; p++) {
        pairs[p] = _mm256_set_m128i(_mm_unpackhi_epi16(in[2 * p], in[2 * p + 1]),
                                    _mm_unpacklo_epi16(in[2 * p], in[2 * p + 1]));
    }
    const __m256i round = _mm256_set1_epi32(1 << (Shift - 1));
    __m256i wide = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int i = 0; i < 8; i++) {
        __m256i sum = round;
#pragma GCC unroll 4
        for (int p = 0; p < 4; p++) {
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(pairs[p], _mm256_set1_epi32(kInversePairs.pairs[i][p])));
        }
        sum = _mm256_srai_epi32(sum, Shift);
        wide = _mm256_or_si256(wide, _mm256_xor_si256(sum, _mm256_srai_epi32(sum, 31)));
        out[i] = _mm_packs_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    }
    spill = _mm_or_si128(spill, _mm_or_si128(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1)));
}
#endif

// The two passes of the transform (the first descaled by 11 bits, the
// second by 18), the widest this processor runs, chosen once.
struct InversePasses {
    using Pass = void (*)(const __m128i in[8], __m128i out[8], __m128i& spill);
    Pass columns, rows;
};

const InversePasses& inversePasses() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const InversePasses passes = __builtin_cpu_supports("avx2")
                                            ? InversePasses{inversePassAvx2<11>, inversePassAvx2<18>}
                                            : InversePasses{inversePass<11>, inversePass<18>};
#else
    static const InversePasses passes{inversePass<11>, inversePass<18>};
#endif
    return passes;
}

// The whole transform in 16-bit lanes; answers false (and writes nothing)
// when a first-pass value leaves 16 bits, which only far-fetched blocks do,
// and the caller then takes the 64-bit path. When every first-pass value
// fits, the second pass's true sums are below 2^31 (the largest row of |M|
// sums to 61,206, times 32,768), so 32-bit arithmetic is exact.
inline bool inverseDctVector(const int32_t* in, __m128i rows[8])
{
    const InversePasses& passes = inversePasses();
    __m128i v[8];
    for (int r = 0; r < 8; r++) {
        const __m128i* p = reinterpret_cast<const __m128i*>(in + r * 8);
        v[r] = _mm_packs_epi32(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
    }
    // Columns: lane c of v[k] is coefficient (k, c); out[i] is work row i.
    __m128i work[8];
    __m128i spill = _mm_setzero_si128();
    passes.columns(v, work, spill);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(spill, 15), _mm_setzero_si128())) != 0xFFFF) {
        return false;
    }
    transposeBlock8x8(work);
    // Rows: lane r of work[k] is work (r, k); out[i] is output column i.
    __m128i unused = _mm_setzero_si128();
    passes.rows(work, rows, unused);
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

}  // namespace tuvo
