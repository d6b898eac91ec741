#include "player/image/jpegxr/JxrKernels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace tuvo::jxr {

int32_t quantizerStep(int qp, bool scaled, int lumaShift)
{
    if (qp == 0)
        return 1;
    int mantissa, exponent;
    if (scaled) {
        if (qp < 16) {
            mantissa = qp;
            exponent = lumaShift;
        } else {
            mantissa = 16 + (qp % 16);
            exponent = lumaShift + (qp >> 4) - 1;
        }
    } else if (qp < 32) {
        mantissa = (qp + 3) >> 2;
        exponent = 0;
    } else if (qp < 48) {
        mantissa = (17 + (qp % 16)) >> 1;
        exponent = 0;
    } else {
        mantissa = 16 + (qp % 16);
        exponent = (qp >> 4) - 3;
    }
    return mantissa << exponent;
}

namespace {

// Kron(rotation, Hadamard) of the mixed odd/even frequencies. (The forward
// steps are written for a value type T: one block's values, or those of four
// blocks side by side in vector lanes.)
template <typename T>
void forwardOdd(T& a, T& b, T& c, T& d)
{
    b -= c;
    a += d;
    c += (b + 1) >> 1;
    d = ((a + 1) >> 1) - d;
    b -= (a * 3 + 4) >> 3;
    a += (b * 3 + 4) >> 3;
    d -= (c * 3 + 4) >> 3;
    c += (d * 3 + 4) >> 3;
    d += b >> 1;
    c -= (a + 1) >> 1;
    b -= d;
    a += c;
}

template <typename T>
void inverseOdd(T& a, T& b, T& c, T& d)
{
    a -= c;
    b += d;
    c += (a + 1) >> 1;
    d -= b >> 1;
    c -= (d * 3 + 4) >> 3;
    d += (c * 3 + 4) >> 3;
    a -= (b * 3 + 4) >> 3;
    b += (a * 3 + 4) >> 3;
    d = ((a + 1) >> 1) - d;
    c -= (b + 1) >> 1;
    a -= d;
    b += c;
}

// Kron(rotation, rotation) of the odd/odd frequencies. The second and third
// values enter (forward) and leave (inverse) with their signs flipped.
template <typename T>
void forwardOddOdd(T& a, T& b, T& c, T& d)
{
    b = -b;
    c = -c;
    d += a;
    c -= b;
    T t1 = d >> 1;
    T t2 = c >> 1;
    a -= t1;
    b += t2;
    a += (b * 3 + 4) >> 3;
    b -= (a * 3 + 3) >> 2;
    a += (b * 3 + 3) >> 3;
    b -= t2;
    a += t1;
    c += b;
    d -= a;
}

template <typename T>
void inverseOddOdd(T& a, T& b, T& c, T& d)
{
    d += a;
    c -= b;
    T t1 = d >> 1;
    T t2 = c >> 1;
    a -= t1;
    b += t2;
    a -= (b * 3 + 3) >> 3;
    b += (a * 3 + 3) >> 2;
    a -= (b * 3 + 4) >> 3;
    b -= t2;
    a += t1;
    c += b;
    d -= a;
    b = -b;
    c = -c;
}

// The symmetric groups of a 4 x 4 block (or a 4 x 4 group of values).
constexpr int kGroups[4][4] = {{0, 3, 12, 15}, {1, 2, 13, 14}, {4, 7, 8, 11}, {5, 6, 9, 10}};

// Where the in-place computation leaves each frequency (raster position).
constexpr int kCorePermutation[16] = {0, 8, 4, 6, 2, 10, 14, 12, 1, 11, 15, 13, 9, 3, 7, 5};

} // namespace

namespace {

// The lifting steps of the forward core transform in place; the frequencies
// are left at the places kCorePermutation names.
template <typename T>
void forwardCoreSteps(T* p)
{
    // First stage: the symmetric groups of the block.
    for (const auto& g : kGroups)
        transform2x2(p[g[0]], p[g[1]], p[g[2]], p[g[3]]);
    // Second stage: even/even, the two mixed parts, odd/odd.
    transform2x2(p[0], p[1], p[4], p[5], 1);
    forwardOdd(p[2], p[3], p[6], p[7]);
    forwardOdd(p[8], p[12], p[9], p[13]);
    forwardOddOdd(p[10], p[11], p[14], p[15]);
}

// Four blocks (or overlap groups) in the lanes of one vector per position
// (SSE2, NEON).
using Lanes = int32_t __attribute__((vector_size(16)));

} // namespace

