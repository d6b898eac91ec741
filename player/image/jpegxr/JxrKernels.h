#pragma once

#include <cstdint>
#include <cstring>

namespace tuvo {

// The numeric kernels that decoder and encoder share: quantiser steps, the
// lifting steps of the core (4 x 4) and overlap transforms and their reduced
// forms for subsampled chroma, and coded-block-pattern prediction. Everything
// works in place on signed 32-bit values; every forward kernel has an exact
// inverse.
namespace jxr {

// Step size of quantisation parameter qp; `scaled` selects the scaled
// arithmetic, `lumaShift` (0 or 1) the extra factor of channel 0's DC and
// lowpass and of every highpass step.
int32_t quantizerStep(int qp, bool scaled, int lumaShift);

inline void inverseTwoPoint(int32_t& a, int32_t& b) { a -= (b + 1) >> 1; b += a; }
inline void forwardTwoPoint(int32_t& a, int32_t& b) { b -= a; a += (b + 1) >> 1; }

// The 2 x 2 Hadamard-type lifting; an involution for either rounding (the
// core transform's even/even stage rounds up, everything else down).
// T is int32_t or a vector of them (several groups at once).
template <typename T>
inline void transform2x2(T& x0, T& x1, T& x2, T& x3, int32_t rounding = 0)
{
    T c = x0 + x3;
    T e = x1 - x2;
    T d = (c - e + rounding) >> 1;
    T oldX2 = x2;
    x2 = d - x3;
    x3 = d - oldX2;
    x0 = c - x3;
    x1 = x2 + e;
}

// The encoder's quantiser: q = sign(x) * floor((|x| + offset) / step), the
// division done as a multiplication by a rounded-up reciprocal, exact for
// every dividend below 2^31 (larger ones divide).
class JxrQuantizer {
public:
    // The highpass and lowpass rule, offset floor((3 step + 1) / 8).
    static JxrQuantizer deadZone(int32_t step) { return JxrQuantizer(step, (3 * step + 1) / 8); }
    // The DC rule, rounding halves away from zero: offset floor(step / 2).
    static JxrQuantizer rounded(int32_t step) { return JxrQuantizer(step, step / 2); }

    // Wraps like the codec's 32-bit arithmetic (unsigned here, as this header
    // is also compiled without wrapping signed overflow).
    int32_t operator()(int32_t x) const
    {
        uint32_t magnitude = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
        uint32_t dividend = magnitude + offset_;
        int32_t q;
        if (dividend < 0x80000000u)
            q = static_cast<int32_t>((static_cast<uint64_t>(dividend) * magic_) >> shift_);
        else
            q = static_cast<int32_t>(dividend) / step_;
        return x < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(q)) : q;
    }

    // Every value of an array in place, without branches (which lets the
    // compiler use vectors) unless a dividend reaches 2^31 (or the step
    // 2^21, more than any quantiser step).
    void quantize(int32_t* values, int n) const
    {
        uint32_t reached = 0;
        for (int i = 0; i < n; i++)
            reached |= dividendOf(static_cast<uint32_t>(values[i]));
        if (reached >= 0x80000000u || step_ >= (1 << 21)) {
            for (int i = 0; i < n; i++)
                values[i] = (*this)(values[i]);
            return;
        }
        if (step_ == 1)
            return; // the offset is 0: every value stays
        // In double precision, which vector units divide: for a dividend d
        // below 2^31 and a step s below 2^21, d / s is within 2^-22 of its
        // rounded value and at least 1/s below the next integer, so the
        // truncated quotient is exact.
        typedef int32_t Int4 __attribute__((vector_size(16)));
        typedef double Double4 __attribute__((vector_size(32)));
        double step = step_;
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            Int4 x;
            std::memcpy(&x, values + i, sizeof x);
            Int4 negative = x >> 31;
            Int4 dividend = ((x ^ negative) - negative) + static_cast<int32_t>(offset_);
            Int4 q = __builtin_convertvector(__builtin_convertvector(dividend, Double4) / step, Int4);
            q = (q ^ negative) - negative;
            std::memcpy(values + i, &q, sizeof q);
        }
        for (; i < n; i++)
            values[i] = (*this)(values[i]);
    }

private:
    uint32_t dividendOf(uint32_t x) const
    {
        uint32_t negative = 0u - (x >> 31);
        return ((x ^ negative) - negative) + offset_;
    }

