#include "vm/core/TextToNumber.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "vm/core/tests/DoubleBits.h"
#include "vm/gc/tests/SanitizedBuild.h"

namespace tuvo {
namespace {

using test::bitsOf;

TextSpan span(const std::string& s) { return TextSpan::narrow(s.data(), s.size()); }

// Same answer from an 8-bit and a 16-bit string.
double number(const std::string& s) {
    std::u16string wide(s.begin(), s.end());
    for (size_t i = 0; i < s.size(); i++) wide[i] = static_cast<unsigned char>(s[i]);
    double narrowResult = toNumber(span(s));
    double wideResult = toNumber(TextSpan::utf16(wide.data(), wide.size()));
    EXPECT_EQ(bitsOf(narrowResult), bitsOf(wideResult)) << s;
    return narrowResult;
}

TEST(TextToNumber, StrictConversion) {
    struct Case {
        const char* text;
        double expected;  // NaN: expect NaN
    } cases[] = {
        {"", 0}, {"   ", 0}, {" 12 ", 12}, {"12px", NAN}, {"0x1A", 26}, {"1e", 1}, {"1e+", 1}, {"1e-", NAN},
        {"Infinity", HUGE_VAL}, {"-Infinity", -HUGE_VAL}, {"infinity", NAN}, {"Infinity x", NAN},
        {"12345678901234567890", 12345678901234567168.0}, {"1e23", 1e23}, {"-0", -0.0}, {".5", 0.5},
        {"5.", 5}, {".", NAN}, {"+", NAN}, {"0x", NAN}, {"-0x10", -16},
        {"12\0abc", 12},  // a NUL unit ends the text
    };
    for (const Case& c : cases) {
        std::string s = c.text;
        if (s == "12") s = std::string("12\0abc", 6);
        double got = number(s);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.text;
            EXPECT_EQ(bitsOf(got), 0x7FFFFFFFE0000000ull) << "the canonical NaN for " << c.text;
        } else {
            EXPECT_EQ(bitsOf(got), bitsOf(c.expected)) << c.text;
        }
    }
    // U+00A0 and U+FEFF are not white space; U+2000 to U+200B and U+3000 are.
    std::u16string noBreak = u"\u00a012";
    EXPECT_TRUE(std::isnan(toNumber(TextSpan::utf16(noBreak.data(), noBreak.size()))));
    std::u16string bom = u"\ufeff12";
    EXPECT_TRUE(std::isnan(toNumber(TextSpan::utf16(bom.data(), bom.size()))));
    std::u16string ideographic = u"\u3000\u200b12\u2028";
    EXPECT_EQ(toNumber(TextSpan::utf16(ideographic.data(), ideographic.size())), 12);
    EXPECT_EQ(skipWhitespace(TextSpan::utf16(ideographic.data(), ideographic.size()), 0), 2u);
}

TEST(TextToNumber, LenientParse) {
    double v = 0;
    EXPECT_TRUE(parseDecimal(span("3.14abc"), v, ParseExtent::Prefix));
    EXPECT_EQ(v, 3.14);
    EXPECT_FALSE(parseDecimal(span("abc"), v, ParseExtent::Prefix));
    EXPECT_FALSE(parseDecimal(span("Infinityx"), v, ParseExtent::Prefix));
    EXPECT_TRUE(parseDecimal(span("Infinity and more"), v, ParseExtent::Prefix));
    EXPECT_EQ(v, HUGE_VAL);
    EXPECT_FALSE(parseDecimal(span("   "), v, ParseExtent::Prefix));
    EXPECT_TRUE(parseDecimal(span("   "), v, ParseExtent::WholeText));
    EXPECT_EQ(v, 0);
    // 1.2.3: the number ends at the second point; with the old rereading
    // (compatibility switch 4 off) the mantissa runs on over it.
    EXPECT_TRUE(parseDecimal(span("1.2.3"), v, ParseExtent::Prefix));
    EXPECT_EQ(v, 1.2);
    EXPECT_TRUE(parseDecimal(span("1.2.3"), v, ParseExtent::Prefix, MantissaEnd::PastNumberEnd));
    EXPECT_EQ(v, 12.3);
}

TEST(TextToNumber, ExponentDigitsSaturate) {
    double v = 0;
    // 4294967297 wraps to 1 in 32 bits; saturated it is simply huge.
    EXPECT_TRUE(parseDecimal(span("1e4294967297"), v, ParseExtent::WholeText));
    EXPECT_EQ(v, HUGE_VAL);
    EXPECT_TRUE(parseDecimal(span("1e-4294967297"), v, ParseExtent::WholeText));
    EXPECT_EQ(bitsOf(v), bitsOf(0.0));
    EXPECT_TRUE(parseDecimal(span("-1e99999999999999999999999"), v, ParseExtent::WholeText));
    EXPECT_EQ(v, -HUGE_VAL);
    // A huge exponent against as many fraction digits.
    std::string balanced = "0." + std::string(3000, '0') + "15e3001";
    EXPECT_TRUE(parseDecimal(span(balanced), v, ParseExtent::WholeText));
    EXPECT_EQ(v, 1.5);
}

TEST(TextToNumber, LongMantissasStayExact) {
    double v = 0;
    // More digits than the big integer holds, still valid numbers.
    std::string ones = "1" + std::string(5000, '0');
    EXPECT_TRUE(parseDecimal(span(ones + "e-5000"), v, ParseExtent::WholeText));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(parseDecimal(span(ones), v, ParseExtent::WholeText));
    EXPECT_EQ(v, HUGE_VAL);
    std::string third = "0." + std::string(4000, '3');
    EXPECT_TRUE(parseDecimal(span(third), v, ParseExtent::WholeText));
    EXPECT_EQ(v, 1.0 / 3.0);
    // Halfway between 1 and the next double, then a non-zero digit far
    // beyond the kept digits: must round up, not to even.
    std::string half = "1.00000000000000011102230246251565404236316680908203125";
    EXPECT_TRUE(parseDecimal(span(half), v, ParseExtent::WholeText));
    EXPECT_EQ(v, 1.0);
    EXPECT_TRUE(parseDecimal(span(half + std::string(2000, '0') + "1"), v, ParseExtent::WholeText));
    EXPECT_EQ(v, 1.0000000000000002);
    // The smallest subnormal's halfway point rounds to even (zero); a hair
    // above it rounds up.
    EXPECT_TRUE(parseDecimal(span("2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328125e-324"), v, ParseExtent::WholeText));
    EXPECT_EQ(v, 0);
}

TEST(TextToNumber, IntegerParse) {
    struct Case {
        const char* text;
        int radix;
        double expected;
    } cases[] = {
        {"ff", 16, 255}, {"ff", 0, NAN}, {"0x", 0, NAN}, {"0x1A", 16, 26}, {"0x1A", 10, 0}, {"-ff", 16, -255},
        {"  -0", 10, -0.0}, {"123", 1, NAN}, {"123", 37, NAN}, {"z", 36, 35}, {"1e3", 10, 1},
        {"9007199254740993", 10, 9007199254740992.0},
        {"0x20000000000001", 0, 9007199254740992.0},   // 2^53 + 1: ties to even
        {"0x20000000000003", 0, 9007199254740996.0},   // 2^53 + 3: ties to even (up)
        {"0x200000000000011", 0, 144115188075855904.0},  // 2^57 + 17: above half, up
    };
    for (const Case& c : cases) {
        double got = parseInteger(span(c.text), c.radix, ParseExtent::Prefix);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.text;
        } else {
            EXPECT_EQ(bitsOf(got), bitsOf(c.expected)) << c.text << " radix " << c.radix;
        }
    }
    EXPECT_TRUE(std::isnan(parseInteger(span("12px"), 10, ParseExtent::WholeText)));
    EXPECT_EQ(parseInteger(span(" 12 "), 10, ParseExtent::WholeText), 12);
    // 2^94 + 2^41 + 1 in binary digits: above half a step (2^41 of 2^42), up.
    std::string bits = "1" + std::string(52, '0') + "1" + std::string(40, '0') + "1";
    EXPECT_EQ(parseInteger(span(bits), 2, ParseExtent::Prefix), std::ldexp(1.0 + std::ldexp(1.0, -52), 94));
    std::string hugeHex = "1" + std::string(300, '0');
    EXPECT_EQ(parseInteger(span(hugeHex), 16, ParseExtent::Prefix), HUGE_VAL);
}