void forwardCore(int32_t* p)
{
    forwardCoreSteps(p);
    int32_t computed[16];
    for (int i = 0; i < 16; i++)
        computed[i] = p[i];
    for (int i = 0; i < 16; i++)
        p[kCorePermutation[i]] = computed[i];
}

void forwardCore4(int32_t (*blocks)[16])
{
    Lanes v[16];
    for (int i = 0; i < 16; i++)
        v[i] = Lanes{blocks[0][i], blocks[1][i], blocks[2][i], blocks[3][i]};
    forwardCoreSteps(v);
    for (int i = 0; i < 16; i++)
        for (int lane = 0; lane < 4; lane++)
            blocks[lane][kCorePermutation[i]] = v[i][lane];
}

namespace {

// The inverse core transform of frequencies in computation order (q[i] is
// raster position kCorePermutation[i]); T is int32_t or a vector of them.
template <typename T>
void inverseCoreValues(T q[16])
{
    transform2x2(q[0], q[1], q[4], q[5], 1);
    inverseOdd(q[2], q[3], q[6], q[7]);
    inverseOdd(q[8], q[12], q[9], q[13]);
    inverseOddOdd(q[10], q[11], q[14], q[15]);
    for (const auto& g : kGroups)
        transform2x2(q[g[0]], q[g[1]], q[g[2]], q[g[3]]);
}

// Lanes i of a, b, c, d become lanes of vector i: a 4 x 4 transpose.
inline void transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& d)
{
    Lanes ab01 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    Lanes ab23 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    Lanes cd01 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    Lanes cd23 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab01, cd01, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab01, cd01, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab23, cd23, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab23, cd23, 2, 3, 6, 7);
}

// Runs `kernel` (generic over int32_t and Lanes) on `count` sets of 16
// values side by side, four at a time: chunk(k, r) points to values 4r ..
// 4r + 3 of set k, and the results go to rows[i / 4][x + 4k + i % 4].
template <typename Chunk, typename Kernel>
void transformSideBySide(uint32_t count, int32_t* const rows[4], uint32_t x, Chunk chunk, Kernel kernel)
{
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        Lanes v[16];
        for (int r = 0; r < 4; r++) {
            for (uint32_t lane = 0; lane < 4; lane++)
                std::memcpy(&v[4 * r + lane], chunk(k + lane, r), sizeof(Lanes));
            transpose(v[4 * r], v[4 * r + 1], v[4 * r + 2], v[4 * r + 3]);
        }
        kernel(v);
        for (int r = 0; r < 4; r++) {
            transpose(v[4 * r], v[4 * r + 1], v[4 * r + 2], v[4 * r + 3]);
            for (uint32_t lane = 0; lane < 4; lane++)
                std::memcpy(rows[r] + x + 4 * (k + lane), &v[4 * r + lane], sizeof(Lanes));
        }
    }
    for (; k < count; k++) {
        int32_t v[16];
        for (int r = 0; r < 4; r++)
            std::memcpy(v + 4 * r, chunk(k, r), sizeof(int32_t) * 4);
        kernel(v);
        for (int r = 0; r < 4; r++)
            std::memcpy(rows[r] + x + 4 * k, v + 4 * r, sizeof(int32_t) * 4);
    }
}

} // namespace

void inverseCore(int32_t* p)
{
    int32_t q[16];
    for (int i = 0; i < 16; i++)
        q[i] = p[kCorePermutation[i]];
    inverseCoreValues(q);
    for (int i = 0; i < 16; i++)
        p[i] = q[i];
}

