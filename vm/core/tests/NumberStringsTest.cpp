/*
 * Checks the functions that turn numbers into the VM's String objects, from the general conversion
 * by mode to the integer and radix forms. Most results are copied into a std::string and compared
 * as text. Where a shared string or null is expected, the returned pointer itself is compared.
 */
#include <cmath>

#include "vm/core/NumberStrings.h"
#include "vm/core/tests/CoreTestSupport.h"

namespace tuvo::test {
namespace {

class NumberStringsTest : public CoreTest {
protected:
    // The cast keeps only the low byte of each character, which is enough for number texts because
    // they are ASCII.
    std::string text(const String* s) {
        std::string out;
        for (int32_t i = 0; i < s->length(); i++)
            out.push_back(static_cast<char>(s->charAt(i)));
        return out;
    }
};

// The digits themselves are checked against node in NumberTextTableTest;
// here the strings they become.
TEST_F(NumberStringsTest, MakesAsciiStrings) {
    struct Case {
        int mode, digits;
        double x;
        const char* expected;
    } cases[] = {
        {0, 15, 0.1, "0.1"},
        {0, 15, -0.0, "0"},
        {0, 15, 1e21, "1e+21"},
        {0, 15, INFINITY, "Infinity"},
        {0, 15, -INFINITY, "-Infinity"},
        {0, 15, NAN, "NaN"},
        {1, 2, 123.456, "123.46"},
        {2, 2, 123.456, "1.2e+2"},
        {3, 1, 1.5, "1.5e+0"},
        {0, 15, 7, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        String* s = doubleToString(core.get(), c.mode, c.digits, c.x);
        EXPECT_EQ(text(s), c.expected);
        EXPECT_TRUE(s->is8Bit());
        EXPECT_TRUE(s->isAscii());
    }
    // Compares pointers: a single digit must be the core's shared one-character string, not a new
    // string with the same text.
    EXPECT_EQ(numberToString(core.get(), 7), core->charString('7'));
    EXPECT_EQ(text(numberToString(core.get(), 0.30000000000000004)), "0.30000000000000004");
    EXPECT_EQ(text(int64ToString(core.get(), INT64_MIN)), "-9223372036854775808");
    // Read as unsigned, -1 is 64 one bits, which makes sixteen hex digits.
    EXPECT_EQ(text(int64ToString(core.get(), -1, 16, IntegerSign::Unsigned)), "ffffffffffffffff");
    // A radix out of range gives the shared empty string here, but null from doubleToStringRadix
    // below, so callers must test for each in its own way.
    EXPECT_EQ(int64ToString(core.get(), 5, 1), core->emptyString());
    EXPECT_EQ(text(int32ToString(core.get(), -42)), "-42");
    EXPECT_EQ(text(int32ToString(core.get(), -1, IntegerSign::Unsigned)), "4294967295");
    EXPECT_EQ(text(doubleToStringRadix(core.get(), 2, 2.5)), "10");
    EXPECT_EQ(text(doubleToStringRadix(core.get(), 16, 255)), "ff");
    // The fraction is dropped before the sign is written, so -0.5 becomes "0" and not "-0".
    EXPECT_EQ(text(doubleToStringRadix(core.get(), 2, -0.5)), "0");
    EXPECT_EQ(doubleToStringRadix(core.get(), 37, 1), nullptr);
    // A number text reads back through the string's own parse.
    EXPECT_EQ(doubleToString(core.get(), 0, 15, 123.456)->toNumber(), 123.456);
}

}  // namespace
}  // namespace tuvo::test