// Random decimal texts of every length and exponent against glibc's strtod,
// which rounds correctly: short mantissas (the exact path), up to 19 digits
// (the 64-bit path), long ones and ones near halfway points (the exact
// big-integer comparison).
TEST(TextToNumber, TextsNearHalfwayAgreeWithStrtod) {
    // Up to 19 significant digits within a few units of the 19th digit of
    // the halfway point between two neighbouring doubles (and exactly on
    // it where 19 digits reach it): the cases the 64-bit product cannot
    // decide and the 128-bit one or the exact path must.
    std::mt19937_64 random(11);
    int failures = 0;
    for (int i = 0; i < 200000; i++) {
        uint64_t bits = (random() % 0x7FE0000000000000ull) + 0x0010000000000000ull;
        double low;
        std::memcpy(&low, &bits, sizeof low);
        long double halfway = (static_cast<long double>(low) + std::nextafter(low, HUGE_VAL)) / 2;
        char text[64];
        std::snprintf(text, sizeof text, "%.*Le", int(random() % 4) + 15, halfway);
        std::string t = text;
        if (i % 3 == 1) {
            // Move the last digit by one either way.
            size_t e = t.find('e');
            char& last = t[e - 1];
            last = last == '9' ? '8' : last == '0' ? '1' : char(last + (random() % 2 ? 1 : -1));
        }
        double ours = 0;
        ASSERT_TRUE(parseDecimal(span(t), ours, ParseExtent::WholeText)) << t;
        double theirs = std::strtod(t.c_str(), nullptr);
        if (bitsOf(ours) != bitsOf(theirs) && ++failures <= 10)
            ADD_FAILURE() << t << ": " << ours << " vs strtod " << theirs;
    }
    EXPECT_EQ(failures, 0);
}

