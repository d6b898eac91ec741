/*
 * Finds one offset that turns the levels into widths: levels are scaled to 16 bits, the offset is
 * subtracted, and what remains, rounded in units of 2^shift and clamped to 0..6, is the width. A
 * first offset comes from the mean of the scaled levels, equal steps then bracket the budget, and
 * bisection narrows the bracket. An overspend that is left is cut from the last coefficients.
 * Wrapping and truncation happen at fixed places, so reordering or widening a step can change the
 * widths and with them the bitstream.
 */
#include "player/codecs/nellymoser/NellyBitAllocation.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tuvo {

namespace {

// Doublings of v needed to reach 2^30 (or -2^30); 31 for zero.
int headroom(int32_t v)
{
    if (v == 0) {
        return 31;
    }
    int n = 0;
    int64_t x = v;
    if (x > 0) {
        while (x < (int64_t(1) << 30)) {
            x *= 2;
            n++;
        }
    } else {
        while (x > -(int64_t(1) << 30)) {
            x *= 2;
            n++;
        }
    }
    return n;
}

// The reciprocal of the coefficient count in Q15 with its exponent, from a
// table guess refined by two Newton steps.
void reciprocal(int count, int32_t& value, int& exponent)
{
    // Entry i approximates 2^29 / (1024 * (16 + i)), and each refinement halves that scale, so
    // value * 2^exponent comes out near 1 / count. For 124, x is 31744, the guesses run 16913,
    // 8457, 4228, and the exponent is 57 - 76 = -19.
    static const int32_t kGuess[17] = {32767, 30840, 29127, 27594, 26214, 24966, 23831, 22795, 21845,
                                       20972, 20165, 19418, 18725, 18079, 17476, 16913, 16384};
    // The builtin is undefined for zero, so count must be at least 1.
    int leading = __builtin_clzll(static_cast<unsigned long long>(count));
    // Normalise to 15 significant bits.
    int64_t x = static_cast<int64_t>(count);
    while (x < 16384) {
        x *= 2;
    }
    while (x >= 32768) {
        x /= 2;
    }
    int index = static_cast<int>(static_cast<double>(x) / 1024 - 15.5);
    index = std::clamp(index, 0, 16);
    int64_t g0 = kGuess[index];
    int64_t g1 = (((0x40004000LL - x * g0) >> 15) * g0 + 0x4000) >> 15;
    int64_t g2 = (((0x20004000LL - x * g1) >> 15) * g1 + 0x2000) >> 14;
    value = static_cast<int32_t>(g2);
    exponent = leading - 76;
}

// Keeps the low 16 bits, so an out-of-range value wraps instead of saturating: 40000 becomes
// -25536.
inline int16_t to16(int64_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF));
}

struct Allocator {
    const int16_t* scaled;
    int count;
    int shift;

    // With shift 11, a level 1023 above the offset gets 0 bits, 1024 gets 1, and 11264 or more
    // gets 6.
    int width(int j, int offset) const
    {
        int d = scaled[j] - offset;
        if (d < 0) {
            return 0;
        }
        int rounding = shift > 0 ? 1 << (shift - 1) : 0;
        return std::min(6, (d + rounding) >> shift);
    }
    // Never grows as the offset rises, which the bracketing and the bisection rely on.
    int total(int offset) const
    {
        int sum = 0;
        for (int j = 0; j < count; j++) {
            sum += width(j, offset);
        }
        return sum;
    }
};

}  // namespace

