/*
 * Checks the conversion of doubles and integers to text in plain character buffers. Tables of
 * cases cover the layouts and rounding of each mode, the longest outputs that have to fit, and the
 * refusal of a bad radix or a short buffer. The decimal integer writer is also compared with
 * std::to_chars on boundary and random values. Where a function returns a length, most tests use
 * it together with the text, so the two must agree.
 */
#include "vm/core/NumberToText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tuvo {
namespace {

// Returning out as a C string relies on the terminator, and the check above it makes sure that the
// reported length ends at the same place.
std::string text(int mode, int digits, double x) {
    char out[kNumberTextCapacity];
    int length = doubleToString(mode, digits, x, out);
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(out));
    return out;
}

TEST(NumberToText, LayoutExamples) {
    // Mode 0 gives the shortest digits, mode 1 counts digits after the point, mode 2 counts
    // significant digits, and mode 3 is the exponential form. Rounding works on the exact stored
    // value: 2.5 goes up to "3", but 1.005 is stored slightly below its decimal form and gives
    // "1.00". From 1e21 on, mode 0 cuts to 15 digits without rounding, so 1.2345678901234567e+30
    // ends in 345.
    struct Case {
        int mode, digits;
        double x;
        const char* expected;
    } cases[] = {
        {0, 15, 0.1, "0.1"},
        {0, 15, 0.1 + 0.2, "0.30000000000000004"},
        {0, 15, 123.456, "123.456"},
        {0, 15, 1e21, "1e+21"},
        {0, 15, 1.2345678901234568e+20, "123456789012345680000"},
        {0, 15, 0.000001, "0.000001"},
        {0, 15, 1e-7, "1e-7"},
        {0, 15, 1.5e-7, "1.5e-7"},
        {0, 15, 1.2345678901234567e+30, "1.23456789012345e+30"},
        {0, 15, 1.7976931348623157e308, "1.79769313486231e+308"},
        {0, 15, -0.0, "0"},
        {0, 15, 2147483648.0, "2147483648"},
        {0, 15, -2147483648.0, "-2147483648"},
        {0, 15, 999999999999999900000.0, "999999999999999900000"},
        {0, 15, 0.0000012345, "0.0000012345"},
        {0, 15, 0.00000012345, "1.2345e-7"},
        {0, 15, 5e-324, "4.9406564584124654e-324"},
        {0, 15, HUGE_VAL, "Infinity"},
        {0, 15, -HUGE_VAL, "-Infinity"},
        {0, 15, std::nan(""), "NaN"},
        {1, 2, 123.456, "123.46"},
        {1, 0, 2.5, "3"},
        {1, 2, 1.005, "1.00"},
        {1, 0, 123.456, "123"},
        {1, 1, -1.5, "-1.5"},
        {1, 2, 0.006, "0.01"},
        {1, 2, 0.0006, "0.00"},
        {1, 1, 0.06, "0.1"},
        {1, 0, 0.7, "1"},
        {1, 0, 0.3, "0"},
        {1, 2, -0.001, "-0.00"},
        {1, 20, 0.1, "0.10000000000000000555"},
        {1, 3, 0.0, "0.000"},
        {1, 2, HUGE_VAL, "Infinity"},
        {2, 5, 123.456, "123.46"},
        {2, 3, 123.456, "123"},
        {2, 2, 123.456, "1.2e+2"},
        {2, 1, 9.6, "10"},
        {2, 1, 999.6, "1e+3"},
        {2, 2, 996, "1.0e+3"},
        {2, 3, 99.96, "100"},
        {2, 2, 0.0996, "0.10"},
        {2, 1, 0.96, "1"},
        {2, 2, 0.0, "0.0"},
        {2, 1, 0.0, "0"},
        {2, 2, 1.234e-7, "0.00000012"},
        {2, 21, 0.1, "0.100000000000000005551"},
        {3, 1, 1.5, "1.5e+0"},
        {3, 1, 9.96, "1.0e+1"},
        {3, 1, 0.15, "1.5e-1"},
        {3, 0, 0.15, "1e-1"},
        {3, 2, 0.0, "0.00e+0"},
        {3, 0, 0.0, "0e+0"},
        {3, 3, -12345.0, "-1.235e+4"},
        {3, 20, 1.7976931348623157e308, "1.79769313486231570815e+308"},
        {3, 2, std::nan(""), "NaN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.mode, c.digits, c.x), c.expected) << "mode " << c.mode << " digits " << c.digits << " x " << c.x;
    }
}

// Code older than compatibility switch 5 keeps the point of a fixed layout
// below 1 with no decimals; the rounding is the same.
TEST(NumberToText, LegacyFixedPoint) {
    // Whether a value is below 1 is decided before rounding: 0.7 rounds to 1 but still keeps its
    // point as "1.", while 123.456 prints without one.
    struct Case {
        double x;
        int digits;
        const char* expected;
    } cases[] = {{0.7, 0, "1."}, {0.3, 0, "0."}, {-0.3, 0, "-0."}, {0.0, 0, "0."}, {123.456, 0, "123"},
                 {0.0006, 2, "0.00"}, {0.006, 2, "0.01"}, {0.06, 1, "0.1"}};
    for (const Case& c : cases) {
        char out[kNumberTextCapacity];
        doubleToString(kDoubleFixed, c.digits, c.x, out, FixedPointForm::Legacy);
        EXPECT_STREQ(out, c.expected) << c.x;
    }
}

// The longest layouts stay inside the buffer.
TEST(NumberToText, LongestLayoutsFit) {
    std::string widestFixed = text(1, 20, -1.7976931348623157e308);
    // Sign, 309 integer digits, point and 20 decimals: 331 characters.
    EXPECT_EQ(widestFixed.size(), 1u + 309u + 1u + 20u);
    std::string smallPrecision = text(2, 21, -5e-324);
    EXPECT_EQ(smallPrecision.substr(0, 5), "-0.00");
    // The smallest double is about 4.94e-324, so its first nonzero digit is the 324th decimal.
    // That makes a sign, "0.", 323 zeros and 21 digits, 347 characters in all.
    EXPECT_EQ(smallPrecision.size(), 1u + 2u + 323u + 21u);
    // Strictly less, because the terminator needs one more byte.
    EXPECT_LT(smallPrecision.size(), static_cast<size_t>(kNumberTextCapacity));
}

TEST(NumberToText, IntToDigits) {
    struct Case {
        int64_t value;
        int radix;
        bool isUnsigned;
        const char* expected;
    } cases[] = {
        {0, 10, false, "0"},
        {255, 16, false, "ff"},
        {-255, 16, false, "-ff"},
        {35, 36, false, "z"},
        {INT64_MIN, 10, false, "-9223372036854775808"},
        {INT64_MIN, 2, false, "-1000000000000000000000000000000000000000000000000000000000000000"},
        {-1, 16, true, "ffffffffffffffff"},
        {-1, 10, true, "18446744073709551615"},
        {INT64_MAX, 36, false, "1y2p0ij32e8e7"},
    };
    for (const Case& c : cases) {
        char buffer[kIntTextCapacity];
        // The length goes in as the buffer's size and comes back as the number of characters, so
        // it has to be set again before each call.
        int length = kIntTextCapacity;
        const char* digits = intToDigits(c.value, buffer, length, c.radix, c.isUnsigned ? IntegerSign::Unsigned : IntegerSign::Signed);
        ASSERT_NE(digits, nullptr);
        EXPECT_EQ(std::string(digits, length), c.expected);
        // The digits are placed at the end of the buffer and the result points into it, so the
        // text starts at the returned pointer and not at buffer. It must not be used after the
        // buffer is gone.
        EXPECT_EQ(digits + length, buffer + kIntTextCapacity);
    }
    char buffer[kIntTextCapacity];
    int length = kIntTextCapacity;
    // Only radixes from 2 to 36 have digits; the values just outside both ends are refused with
    // null.
    EXPECT_EQ(intToDigits(5, buffer, length, 1, IntegerSign::Signed), nullptr);
    EXPECT_EQ(intToDigits(5, buffer, length, 37, IntegerSign::Signed), nullptr);
    // A buffer too short for the digits is refused, not overrun.
    length = 3;
    EXPECT_EQ(intToDigits(-100, buffer + 10, length, 10, IntegerSign::Signed), nullptr);
    // "-100" needs exactly four characters including the sign, so 4 is the smallest length that
    // succeeds.
    length = 4;
    ASSERT_NE(intToDigits(-100, buffer + 10, length, 10, IntegerSign::Signed), nullptr);
    EXPECT_EQ(std::string(buffer + 10, 4), "-100");

    char out[kIntTextCapacity];
    EXPECT_EQ(int64ToString(-42, 10, IntegerSign::Signed, out), 3);
    EXPECT_STREQ(out, "-42");
    // Unlike intToDigits, this form reports a refused radix as length 0 and leaves an empty,
    // terminated text.
    EXPECT_EQ(int64ToString(42, 40, IntegerSign::Signed, out), 0);
    EXPECT_STREQ(out, "");
    int32ToString(-1, IntegerSign::Unsigned, out);
    EXPECT_STREQ(out, "4294967295");
    int32ToString(INT32_MIN, IntegerSign::Signed, out);
    EXPECT_STREQ(out, "-2147483648");
}

// The decimal writer against the standard library's, at every digit-count
// boundary (10^k - 1, 10^k, 10^k + 1), the extremes and random values, read
// signed and unsigned, through int64ToString and on its own.
TEST(NumberToText, DecimalAgreesWithToChars) {
    std::vector<uint64_t> values = {0, 1, 9, 10, 11, 99, 100, 101, INT64_MAX, uint64_t(INT64_MAX) + 1, UINT64_MAX,
                                    UINT64_MAX - 1};
    // The last power that fits in 64 bits is 10^19. The break has to come before the
    // multiplication, because 10^20 would wrap to a smaller number and the loop would go on.
    for (uint64_t p = 10; p <= 10000000000000000000ull; p *= 10) {
        values.insert(values.end(), {p - 1, p, p + 1});
        if (p > UINT64_MAX / 10)
            break;
    }
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(7);
    // The random shift of 0 to 63 bits spreads the values over all lengths; without it nearly all
    // would have 18 to 20 digits.
    for (int i = 0; i < 20000; ++i)
        values.push_back(random() >> (random() % 64));
    for (uint64_t v : values) {
        char expected[32];
        char out[kIntTextCapacity];
        // The same 64 bits read as signed: UINT64_MAX becomes -1, so one list of values serves
        // both readings.
        auto s = static_cast<int64_t>(v);
        char* end = std::to_chars(expected, expected + sizeof expected, s).ptr;
        int length = int64ToString(s, 10, IntegerSign::Signed, out);
        ASSERT_EQ(std::string(out, size_t(length)), std::string(expected, end)) << v;
        ASSERT_EQ(out[length], 0);
        // From here on expected holds the unsigned text, which the writeDecimal check below uses
        // with a minus sign in front.
        end = std::to_chars(expected, expected + sizeof expected, v).ptr;
        length = int64ToString(s, 10, IntegerSign::Unsigned, out);
        ASSERT_EQ(std::string(out, size_t(length)), std::string(expected, end)) << v;
        char bare[24];
        // The filler shows where writing stopped. A sign and 20 digits take at most 21 of the 24
        // bytes, so there is always a filler byte left to look at.
        std::memset(bare, '#', sizeof bare);
        length = writeDecimal(v, true, bare);
        ASSERT_EQ("-" + std::string(expected, end), std::string(bare, size_t(length))) << v;
        // Unlike int64ToString, writeDecimal adds no terminator, so callers have to go by the
        // returned length.
        ASSERT_EQ(bare[length], '#');
    }
}

TEST(NumberToText, RadixIntegerPart) {
    // The fraction is cut and not rounded: 35.9 in radix 36 is "z". The row with 2^64 goes past
    // the range of a 64-bit integer. 9007199254740993.0 is stored as 2^53, so four times that is
    // 2^55, an 8 with 13 zeros in hex.
    struct Case {
        int radix;
        double x;
        const char* expected;
    } cases[] = {
        {2, -0.5, "0"}, {2, 2.5, "10"}, {16, 255, "ff"}, {36, 35.9, "z"}, {10, -123.9, "-123"},
        {16, 18446744073709551616.0, "10000000000000000"}, {16, 9007199254740993.0 * 4, "80000000000000"},
        {16, HUGE_VAL, "Infinity"}, {16, std::nan(""), "NaN"},
    };
    for (const Case& c : cases) {
        char out[kRadixTextCapacity];
        doubleToStringRadix(c.radix, c.x, out);
        EXPECT_STREQ(out, c.expected) << c.radix << " " << c.x;
    }
    // The most negative double in radix 2: 1024 digits and the sign, all
    // digits binary.
    char out[kRadixTextCapacity];
    int length = doubleToStringRadix(2, -1.7976931348623157e308, out);
    ASSERT_EQ(length, 1025);
    EXPECT_EQ(out[0], '-');
    // The largest double is (2^53 - 1) x 2^971, which in binary is 53 ones followed by 971 zeros,
    // 1024 digits in all.
    EXPECT_EQ(std::string(out + 1, 53), std::string(53, '1'));
    EXPECT_EQ(std::string(out + 54), std::string(971, '0'));
    // A refused radix returns -1 and still leaves an empty text, so out can be read as a string
    // after a failure.
    EXPECT_EQ(doubleToStringRadix(1, 5, out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(doubleToStringRadix(37, 5, out), -1);
}

}  // namespace
}  // namespace tuvo