void inverseCoreRow(const int32_t (*blocks)[16], uint32_t count, int32_t* const rows[4], uint32_t x)
{
    transformSideBySide(
        count, rows, x, [&](uint32_t k, int r) { return blocks[k] + 4 * r; },
        [](auto* v) {
            std::remove_reference_t<decltype(*v)> q[16];
            for (int i = 0; i < 16; i++)
                q[i] = v[kCorePermutation[i]];
            inverseCoreValues(q);
            for (int i = 0; i < 16; i++)
                v[i] = q[i];
        });
}

namespace {

// Rotation by about 27 degrees of the mixed low/high overlap pairs. The
// inverse steps of the 4 x 4 operator take int32_t or a vector of them.
template <typename T>
void inverseRotate(T& x, T& y)
{
    x -= (y + 1) >> 1;
    y += (x + 1) >> 1;
}

void forwardRotate(int32_t& x, int32_t& y)
{
    y -= (x + 1) >> 1;
    x += (y + 1) >> 1;
}

// The overlap filter's scaling: a Haar step around three lifts, so that the
// low value grows by s = 1.4615 and the high one shrinks by 1/s. The 4 x 4
// operator rounds the closing half up (`RoundUp`), the 4-point one down.
template <int RoundUp, typename T>
void inverseScale(T& a, T& b)
{
    a += b;
    b = (a >> 1) - b;
    a += (b * 3) >> 3;
    b -= a >> 10;
    b += a >> 7;
    b += (a * 3) >> 4;
    a += (b * 3 + 4) >> 3;
    b = ((a + RoundUp) >> 1) - b;
    a -= b;
}

template <int RoundUp>
void forwardScale(int32_t& a, int32_t& b)
{
    a += b;
    b = ((a + RoundUp) >> 1) - b;
    a -= (b * 3 + 4) >> 3;
    b -= (a * 3) >> 4;
    b -= a >> 7;
    b += a >> 10;
    a -= (b * 3) >> 3;
    b = (a >> 1) - b;
    a -= b;
}

// The high/high quarter of the 4 x 4 operator: a rotation in both
// directions (the same lifting as the core transform's, unflipped).
template <typename T>
void inverseOverlapOddOdd(T& a, T& b, T& c, T& d)
{
    d += a;
    c -= b;
    T t1 = d >> 1;
    T t2 = c >> 1;
    a -= t1;
    b += t2;
    a -= (b * 3 + 6) >> 3;
    b += (a * 3 + 2) >> 2;
    a -= (b * 3 + 4) >> 3;
    b -= t2;
    a += t1;
    c += b;
    d -= a;
}

void forwardOverlapOddOdd(int32_t& a, int32_t& b, int32_t& c, int32_t& d)
{
    d += a;
    c -= b;
    int32_t t1 = d >> 1;
    int32_t t2 = c >> 1;
    a -= t1;
    b += t2;
    a += (b * 3 + 4) >> 3;
    b -= (a * 3 + 2) >> 2;
    a += (b * 3 + 6) >> 3;
    b -= t2;
    a += t1;
    c += b;
    d -= a;
}

// The closing 2 x 2 Hadamard of the inverse 4 x 4 operator on (low/low,
// two mixed, high/high); its two halves round separately, so it is not the
// opening transform2x2 again.
template <typename T>
void inverseOverlapHadamard(T& ll, T& m, T& n, T& hh)
{
    T sum = ll + hh, difference = ll - hh;
    T mixedSum = m + n, mixedDifference = m - n;
    T half = (difference + 1) >> 1;
    ll = (sum + mixedSum + 1) >> 1;
    hh = (sum - mixedSum) >> 1;
    m = half + ((mixedDifference + 1) >> 1);
    n = half + ((1 - mixedDifference) >> 1);
}

void forwardOverlapHadamard(int32_t& ll, int32_t& m, int32_t& n, int32_t& hh)
{
    int32_t sum = ll + hh;
    int32_t mixedDifference = m - n;
    int32_t mixedParity = (m + n) & 1;
    int32_t mixedSum = (ll - hh) - ((sum + mixedParity) & 1);
    int32_t half = (m + n - (mixedDifference & 1)) >> 1;
    int32_t difference = 2 * half - (sum & 1);
    ll = (sum + difference) >> 1;
    hh = (sum - difference) >> 1;
    m = (mixedSum + mixedDifference) >> 1;
    n = (mixedSum - mixedDifference) >> 1;
}

// Raster positions of the 4 x 4 group: the four symmetric quadruples
// (low/low, vertical, horizontal, high/high after the opening transform).
constexpr int kOverlapGroups[4][4] = {{0, 3, 12, 15}, {1, 2, 13, 14}, {4, 7, 8, 11}, {5, 6, 9, 10}};
// The mixed pairs that rotate, and the low/low - high/high pairs that scale.
constexpr int kOverlapRotations[4][2] = {{13, 12}, {9, 8}, {7, 3}, {6, 2}};
constexpr int kOverlapScalings[4][2] = {{0, 15}, {1, 14}, {4, 11}, {5, 10}};

} // namespace