TEST(TextToNumber, RandomTextsAgreeWithStrtod) {
    std::mt19937_64 random(5);
    int failures = 0;
    // A tenth of the texts under the sanitizers (each one of up to 1,500
    // digits is read twice there at tens of times the cost).
    const int texts = test::kSanitizedBuild ? 30000 : 300000;
    for (int i = 0; i < texts; i++) {
        std::string text;
        if (random() % 2) text.push_back('-');
        int digits;
        switch (i % 4) {
            case 0: digits = 1 + random() % 15; break;
            case 1: digits = 16 + random() % 4; break;
            case 2: digits = 20 + random() % 40; break;
            default: digits = 700 + random() % 500; break;
        }
        int point = static_cast<int>(random() % (digits + 1));
        for (int j = 0; j < digits; j++) {
            if (j == point) text.push_back('.');
            text.push_back(static_cast<char>('0' + random() % 10));
        }
        if (i % 8 == 7) {
            // A long run of zeros or nines: near a representable value or a
            // halfway point, where rounding is hardest.
            text.append(100 + random() % 300, random() % 2 ? '0' : '9');
            text.push_back(static_cast<char>('0' + random() % 10));
        }
        int exponent = static_cast<int>(random() % 700) - 350 - (i % 4 == 3 ? digits : 0);
        text += "e" + std::to_string(exponent);
        double ours = 0;
        ASSERT_TRUE(parseDecimal(span(text), ours, ParseExtent::WholeText)) << text;
        double theirs = std::strtod(text.c_str(), nullptr);
        if (bitsOf(ours) != bitsOf(theirs) && ++failures <= 10) {
            ADD_FAILURE() << text.substr(0, 80) << "...: " << ours << " vs strtod " << theirs;
        }
    }
    EXPECT_EQ(failures, 0);
}

