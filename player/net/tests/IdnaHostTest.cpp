// The ASCII form of host names: Punycode against python's punycode codec,
// the preparation's own small tables case by case, and the refusals of the
// host rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/net/IdnaHost.h"
#include "player/net/tests/NetScriptTestHost.h"

namespace tuvo {
namespace {

// The result, or "error N" with the detailed code.
std::string convert(const std::u16string& host) {
    char out[kIdnaOutputBytes];
    int32_t length = sizeof out, error = -1;
    int32_t rc = idnaToASCII(host.data(), int32_t(host.size()), out, &length, &error);
    if (rc != kIdnaOk)
        return "error " + std::to_string(rc == kIdnaFailed ? error : rc);
    return std::string(out, size_t(length));
}

// Labels that the preparation leaves as they are (no A, no U+00A0, no
// Hangul, nothing in U+0080..U+00A0, no U+05BE, no character the host
// rules refuse): each comes out as "xn--" and python's RFC 3492 Punycode
// of it, upper-case letters kept, or, when that is longer than 63, is
// refused with 303.
TEST(IdnaHost, UntouchedLabelsAreThePunycodeOfPython) {
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1103515245u + 12345u; };
    const uint32_t ranges[][2] = {{'B', 'Z'}, {'a', 'z'}, {'0', '9'},     {0xA1, 0x2FF}, {0x370, 0x5BD},
                                  {0x5C0, 0x6FF}, {0x3041, 0x30FF}, {0x4E00, 0x9FFF}, {0x10400, 0x1044F}};
    std::vector<std::u16string> labels;
    std::string input;
    for (int n = 0; n < 300; ++n) {
        std::u16string label;
        std::string utf8;
        int length = 1 + int(next() >> 16) % 24;
        bool wide = false;
        for (int k = 0; k < length; ++k) {
            const uint32_t* r = ranges[(next() >> 16) % 9];
            uint32_t c = r[0] + (next() >> 12) % (r[1] - r[0] + 1);
            wide = wide || c >= 0x80;
            if (c >= 0x10000) {
                label.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
                label.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                label.push_back(char16_t(c));
            }
            uint8_t bytes[4];
            int b = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
            if (b == 1) {
                bytes[0] = uint8_t(c);
            } else {
                for (int i = b - 1; i > 0; --i, c >>= 6)
                    bytes[i] = uint8_t(0x80 | (c & 0x3F));
                bytes[0] = uint8_t((b == 2 ? 0xC0 : b == 3 ? 0xE0 : 0xF0) | c);
            }
            utf8.append(reinterpret_cast<const char*>(bytes), size_t(b));
        }
        if (!wide)
            continue;
        labels.push_back(label);
        input += utf8 + "\n";
    }
    testing::Lines python = testing::runPython(
        "import sys\n"
        "for line in sys.stdin.buffer.read().decode().split(\"\\n\")[:-1]:\n"
        "    print(line.encode(\"punycode\").decode())\n",
        input);
    ASSERT_EQ(python.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        std::string encoded = "xn--" + python[i];
        EXPECT_EQ(convert(labels[i] + u".example"), encoded.size() <= 63 ? encoded + ".example" : "error 303")
            << python[i];
    }
}

// The preparation's tables as they stand: A is the one letter mapped, U+00A0
// the one compatibility character decomposed (into a space, which the host
// rules refuse), Hangul syllables decompose and their jamo compose back,
// U+0300 sorts as a mark, and every other character, width forms and
// accents included, stays as written.
TEST(IdnaHost, PreparationHasOnlyItsOwnTables) {
    struct Case {
        std::u16string host;
        std::string expected;
    };
    const Case cases[] = {
        // Plain ASCII labels are never prepared: case and all stay.
        {u"plain.Example.COM", "plain.Example.COM"},
        // A maps to a, B stays B; the separators of other scripts are dots.
        {u"A\u00e9.example", "xn--a-bga.example"},
        {u"B\u00e9\u3002example\uff0ecom\uff61", "xn--B-bga.example.com."},
        // \u00df stays (no mapping to ss), as do accents and width forms.
        {u"stra\u00dfe", "xn--strae-oqa"},
        {u"B\u00dcCHER", "xn--BCHER-2pa"},
        {u"\uff21\uff22\uff23", "xn--ph7ccd"},
        {u"e\u0301", "xn--e-xbb"},
        // Hangul: a syllable comes back as itself, its jamo compose into it,
        // and L V T compose into the LVT syllable.
        {u"\ud55c\uae00", "xn--bj0bj06e"},
        {u"\u1112\u1161\u11ab\u1100\u1173\u11af", "xn--bj0bj06e"},
        {u"\u1100\u1161x", "xn--x-2x5e"},
        // U+00A0 decomposes to a space; characters of U+0080..U+00A0 and a
        // zero inside a prepared label are refused.
        {u"a\u00a0b\u00e9", "error 300"},
        {u"\u0085\u00e9", "error 201"},
        {std::u16string(u"\u00e9") + char16_t(0) + u"x", "error 202"},
        // U+05BE: first and last, and with no ASCII capital.
        {u"\u05be\u05d0\u05be", "xn--mdba7c"},
        {u"\u05bea", "error 203"},
        {u"\u05beB\u05be", "error 204"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.host), c.expected) << c.expected;
}

TEST(IdnaHost, TheHostRulesRefuse) {
    struct Case {
        std::u16string host;
        std::string expected;
    };
    std::u16string longLabel(129, u'a');
    // 60 characters that encode to more than 63.
    std::u16string longEncoded = u"\u00e9" + std::u16string(62, u'a');
    const Case cases[] = {
        {u"under_score.example", "error 300"},
        {u"a\u00a0b.example", "error 300"},
        {u"-lead.example", "error 301"},
        {u"xn--caf\u00e9.example", "error 302"},
        {longLabel, "error 3"},
        {longEncoded, "error 303"},
        {std::u16string(u"bad") + char16_t(0xD800) + u".example", "error 400"},
        {std::u16string(u"bad") + char16_t(0xDC00), "error 400"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.host), c.expected) << c.expected;
    // Bad arguments and small buffers.
    char out[kIdnaOutputBytes];
    int32_t length = 255, error = 0;
    EXPECT_EQ(idnaToASCII(u"a", 1, out, &length, &error), kIdnaBadArgument);
    length = 512;
    EXPECT_EQ(idnaToASCII(u"a", 1, out, &length, &error), kIdnaFailed);
    EXPECT_EQ(error, kIdnaTooLong);
    length = sizeof out;
    EXPECT_EQ(idnaToASCII(u"a", 0, out, &length, &error), kIdnaBadArgument);
    std::u16string tooMany(1025, u'a');
    EXPECT_EQ(idnaToASCII(tooMany.data(), 1025, out, &length, &error), kIdnaFailed);
    EXPECT_EQ(error, kIdnaTooLong);
}

}  // namespace
}  // namespace tuvo