namespace {

template <bool Forward>
void overlap4(int32_t* pa, int32_t* pb, int32_t* pc, int32_t* pd)
{
    int32_t a = *pa, b = *pb, c = *pc, d = *pd;
    a += d;
    b += c;
    d -= (a + 1) >> 1;
    c -= (b + 1) >> 1;
    if constexpr (Forward) {
        forwardRotate(c, d);
        forwardScale<0>(a, d);
        forwardScale<0>(b, c);
    } else {
        inverseScale<0>(a, d);
        inverseScale<0>(b, c);
        inverseRotate(c, d);
    }
    d += (a + 1) >> 1;
    c += (b + 1) >> 1;
    a -= d;
    b -= c;
    *pa = a;
    *pb = b;
    *pc = c;
    *pd = d;
}

} // namespace

void inverseOverlap4(int32_t* a, int32_t* b, int32_t* c, int32_t* d) { overlap4<false>(a, b, c, d); }
void forwardOverlap4(int32_t* a, int32_t* b, int32_t* c, int32_t* d) { overlap4<true>(a, b, c, d); }

// The operators work on local copies: through sixteen pointers that may alias
// every lifting step would reload its operands.
namespace {

template <typename T>
void inverseOverlap4x4Values(T v[16])
{
    for (const auto& g : kOverlapGroups)
        transform2x2(v[g[0]], v[g[1]], v[g[2]], v[g[3]]);
    for (const auto& r : kOverlapRotations)
        inverseRotate(v[r[0]], v[r[1]]);
    inverseOverlapOddOdd(v[10], v[14], v[11], v[15]);
    for (const auto& s : kOverlapScalings)
        inverseScale<1>(v[s[0]], v[s[1]]);
    for (const auto& g : kOverlapGroups)
        inverseOverlapHadamard(v[g[0]], v[g[2]], v[g[1]], v[g[3]]);
}

} // namespace

void inverseOverlap4x4(int32_t* const p[16])
{
    int32_t v[16];
    for (int i = 0; i < 16; i++)
        v[i] = *p[i];
    inverseOverlap4x4Values(v);
    for (int i = 0; i < 16; i++)
        *p[i] = v[i];
}

void inverseOverlap4x4Row(int32_t* const rows[4], uint32_t x, uint32_t count)
{
    transformSideBySide(
        count, rows, x, [&](uint32_t k, int r) { return rows[r] + x + 4 * k; },
        [](auto* v) { inverseOverlap4x4Values(v); });
}

void forwardOverlap4x4(int32_t* const p[16])
{
    int32_t v[16];
    for (int i = 0; i < 16; i++)
        v[i] = *p[i];
    for (const auto& g : kOverlapGroups)
        forwardOverlapHadamard(v[g[0]], v[g[2]], v[g[1]], v[g[3]]);
    for (const auto& s : kOverlapScalings)
        forwardScale<1>(v[s[0]], v[s[1]]);
    forwardOverlapOddOdd(v[10], v[14], v[11], v[15]);
    for (const auto& r : kOverlapRotations)
        forwardRotate(v[r[0]], v[r[1]]);
    for (const auto& g : kOverlapGroups)
        transform2x2(v[g[0]], v[g[1]], v[g[2]], v[g[3]]);
    for (int i = 0; i < 16; i++)
        *p[i] = v[i];
}

void inverseChromaOverlap2(int32_t& a, int32_t& b)
{
    b += (a + 2) >> 2;
    a += (b + 1) >> 1;
    a += b >> 5;
    a += b >> 9;
    a += b >> 13;
    b += (a + 2) >> 2;
}

