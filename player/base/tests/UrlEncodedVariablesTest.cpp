// URL-encoded pairs split and decoded, checked against Python's
// urllib.parse.parse_qsl (blank values kept; UTF-8 from SWF 6 on, Latin-1
// before), and the query string of a URL.
#include <gtest/gtest.h>

#include <cstdio>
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
        "pct=100%25&bad=%zz&short=%4&end=%",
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

TEST(UrlEncodedVariables, TheQueryStringRunsFromTheFirstQuestionMarkToTheHash) {
    EXPECT_EQ(urlQueryString("http://h/m.swf?a=1&b=2"), "a=1&b=2");
    EXPECT_EQ(urlQueryString("http://h/m.swf?a=1?b=2#frag?c=3"), "a=1?b=2");
    EXPECT_EQ(urlQueryString("http://h/m.swf#a?b"), "");
    EXPECT_EQ(urlQueryString("http://h/m.swf"), "");
    EXPECT_EQ(urlQueryString("file:///m.swf?"), "");
}

}  // namespace
}  // namespace tuvo
