// The text a StageWebView hands its engine: a well-formed URL as written;
// otherwise the host in its ASCII form and the rest percent-encoded as
// UTF-8, the scheme, user and port kept; paths, file and javascript URLs
// untouched.
#include <gtest/gtest.h>

#include <string>

#include "player/api/media/WebViewUrl.h"

namespace tuvo {
namespace {

std::string ascii(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

TEST(WebViewUrl, OnlyTextThatIsNoURLIsEscaped) {
    struct Case {
        std::u16string url;
        std::string loaded;
    };
    const Case cases[] = {
        {u"http://example.com/a%20b?q=1#top", "http://example.com/a%20b?q=1#top"},
        {u"http://stra\u00dfe.localhost:8080/caf\u00e9 au lait?x=\u00e9#f\u00e9",
         "http://xn--strae-oqa.localhost:8080/caf%C3%A9%20au%20lait?x=%C3%A9#f%C3%A9"},
        {u"https://user:pw@B\u00dcCHER.example/", "https://user:pw@xn--BCHER-2pa.example/"},
        {u"http://\uff54\uff45\uff53\uff54.localhost", "http://xn--qi7c2abc.localhost"},
        // A stray percent sign is escaped in the second round only.
        {u"http://example.com/100%/\u00e9", "http://example.com/100%25/%C3%A9"},
        {u"http://example.com/ok%41\u00e9", "http://example.com/ok%41%C3%A9"},
        // A host that does not convert stays as written.
        {u"http://bad_host\u00e9.com/x y", "http://bad_host?.com/x%20y"},
        {u"http://example.com/\U0001F600", "http://example.com/%F0%9F%98%80"},
        // Left alone: absolute paths, file and javascript URLs.
        {u"/tmp/caf\u00e9.html", "/tmp/caf?.html"},
        {u"file:///tmp/caf\u00e9 1.html", "file:///tmp/caf? 1.html"},
        {u"javascript:alert('\u00e9 x')", "javascript:alert('? x')"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ascii(webViewLoadText(c.url)), c.loaded) << c.loaded;
}

}  // namespace
}  // namespace tuvo
