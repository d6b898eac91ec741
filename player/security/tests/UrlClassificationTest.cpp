// The URL classification operations: security domains, scheme tests,
// same-window names, restricted ports, shortcut files and normalised
// comparison.
#include <gtest/gtest.h>

#include "player/base/ParsedURL.h"
#include "player/security/UrlClassification.h"

namespace tuvo {
namespace {

// Feeds plain strings to the free URL functions and compares what comes back. No player is
// launched and the tests share no state, so they can run in any order; table rows print their URL
// on failure.
TEST(UrlClassification, SecurityDomains) {
    const struct {
        const char* url;
        DomainMatching matching;
        const char* domain;
    } kCases[] = {
        {"http://www.example.org/a", DomainMatching::Legacy, "example.org"},
        {"http://example.org/a", DomainMatching::Legacy, "example.org"},
        {"http://a.b.example.org/a", DomainMatching::Legacy, "b.example.org"},
        {"http://www.ex%41mple.org/a", DomainMatching::Legacy, "www.ex%41mple.org"},
        {"http://www.example.org/a", DomainMatching::Exact, "www.example.org"},
        {"http://010.0.0.1/a", DomainMatching::Legacy, "10.0.0.1"},
        {"https://[0::1]:8443/a", DomainMatching::Exact, "[::1]"},
        {"xmlsocket://chat.example.org:5000", DomainMatching::Exact, "chat.example.org"},
        {"mailto:x@y", DomainMatching::Exact, "mailto:x@y"},
    };
    for (const auto& c : kCases)
        EXPECT_STREQ(securityDomainOfUrl(c.url, c.matching).c_str(), c.domain) << c.url;
}

TEST(UrlClassification, SchemeTests) {
    // Letter case, a space or tab inside the scheme, and outer schemes such as jar:feed: must not
    // hide a scripting scheme.
    const struct {
        const char* url;
        bool scripting;
    } kCases[] = {
        {"javascript:alert(1)", true}, {"JavaScript:x", true},     {"vbscript:x", true},
        {"java script:x", true},        {"java\tscript:x", true},   {"jar:feed:javascript:x", true},
        {"data:text/html,x", true},     {"fscommand:quit", true},   {"http://h/x", false},
        {"no colon here", false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(isScriptingUrl(c.url), c.scripting) << c.url;
    EXPECT_TRUE(isNetworkSchemeUrl("  RTMP://h/x"));
    EXPECT_FALSE(isNetworkSchemeUrl("file:///x"));
    EXPECT_TRUE(isSameWindowTarget(""));
    EXPECT_TRUE(isSameWindowTarget("_TOP"));
    EXPECT_FALSE(isSameWindowTarget("_blank"));
    EXPECT_FALSE(isSameWindowTarget(nullptr));
}

TEST(UrlClassification, RestrictedPorts) {
    EXPECT_FALSE(isPortAllowed(25, ParsedURL::kHttp));
    EXPECT_FALSE(isPortAllowed(25, ParsedURL::kFtp));
    EXPECT_TRUE(isPortAllowed(21, ParsedURL::kFtp));
    EXPECT_FALSE(isPortAllowed(21, ParsedURL::kHttp));
    EXPECT_TRUE(isPortAllowed(8080, ParsedURL::kHttp));
    // Port 25 is refused for HTTP and FTP above but passes here, so the answer depends on the
    // scheme too.
    EXPECT_TRUE(isPortAllowed(25, ParsedURL::kRtmp));
    EXPECT_TRUE(isPortAllowed(0, ParsedURL::kHttp));
    int refused = 0;
    // The sweep runs past both ends of the 16-bit range, so a refused port out there would also
    // change the total.
    for (int32_t port = -5; port < 70000; ++port)
        refused += !isPortAllowed(port, ParsedURL::kHttp);
    EXPECT_EQ(refused, 58);
}

TEST(UrlClassification, ShortcutsAndNormalisedComparison) {
    EXPECT_TRUE(endsWithDotUrl("/a/b.URL?x"));
    EXPECT_FALSE(endsWithDotUrl("/a/b.urls"));
    // An escaped space, the final slash, the scheme's case and the default port 80 count as no
    // difference.
    EXPECT_FALSE(urlsDifferAfterUnescape("http://h/a%20b/", "HTTP://h:80/a b"));
    EXPECT_TRUE(urlsDifferAfterUnescape("http://h/a", "http://h/b"));
}

}  // namespace
}  // namespace tuvo
