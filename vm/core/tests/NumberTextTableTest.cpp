// Checks number to text and text to number against tables that node wrote
// (generate-number-tables.js). Rows where this VM's rules differ from
// ECMAScript carry a tag naming the rule; see the generator for each rule.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vm/core/NumberToText.h"
#include "vm/core/TextToNumber.h"
#include "vm/core/tests/DoubleBits.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

using test::bitsOf;

using Row = std::vector<std::string>;

// Reads a tab-separated table into rows of text fields. An unreadable file is reported here but
// still returns an empty table; the callers' checks on the number of rows then end the test.
std::vector<Row> readTable(const char* name) {
    std::string path = tuvo::test::testDataPath("TUVO_CORE_TEST_DATA") + "/" + name;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        Row row;
        size_t start = 0;
        // Splits at every tab and keeps empty fields, so a column keeps its index: two tabs in a
        // row give an empty field between them. The text after the last tab is the final field.
        for (;;) {
            size_t tab = line.find('\t', start);
            row.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

// The tables hold doubles as hex bit patterns, so 3ff0000000000000 is 1.0. No decimal parsing is
// involved, and negative zero and subnormals arrive unchanged.
double fromHexBits(const std::string& hex) {
    uint64_t bits = std::strtoull(hex.c_str(), nullptr, 16);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Decodes the table's escapes: \uXXXX, \\ and \e (the empty text).
std::u16string decodeText(const std::string& s) {
    std::u16string out;
    // Only a field that is exactly \e means the empty text; within a longer field the two
    // characters are taken literally.
    if (s == "\\e") return out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'u') {
            out.push_back(static_cast<char16_t>(std::strtoul(s.substr(i + 2, 4).c_str(), nullptr, 16)));
            i += 5;
        } else if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
            out.push_back(u'\\');
            i++;
        } else {
            // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; where char is
            // signed, a direct cast would give 0xFFE9.
            out.push_back(static_cast<unsigned char>(s[i]));
        }
    }
    return out;
}

// Mismatches are reported one by one up to a limit, then counted.
struct Failures {
    int count = 0;
    void add(const std::string& message) {
        // The count goes on past the limit, so the final check for zero still sees every mismatch.
        if (++count <= 25) ADD_FAILURE() << message;
    }
};

std::string format(int mode, int digits, double x) {
    char out[kNumberTextCapacity];
    int length = doubleToString(mode, digits, x, out);
    EXPECT_EQ(length, static_cast<int>(std::strlen(out)));
    return std::string(out, length);
}

// The digits of a text such as "-1.2345e-7" without sign, point and
// exponent, and its decimal exponent as in 0.d1d2... x 10^k.
void splitDecimal(const std::string& text, std::string& digits, int& k) {
    // For "-1.2345e-7" the mantissa without its sign has one integer digit, the digits are 12345,
    // and k is 1 - 0 - 7 = -6, that is 0.12345 x 10^-6.
    std::string mantissa = text;
    int exponent = 0;
    size_t e = text.find('e');
    if (e != std::string::npos) {
        mantissa = text.substr(0, e);
        exponent = std::atoi(text.c_str() + e + 1);
    }
    if (!mantissa.empty() && mantissa[0] == '-') mantissa.erase(0, 1);
    size_t point = mantissa.find('.');
    int integerDigits = static_cast<int>(point == std::string::npos ? mantissa.size() : point);
    digits.clear();
    for (char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    // Each leading zero removed lowers k by one: "0.0012" gives the digits 00012, three zeros go,
    // and k is 1 - 3 = -2. The last digit is always kept, so zero stays "0".
    size_t lead = 0;
    while (lead + 1 < digits.size() && digits[lead] == '0') lead++;
    digits.erase(0, lead);
    k = integerDigits - static_cast<int>(lead) + exponent;
}

// The first p digits of an expansion, rounded half up, with its exponent.
void roundDigits(std::string digits, int k, size_t p, std::string& out, int& outK) {
    if (digits.size() <= p) {
        out = digits;
        outK = k;
        return;
    }
    // For rounding half up the next digit decides alone, since whatever follows it cannot change
    // which side of the half the value is on.
    bool up = digits[p] >= '5';
    digits.resize(p);
    if (up) {
        int i = static_cast<int>(p) - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        // All kept digits were nines, so the carry makes a new leading 1. For 996 with p = 2, "99"
        // turns into "00", then "100", is cut to "10", and k goes from 3 to 4.
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            k++;
        } else {
            digits[i]++;
        }
    }
    out = digits;
    outK = k;
}

