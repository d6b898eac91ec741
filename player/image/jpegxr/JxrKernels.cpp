#include "player/image/jpegxr/JxrKernels.h"

#include <algorithm>
#include <bit>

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

// Kron(rotation, Hadamard) of the mixed odd/even frequencies.
void forwardOdd(int32_t& a, int32_t& b, int32_t& c, int32_t& d)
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

void inverseOdd(int32_t& a, int32_t& b, int32_t& c, int32_t& d)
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
void forwardOddOdd(int32_t& a, int32_t& b, int32_t& c, int32_t& d)
{
    b = -b;
    c = -c;
    d += a;
    c -= b;
    int32_t t1 = d >> 1;
    int32_t t2 = c >> 1;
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

void inverseOddOdd(int32_t& a, int32_t& b, int32_t& c, int32_t& d)
{
    d += a;
    c -= b;
    int32_t t1 = d >> 1;
    int32_t t2 = c >> 1;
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

void forwardCore(int32_t* p)
{
    // First stage: the symmetric groups of the block.
    for (const auto& g : kGroups)
        transform2x2(p[g[0]], p[g[1]], p[g[2]], p[g[3]]);
    // Second stage: even/even, the two mixed parts, odd/odd.
    transform2x2(p[0], p[1], p[4], p[5], 1);
    forwardOdd(p[2], p[3], p[6], p[7]);
    forwardOdd(p[8], p[12], p[9], p[13]);
    forwardOddOdd(p[10], p[11], p[14], p[15]);
    int32_t computed[16];
    for (int i = 0; i < 16; i++)
        computed[i] = p[i];
    for (int i = 0; i < 16; i++)
        p[kCorePermutation[i]] = computed[i];
}

void inverseCore(int32_t* p)
{
    int32_t q[16];
    for (int i = 0; i < 16; i++)
        q[i] = p[kCorePermutation[i]];
    transform2x2(q[0], q[1], q[4], q[5], 1);
    inverseOdd(q[2], q[3], q[6], q[7]);
    inverseOdd(q[8], q[12], q[9], q[13]);
    inverseOddOdd(q[10], q[11], q[14], q[15]);
    for (const auto& g : kGroups)
        transform2x2(q[g[0]], q[g[1]], q[g[2]], q[g[3]]);
    for (int i = 0; i < 16; i++)
        p[i] = q[i];
}

namespace {

void inverseRotate(int32_t& a, int32_t& b)
{
    a -= (b * 3 + 4) >> 3;
    b += (a * 3 + 4) >> 3;
}

void forwardRotate(int32_t& a, int32_t& b)
{
    b -= (a * 3 + 4) >> 3;
    a += (b * 3 + 4) >> 3;
}

} // namespace

namespace {

// The common frame of the 4-point operators: butterflies around a
// rotation of (c, d) and a rotation-scaling of (a, b).
template <bool Forward>
void overlap4(int32_t* a, int32_t* b, int32_t* c, int32_t* d)
{
    *a += *d;
    *b += *c;
    *d -= (*a + 1) >> 1;
    *c -= (*b + 1) >> 1;
    if constexpr (Forward) {
        forwardRotationScaling(*a, *b);
        forwardRotate(*c, *d);
    } else {
        inverseRotate(*c, *d);
        inverseRotationScaling(*a, *b);
    }
    *d += (*a + 1) >> 1;
    *c += (*b + 1) >> 1;
    *a -= *d;
    *b -= *c;
}

template <bool Forward>
void overlap4x4(int32_t* const p[16])
{
    for (const auto& g : kGroups)
        transform2x2(*p[g[0]], *p[g[1]], *p[g[2]], *p[g[3]]);
    for (const auto& g : kGroups) {
        if constexpr (Forward) {
            forwardRotate(*p[g[1]], *p[g[2]]);
            forwardRotationScaling(*p[g[0]], *p[g[3]]);
        } else {
            inverseRotationScaling(*p[g[0]], *p[g[3]]);
            inverseRotate(*p[g[1]], *p[g[2]]);
        }
    }
    for (const auto& g : kGroups)
        transform2x2(*p[g[0]], *p[g[1]], *p[g[2]], *p[g[3]]);
}

} // namespace

void inverseOverlap4(int32_t* a, int32_t* b, int32_t* c, int32_t* d) { overlap4<false>(a, b, c, d); }
void forwardOverlap4(int32_t* a, int32_t* b, int32_t* c, int32_t* d) { overlap4<true>(a, b, c, d); }
void inverseOverlap4x4(int32_t* const p[16]) { overlap4x4<false>(p); }
void forwardOverlap4x4(int32_t* const p[16]) { overlap4x4<true>(p); }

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

uint32_t cbpNeighbourBit(uint32_t pattern, int bits, bool fromLeft)
{
    if (fromLeft)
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