// The short plain forms (sign, up to 19 digits with a point anywhere, an
// exponent) against std::from_chars on the whole text: random mantissas
// and exponents, every point position, leading and trailing zeros, and the
// hard cases of the short forms: 2^53 and its neighbours (ties at 19
// digits), the edges of the exactly representable powers of ten, the
// largest and smallest doubles and the subnormal range, and texts whose 19
// digits sit on or next to a halfway point between two doubles. The 16-bit
// path reads the same texts (no fast form there) and must agree.
TEST(TextToNumber, ShortPlainFormsAgreeWithFromChars) {
    std::vector<std::string> texts = {
        "0", "-0", "0.0", "-0.000", "00000000000000000001", "9007199254740992", "9007199254740993",
        "9007199254740994", "9007199254740995", "18014398509481985", "1e22", "1e23", "9e22", "9.999999999999999e22",
        "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "2.2250738585072014e-308",
        "2.2250738585072011e-308", "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
        "1e308", "1e309", "1e-400", "123456789012345678e-10", "1234567890123456789", "0.1", "0.2", "0.3",
        "3.141592653589793", "2.718281828459045e0", "1.e5", ".5e-3", "-.25", "5.", "0.000001", "1E+2", "1e-0",
        "7.2057594037927933e16", "4.35679146063e-320", "8.98846567431158e307", "123.456e-999999",
        "123.456e999999",
    };
    std::mt19937_64 random(23);
    for (int i = 0; i < 200000; i++) {
        int digits = 1 + int(random() % 19);
        std::string mantissa;
        for (int j = 0; j < digits; j++)
            mantissa.push_back(char('0' + random() % 10));
        if (i % 5 == 0)
            mantissa.replace(0, size_t(random() % digits), random() % 2 ? "0" : "");
        size_t point = random() % (mantissa.size() + 2);
        std::string text = random() % 3 == 0 ? "-" : "";
        if (point <= mantissa.size())
            text += mantissa.substr(0, point) + "." + mantissa.substr(point);
        else
            text += mantissa;
        if (i % 4)
            text += (random() % 2 ? "e" : "E") + std::to_string(int(random() % 700) - 350);
        texts.push_back(text);
    }
    // Halfway points between neighbouring doubles at 17 to 19 digits, and
    // one unit of the last digit either side.
    for (int i = 0; i < 50000; i++) {
        uint64_t bits = (random() % 0x7FE0000000000000ull) + 0x0010000000000000ull;
        double low;
        std::memcpy(&low, &bits, sizeof low);
        long double halfway = (static_cast<long double>(low) + std::nextafter(low, HUGE_VAL)) / 2;
        char text[64];
        std::snprintf(text, sizeof text, "%.*Le", 16 + int(random() % 3), halfway);
        std::string t = text;
        texts.push_back(t);
        size_t e = t.find('e');
        char& last = t[e - 1];
        last = last == '9' ? '8' : last == '0' ? '1' : char(last + (random() % 2 ? 1 : -1));
        texts.push_back(t);
    }
    int failures = 0;
    for (const std::string& t : texts) {
        double theirs = 0;
        auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), theirs);
        if (error == std::errc::result_out_of_range)
            theirs = std::strtod(t.c_str(), nullptr);  // from_chars leaves the value unset there
        else
            ASSERT_TRUE(error == std::errc() && end == t.data() + t.size()) << t;
        double ours = 0;
        ASSERT_TRUE(parseDecimal(span(t), ours, ParseExtent::WholeText)) << t;
        std::u16string wide(t.begin(), t.end());
        double wideResult = 0;
        ASSERT_TRUE(parseDecimal(TextSpan::utf16(wide.data(), wide.size()), wideResult, ParseExtent::Prefix)) << t;
        if ((bitsOf(ours) != bitsOf(theirs) || bitsOf(wideResult) != bitsOf(theirs)) && ++failures <= 10)
            ADD_FAILURE() << t << ": " << ours << " (16-bit " << wideResult << ") vs from_chars " << theirs;
    }
    EXPECT_EQ(failures, 0);
}


