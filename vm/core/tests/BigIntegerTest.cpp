/*
 * Checks BigInteger against results known by other means: the compiler's 128-bit integers for
 * random operands, decimal text and algebraic identities for numbers far beyond 128 bits, and the
 * rounding rules of double. The helpers carry values between BigInteger and the 128-bit type or
 * print them in decimal, so they lean on the operations under test themselves: a fault in add,
 * shiftLeft or divideBySmall can show up in a check of something else. The tests share no state.
 */
#include "vm/core/BigInteger.h"

#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace tuvo {
namespace {

using u128 = unsigned __int128;

// Joins 32-bit limbs from the most significant down. Only values below 2^128 come back whole,
// since higher limbs are shifted out.
u128 toU128(const BigInteger& b) {
    u128 v = 0;
    for (int i = b.limbCount() - 1; i >= 0; i--) v = (v << 32) | b.limb(i);
    return v;
}

BigInteger fromU128(u128 v) {
    BigInteger b(static_cast<uint64_t>(v >> 64));
    b.shiftLeft(64);
    BigInteger low(static_cast<uint64_t>(v));
    b.add(low);
    return b;
}

// Decimal text by repeated division (exercises divideBySmall).
std::string decimal(BigInteger b) {
    std::string s;
    // The body runs before the zero test, so zero prints as "0" and not as empty text. Each
    // division yields the lowest remaining digit, hence the insertion at the front.
    do {
        s.insert(s.begin(), static_cast<char>('0' + b.divideBySmall(10)));
    } while (!b.isZero());
    return s;
}

// Arithmetic on values below 2^128 agrees with the compiler's 128-bit type.
TEST(BigInteger, AgreesWith128BitArithmetic) {
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; i++) {
        // Widths of 1 to 62 bits keep the shifts below at 2 to 63, within the defined range, and
        // the product below 2^124.
        int bitsA = static_cast<int>(random() % 62) + 1;
        int bitsB = static_cast<int>(random() % 62) + 1;
        uint64_t a = random() >> (64 - bitsA);
        uint64_t b = random() >> (64 - bitsB);
        BigInteger x(a), y(b), product;
        BigInteger::multiply(x, y, product);
        ASSERT_TRUE(toU128(product) == static_cast<u128>(a) * b);

        uint32_t factor = static_cast<uint32_t>(random());
        uint32_t addend = static_cast<uint32_t>(random());
        BigInteger z(a);
        z.multiplyAdd(factor, addend);
        ASSERT_TRUE(toU128(z) == static_cast<u128>(a) * factor + addend);

        int shift = static_cast<int>(random() % 60);
        BigInteger s(a);
        s.shiftLeft(shift);
        ASSERT_TRUE(toU128(s) == static_cast<u128>(a) << shift);
        // Undoes the left shift and drops three more bits, so a >> 3 remains.
        s.shiftRight(shift + 3);
        ASSERT_TRUE(toU128(s) == (static_cast<u128>(a) >> 3));

        int expected = a < b ? -1 : a > b ? 1 : 0;
        ASSERT_EQ(BigInteger::compare(x, y), expected);
        BigInteger diff;
        BigInteger::difference(x, y, diff);
        ASSERT_TRUE(toU128(diff) == static_cast<u128>(a > b ? a - b : b - a));
        u128 sum = static_cast<u128>(a) + b;
        BigInteger c = fromU128(sum);
        ASSERT_EQ(BigInteger::compareSum(x, y, c), 0);
        c = fromU128(sum + 1);
        ASSERT_EQ(BigInteger::compareSum(x, y, c), -1);
        // With both operands zero, sum - 1 would wrap to 2^128 - 1.
        if (sum) {
            c = fromU128(sum - 1);
            ASSERT_EQ(BigInteger::compareSum(x, y, c), 1);
        }

        // A 32-bit quotient with its remainder.
        if (b) {
            // Built as b * q + r with q below 2^32 and r below b, so the quotient fits the 32-bit
            // result.
            u128 dividend = static_cast<u128>(b) * (random() >> 32) + random() % b;
            BigInteger r = fromU128(dividend);
            // Returns the quotient and leaves the remainder in r.
            uint32_t q = r.divideSmallQuotient(y);
            ASSERT_TRUE(static_cast<u128>(q) == dividend / b);
            ASSERT_TRUE(toU128(r) == dividend % b);
        }
    }
}

