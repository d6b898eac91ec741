/*
 * Checks that a UTF-16 buffer ends its text with a zero unit and gives up its storage when
 * assigned nothing, and that UTF-8 and legacy bytes convert as expected, malformed and wide input
 * included.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "player/text/Utf16Buffer.h"

namespace tuvo {
namespace {

TEST(Utf16Buffer, AssignAndRelease) {
    Utf16Buffer buffer;
    buffer.assign(u"abc", 3);
    ASSERT_EQ(buffer.length, 3);
    EXPECT_EQ(buffer.units[3], 0);
    EXPECT_EQ(std::u16string(buffer.units), u"abc");
    buffer.assign(u"", 0);
    EXPECT_EQ(buffer.length, 0);
    EXPECT_EQ(buffer.units, nullptr);
}

TEST(Utf16Buffer, FromUtf8) {
    struct Case {
        const char* utf8;
        std::u16string units;
    } cases[] = {
        {"", u""},
        {"plain", u"plain"},
        {"\xC3\xA9\xF0\x9F\x98\x80", u"\u00E9\U0001F600"},  // a 4-byte sequence is a surrogate pair
        {"a\xFF" "b", u"a\u00FF" "b"},                       // a malformed byte reads as Latin-1
    };
    for (const Case& c : cases) {
        Utf16Buffer buffer;
        buffer.fromUtf8(reinterpret_cast<const uint8_t*>(c.utf8), std::strlen(c.utf8));
        // Units may be null when there is no text, so an empty literal stands in. Building the
        // string from the stored length also checks that length.
        EXPECT_EQ(std::u16string(buffer.units ? buffer.units : u"", size_t(buffer.length)), c.units) << c.utf8;
    }
}

TEST(Utf16Buffer, LegacyBytes) {
    // No double-byte code page on the test machines: every byte is a unit.
    const uint8_t bytes[] = {'a', 0x82, 0xA0, 'z'};
    // Start 1 and count 3 skip the 'a' and take 0x82, 0xA0 and 'z'.
    char16_t* units = legacyBytesToUtf16(bytes, 1, 3);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(std::u16string(units), u"\u0082\u00A0z");
    std::free(units);

    const char16_t wide[] = {u'a', 0x3042, u'b'};
    uint8_t* out = utf16ToLegacyBytes(wide, 0, 3);
    ASSERT_NE(out, nullptr);
    // 0x3042 does not fit one byte and comes out high byte first, 0x30 then 0x42, so three units
    // give four bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), std::string("a\x30\x42" "b"));
    std::free(out);
}

}  // namespace
}  // namespace tuvo