    // With l = ceil(log2 step), magic = ceil(2^(31 + l) / step) exceeds
    // 2^(31 + l) / step by less than 2^l / step, which keeps the quotient
    // exact for 31-bit dividends; it has at most 32 bits (2^31 for a power
    // of two), so the product of a 31-bit dividend fits in 64.
    JxrQuantizer(int32_t step, int32_t offset) : step_(step), offset_(static_cast<uint32_t>(offset))
    {
        int l = 0;
        while ((int64_t{1} << l) < step)
            l++;
        shift_ = 31 + l;
        magic_ = static_cast<uint32_t>(((uint64_t{1} << shift_) + static_cast<uint64_t>(step) - 1) /
                                       static_cast<uint64_t>(step));
    }

    int32_t step_;
    uint32_t offset_;
    uint32_t magic_;
    int shift_;
};

// Core transform of one 4 x 4 block: samples in raster order <-> frequencies
// in raster order (position 4v + u, DC at 0).
void forwardCore(int32_t* values);
// The forward core transform of four blocks at once.
void forwardCore4(int32_t (*blocks)[16]);
void inverseCore(int32_t* values);
// The inverse core transform of `count` blocks side by side: block k's
// frequencies (raster order) become the samples at columns x + 4k ..
// x + 4k + 3 of the four rows.
void inverseCoreRow(const int32_t (*blocks)[16], uint32_t count, int32_t* const rows[4], uint32_t x);

// Overlap operators: four values across a seam (or a 2 x 2 corner group),
// and a 4 x 4 group centred where four blocks meet (pointers in raster order).
void inverseOverlap4(int32_t* a, int32_t* b, int32_t* c, int32_t* d);
void forwardOverlap4(int32_t* a, int32_t* b, int32_t* c, int32_t* d);
void inverseOverlap4x4(int32_t* const p[16]);
// The inverse 4 x 4 operator on `count` groups side by side: group g covers
// columns x + 4g .. x + 4g + 3 of the four rows.
void inverseOverlap4x4Row(int32_t* const rows[4], uint32_t x, uint32_t count);
void forwardOverlap4x4(int32_t* const p[16]);

// Reduced overlap operators of 4:2:0 and 4:2:2 chroma lowpass grids.
void inverseChromaOverlap2(int32_t& a, int32_t& b);
void forwardChromaOverlap2(int32_t& a, int32_t& b);
void inverseChromaOverlap2x2(int32_t& a, int32_t& b, int32_t& c, int32_t& d);
void forwardChromaOverlap2x2(int32_t& a, int32_t& b, int32_t& c, int32_t& d);

// Adaptive model of highpass coded-block-pattern prediction (one per set:
// channel 0, other channels).
struct CbpModel {
    int32_t mode = 0;
    int32_t zeros = -4;
    int32_t ones = 4;
    void reset() { mode = 0; zeros = -4; ones = 4; }
    void update(int n);
};

// Turns a coded pattern of `bits` (16, 8 or 4) blocks into the actual one.
// `neighbour` is the bit of the neighbouring pattern that seeds prediction.
uint32_t predictCbpDecode(CbpModel& model, uint32_t coded, int bits, uint32_t neighbour);
// The encoder's inverse: the value to code for an actual pattern.
uint32_t predictCbpEncode(CbpModel& model, uint32_t actual, int bits, uint32_t neighbour);
// Which neighbour's pattern seeds a macroblock's prediction.
enum class CbpNeighbour : uint8_t { Above, Left };
// The bit of a left (or upper) neighbour's actual pattern that seeds prediction.
uint32_t cbpNeighbourBit(uint32_t neighbourPattern, int bits, CbpNeighbour from);

} // namespace jxr
} // namespace tuvo