TEST(BigInteger, LargePowersAndDivision) {
    // 10^300 printed back through division by ten.
    BigInteger p(1);
    p.multiplyByPow10(300);
    EXPECT_EQ(decimal(p), "1" + std::string(300, '0'));
    // 5^200 * 2^200 is 10^200.
    BigInteger five(1);
    five.multiplyByPow5(200);
    five.shiftLeft(200);
    BigInteger ten(1);
    ten.multiplyByPow10(200);
    EXPECT_EQ(BigInteger::compare(five, ten), 0);
    // (10^150)^2 = 10^300, then a small quotient from big operands.
    BigInteger half(1), square;
    half.multiplyByPow10(150);
    BigInteger::multiply(half, half, square);
    EXPECT_EQ(BigInteger::compare(square, p), 0);
    // 7 * 10^300 + 5 divided by 10^300 gives 7 and leaves 5.
    BigInteger seven = p;
    seven.multiplyAdd(7, 5);
    EXPECT_EQ(seven.divideSmallQuotient(p), 7u);
    EXPECT_EQ(decimal(seven), "5");
    // The full capacity: 4160 bits.
    BigInteger top(1);
    // Sets only the highest bit that kMaxLimbs limbs can hold.
    top.shiftLeft(BigInteger::kMaxLimbs * 32 - 1);
    EXPECT_EQ(top.limbCount(), BigInteger::kMaxLimbs);
    EXPECT_EQ(top.bitLength(), BigInteger::kMaxLimbs * 32);
}

TEST(BigInteger, DoubleConversions) {
    struct Case {
        double value;
        const char* integerPart;
    } cases[] = {
        {0.0, "0"}, {0.75, "0"}, {1.0, "1"}, {2.5, "2"}, {9007199254740993.0, "9007199254740992"},
        {18446744073709551616.0, "18446744073709551616"}, {1e23, "99999999999999991611392"},
        {1.7976931348623157e308, "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
                                  "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
                                  "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
                                  "168738177180919299881250404026184124858368"},
    };
    for (const Case& c : cases) {
        BigInteger b;
        b.setDouble(c.value);
        EXPECT_EQ(decimal(b), c.integerPart) << c.value;
        EXPECT_EQ(b.toDouble(), std::floor(c.value)) << c.value;
    }
    // toDouble rounds to nearest, ties to even.
    BigInteger tie(1);
    tie.shiftLeft(53);
    tie.multiplyAdd(1, 1);  // 2^53 + 1: halfway, rounds down to even
    EXPECT_EQ(tie.toDouble(), 9007199254740992.0);
    tie.multiplyAdd(1, 2);  // 2^53 + 3: halfway, rounds up to even
    EXPECT_EQ(tie.toDouble(), 9007199254740996.0);
    BigInteger wide(1);
    wide.shiftLeft(200);
    wide.multiplyAdd(1, 1);  // far below the rounding bit: stays 2^200
    EXPECT_EQ(wide.toDouble(), std::ldexp(1.0, 200));
    BigInteger huge(1);
    huge.shiftLeft(1024);
    EXPECT_TRUE(std::isinf(huge.toDouble()));
}

TEST(BigInteger, CopyRange) {
    BigInteger p(1);
    // 100 = 3 * 32 + 4, so limb 3 is 16 and the limbs below it are zero.
    p.shiftLeft(100);  // limb 3 holds bit 4
    BigInteger part;
    part.copyRange(p, 3, 1);
    EXPECT_EQ(toU128(part), static_cast<u128>(16));
    // Reuses part, so the 16 from the first copy must not survive, and two copied zero limbs must
    // count as zero.
    part.copyRange(p, 0, 2);
    EXPECT_TRUE(part.isZero());
}

}  // namespace
}  // namespace tuvo
