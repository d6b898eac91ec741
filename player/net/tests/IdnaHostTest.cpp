// The ASCII form of host names against python's encodings.idna (IDNA2003's
// ToASCII with Nameprep in full), and the refusals of the host rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/net/IdnaHost.h"
#include "player/net/tests/NetScriptTestHost.h"

namespace tuvo {
namespace {

std::u16string utf16Of(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        uint32_t cp;
        int n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F;
            n = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (int k = 1; k < n; ++k)
            cp = cp << 6 | (utf8[i + k] & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// The result, or "error N" with the detailed code.
std::string convert(const std::u16string& host) {
    char out[kIdnaOutputBytes];
    int32_t length = sizeof out, error = -1;
    int32_t rc = idnaToASCII(host.data(), int32_t(host.size()), out, &length, &error);
    if (rc != kIdnaOk)
        return "error " + std::to_string(rc == kIdnaFailed ? error : rc);
    return std::string(out, size_t(length));
}

TEST(IdnaHost, AsPythonsEncodingsIdnaConvertsThem) {
    const std::vector<std::string> hosts = {
        "plain.Example.COM",       "B\u00dcCHER.example",       "bu\u0308cher.example", "Stra\u00dfe.de",
        "\u65e5\u672c\u8a9e\u3002\uff2a\uff30", "\uff21\uff22\uff23.com", "caf\u00e9.",  "\u043f\u0440\u0438\u043c\u0435\u0440.\u0438\u0441\u043f\u044b\u0442\u0430\u043d\u0438\u0435",
        "\u00e9\u00e9\uff0ex",     "a.b\uff61\u00e8",
    };
    std::string input;
    for (const std::string& h : hosts)
        input += h + "\n";
    testing::Lines python = testing::runPython(
        "import sys\n"
        "for line in sys.stdin.buffer.read().decode().split(\"\\n\")[:-1]:\n"
        "    print(line.encode(\"idna\").decode())\n",
        input);
    ASSERT_EQ(python.size(), hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i)
        EXPECT_EQ(convert(utf16Of(hosts[i])), python[i]) << hosts[i];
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