// The 8-bit texts' one-pass form reads digit runs and the exponent eight
// bytes at a time, from the text's last eight bytes near its end: texts of
// every length around those edges, and ones it must refuse (a stray unit in
// or after the exponent, an exponent of seven digits, more than 19 digits,
// an embedded NUL), give what the 16-bit parse (which has no such form)
// gives, in both extents.
TEST(TextToNumber, DigitRunsAtTextEdgesAgreeWithWideParse) {
    std::vector<std::string> texts = {
        "1", "12", "1234567", "12345678", "123456789", "1.5", "1.2345678", "1.23456789", "12345678.9",
        "0.12345678", "0.123456789012345678", "0.1234567890123456789", "0.12345678901234567890",
        "1234567890123456789.5", "1e5", "1e+5", "1e-5", "1.5e12", "1.5e123456", "1.5e1234567", "1.5e-123456",
        "12345678e1", "1.2345678e1", "1.2345678e12", "1.5e1x", "1.5e1 ", "1.5e", "1.5e+", "1.5ex", "1.5e1.2",
        "1.5e1e1", "9.87654321e-7", "9.8765432e-07", "1e0000001", "1e000001", "1.2.3", "12345678.12345678x",
        std::string("1.25e1\0" "9", 8), std::string("12345\0" "678", 9), "00000000.00000000", "-0.00000001",
        "+12345678.87654321", ".12345678", "5.", "123456789012.1234567e-3", "1234567890123456.78",
    };
    // Every length from 1 to 24 of digits, with the point and an exponent
    // moved through them.
    std::string digits = "918273645546372819123456";
    for (size_t n = 1; n <= digits.size(); n++) {
        for (size_t point = 0; point <= n; point += 3) {
            std::string m = digits.substr(0, point) + "." + digits.substr(point, n - point);
            texts.push_back(m);
            texts.push_back(m + "e7");
            texts.push_back(m + "E-12");
            texts.push_back(m + "e+123");
        }
    }
    for (const std::string& t : texts) {
        std::u16string wide(t.begin(), t.end());
        for (ParseExtent extent : {ParseExtent::WholeText, ParseExtent::Prefix}) {
            double narrow = 0, wideResult = 0;
            bool narrowOk = parseDecimal(span(t), narrow, extent);
            bool wideOk = parseDecimal(TextSpan::utf16(wide.data(), wide.size()), wideResult, extent);
            ASSERT_EQ(narrowOk, wideOk) << t;
            if (narrowOk) {
                EXPECT_EQ(bitsOf(narrow), bitsOf(wideResult)) << t;
            }
        }
    }
}