void nellyAllocateBits(const float* levels, int count, int budget, int* widths, int* unused)
{
    int16_t scaled[128];
    count = std::clamp(count, 0, 128);
    int32_t m = 0;
    for (int j = 0; j < count; j++) {
        m = std::max(m, static_cast<int32_t>(levels[j]));
    }
    int h = headroom(m);
    for (int j = 0; j < count; j++) {
        int64_t level = static_cast<int64_t>(levels[j]);
        int64_t v;
        if (m == 0) {
            v = level * (int64_t(1) << 15);
        } else if (h >= 16) {
            v = level * (int64_t(1) << (h - 16));
        } else {
            v = level >> (16 - h);
        }
        int16_t s = to16(v);
        // Together with the shift of h - 5 below, the factor 3/4 makes one bit of width cost 2048
        // * 4 / 3, about 2731 level units, whatever h is.
        scaled[j] = to16((3 * static_cast<int32_t>(s)) >> 2);
    }
    int t = h - 5;
    int32_t r;
    int rExponent;
    reciprocal(count > 0 ? count : 1, r, rExponent);

    int32_t sum = 0;
    for (int j = 0; j < count; j++) {
        sum += scaled[j];
    }
    // Without rounding and clamping the widths would add up to (sum - count * offset) / 2^t;
    // setting that equal to budget gives offset = diff / count.
    int32_t diff = static_cast<int32_t>(static_cast<uint32_t>(sum) -
                                        (t >= 0 && t < 32 ? static_cast<uint32_t>(budget) << t : 0u));
    int16_t offset0 = 0;
    if (diff != 0) {
        // Divides by multiplying with r. For count 124 and diff 1000000, k is 11, d >> 16 is
        // 31250, p is 4032, and doubling it gives 8064. The 12 belongs to a reciprocal exponent of
        // -19, that of counts 64 to 127.
        int k = headroom(diff);
        int32_t d = static_cast<int32_t>(static_cast<uint32_t>(diff) << k);
        int64_t p = (static_cast<int64_t>(d >> 16) * r * 2) >> 16;
        offset0 = to16(k <= 12 ? p * (int64_t(1) << (12 - k)) : p >> (k - 12));
    }
    Allocator a{scaled, count, t};
    int total0 = a.total(offset0);
    int chosen = offset0;
    int chosenTotal = total0;
    if (total0 != budget) {
        // The step is the average excess per coefficient in scaled units: 13 bits too many over
        // 124 coefficients with h = 16 give 214. An excess raises the offset, a shortfall lowers
        // it.
        int16_t b = to16(total0 - budget);
        int kPrime = 0;
        while (b >= -16384 && b <= 16383 && kPrime < 32) {
            b = to16(2 * static_cast<int32_t>(b));
            kPrime++;
        }
        int64_t q = (static_cast<int64_t>(b) * r * 2) >> 16;
        int s = h - kPrime - 9;
        int32_t step = static_cast<int32_t>(s >= 0 ? q * (int64_t(1) << s) : q >> (-s));
        int32_t offset = offset0;
        int total = total0;
        int previousOffset = offset0, previousTotal = total0;
        int j = 1;
        for (;; j++) {
            previousOffset = offset;
            previousTotal = total;
            offset += step;
            total = a.total(to16(offset));
            if ((total - budget) * (previousTotal - budget) <= 0 || j == 19) {
                break;
            }
        }
        if (total == budget) {
            chosen = to16(offset);
            chosenTotal = total;
        } else {
            // The names refer to the totals: small has the lower total and so the higher offset.
            int small, smallTotal, big, bigTotal;
            if (total < budget) {
                small = to16(offset), smallTotal = total, big = to16(previousOffset), bigTotal = previousTotal;
            } else {
                small = to16(previousOffset), smallTotal = previousTotal, big = to16(offset), bigTotal = total;
            }
            // Stepping and bisection share one limit of 19 tries.
            if (j < 19) {
                for (int round = 0; round < 19 - j; round++) {
                    int mid = (small + big) >> 1;
                    int midTotal = a.total(mid);
                    if (midTotal <= budget) {
                        small = mid;
                        smallTotal = midTotal;
                    } else {
                        big = mid;
                        bigTotal = midTotal;
                    }
                    if (midTotal == budget) {
                        break;
                    }
                }
            }
            // On a tie the lower total wins, as it needs no trimming.
            if (std::abs(smallTotal - budget) <= std::abs(bigTotal - budget)) {
                chosen = small, chosenTotal = smallTotal;
            } else {
                chosen = big, chosenTotal = bigTotal;
            }
        }
    }
    for (int j = 0; j < count; j++) {
        widths[j] = a.width(j, chosen);
    }
    // Spends the budget from the low coefficients up: the one that reaches it keeps only what is
    // left, and those after it get nothing.
    if (chosenTotal > budget) {
        int16_t running = 0;
        int j = 0;
        for (; j < count; j++) {
            running = to16(running + widths[j]);
            if (running >= budget) {
                widths[j] -= running - budget;
                j++;
                break;
            }
        }
        for (; j < count; j++) {
            widths[j] = 0;
        }
    }
    int used = 0;
    for (int j = 0; j < count; j++) {
        used += widths[j];
    }
    *unused = budget - used;
    (void)rExponent;
}

}  // namespace tuvo
