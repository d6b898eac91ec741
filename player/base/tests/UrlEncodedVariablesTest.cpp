// URL-encoded pairs split and decoded, checked against Python's
// urllib.parse.parse_qsl (blank values kept; UTF-8 from SWF 6 on, Latin-1
// before) where escapes are whole, the decoding options and broken escapes
// by a table, and the query string of a URL.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "player/base/UrlEncodedVariables.h"

namespace tuvo {
namespace {

// Each pair as "name=value" lines, hex-escaped so any byte survives the
// pipe: Python decodes text (given in hex) in the encoding, then prints the
// UTF-8 of each name and value in hex.
std::vector<std::string> pythonPairs(const std::string& text, const char* encoding) {
    std::string hex;
    for (unsigned char c : text) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    std::string program = std::string("import urllib.parse as u; t = bytes.fromhex(\"") + hex +
                          "\").decode(\"latin-1\"); "
                          "[print(n.encode(\"utf-8\").hex(), v.encode(\"utf-8\").hex()) for n, v in "
                          "u.parse_qsl(t, keep_blank_values=True, encoding=\"" + encoding + "\")]";
    FILE* pipe = popen(("python3 -c '" + program + "'").c_str(), "r");
    std::vector<std::string> out;
    if (!pipe)
        return out;
    char line[4096];
    auto unhex = [](const std::string& h) {
        std::string s;
        for (size_t i = 0; i + 1 < h.size(); i += 2)
            s += char(std::stoi(h.substr(i, 2), nullptr, 16));
        return s;
    };
    while (std::fgets(line, sizeof line, pipe)) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n')
            l.pop_back();
        size_t space = l.find(' ');
        if (space == 0)
            continue;  // a pair without a name sets nothing here
        out.push_back(unhex(l.substr(0, space)) + "=" + unhex(space == std::string::npos ? "" : l.substr(space + 1)));
    }
    pclose(pipe);
    return out;
}

std::vector<std::string> ourPairs(const std::string& text, int version) {
    std::vector<std::string> out;
    for (const UrlVariable& v : parseUrlEncodedVariables(text.data(), text.size(), version))
        out.push_back(v.name + "=" + v.value);
    return out;
}

TEST(UrlEncodedVariables, PairsDecodeAsPythonDecodesThem) {
    const char* texts[] = {
        "a=1&b=2",
        "name=John+Smith&city=New%20York",
        "empty=&novalue&&trailing=1&",
        "=nameless&a==b=c",
        "pct=100%25&plus=%2b%2B",
        "caf%C3%A9=%E2%82%AC&mixed=a%2Bb%26c%3Dd",
        "x=%41%42%43&%61=%62",
        "dup=1&dup=2",
    };
    for (const char* text : texts) {
        EXPECT_EQ(ourPairs(text, 10), pythonPairs(text, "utf-8")) << text;
        // Older content decodes bytes as Latin-1.
        EXPECT_EQ(ourPairs(text, 5), pythonPairs(text, "latin-1")) << text;
    }
}

// Every pair as "name=value;" in order.
std::string joined(const std::string& text, const UrlDecodeOptions& o) {
    std::string out;
    for (const UrlVariable& v : parseUrlEncodedVariables(text.data(), text.size(), o))
        out += v.name + "=" + v.value + ";";
    return out;
}

TEST(UrlEncodedVariables, OptionsAndBrokenEscapesDecodeByTheirRules) {
    UrlDecodeOptions plain;
    plain.swfVersion = 10;
    UrlDecodeOptions keep = plain;
    keep.keepEscapes = true;
    UrlDecodeOptions hash = plain;
    hash.stopAtHash = true;
    UrlDecodeOptions old;
    old.swfVersion = 8;
    UrlDecodeOptions oldKeepNul = old;
    oldKeepNul.keepNul = true;
    UrlDecodeOptions latin1;
    latin1.swfVersion = 5;
    UrlDecodeOptions collect = plain;
    collect.collectMultibyte = true;
    collect.useCodepage = true;
    struct Case {
        const char* text;
        const UrlDecodeOptions* options;
        const char* pairs;
    } cases[] = {
        {"a=1&b=hello+world", &plain, "a=1;b=hello world;"},
        {"a=1&b=hello+world", &keep, "a=1;b=hello+world;"},
        // The four separators stay escaped, other escapes do not.
        {"v=x%26y%3dz%25%2Bw%41", &keep, "v=x%26y%3dz%25%2BwA;"},
        // A '%' without two hex digits goes with the characters looked at.
        {"a=x%4", &plain, "a=x;"},
        {"a=x%G1y", &plain, "a=x1y;"},
        {"a=x%4Gy", &plain, "a=xy;"},
        {"a=x%", &plain, "a=x;"},
        {"a=%&b=1", &plain, "a=;b=1;"},
        // An escaped NUL stays escaped above SWF 8 or when asked.
        {"a=x%00y", &plain, "a=x%00y;"},
        {"a=x%00y&b=1", &oldKeepNul, "a=x%00y;b=1;"},
        {"a=1#b=2&c=3", &hash, "a=1;"},
        {"a=1#b=2&c=3", &plain, "a=1#b=2;c=3;"},
        {"=x&%3D=y&&n", &plain, "==y;n=;"},
        // Collected escapes pass the system code page (UTF-8 here).
        {"e=%E2%82%AC+%C3%A9", &collect, "e=\xE2\x82\xAC \xC3\xA9;"},
        // Raw UTF-8 passes whole from SWF 6 on; Latin-1 before.
        {"n=caf\xC3\xA9", &plain, "n=caf\xC3\xA9;"},
        {"n=caf\xE9", &latin1, "n=caf\xC3\xA9;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joined(c.text, *c.options), c.pairs) << c.text;
    // Older content keeps an escaped NUL as a byte only without keepNul.
    std::vector<UrlVariable> nul = parseUrlEncodedVariables("a=x%00y", 7, old);
    ASSERT_EQ(nul.size(), 1u);
    EXPECT_EQ(nul[0].value, std::string("x\0y", 3));
}

TEST(UrlEncodedVariables, UseCodepageAndClicktagAreFoundWhereTheyStand) {
    UrlDecodeOptions o;
    EXPECT_TRUE(asksForCodepage("a=1&USECODEPAGE=True", 20, o));
    EXPECT_FALSE(asksForCodepage("a=1&useCodepage=false", 21, o));
    UrlDecodeOptions escapedOnly;
    escapedOnly.searchOnlyEscaped = true;
    EXPECT_FALSE(asksForCodepage("useCodepage=true", 16, escapedOnly));
    EXPECT_TRUE(asksForCodepage("useCodepage=true&a=%41", 22, escapedOnly));
    struct {
        const char* text;
        bool mentions;
    } tags[] = {{"clickTAG=http://x", true}, {"a=1&clicktag=2", true}, {"a=1;ClickTag=2", true},
                {"xclicktag=1", false},     {"a=clicktag", false},    {"", false}};
    for (const auto& t : tags)
        EXPECT_EQ(mentionsClickTag(t.text, std::strlen(t.text)), t.mentions) << t.text;
}

TEST(UrlEncodedVariables, TheQueryStringRunsFromTheFirstQuestionMarkToTheHash) {
    EXPECT_EQ(urlQueryString("http://h/m.swf?a=1&b=2"), "a=1&b=2");
    EXPECT_EQ(urlQueryString("http://h/m.swf?a=1?b=2#frag?c=3"), "a=1?b=2");
    EXPECT_EQ(urlQueryString("http://h/m.swf#a?b"), "");
    EXPECT_EQ(urlQueryString("http://h/m.swf"), "");
    EXPECT_EQ(urlQueryString("file:///m.swf?"), "");
}

}  // namespace
}  // namespace tuvo