void forwardChromaOverlap2(int32_t& a, int32_t& b)
{
    b -= (a + 2) >> 2;
    a -= b >> 13;
    a -= b >> 9;
    a -= b >> 5;
    a -= (b + 1) >> 1;
    b -= (a + 2) >> 2;
}

namespace {

template <bool Forward>
void chromaOverlap2x2(int32_t& a, int32_t& b, int32_t& c, int32_t& d)
{
    a += d;
    b += c;
    d -= (a + 1) >> 1;
    c -= (b + 1) >> 1;
    if constexpr (Forward)
        forwardChromaOverlap2(a, b);
    else
        inverseChromaOverlap2(a, b);
    d += (a + 1) >> 1;
    c += (b + 1) >> 1;
    a -= d;
    b -= c;
}

} // namespace

void inverseChromaOverlap2x2(int32_t& a, int32_t& b, int32_t& c, int32_t& d) { chromaOverlap2x2<false>(a, b, c, d); }
void forwardChromaOverlap2x2(int32_t& a, int32_t& b, int32_t& c, int32_t& d) { chromaOverlap2x2<true>(a, b, c, d); }

void CbpModel::update(int n)
{
    zeros = std::clamp(zeros + n - 3, -16, 15);
    ones = std::clamp(ones - n + 13, -16, 15);
    if (zeros >= 0 && ones >= 0)
        mode = 0;
    else if (zeros < 0 && zeros < ones)
        mode = 1;
    else
        mode = 2;
}

namespace {

uint32_t fullMask(int bits) { return bits == 16 ? 0xFFFF : bits == 8 ? 0xFF : 0xF; }

int weightedCount(uint32_t pattern, int bits)
{
    int n = std::popcount(pattern);
    return bits == 8 ? n * 2 : bits == 4 ? n * 4 : n;
}

} // namespace

uint32_t cbpNeighbourBit(uint32_t pattern, int bits, CbpNeighbour from)
{
    if (from == CbpNeighbour::Left)
        return bits == 16 ? (pattern >> 5) & 1 : (pattern >> 1) & 1;
    return bits == 16 ? (pattern >> 10) & 1 : bits == 8 ? (pattern >> 6) & 1 : (pattern >> 2) & 1;
}

uint32_t predictCbpDecode(CbpModel& model, uint32_t x, int bits, uint32_t neighbour)
{
    if (model.mode == 2) {
        x ^= fullMask(bits);
    } else if (model.mode == 0) {
        x ^= neighbour;
        if (bits == 16) {
            x ^= (x & 1) << 1;
            x ^= (x << 3) & 0x10;
            x ^= (x << 1) & 0x20;
            x ^= (x << 2) & 0xCC;
            x ^= (x << 6) & 0x3300;
            x ^= (x << 2) & 0xCC00;
        } else if (bits == 8) {
            x ^= (x & 1) << 1;
            x ^= (x & 3) << 2;
            x ^= (x << 2) & 0x30;
            x ^= (x << 2) & 0xC0;
        } else {
            x ^= (x & 1) << 1;
            x ^= (x & 3) << 2;
        }
    }
    x &= fullMask(bits);
    model.update(weightedCount(x, bits));
    return x;
}

uint32_t predictCbpEncode(CbpModel& model, uint32_t actual, int bits, uint32_t neighbour)
{
    uint32_t x = actual;
    int n = weightedCount(actual, bits);
    if (model.mode == 2) {
        x ^= fullMask(bits);
    } else if (model.mode == 0) {
        if (bits == 16)
            x ^= ((x & 1) << 1) | ((x << 3) & 0x10) | ((x << 6) & 0x3300) | ((x << 2) & 0xCCCC) |
                 (((x >> 4) & 1) << 5);
        else if (bits == 8)
            x ^= ((x & 0x3F) << 2) | ((x & 1) << 1);
        else
            x ^= ((x & 3) << 2) | ((x & 1) << 1);
        x ^= neighbour;
    }
    x &= fullMask(bits);
    model.update(n);
    return x;
}

} // namespace tuvo::jxr
