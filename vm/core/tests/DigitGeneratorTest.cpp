#include "vm/core/DigitGenerator.h"

#include <cmath>
#include <charconv>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "vm/core/BigInteger.h"
#include "vm/core/PowersOfTen.h"

namespace tuvo {
namespace {

std::string allDigits(DigitGenerator& generator) {
    std::string digits;
    for (int d; (d = generator.nextDigit()) >= 0;) {
        EXPECT_LE(d, 9);
        digits.push_back(static_cast<char>('0' + d));
        if (digits.size() > 400) break;
    }
    EXPECT_TRUE(generator.finished());
    EXPECT_EQ(generator.nextDigit(), -1);
    return digits;
}

TEST(DigitGenerator, ShortestDigitsAndExponent) {
    struct Case {
        double value;
        const char* digits;
        int k;
    } cases[] = {
        {0.1, "1", 0},
        {1e21, "1", 22},
        {123.456, "123456", 3},
        {9007199254740992.0, "9007199254740992", 16},         // 2^53: boundary, e >= 0
        {std::ldexp(1.0, -1022), "22250738585072014", -307},   // boundary, e < 0
        {1.7976931348623157e308, "17976931348623157", 309},
        {0.3, "3", 0},
        {5.0, "5", 1},
        {1e-7, "1", -6},
        // A subnormal is split like a normal value with a full 53-bit
        // mantissa, so its margins are narrower than its real neighbours'.
        {5e-324, "49406564584124654", -323},
    };
    for (const Case& c : cases) {
        DigitGenerator generator;
        EXPECT_EQ(generator.start(DigitGenerator::Digits::Shortest, 0, c.value), c.k) << c.value;
        EXPECT_EQ(generator.decimalExponent(), c.k);
        EXPECT_EQ(allDigits(generator), c.digits) << c.value;
    }
}

TEST(DigitGenerator, PrecisionModeRunsOn) {
    DigitGenerator half;
    EXPECT_EQ(half.start(DigitGenerator::Digits::Precision, 0, 0.5), 0);
    EXPECT_EQ(half.nextDigit(), 5);
    EXPECT_EQ(half.nextDigit(), -1);

    // 0.1 in shortest mode is one digit; with n = 5 the margins shrink by
    // 10^5 and the digits of the stored value (0.1000000000000000055...)
    // run on until they identify it within that narrower interval.
    DigitGenerator tenth;
    EXPECT_EQ(tenth.start(DigitGenerator::Digits::Precision, 5, 0.1), 0);
    std::string digits = allDigits(tenth);
    ASSERT_GE(digits.size(), 18u);
    EXPECT_EQ(digits.substr(0, 17), "10000000000000000");
}

TEST(DigitGenerator, ExactDigits) {
    struct Case {
        double value;
        const char* digits;
        int k;
    } cases[] = {
        {0.5, "5", 0},
        {0.1, "1000000000000000055511151231257827021181583404541015625", 0},
        {0.15, "1499999999999999944488848768742172978818416595458984375", 0},
        {1e23, "99999999999999991611392", 23},
        {2.5, "25", 1},
        {0, "0", -15},
    };
    for (const Case& c : cases) {
        DigitGenerator generator;
        int k = generator.startExact(c.value);
        std::string digits = allDigits(generator);
        EXPECT_EQ(digits, c.value == 0 ? "" : c.digits) << c.value;
        if (c.value != 0) {
            EXPECT_EQ(k, c.k) << c.value;
        }
    }
}

// The fixed-point fast path gives exactly the big-integer generator's digits
// wherever it answers, and declines often enough to leave ties to it.
TEST(DigitGenerator, FastPathAgreesWithBigIntegers) {
    std::mt19937_64 random(99);
    int answered = 0, declined = 0;
    for (int i = 0; i < 300000; i++) {
        uint64_t bits = random();
        double x;
        if (i % 3 == 0) {
            x = static_cast<double>(random() % 100000000) / 1000.0 + 0.5;
        } else {
            std::memcpy(&x, &bits, sizeof x);
            x = std::fabs(x);
        }
        if (!std::isfinite(x) || x == 0) continue;
        uint8_t fast[32];
        int fastK = 0;
        int count = DigitGenerator::fastShortest(x, fast, &fastK);
        if (count == 0) {
            declined++;
            continue;
        }
        answered++;
        DigitGenerator generator;
        int k = generator.start(DigitGenerator::Digits::Shortest, 0, x);
        std::string slow = allDigits(generator);
        std::string quick;
        for (int j = 0; j < count; j++) quick.push_back(static_cast<char>('0' + fast[j]));
        ASSERT_EQ(quick, slow) << x;
        ASSERT_EQ(fastK, k) << x;
    }
    EXPECT_GT(answered, 250000);
    // Subnormals are always the big-integer path's.
    uint8_t digits[32];
    int k;
    EXPECT_EQ(DigitGenerator::fastShortest(5e-324, digits, &k), 0);
    EXPECT_EQ(DigitGenerator::fastShortest(2.2250738585072014e-308, digits, &k), 0);
    EXPECT_GT(DigitGenerator::fastShortest(0.1, digits, &k), 0);
    RecordProperty("declined", declined);
}

// The 128-bit powers: exact wherever 5^q fits 128 bits (10^q = 5^q 2^q), and
// everywhere the 64-bit table's value to within its rounding.
TEST(DigitGenerator, WidePowersOfTen) {
    using Wide = unsigned __int128;
    Wide exact = 1;  // 5^q
    for (int q = 0; q <= 55; q++) {
        const WidePowerOfTen& p = widePowerOfTen(q);
        Wide m = (static_cast<Wide>(p.high) << 64) | p.low;
        ASSERT_EQ(p.high >> 63, 1u) << q;
        int shift = 0;
        while (!(exact >> (127 - shift) & 1)) shift++;
        EXPECT_TRUE(m == exact << shift) << q;
        EXPECT_EQ(p.exponent, q - shift) << q;
        if (q < 55) exact *= 5;
    }
    for (int q = kMinPowerOfTen; q <= kMaxPowerOfTen; q++) {
        const WidePowerOfTen& wide = widePowerOfTen(q);
        const PowerOfTen& narrow = powerOfTen(q);
        ASSERT_EQ(wide.high >> 63, 1u) << q;
        // The 64-bit mantissa is the wide one rounded at bit 63 of low.
        uint64_t rounded = wide.high + (wide.low >> 63);
        int exponent = wide.exponent + 64;
        if (rounded == 0) {
            rounded = uint64_t(1) << 63;
            exponent++;
        }
        EXPECT_LE(rounded > narrow.mantissa ? rounded - narrow.mantissa : narrow.mantissa - rounded, 1u) << q;
        EXPECT_EQ(exponent, narrow.exponent) << q;
    }
}


// The bounds from above: for every power, g * 2^r > 10^q >= (g - 1) * 2^r
// with g in (2^125, 2^126] and r = floor(log2(10^q)) - 125, checked with
// exact big integers.
TEST(DigitGenerator, UpperPowersOfTenBoundFromAbove) {
    for (int q = kMinPowerOfTen; q <= kMaxPowerOfTen; q++) {
        const UpperPowerOfTen& p = upperPowerOfTen(q);
        ASSERT_LT(p.low, uint64_t(1) << 63) << q;
        BigInteger g(p.high);
        g.shiftLeft(63);
        g.add(BigInteger(p.low));
        BigInteger below(p.high);  // g - 1
        below.shiftLeft(63);
        below.add(BigInteger(p.low));
        below.subtract(BigInteger(1));
        ASSERT_GE(g.bitLength(), 126) << q;
        ASSERT_LE(g.bitLength(), 127) << q;
        BigInteger power(1);
        power.multiplyByPow10(q >= 0 ? q : -q);
        if (q >= 0) {
            // r = bitLength - 126: compare 10^q with g * 2^r.
            int r = power.bitLength() - 126;
            if (r >= 0) {
                g.shiftLeft(r);
                below.shiftLeft(r);
            } else {
                power.shiftLeft(-r);
            }
            EXPECT_GT(BigInteger::compare(g, power), 0) << q;
            EXPECT_LE(BigInteger::compare(below, power), 0) << q;
        } else {
            // 10^q = 1 / 10^-q and r = -bitLength(10^-q) - 125: compare
            // g * 10^-q with 2^-r.
            BigInteger one(1);
            one.shiftLeft(power.bitLength() + 125);
            BigInteger scaled, scaledBelow;
            BigInteger::multiply(g, power, scaled);
            BigInteger::multiply(below, power, scaledBelow);
            EXPECT_GT(BigInteger::compare(scaled, one), 0) << q;
            EXPECT_LE(BigInteger::compare(scaledBelow, one), 0) << q;
        }
    }
}

std::string fastDigits(double x, int* k) {
    uint8_t digits[32];
    int count = DigitGenerator::fastShortest(x, digits, k);
    std::string text;
    for (int i = 0; i < count; i++) text.push_back(static_cast<char>('0' + digits[i]));
    return text;
}

std::string slowDigits(double x, int* k) {
    DigitGenerator generator;
    *k = generator.start(DigitGenerator::Digits::Shortest, 0, x);
    std::string text = allDigits(generator);
    while (text.size() > 1 && text.back() == '0') text.pop_back();
    return text;
}

// Every binary exponent of the normal doubles (every power of ten the
// products use, both interval shapes), at the bottom and top of the binade
// and at random mantissas: the products never decline and agree with the
// big integers.
TEST(DigitGenerator, FastPathCoversEveryExponent) {
    std::mt19937_64 random(7);
    for (uint64_t biased = 2; biased <= 2046; biased++) {
        const uint64_t fractions[] = {0, 1, 2, 3, (uint64_t(1) << 52) - 1, (uint64_t(1) << 52) - 2,
                                      random() >> 12, random() >> 12, random() >> 12};
        for (uint64_t fraction : fractions) {
            const uint64_t bits = (biased << 52) | fraction;
            double x;
            std::memcpy(&x, &bits, sizeof x);
            int fastK = 0, slowK = 0;
            const std::string fast = fastDigits(x, &fastK);
            ASSERT_FALSE(fast.empty()) << x;
            ASSERT_EQ(fast, slowDigits(x, &slowK)) << x;
            ASSERT_EQ(fastK, slowK) << x;
        }
    }
}

// Exact ties between two shortest candidates: c * 2^e with e from -1 to -12
// and a 53-bit c, where the value's last decimal is a 5 one place past the
// shortest length (x.25 with candidates x.2 and x.3). The big-integer
// generator takes the upper one; so must the products. The C++ library's
// shortest conversion takes the even one, so where the two differ is a tie,
// and the table must hold many.
TEST(DigitGenerator, FastPathRoundsExactTiesUp) {
    std::mt19937_64 random(11);
    int ties = 0;
    for (int e = -1; e >= -12; e--) {
        for (int i = 0; i < 20000; i++) {
            uint64_t c = (random() & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
            if (i % 2) c |= 1;
            const double x = std::ldexp(static_cast<double>(c), e);
            int fastK = 0, slowK = 0;
            const std::string fast = fastDigits(x, &fastK);
            const std::string slow = slowDigits(x, &slowK);
            ASSERT_EQ(fast, slow) << x;
            ASSERT_EQ(fastK, slowK) << x;
            char library[64];
            auto result = std::to_chars(library, library + sizeof library, x, std::chars_format::scientific);
            std::string libraryDigits(library, result.ptr);
            libraryDigits = libraryDigits.substr(0, libraryDigits.find('e'));
            if (libraryDigits.size() > 1) libraryDigits.erase(1, 1);  // the point
            if (libraryDigits != fast) ties++;
        }
    }
    EXPECT_GT(ties, 1000);
    // 2^50 + 1/4 lies halfway between ...624.2 and ...624.3.
    int k = 0;
    EXPECT_EQ(fastDigits(1125899906842624.25, &k), "11258999068426243");
    EXPECT_EQ(k, 16);
}

}  // namespace
}  // namespace tuvo
