// The legacy number texts and parsers: the examples the format is known by,
// and every result checked against the C library's 15-digit conversion.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "player/base/CStringHelpers.h"
#include "player/base/LegacyNumberFormat.h"

namespace tuvo {
namespace {

std::string legacy(double x) {
    OwnedCString s(formatLegacyNumber(x));
    return s.get();
}

TEST(LegacyNumberFormat, KnownTexts) {
    const struct {
        double x;
        const char* text;
    } kCases[] = {
        {0.1, "0.1"},
        {1e-5, "0.00001"},
        {1e-6, "1e-6"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1e+15"},
        {-0.5, "-0.5"},
        {-0.0, "0"},
        {2147483647.0, "2147483647"},
        {2147483648.0, "2147483648"},
        {-2147483648.0, "-2147483648"},
        {0.1 + 0.2, "0.3"},
        {std::nextafter(1e16, 0.0), "1e+16"},
        {-std::nextafter(1e16, 0.0), "-1e+16"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
        {NAN, "NaN"},
        {123.456, "123.456"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(legacy(c.x), c.text) << c.x;
}

// Whatever its notation, the text holds the value at 15 significant digits:
// it reads back as the C library's %.15g of the same number, to within one
// unit of the 15th digit (the digits come from repeated multiplication by
// ten, whose rounding may carry the last digit over).
TEST(LegacyNumberFormat, FifteenDigitsAgreeWithTheCLibrary) {
    std::mt19937_64 rng(1234);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 4000; ++i) {
        double x = mantissa(rng) * std::pow(10.0, exponent(rng)) * (i & 1 ? -1 : 1);
        std::string text = legacy(x);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15g", x);
        double ours = std::strtod(text.c_str(), nullptr), libc = std::strtod(expected, nullptr);
        int32_t k = int32_t(std::floor(std::log10(std::fabs(libc))));
        // One unit of the 15th digit, with room for the rounding of the
        // difference itself.
        EXPECT_LE(std::fabs(ours - libc), 1.5 * std::pow(10.0, k - 14)) << x << " gave " << text;
        if (k >= -5 && k <= 14)
            EXPECT_EQ(text.find('e'), std::string::npos) << text;
        else
            EXPECT_NE(text.find('e'), std::string::npos) << text;
    }
}

TEST(LegacyNumberFormat, Parsers) {
    int32_t v = 0;
    EXPECT_TRUE(parseIntegerRadix("  -ff", &v, 16, NumberText::Strict));
    EXPECT_EQ(v, -255);
    EXPECT_FALSE(parseIntegerRadix("12z", &v, 10, NumberText::Strict));
    EXPECT_TRUE(parseIntegerRadix("12z", &v, 10, NumberText::Lenient));
    EXPECT_EQ(v, 12);
    EXPECT_FALSE(parseIntegerRadix("", &v, 10, NumberText::Lenient));
    EXPECT_FALSE(parseIntegerRadix("5", &v, 37, NumberText::Lenient));
    EXPECT_TRUE(parseIntegerRadixUtf16(u" 777", &v, 8, NumberText::Strict));
    EXPECT_EQ(v, 511);
    double d = 0;
    EXPECT_TRUE(parseLegacyDecimal("1.5e2", &d, NumberText::Strict));
    EXPECT_EQ(d, 150);
    EXPECT_TRUE(parseLegacyDecimal(".5", &d, NumberText::Strict));
    EXPECT_EQ(d, 0.5);
    EXPECT_FALSE(parseLegacyDecimal("e5", &d, NumberText::Lenient));
    EXPECT_FALSE(parseLegacyDecimal("12abc", &d, NumberText::Strict));
    EXPECT_TRUE(parseLegacyDecimal("12abc", &d, NumberText::Lenient));
    EXPECT_EQ(d, 12);
    OwnedCString hex(formatIntegerRadix(-255, 16));
    EXPECT_STREQ(hex.get(), "-ff");
    EXPECT_EQ(formatIntegerRadix(5, 1), nullptr);
    char16_t wide[40];
    EXPECT_EQ(formatLegacyNumberUtf16(wide, 0, 15, 0.25), 4);
    EXPECT_EQ(std::u16string(wide), u"0.25");
}

TEST(LegacyNumberFormat, DoubleByteLeadBytes) {
    EXPECT_TRUE(leadByteRangeFor(0x81, 1));
    EXPECT_FALSE(leadByteRangeFor(0xA0, 1));
    EXPECT_TRUE(leadByteRangeFor(0xF9, 2));
    EXPECT_FALSE(leadByteRangeFor(0xFE, 2));
    EXPECT_TRUE(leadByteRangeFor(0xFE, 25));
    // The system code page here is UTF-8: never double-byte.
    EXPECT_FALSE(systemUsesDoubleByteText());
    EXPECT_FALSE(isDoubleByteLeadByte(0x81));
}

}  // namespace
}  // namespace tuvo
