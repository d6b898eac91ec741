// The player's 8-bit string: growth, the printf subset, numbers and edits.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "player/base/CStringHelpers.h"
#include "player/base/ZarvelString.h"

namespace tuvo {
namespace {

// Capacity counts the terminator. From a capacity of 1, one appended char ends at 257 and a
// three-char append at 260, so the two calls are pinned separately.
TEST(ZarvelString, GrowthFollowsTheAppendRule) {
    ZarvelString s;
    s.assign("", 0);
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.capacity(), 1);  // the shared empty buffer
    s.appendChar('x');
    EXPECT_EQ(s.capacity(), 257);

    ZarvelString t;
    t.assign("", 0);
    t.append("abc");
    EXPECT_EQ(t.capacity(), 260);

    std::string filler(2047, 'a');
    ZarvelString big(filler.c_str());  // assignment allocates length + 1
    ASSERT_EQ(big.length(), 2047);
    ASSERT_EQ(big.capacity(), 2048);
    big.appendChar('b');
    // The 2048 bytes are full with 2047 chars and the terminator, so one more char forces growth.
    // The new capacity is 2048 plus half of it, not the 256 or so that small strings gain.
    EXPECT_EQ(big.capacity(), 3072);
    EXPECT_EQ(big.length(), 2048);
    EXPECT_EQ(big[2047], 'b');
}

TEST(ZarvelString, AssignReusesAndStopsAtNul) {
    ZarvelString s("hello world");
    int32_t cap = s.capacity();
    // A length of -1 takes the text up to its terminator. The unchanged capacity shows that the
    // larger buffer was kept.
    s.assign("hey", -1);
    EXPECT_EQ(s.capacity(), cap);
    EXPECT_STREQ(s.c_str(), "hey");
    s.assign("ab\0cd", 5);
    EXPECT_EQ(s.length(), 2);
    // Source and destination share one buffer, and the first byte copied overwrites the old
    // terminator. The count must bound the copy, since a search for the terminator could run on
    // into the new text.
    s.appendBytes(s.c_str(), 2);  // appending itself
    EXPECT_STREQ(s.c_str(), "abab");
}

// The printf subset against a table; an unknown specifier drops itself and
// consumes no argument.
// The formats reach format() as variables: the subset's own specifiers
// (%b, %q, %2, %3) are not printf's, which the compiler would check.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
TEST(ZarvelString, PrintfSubset) {
    auto fmt = [](auto... args) {
        ZarvelString s;
        s.format(args...);
        // The copy is needed because s and its buffer end with the lambda.
        return std::string(s.c_str());
    };
    // The sixteen digits for -1 show that %x widens an int to 64 bits with its sign.
    EXPECT_EQ(fmt("%d|%x|%c|%b%b|%%", -7, -1, 'z', 1, 0), "-7|ffffffffffffffff|z|tf|%");
    // %2 pads to two characters but never cuts: 7 gains a zero, while 123 and -5 are already wide
    // enough.
    EXPECT_EQ(fmt("%2 %2 %2", 7, 123, -5), "07 123 -5");
    EXPECT_EQ(fmt("[%q%d]", 42), "[42]");
    const char* volatile none = nullptr;
    ZarvelString withNull;
    withNull.appendFormat("%s/", "a");
    withNull.appendFormat("%s", none);  // no text: nothing
    EXPECT_STREQ(withNull.c_str(), "a/");
    EXPECT_EQ(fmt("%3|%3", "abcdef", "x"), "abc|x");  // stops at the terminator
    // 2147483648 is one above the largest 32-bit int, so a whole double must not be printed by way
    // of int32_t.
    EXPECT_EQ(fmt("%f %f", 0.5, 2147483648.0), "0.5 2147483648");
    EXPECT_EQ(fmt("end%"), "end");
}
#pragma GCC diagnostic pop

TEST(ZarvelString, IntegersInEveryRadix) {
    // Radix 16 prints the two's complement bits, so -255 is 2^64 - 255, while radix 10 prints a
    // sign. INT64_MIN is there because its magnitude does not fit int64_t. Radixes 1 and 37 lie
    // just outside 2 to 36 and append nothing.
    const struct {
        int64_t value;
        int32_t radix;
        const char* text;
    } kCases[] = {
        {-255, 16, "ffffffffffffff01"}, {-255, 10, "-255"}, {0, 2, "0"}, {255, 2, "11111111"},
        {35, 36, "z"}, {INT64_MIN, 10, "-9223372036854775808"}, {INT64_MAX, 10, "9223372036854775807"},
        {5, 37, ""}, {5, 1, ""},
    };
    for (const auto& c : kCases) {
        ZarvelString s;
        s.assign("", 0);
        s.appendInteger(c.value, c.radix);
        EXPECT_STREQ(s.c_str(), c.text) << c.value << " radix " << c.radix;
    }
}

TEST(ZarvelString, SubstringCharCodeAndCase) {
    ZarvelString s("abcdef");
    EXPECT_STREQ(s.substring(2, -1).c_str(), "cdef");
    // The second argument is an end index, not a count: two chars from 4 would have been "ef". An
    // empty range gives a string without a buffer.
    EXPECT_FALSE(s.substring(4, 2).hasBuffer());
    EXPECT_FALSE(s.substring(6, -1).hasBuffer());
    EXPECT_EQ(s.charCodeAt(0), 'a');
    EXPECT_TRUE(std::isnan(s.charCodeAt(6)));
    ZarvelString h("\xE9X");
    // Bytes read as signed: 0xE9 is 233, and 233 - 256 is -23.
    EXPECT_EQ(h.charCodeAt(0), -23);
    ZarvelString m("MiXeD 123");
    m.toLowerAscii();
    EXPECT_STREQ(m.c_str(), "mixed 123");
    ZarvelString empty;
    EXPECT_TRUE(empty.lessThan(s));
    // A string without a buffer sorts before "abcdef" but not before an empty one.
    EXPECT_FALSE(empty.lessThan(ZarvelString("")));
}

TEST(ZarvelString, EscapingAndPercentEncoding) {
    ZarvelString s;
    s.assign("", 0);
    s.appendEscaped("a b/c", 6, 1, ZarvelString::EscapedBytes::Utf8);
    EXPECT_STREQ(s.c_str(), "a+b%2Fc");
    OwnedCString enc(percentEncodeUtf8("a\xC3\xA9 b", false));
    EXPECT_STREQ(enc.get(), "a%C3%A9 b");
    // With true a space becomes %20, where false left it alone and appendEscaped wrote a plus.
    OwnedCString strict(percentEncodeUtf8("a-b c.d", true));
    EXPECT_STREQ(strict.get(), "a-b%20c.d");
    OwnedCString cut(percentEncodeUtf8("x\xC3", false));
    EXPECT_STREQ(cut.get(), "x");  // a truncated sequence ends it
}

TEST(CStringHelpers, PrefixesAndSearch) {
    const char* t = "HTTPS://x";
    EXPECT_EQ(skipPrefixNoCase(t, "https:"), t + 6);
    EXPECT_EQ(skipPrefixNoCase("http", "https:"), nullptr);
    EXPECT_NE(skipSpaceAndPrefixNoCase("  \tApp:/x", "app:"), nullptr);
    EXPECT_TRUE(equalsNoCaseAscii("Zarvel", "zARVEL"));
    EXPECT_LT(compareNoCaseAscii("abc", "ABD"), 0);
    EXPECT_EQ(indexOfChar("a/b", '/'), 1);
    EXPECT_EQ(indexOfChar(nullptr, '/'), -1);
    EXPECT_STREQ(findCStringNoCase("xxHeLLo", "hello"), "HeLLo");
    EXPECT_EQ(parseDecimalInt("-42z"), -42);
    // Text without digits gives 0, so the result alone cannot tell it from a real zero.
    EXPECT_EQ(parseDecimalInt("z"), 0);
    uint8_t b = 0;
    // The result counts the hex digits accepted before the first bad one, so only 2 means a whole
    // byte.
    EXPECT_EQ(decodeHexPair("4a", &b), 2);
    EXPECT_EQ(b, 0x4a);
    EXPECT_EQ(decodeHexPair("4z", &b), 1);
    EXPECT_EQ(decodeHexPair("z4", &b), 0);
}

}  // namespace
}  // namespace tuvo
