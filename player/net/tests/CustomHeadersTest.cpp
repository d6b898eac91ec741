// Custom request headers: which names and values pass, how repeated names
// and a Content-Type header fold into the text, and the multipart check of
// posted bodies.
#include <gtest/gtest.h>

#include <string>

#include "player/net/url/CustomHeaders.h"

namespace tuvo {
namespace {

CustomHeaderList headerPairs(std::initializer_list<const char*> texts) {
    CustomHeaderList list;
    for (const char* t : texts)
        list.push_back(t ? std::optional<std::string>(t) : std::nullopt);
    return list;
}

std::string composed(const CustomHeaderList& pairs, const char* contentType = nullptr, bool* given = nullptr) {
    return filterCustomHeaders(contentType, pairs, nullptr, nullptr, given).c_str();
}

TEST(CustomHeaders, AcceptedNamesValuesAndTheirOrder) {
    const std::string type = kDefaultRequestContentType;
    const struct {
        CustomHeaderList pairs;
        std::string text;
    } kCases[] = {
        {headerPairs({}), type},
        // Underscores are read as hyphens for the check only.
        {headerPairs({"Sec_Fetch", "1"}), type},
        {headerPairs({"sec-websocket-key", "1"}), type},
        {headerPairs({"X_Custom", "v"}), type + "\r\nX_Custom: v"},
        // One header per name (case ignored), first spelling, last value.
        {headerPairs({"X-A", "1", "x-a", "2"}), type + "\r\nX-A: 2"},
        // Newest first.
        {headerPairs({"X-A", "1", "X-B", "2"}), type + "\r\nX-B: 2\r\nX-A: 1"},
        {headerPairs({"X-A", "1", "X-B", "2", "x-a", "3"}), type + "\r\nX-B: 2\r\nX-A: 3"},
        // Values that could end the line, and names that are no tokens.
        {headerPairs({"X-A", "a\nb"}), type},
        {headerPairs({"X-A", "a\rb"}), type},
        {headerPairs({"X-A", "caf\xc3\xa9"}), type},
        {headerPairs({"X:A", "1"}), type},
        {headerPairs({"X A", "1"}), type},
        // Names the runtime sets itself, in any case.
        {headerPairs({"user-agent", "x"}), type},
        {headerPairs({"HOST", "h"}), type},
        {headerPairs({"Content_Length", "1"}), type},
        {headerPairs({"If-Modified-Since", "x", "X-Ok", "1"}), type + "\r\nX-Ok: 1"},
        // Empty parts and non-strings are skipped; an odd last name too.
        {headerPairs({"", "1", "X-A", "", nullptr, "1", "X-B", nullptr, "X-C"}), type},
        // A Content-Type header replaces the content type and is not sent.
        {headerPairs({"content-type", "text/plain", "X-A", "1"}), "text/plain\r\nX-A: 1"},
    };
    for (const auto& c : kCases) {
        std::string all;
        for (const auto& p : c.pairs)
            all += (p ? *p : "<none>") + std::string("|");
        EXPECT_EQ(composed(c.pairs), c.text) << all;
    }
}

TEST(CustomHeaders, ContentTypeArgument) {
    bool given = false;
    EXPECT_EQ(composed(headerPairs({}), "text/xml", &given), "text/xml");
    EXPECT_TRUE(given);
    given = false;
    EXPECT_EQ(composed(headerPairs({}), "", &given), kDefaultRequestContentType);
    EXPECT_FALSE(given);
    // A type that could end the line keeps the default (no error scope).
    EXPECT_EQ(composed(headerPairs({}), "text/xml\r\nX-Evil: 1", &given), kDefaultRequestContentType);
    EXPECT_FALSE(given);
    // A Content-Type header wins over the argument.
    EXPECT_EQ(composed(headerPairs({"Content-Type", "a/b"}), "text/xml", &given), "a/b");
    EXPECT_TRUE(given);
}

// A filter of the caller replaces the runtime's list of names, all but the
// names that frame the request, which it is not even asked about.
TEST(CustomHeaders, NameFilterDecidesAllButTheFraming) {
    struct RefuseX final : HeaderNameFilter {
        bool refusesName(const char* name) override {
            seen += std::string(name) + ",";
            return name[0] == 'X';
        }
        std::string seen;
    } filter;
    ZarvelString text = filterCustomHeaders(
        nullptr,
        headerPairs({"Host", "h", "X_A", "1", "Y_B", "2", "Content-Length", "0", "transfer_encoding", "chunked",
                     "Connection", "close", "Keep-Alive", "1", "TE", "x", "Trailer", "x", "Upgrade", "h2c", "Expect",
                     "100-continue", "Proxy-Authorization", "x", "Proxy_Connection", "x", "Referer", "r"}),
        nullptr, &filter, nullptr);
    EXPECT_STREQ(text.c_str(), "application/x-www-form-urlencoded\r\nReferer: r\r\nY_B: 2");
    EXPECT_EQ(filter.seen, "X-A,Y-B,Referer,");
}

}  // namespace
}  // namespace tuvo
