// The 16.16 product and quotient and the float-to-integer conversions,
// against exact rational arithmetic in 128 bits.
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "player/base/geom/FixedPoint.h"

namespace tuvo {
namespace {

// floor(x / 2^16 + 1/2) of the exact product.
int32_t exactFixedProduct(int32_t p, int32_t q) {
    // The product is widened before it is formed, so neither it nor the added half can overflow.
    __int128 product = static_cast<__int128>(p) * q;
    __int128 scaled = product + 32768;
    // C++ division truncates toward zero, so a negative value is negated and rounded up to get its
    // floor. For 0x8000 * -3, scaled is -65536 and the result is -1.
    __int128 floored = scaled >= 0 ? scaled / 65536 : -((-scaled + 65535) / 65536);
    // Only the low 32 bits are kept, so a product too large for 16.16 wraps, and fixedMul must
    // wrap the same way.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(floored)));
}

// n / d in 16.16, rounded half away from zero, saturated.
int32_t exactFixedQuotient(int32_t n, int32_t d) {
    // Widening comes before the negation because -INT32_MIN does not fit 32 bits. For 3 / 262144
    // the exact value is 0.75 units, which rounds to 1.
    __int128 num = static_cast<__int128>(n < 0 ? -static_cast<int64_t>(n) : n) * 65536;
    __int128 den = d < 0 ? -static_cast<int64_t>(d) : d;
    // Half away from zero: floor(num / den + 1/2) on the magnitudes.
    __int128 magnitude = (2 * num + den) / (2 * den);
    __int128 value = ((n < 0) != (d < 0)) ? -magnitude : magnitude;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

TEST(FixedPoint, ProductRoundsHalfUp) {
    // Halves of both signs go up: 1.5 -> 2 and -1.5 -> -1.
    EXPECT_EQ(fixedMul(0x8000, 3), 2);
    EXPECT_EQ(fixedMul(0x8000, -3), -1);
    EXPECT_EQ(fixedMul(0x10000, INT32_MIN), INT32_MIN);
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        int32_t p = static_cast<int32_t>(random());
        // The random shift of 0 to 30 bits mixes small factors with large ones, so both fitting
        // and wrapping products occur.
        int32_t q = static_cast<int32_t>(random()) >> (random() % 31);
        ASSERT_EQ(fixedMul(p, q), exactFixedProduct(p, q)) << p << " * " << q;
    }
}

TEST(FixedPoint, QuotientRoundsHalfAwayFromZero) {
    struct Case {
        int32_t n, d, expected;
    };
    // 1 / 131072 is exactly half a unit and goes to 1, its negative to -1. Division by zero is
    // expected to return 0.
    const Case cases[] = {
        {1, 2, 0x8000},        {-3, 2, -0x18000},     {1, 131072, 1},       {-1, 131072, -1},
        {3, 131072 * 2, 1},    {-3, 131072 * 2, -1},  {7, 0, 0},            {0, 5, 0},
        {INT32_MAX, 1, INT32_MAX}, {INT32_MIN, 1, INT32_MIN}, {1, 3, 21845}, {-1, 3, -21845},
        {2, 3, 43691},         {-2, 3, -43691},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixedDiv(c.n, c.d), c.expected) << c.n << " / " << c.d;
    std::mt19937 random(11);
    for (int i = 0; i < 200000; ++i) {
        int32_t n = static_cast<int32_t>(random()) >> (random() % 31);
        int32_t d = static_cast<int32_t>(random()) >> (random() % 31);
        // The exact reference would itself divide by zero here; the table above covers that case.
        if (d == 0)
            continue;
        ASSERT_EQ(fixedDiv(n, d), exactFixedQuotient(n, d)) << n << " / " << d;
    }
}

TEST(FixedPoint, FloatToIntegerRoundsToEvenAndSaturates) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int32_t expected;
    };
    // The value just below 0.5 catches rounding done by adding 0.5, since that sum rounds up to
    // 1.0 in double.
    const Case cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.49999999999999994, 0},
        {1e9, 1000000000},
        // Finite values keep the wrap through 64 bits: 2^32 + 5 gives 5.
        {4294967301.0, 5},
        {-4294967301.0, -5},
        // Where a plain conversion is undefined: NaN and beyond 64 bits.
        {std::nan(""), 0},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {1e30, INT32_MAX},
        {-1e30, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rintToInt32(c.value), c.expected) << c.value;
        // The float overload gets a value only if the narrowing keeps it or the result does not
        // depend on it. 2^32 + 5 is left out, as float cannot hold it. NaN needs its own test
        // because it never equals itself.
        bool exactInFloat = static_cast<double>(static_cast<float>(c.value)) == c.value;
        if (std::isnan(c.value) || std::fabs(c.value) > 1e20 || exactInFloat) {
            EXPECT_EQ(rintToInt32(static_cast<float>(c.value)), c.expected) << c.value;
        }
    }
    EXPECT_EQ(truncToInt32Saturating(-2.9), -2);
    // Unlike rintToInt32, this conversion saturates finite values beyond 32 bits instead of
    // wrapping them.
    EXPECT_EQ(truncToInt32Saturating(1e12), INT32_MAX);
    EXPECT_EQ(truncToInt32Saturating(-inf), INT32_MIN);
    EXPECT_EQ(truncToInt32Saturating(std::nan("")), 0);
}

TEST(FixedPoint, FloatAndFixedConversions) {
    EXPECT_EQ(floatToFixed(1.5f), 0x18000);
    EXPECT_EQ(floatToFixed(-0.5f), -0x8000);
    // 1.5 / 65536 is a tie in 16.16: to even.
    EXPECT_EQ(floatToFixed(1.5f / 65536.0f), 2);
    // Together with the tie above, this shows 2 reached from both sides, which neither half up nor
    // half down would give.
    EXPECT_EQ(floatToFixed(2.5f / 65536.0f), 2);
    EXPECT_EQ(fixedToFloat(0x18000), 1.5f);
    EXPECT_EQ(fixedToFloat(-1), -1.0f / 65536.0f);
}

}  // namespace
}  // namespace tuvo