// The 8-bit texts' plain form finds the integer digits and the point in the
// first eight bytes and the exponent in the last eight, then reads the
// fraction between them: random texts of 1 to 30 units over the units a
// number is made of (and a stray one) must give what the 16-bit parse,
// which has no such form, gives in both extents, and every whole-text
// number strtod reads to its end must have strtod's value. The listed cases
// sit at the form's edges: 19 and 20 digits, powers of ten at the ends of
// the table of the 64-bit product and just past them, leading zeros, a
// point with no digits on one side, signs, blanks, hex, "Infinity".
TEST(TextToNumber, PlainFormEdgesAgreeWithStrtodAndWideParse) {
    std::vector<std::string> texts = {
        "1234567890123456789", "12345678901234567890", "1.234567890123456789", "1.2345678901234567890",
        "-9999999999999999999", "9999999999999999999e-19", "0.000000000000000000001", "0000000000000000001.5",
        "00000000000000000000.5", "1e-348", "1e-349", "9.9e-349", "1e347", "1e348", "1.7976931348623157e308",
        "4.9e-324", "2e-324", "1e-325", "5e-324", "-1e-400", "1e400", ".5", "5.", "-.5", "+5.", ".", "-.",
        "+.e1", ".e1", "5.e-1", "-5.E+1", "+-5", "--5", "5-", "5+", "5e--1", "5e+-1", "5ee1", "5e1e", "e", "E5",
        "-", "+", " 5", "5 ", " 5 ", "\t1.5e3\n", "0x10", "-0x10", "0x1p3", "Infinity", "-Infinity", "+Infinity",
        "Infinity1", "inf", "nan", "1e-0", "1e+0", "0e999999", "0.0e-999999", "-0e5", "1.5e0000000000000000001",
        "123456.e7", "1234567.", "12345678.", "1234567.e1", "9007199254740993", "9007199254740993e-16",
        "0.30000000000000004", "2.2250738585072011e-308", "2.2250738585072012e-308",
    };
    std::mt19937_64 random(31);
    const char kUnits[] = "0123456789012345678901234567890123456789..eE+-#";
    for (int i = 0; i < 200000; i++) {
        std::string t;
        const int length = 1 + int(random() % 30);
        for (int j = 0; j < length; j++)
            t.push_back(kUnits[random() % (sizeof kUnits - 1)]);
        texts.push_back(t);
    }
    // Well-formed texts of 1 to 19 digits around the head's and the tail's
    // eight bytes: each of the first 24 units in turn a stray one.
    for (int i = 0; i < 20000; i++) {
        std::string t = random() % 2 ? "-" : "";
        const int digits = 1 + int(random() % 19);
        const int point = int(random() % (digits + 1));
        for (int j = 0; j < digits; j++) {
            if (j == point) t.push_back('.');
            t.push_back(char('0' + random() % 10));
        }
        if (random() % 2) t += "e" + std::to_string(int(random() % 800) - 400);
        texts.push_back(t);
        const size_t stray = random() % t.size();
        std::string spoiled = t;
        spoiled[stray] = "#.e-"[random() % 4];
        texts.push_back(spoiled);
    }
    int failures = 0;
    for (const std::string& t : texts) {
        std::u16string wide(t.begin(), t.end());
        for (ParseExtent extent : {ParseExtent::WholeText, ParseExtent::Prefix}) {
            double narrow = 0, wideResult = 0;
            const bool narrowOk = parseDecimal(span(t), narrow, extent);
            const bool wideOk = parseDecimal(TextSpan::utf16(wide.data(), wide.size()), wideResult, extent);
            if ((narrowOk != wideOk || (narrowOk && bitsOf(narrow) != bitsOf(wideResult))) && ++failures <= 10)
                ADD_FAILURE() << t << ": " << narrowOk << " " << narrow << " vs 16-bit " << wideOk << " " << wideResult;
        }
        // strtod takes hex, "inf" and "nan" and leading blanks, which this
        // grammar does not; elsewhere a text it reads to the end is a number.
        if (t.find_first_of("xXpPnNiI \t\n") != std::string::npos)
            continue;
        char* end = nullptr;
        const double theirs = std::strtod(t.c_str(), &end);
        if (end != t.c_str() + t.size())
            continue;
        double ours = 0;
        const bool ok = parseDecimal(span(t), ours, ParseExtent::WholeText);
        if ((!ok || bitsOf(ours) != bitsOf(theirs)) && ++failures <= 10)
            ADD_FAILURE() << t << ": " << ok << " " << ours << " vs strtod " << theirs;
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace tuvo
