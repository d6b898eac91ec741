#pragma once

#include <cstdint>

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
inline void transform2x2(int32_t& x0, int32_t& x1, int32_t& x2, int32_t& x3, int32_t rounding = 0)
{
    int32_t c = x0 + x3;
    int32_t e = x1 - x2;
    int32_t d = (c - e + rounding) >> 1;
    int32_t oldX2 = x2;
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

private:
    // With l = ceil(log2 step), magic = ceil(2^(31 + l) / step) exceeds
    // 2^(31 + l) / step by less than 2^l / step, which keeps the quotient
    // exact for 31-bit dividends; it has at most 33 bits, so the product of
    // a 31-bit dividend fits in 64.
    JxrQuantizer(int32_t step, int32_t offset) : step_(step), offset_(static_cast<uint32_t>(offset))
    {
        int l = 0;
        while ((int64_t{1} << l) < step)
            l++;
        shift_ = 31 + l;
        magic_ = ((uint64_t{1} << shift_) + static_cast<uint64_t>(step) - 1) / static_cast<uint64_t>(step);
    }

    int32_t step_;
    uint32_t offset_;
    uint64_t magic_;
    int shift_;
};

// Core transform of one 4 x 4 block: samples in raster order <-> frequencies
// in raster order (position 4v + u, DC at 0).
void forwardCore(int32_t* values);
void inverseCore(int32_t* values);

// Overlap operators: four values across a seam (or a 2 x 2 corner group),
// and a 4 x 4 group centred where four blocks meet (pointers in raster order).
void inverseOverlap4(int32_t* a, int32_t* b, int32_t* c, int32_t* d);
void forwardOverlap4(int32_t* a, int32_t* b, int32_t* c, int32_t* d);
void inverseOverlap4x4(int32_t* const p[16]);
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
// The bit of a left (or upper) neighbour's actual pattern that seeds prediction.
uint32_t cbpNeighbourBit(uint32_t neighbourPattern, int bits, bool fromLeft);

} // namespace jxr
} // namespace tuvo