TEST(NumberTextTable, NumberToTextMatchesNode) {
    std::vector<Row> rows = readTable("number-to-text.tsv");
    // A table cut short would otherwise pass with few or no rows compared.
    ASSERT_GT(rows.size(), 1000u);
    Failures failures;
    for (const Row& row : rows) {
        // The fields are the bits, mode, digits, tag, expected text, and node's own text, which
        // holds the exact expansion in subnormal rows.
        ASSERT_EQ(row.size(), 6u);
        double x = fromHexBits(row[0]);
        int mode = std::atoi(row[1].c_str());
        int digits = std::atoi(row[2].c_str());
        const std::string& tag = row[3];
        std::string ours = format(mode, digits, x);
        std::string where = "bits " + row[0] + " mode " + row[1] + " digits " + row[2] + " tag " + tag + ": ";
        if (tag == "subnormal") {
            // Reads back exactly, and its digits are the exact expansion
            // rounded to as many digits as it has.
            if (bitsOf(std::strtod(ours.c_str(), nullptr)) != bitsOf(x)) {
                failures.add(where + ours + " does not read back");
                continue;
            }
            std::string oursDigits, exact, rounded;
            int oursK, exactK, roundedK;
            // Both texts are brought to the same form, digits and exponent, so a difference in
            // layout does not count as a mismatch.
            splitDecimal(ours, oursDigits, oursK);
            splitDecimal(row[5], exact, exactK);
            roundDigits(exact, exactK, oursDigits.size(), rounded, roundedK);
            if (rounded != oursDigits || roundedK != oursK) failures.add(where + ours + " vs exact " + row[5]);
        } else if (ours != row[4]) {
            failures.add(where + "got " + ours + ", expected " + row[4] + " (node " + row[5] + ")");
        }
    }
    EXPECT_EQ(failures.count, 0);
}

TEST(NumberTextTable, RadixTextMatchesExactIntegerPart) {
    std::vector<Row> rows = readTable("radix-to-text.tsv");
    ASSERT_GT(rows.size(), 100u);
    Failures failures;
    for (const Row& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        double x = fromHexBits(row[0]);
        int radix = std::atoi(row[1].c_str());
        char out[kRadixTextCapacity];
        int length = doubleToStringRadix(radix, x, out);
        // The length is negative for a refused radix, so it is raised to 0 before it is used as a
        // string size.
        if (std::string(out, length > 0 ? length : 0) != row[2]) {
            failures.add("bits " + row[0] + " radix " + row[1] + ": got " + out + ", expected " + row[2]);
        }
    }
    EXPECT_EQ(failures.count, 0);
}

// The kind column picks the parser. Besides "number" and "float", a kind has its radix from the
// fifth character on, so it must be at least four characters long.
double parseWith(const std::string& kind, TextSpan text) {
    if (kind == "number") return toNumber(text);
    if (kind == "float") {
        double value;
        // A failed parse becomes NaN, which lets the caller treat a refusal like any other result.
        return parseDecimal(text, value, ParseExtent::Prefix) ? value : canonicalNaN();
    }
    return parseInteger(text, std::atoi(kind.c_str() + 4), ParseExtent::Prefix);
}

TEST(NumberTextTable, TextToNumberMatchesNode) {
    std::vector<Row> rows = readTable("text-to-number.tsv");
    ASSERT_GT(rows.size(), 1000u);
    Failures failures;
    for (const Row& row : rows) {
        ASSERT_EQ(row.size(), 5u);
        const std::string& kind = row[0];
        std::u16string text = decodeText(row[1]);
        bool expectNaN = row[2] == "NaN";
        // For a NaN row the 0 is only a filler, since that branch checks with isnan and does not
        // compare bits.
        double expected = expectNaN ? 0 : fromHexBits(row[2]);
        std::string where = kind + " \"" + row[1] + "\" tag " + row[3] + ": ";

        // Both widths of string give the same answer.
        std::vector<double> results;
        results.push_back(parseWith(kind, TextSpan::utf16(text.data(), text.size())));
        // A single character above 0xFF rules out the narrow run. The narrow copy is still filled
        // with cut-off characters in that case, but it is not used.
        bool narrowable = true;
        std::string narrow;
        for (char16_t c : text) {
            narrowable &= c <= 0xFF;
            narrow.push_back(static_cast<char>(c));
        }
        if (narrowable) results.push_back(parseWith(kind, TextSpan::narrow(narrow.data(), narrow.size())));

        for (double got : results) {
            char gotText[kNumberTextCapacity];
            // This text with up to 17 digits serves the failure messages only; the comparison uses
            // the double itself.
            doubleToString(0, 17, got, gotText);
            if (expectNaN) {
                if (!std::isnan(got)) failures.add(where + "got " + gotText + ", expected NaN");
            } else if (row[3] == "floatAccumulation") {
                // Rounded once per digit: close to the exact value, not exact.
                // Near the top of the range the drift may reach infinity.
                double limit = 1.7976931348623157e308 * (1 - 1e-12);
                // Two infinities of the same sign have a NaN difference and would fail the
                // tolerance test below, so values at the top of the range are accepted here first.
                bool bothHuge = std::fabs(got) >= limit && std::fabs(expected) >= limit &&
                                std::signbit(got) == std::signbit(expected);
                // The tolerance is relative: an expected 1e20 may be off by 1e8. Written as a
                // negated <=, the test also fails when got is NaN, which a plain > would let
                // through.
                if (!bothHuge && !(std::fabs(got - expected) <= std::fabs(expected) * 1e-12)) {
                    failures.add(where + "got " + gotText + ", too far from node's value");
                }
            } else if (bitsOf(got) != bitsOf(expected)) {
                // Comparing bits also tells -0 from 0, which == would treat as equal.
                failures.add(where + "got " + gotText + " (" + std::to_string(bitsOf(got)) + "), expected bits " + row[2]);
            }
        }
    }
    EXPECT_EQ(failures.count, 0);
}

}  // namespace
}  // namespace tuvo
