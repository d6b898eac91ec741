// The URL record and IP literals: classification by kind, hosts and ports,
// resolution of relative URLs, local paths as URLs, and the canonical text
// of addresses (checked against python's ipaddress module).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "player/base/ParsedIPAddress.h"
#include "player/base/ParsedURL.h"

namespace tuvo {
namespace {

// Rows are parsed with no base and Resolve::No, so the fields come from the text alone. The table
// fixes some surprising results, such as an unwritten port that is -1 for one kind and 80 for
// another.
TEST(ParsedURL, KindsHostsAndPorts) {
    const struct {
        const char* text;
        int32_t kind;
        const char* host;
        const char* path;
        int32_t port;
    } kCases[] = {
        {"app:/main.swf", ParsedURL::kApp, "", "main.swf", -1},
        {"app://localhost/main.swf", ParsedURL::kApp, "", "main.swf", -1},
        {"app://other/main.swf", ParsedURL::kApp, "", "other/main.swf", -1},
        {"app-storage:/d/f.txt", ParsedURL::kAppStorage, "", "d/f.txt", -1},
        {"https://user:pw@h:8443/x", ParsedURL::kHttp, "user", "pw@h:8443/x", 0},
        {"http://h", ParsedURL::kHttp, "h", "", 80},
        {"HTTP://H.example.org:8080/a?b", ParsedURL::kHttp, "H.example.org", "/a?b", 8080},
        {"file:///var/mobile/a%20b.swf", ParsedURL::kFile, "", "var:mobile:a b.swf", 80},
        {"rtmp://media.example.org/live", ParsedURL::kRtmp, "media.example.org", "/live", -1},
        {"wss://h/s", ParsedURL::kWebSocket, "h", "/s", 443},
        {"blob:https%3a//h/x", ParsedURL::kHttp, "h", "/x", 443},
        {"//12345/share", ParsedURL::kNetworkPath, "12345", "/share", 80},
        {"//10.0.0.5/share", ParsedURL::kFile, "", "//10.0.0.5/share", 80},
        {"mailto:x@y", ParsedURL::kFile, "", "mailto:x@y", 80},
    };
    for (const auto& c : kCases) {
        ParsedURL u(c.text, nullptr, ParsedURL::Resolve::No);
        EXPECT_EQ(u.kind(), c.kind) << c.text;
        EXPECT_STREQ(u.host().c_str(), c.host) << c.text;
        EXPECT_STREQ(u.path().c_str(), c.path) << c.text;
        EXPECT_EQ(u.port(), c.port) << c.text;
    }
    // With user information host() ends at the first colon, so the row above expects "user" with
    // port 0. The NoUserInfo accessors give h and 8443 for the same text, and code that needs the
    // real server has to use them.
    ParsedURL userInfo("https://user:pw@h:8443/x", nullptr, ParsedURL::Resolve::No);
    EXPECT_STREQ(userInfo.hostNoUserInfo().c_str(), "h");
    EXPECT_EQ(userInfo.portNoUserInfo(), 8443);
    ParsedURL plain("http://h", nullptr, ParsedURL::Resolve::No);
    // Here -1 means that no port is written; port() gives the default 80 for this same URL.
    EXPECT_EQ(plain.portNoUserInfo(), -1);
}

TEST(ParsedURL, Resolution) {
    // For "../c.swf" the base's last segment m.swf goes first, leaving /a/b/, then ".." removes b:
    // /a/c.swf. A reference with a leading "/" keeps scheme and host, one with "//" keeps only the
    // scheme, and one with its own scheme ignores the base. The base's query is never carried
    // over.
    const struct {
        const char* base;
        const char* ref;
        const char* result;
    } kCases[] = {
        {"http://h/a/b/m.swf", "../c.swf", "http://h/a/c.swf"},
        {"http://h/a/b/m.swf", "/x", "http://h/x"},
        {"http://h/a/b/m.swf", "//g/y", "http://g/y"},
        {"http://h/a/b/m.swf", "mailto:x", "mailto:x"},
        {"http://h/a/b/m.swf?q=1", "c.swf", "http://h/a/b/c.swf"},
        {"app:/a/m.swf", "c.swf", "app:/a/m.swf/c.swf"},  // app:/ bases are not hierarchical
        {"http://h", "x.swf", "http://h/x.swf"},
    };
    for (const auto& c : kCases) {
        ParsedURL base(c.base, nullptr, ParsedURL::Resolve::No);
        ParsedURL u(c.ref, &base, ParsedURL::Resolve::Yes);
        EXPECT_STREQ(u.text(), c.result) << c.base << " + " << c.ref;
    }
}

// The origin of an http(s) URL with a slash; other kinds have none.
TEST(ParsedURL, OriginWithSlash) {
    const struct {
        const char* url;
        const char* origin;  // null: none
    } kCases[] = {
        {"http://h:8080/a?b", "http://h:8080/"}, {"https://u@h.test#f", "https://u@h.test/"},
        {"HTTP://H/x/y", "HTTP://H/"},           {"ftp://h/a", nullptr},
        {"app:/a/m.swf", nullptr},               {"file:///tmp/a", nullptr},
    };
    for (const auto& c : kCases) {
        ParsedURL url(c.url, nullptr, ParsedURL::Resolve::No);
        ParsedURL origin;
        EXPECT_EQ(url.originWithSlash(origin), c.origin != nullptr) << c.url;
        // The text is compared only where an origin is expected; what the output holds after a
        // false return is left open.
        if (c.origin) {
            EXPECT_STREQ(origin.text(), c.origin) << c.url;
        }
    }
}

TEST(ParsedURL, PathsAsUrls) {
    EXPECT_STREQ(pathToURLText("/var/x", PathBytes::SingleByte, QueryChars::Escape).c_str(), "file:///var/x");
    // The drive's colon gives way to a slash, while the backslashes are escaped as %5C and not
    // turned into separators.
    EXPECT_STREQ(pathToURLText("C:\\dir\\a b", PathBytes::SingleByte, QueryChars::Escape).c_str(),
                 "file:///C/%5Cdir%5Ca%20b");
    EXPECT_STREQ(pathToURLText("app:/x", PathBytes::SingleByte, QueryChars::Escape).c_str(), "app:/x");
    ParsedURL u;
    u.setFromPathOrURL("/opt/app/main.swf", PathBytes::MultiByte, QueryChars::Escape);
    EXPECT_STREQ(u.text(), "file:///opt/app/main.swf");
    EXPECT_EQ(u.kind(), ParsedURL::kFile);
    // Blanks around the text are dropped and the one inside is escaped as %20 in the request text.
    ParsedURL r(" http://h/a b ", nullptr, ParsedURL::Resolve::No);
    EXPECT_STREQ(r.requestText().c_str(), "http://h/a%20b");
    ParsedURL p("http://h:80/x", nullptr, ParsedURL::Resolve::No);
    EXPECT_STREQ(stripDefaultPort(p).c_str(), "http://h/x");
}

TEST(ParsedURL, PathChecks) {
    // The depth goes 1, 0, -1 over a, "..", "..", so the path leaves the root before it reaches b.
    EXPECT_TRUE(climbsAboveRoot("/a/../../b", ClimbCheck::Lenient));
    // Strict reports this path although its escaped dots, once decoded, only step from /a/b back
    // to /a.
    EXPECT_TRUE(climbsAboveRoot("/a/b/%2e%2e/c", ClimbCheck::Strict));
    EXPECT_FALSE(climbsAboveRoot("/a/b/c/../d", ClimbCheck::Lenient));
    ZarvelString out;
    // Only the path is collapsed: b/.. goes, but the ".." after the question mark is data and
    // stays.
    EXPECT_TRUE(collapseDotDotSegments("http://h/a/b/../c?x=/..", out));
    EXPECT_STREQ(out.c_str(), "http://h/a/c?x=/..");
    // There is no segment left to remove below the host, so the call fails instead of dropping the
    // "..".
    EXPECT_FALSE(collapseDotDotSegments("http://h/../x", out));
    EXPECT_STREQ(decodeDotAndSlash("a%2E%2fb").c_str(), "a./b");
    EXPECT_TRUE(hasNonAsciiBeforeQuery("http://h/\xC3\xA9"));
    EXPECT_FALSE(hasNonAsciiBeforeQuery("http://h/a?\xC3\xA9"));
}

TEST(ParsedIPAddress, LiteralsAndClasses) {
    const struct {
        const char* text;
        ParsedIPAddress::Brackets brackets;
        // Leading zeros in IPv4 are decimal, not octal: "010" is 10, not 8. IPv6 text comes out in
        // lower case and bracketed even when it was parsed without brackets. Inner runs of zeros
        // are written out, as in [2001:db8:0:0:0:0:0:1]; the rows shorten only [::], [::1] and the
        // forms that end in an IPv4 address.
        const char* canonical;  // null: not an address
    } kCases[] = {
        {"192.168.001.010", ParsedIPAddress::Brackets::Forbidden, "192.168.1.10"},
        {"1.2.3", ParsedIPAddress::Brackets::Forbidden, nullptr},
        {"1.2.3.4.5", ParsedIPAddress::Brackets::Forbidden, nullptr},
        {"256.1.1.1", ParsedIPAddress::Brackets::Forbidden, nullptr},
        {"[::ffff:10.0.0.1]", ParsedIPAddress::Brackets::Required, "[::ffff:10.0.0.1]"},
        {"::ffff:10.0.0.1", ParsedIPAddress::Brackets::Required, nullptr},
        {"::ffff:10.0.0.1", ParsedIPAddress::Brackets::Forbidden, "[::ffff:10.0.0.1]"},
        {"[2001:DB8::1]", ParsedIPAddress::Brackets::Required, "[2001:db8:0:0:0:0:0:1]"},
        {"[1:2:3:4:5:6:7:8:9]", ParsedIPAddress::Brackets::Required, nullptr},
        {"[1::2::3]", ParsedIPAddress::Brackets::Required, nullptr},
        {"[1:2:3:4:5:6:7]", ParsedIPAddress::Brackets::Required, nullptr},
        {"[::]", ParsedIPAddress::Brackets::Required, "[::]"},
        {"[0:0:0:0:0:0:0:1]", ParsedIPAddress::Brackets::Required, "[::1]"},
        {"[::1.2.3.4]", ParsedIPAddress::Brackets::Required, "[::1.2.3.4]"},
        {"[fe80::1:2]", ParsedIPAddress::Brackets::Required, "[fe80:0:0:0:0:0:1:2]"},
    };
    for (const auto& c : kCases) {
        ParsedIPAddress a;
        bool ok = a.parse(c.text, c.brackets);
        EXPECT_EQ(ok, c.canonical != nullptr) << c.text;
        if (ok && c.canonical) {
            EXPECT_STREQ(a.toText().c_str(), c.canonical) << c.text;
        }
    }
    ParsedIPAddress a;
    ASSERT_TRUE(a.parse("172.32.0.1", ParsedIPAddress::Brackets::Forbidden));
    EXPECT_FALSE(a.isPrivateOrLinkLocal());
    ASSERT_TRUE(a.parse("172.31.255.255", ParsedIPAddress::Brackets::Forbidden));
    EXPECT_TRUE(a.isPrivateOrLinkLocal());
    ASSERT_TRUE(a.parse("[fe80::1]", ParsedIPAddress::Brackets::Required));
    EXPECT_TRUE(a.isLinkLocal());
    ASSERT_TRUE(a.parse("169.254.1.1", ParsedIPAddress::Brackets::Forbidden));
    EXPECT_TRUE(a.isLinkLocal());
    // Only the host is rewritten; the port and path around it must survive.
    ZarvelString url("http://[0:0:0:0:0:0:0:1]:8080/x");
    EXPECT_TRUE(canonicalizeIPLiteralHost(url));
    EXPECT_STREQ(url.c_str(), "http://[::1]:8080/x");
    ZarvelString v4("http://127.000.000.001/x");
    EXPECT_TRUE(canonicalizeIPLiteralHost(v4));
    EXPECT_STREQ(v4.c_str(), "http://127.0.0.1/x");
}

// The sixteen bytes of IPv6 literals written in many ways agree with
// python's ipaddress module (its exploded form).
TEST(ParsedIPAddress, BytesAgreeWithPython) {
    const char* kLiterals[] = {"::1", "2001:db8::ff00:42:8329", "fe80::", "1:2:3:4:5:6:7:8", "::ffff:1.2.3.4",
                               "a::b", "0:0::0:0", "ABCD:ef01::0:1", "1:2:3:4:5:6:1.2.3.4", "::"};
    // The script needs a real line break, because Python does not allow a for statement after a
    // semicolon. It prints one line per argument, in argument order.
    std::string command = "python3 -c \"import ipaddress,sys\nfor t in sys.argv[1:]: print(ipaddress.IPv6Address(t).exploded)\"";
    for (const char* text : kLiterals)
        command += std::string(" '") + text + "'";
    // The deleter closes the pipe even when an ASSERT below returns early.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    for (const char* text : kLiterals) {
        char line[128] = {};
        // Output lines are paired with literals by order alone, so a missing line ends the test.
        ASSERT_TRUE(std::fgets(line, sizeof line, pipe.get())) << text;
        ParsedIPAddress a;
        ASSERT_TRUE(a.parse(text, ParsedIPAddress::Brackets::Forbidden)) << text;
        char ours[64];
        const uint8_t* b = a.bytes();
        // Two bytes make one group, padded to four digits as in the exploded form. The format ends
        // in a line break because fgets keeps the one Python prints. The result is 39 characters
        // plus the break and the terminator, 41 of the 64 bytes.
        std::snprintf(ours, sizeof ours, "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x\n",
                      b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                      b[15]);
        EXPECT_STREQ(ours, line) << text;
    }
}

}  // namespace
}  // namespace tuvo
