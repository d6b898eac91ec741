/*
 * Checks the math helpers against tables of worked-out results, and the random generator against
 * known sequences, ranges and a rough spread. Where the sign of a zero matters, results are
 * compared through `bitsOf`, because `==` takes 0.0 and -0.0 as equal. The generator tests use
 * fixed seeds except for one self-seeded draw, so their sequences repeat from run to run.
 */
#include "vm/core/MathUtils.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "vm/core/RandomGenerator.h"
#include "vm/core/tests/DoubleBits.h"

namespace tuvo {
namespace {

using test::bitsOf;

// Some rows differ on purpose from the C library: `std::pow` gives 1 for 1 to the power of
// infinity or NaN and for -1 to an infinite power, while `mathPow` must give NaN. The pair 1e10
// and 1e10 + 1 checks that an exponent beyond 32 bits still counts as even or odd: -2 overflows to
// +infinity for the first and -infinity for the second.
TEST(MathUtils, PowerTable) {
    const double inf = HUGE_VAL;
    const double nan = std::nan("");
    struct Case {
        double x, y, expected;  // NaN: expect NaN (bits of zeros compared)
    } cases[] = {
        {2, 10, 1024}, {-8, 1.0 / 3, nan}, {-0.0, -1, -inf}, {0, -0.5, inf}, {nan, 0, 1}, {nan, -0.0, 1},
        {0.5, -2147483648.0, inf}, {1, -2147483648.0, 1}, {1, inf, nan}, {-1, -inf, nan}, {1, nan, nan},
        {2, inf, inf}, {0.5, inf, 0}, {2, -inf, 0}, {0.5, -inf, inf}, {nan, inf, inf}, {nan, -inf, 0},
        {inf, 3, inf}, {inf, -3, 0}, {-inf, 3, -inf}, {-inf, 2, inf}, {-inf, -3, -0.0}, {-inf, 0.5, inf},
        {inf, 0.5, inf}, {inf, -0.5, 0}, {-inf, -0.5, 0}, {-2, 3, -8}, {-2, 0.5, nan}, {-2, 1e10, inf},
        {-2, 1e10 + 1, -inf}, {0, 1e10, 0}, {-0.0, 0.5, 0}, {0, -1e10, inf}, {4, 0.5, 2},
        {10, -2, 0.01}, {2, -1074, 5e-324},
    };
    for (const Case& c : cases) {
        double got = mathPow(c.x, c.y);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.x << " ^ " << c.y;
        } else {
            EXPECT_EQ(bitsOf(got), bitsOf(c.expected)) << c.x << " ^ " << c.y << " gave " << got;
        }
    }
    // Integral exponents are computed by squaring: 10^23 is the product of
    // the squarings, close to the C library's answer but not always equal.
    EXPECT_NEAR(mathPow(10, 23) / 1e23, 1, 1e-15);
    // Non-integral exponents go to the C library.
    std::mt19937_64 random(3);
    // The base stays positive, since a negative one with a fractional exponent would give NaN,
    // which never compares equal.
    std::uniform_real_distribution<double> base(0.001, 100), exponent(-50, 50);
    for (int i = 0; i < 1000; i++) {
        double x = base(random), y = exponent(random);
        // An integral exponent takes the squaring path, whose last bits may differ from the
        // library's.
        if (y == std::floor(y)) continue;
        EXPECT_EQ(mathPow(x, y), std::pow(x, y));
    }
}

TEST(MathUtils, Predicates) {
    EXPECT_EQ(infinitySign(HUGE_VAL), 1);
    EXPECT_EQ(infinitySign(-HUGE_VAL), -1);
    EXPECT_EQ(infinitySign(1e308), 0);
    EXPECT_EQ(infinitySign(std::nan("")), 0);
    EXPECT_EQ(floatInfinitySign(-HUGE_VALF), -1);
    EXPECT_EQ(floatInfinitySign(3.0f), 0);
    // Each pattern has all exponent bits set and a nonzero fraction, with both signs and both
    // states of the top fraction bit covered.
    uint64_t nanPatterns[] = {0x7FF0000000000001ull, 0x7FFFFFFFE0000000ull, 0xFFF8000000000000ull, 0xFFFFFFFFFFFFFFFFull};
    for (uint64_t bits : nanPatterns) {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        EXPECT_TRUE(isNaNDouble(d)) << std::hex << bits;
    }
    EXPECT_FALSE(isNaNDouble(HUGE_VAL));
    EXPECT_FALSE(isNaNDouble(0));
    EXPECT_TRUE(isNaNFloat(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(isNaNFloat(HUGE_VALF));
    EXPECT_TRUE(isNegativeZero(-0.0));
    EXPECT_FALSE(isNegativeZero(0.0));
    // The smallest negative subnormal differs from -0.0 in just its lowest bit.
    EXPECT_FALSE(isNegativeZero(-5e-324));
}

// The result is the smallest power of two not below n, but at least 2. Above 2^31 the answer no
// longer fits 32 bits and comes out as 0.
TEST(MathUtils, NextPowerOfTwo) {
    struct Case {
        uint32_t n, expected;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {1025, 2048}, {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
    for (const Case& c : cases) EXPECT_EQ(nextPowerOfTwo(c.n), c.expected) << c.n;
}

// Rounds toward zero and keeps the sign, so -0.5 becomes -0.0; NaN becomes 0. The row at 2^40 +
// 0.5 rules out a detour through a 32-bit integer.
TEST(MathUtils, ToIntegerValue) {
    struct Case {
        double x, expected;
    } cases[] = {{-2.7, -2}, {2.7, 2}, {std::nan(""), 0}, {-0.0, -0.0}, {0.0, 0.0}, {-0.5, -0.0},
                 {1099511627776.5, 1099511627776.0}, {HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL}, {7, 7}};
    for (const Case& c : cases) EXPECT_EQ(bitsOf(toIntegerValue(c.x)), bitsOf(c.expected)) << c.x;
}

TEST(RandomGenerator, KnownSequence) {
    // Reference values worked out separately from the generator's
    // definition (a Galois step with mask 0x48000000, then the scrambler).
    struct Case {
        uint32_t seed;
        uint32_t expected[5];
    } cases[] = {
        {1, {1745237431, 762975995, 499981080, 1083712695, 983291576}},
        {0xDEADBEEF, {451512411, 2061321938, 1030815864, 1172566848, 437813886}},
    };
    for (const Case& c : cases) {
        RandomGenerator generator;
        generator.seedWith(c.seed);
        for (uint32_t expected : c.expected) EXPECT_EQ(generator.next(), expected);
    }
}

TEST(RandomGenerator, RangesAndReseeding) {
    RandomGenerator generator;  // state 0: seeds itself on the first call
    generator.next();
    EXPECT_NE(generator.state, 0u);
    EXPECT_EQ(generator.mask, 0x48000000u);
    EXPECT_EQ(generator.limit, 0x7FFFFFFFu);

    generator.seedWith(12345);
    uint32_t before = generator.state;
    EXPECT_EQ(generator.nextBelow(0), 0u);
    EXPECT_EQ(generator.nextBelow(-5), 0u);
    EXPECT_EQ(generator.state, before);  // no step

    int buckets[10] = {};
    for (int i = 0; i < 100000; i++) {
        uint32_t v = generator.next();
        ASSERT_LT(v, 0x80000000u);
        ASSERT_LT(generator.nextBelow(7), 7u);
        double d = generator.nextDouble();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        // The index stays within 0 to 9 because the asserts above end the test on a value outside
        // [0, 1).
        buckets[static_cast<int>(d * 10)]++;
    }
    // 100000 draws over 10 buckets average 10000 each; the margin of 1000 is about ten standard
    // deviations.
    for (int count : buckets) {
        EXPECT_GT(count, 9000);
        EXPECT_LT(count, 11000);
    }
}

}  // namespace
}  // namespace tuvo
