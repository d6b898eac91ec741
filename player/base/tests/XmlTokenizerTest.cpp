// The player's 8-bit XML tokenizer: the token stream of well-formed
// documents (attributes in both quotes, entities and character references
// of every plane, CDATA, comments, namespaces) against python's expat.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "player/base/XmlTokenizer.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

std::string hex(const std::string& bytes) {
    std::string out;
    char b[3];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// One line per event: "S name hex(attr)=hex(value)..." in document order,
// "E name", "T hex(text)", "C hex(cdata)".
std::vector<std::string> ourEvents(const std::string& document) {
    XmlTokenizer tokenizer;
    tokenizer.setSource(document.c_str(), 8, false, false, false);
    std::vector<std::string> events;
    XmlTag token;
    for (int32_t guard = 0; guard < 10000; ++guard) {
        XmlTokenizer::Result r = tokenizer.next(token);
        if (r != XmlTokenizer::kToken) {
            if (r != XmlTokenizer::kEnd)
                events.push_back("error " + std::to_string(int32_t(r)));
            break;
        }
        switch (token.type) {
        case XmlTag::kElement: {
            if (token.text[0] == '/') {
                events.push_back("E " + token.text.substr(1));
                break;
            }
            std::string line = "S " + token.text;
            // The list holds the last attribute first.
            for (auto a = token.attributes.rbegin(); a != token.attributes.rend(); ++a)
                line += " " + hex(a->name) + "=" + hex(a->value);
            events.push_back(line);
            if (token.empty)
                events.push_back("E " + token.text);
            break;
        }
        case XmlTag::kText: events.push_back("T " + hex(token.text)); break;
        case XmlTag::kCData: events.push_back("C " + hex(token.text)); break;
        default: break;
        }
    }
    return events;
}

// The same events from expat; documents are separated by a line "--".
const char* const kExpatOracle = R"PY(
import sys, xml.parsers.expat
docs = open(sys.argv[1], 'rb').read().split(b'\n\x00\n')
for d in docs:
    if not d:
        continue
    p = xml.parsers.expat.ParserCreate('UTF-8')
    p.buffer_text = True
    p.ordered_attributes = True
    state = {'cdata': False}
    def start(name, attrs):
        line = 'S ' + name
        for i in range(0, len(attrs), 2):
            line += ' ' + attrs[i].encode().hex() + '=' + attrs[i + 1].encode().hex()
        print(line)
    def end(name):
        print('E ' + name)
    def chars(text):
        print(('C ' if state['cdata'] else 'T ') + text.encode().hex())
    def startCdata():
        state['cdata'] = True
    def endCdata():
        state['cdata'] = False
    p.StartElementHandler = start
    p.EndElementHandler = end
    p.CharacterDataHandler = chars
    p.StartCdataSectionHandler = startCdata
    p.EndCdataSectionHandler = endCdata
    p.CommentHandler = lambda c: None
    p.Parse(d, True)
    print('--')
)PY";

TEST(XmlTokenizer, WellFormedDocumentsGiveExpatsEvents) {
    const std::vector<std::string> documents = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root a=\"1\" b='two' c = \"3\"><child/>text &amp; more"
        "<![CDATA[<raw>&amp;]]><x y=\"&lt;&quot;&#65;&#x263A;&apos;\"/></root>",
        "<a>\n  <b>x</b>\n  <!-- a note -->\n  <c d='&gt;'>tail</c>\n</a>",
        "<p lang=\"de\">Gr\xc3\xbc\xc3\x9f" "e &#252; &#x1F600; &#169;</p>",
        "<s:Envelope xmlns:s=\"urn:x\"><s:Body id='k'>1 &lt; 2</s:Body><br/></s:Envelope>",
        "<list><item n=\"1\"/><item n=\"2\">two</item><item n=\"3\"><![CDATA[]]></item></list>",
    };
    std::string joined;
    for (const std::string& d : documents)
        joined += d + std::string("\n\0\n", 3);
    const char* path = "/tmp/tuvo-xml-tokenizer-docs.bin";
    std::ofstream(path, std::ios::binary) << joined;
    std::ofstream("/tmp/tuvo-xml-tokenizer-oracle.py") << kExpatOracle;
    std::string all = testing::commandOutput(std::string("python3 /tmp/tuvo-xml-tokenizer-oracle.py ") + path);
    std::vector<std::vector<std::string>> expected(1);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        std::string line = all.substr(at, end - at);
        at = end == std::string::npos ? all.size() : end + 1;
        if (line == "--")
            expected.emplace_back();
        else
            expected.back().push_back(line);
    }
    expected.pop_back();
    ASSERT_EQ(expected.size(), documents.size()) << all;
    for (size_t i = 0; i < documents.size(); ++i) {
        std::vector<std::string> ours = ourEvents(documents[i]);
        // CDATA sections expat reports empty have no character event.
        std::vector<std::string> theirs = expected[i];
        std::erase(ours, "C ");
        EXPECT_EQ(ours, theirs) << documents[i];
    }
}

// The tokens of a text as lines: "type text [empty] name=value..." (the
// attributes in the list's order, bytes outside ASCII as \xHH), and the
// code the text ended with.
struct Tokens {
    std::vector<std::string> lines;
    int32_t result = 0;
    bool operator==(const Tokens&) const = default;
};
void PrintTo(const Tokens& t, std::ostream* out) {
    for (const std::string& l : t.lines)
        *out << "[" << l << "] ";
    *out << t.result;
}

std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        if (b >= 0x20 && b < 0x7F) {
            out.push_back(char(b));
        } else {
            char x[8];
            std::snprintf(x, sizeof x, "\\x%02X", b);
            out += x;
        }
    }
    return out;
}

Tokens tokensOf(const char* text, int32_t version, bool skipWhite, bool useCodePage = false) {
    XmlTokenizer tokenizer;
    tokenizer.setSource(text, version, useCodePage, true, skipWhite);
    Tokens out;
    XmlTag tag;
    XmlTokenizer::Result r;
    for (int guard = 0; (r = tokenizer.next(tag)) == XmlTokenizer::kToken && guard < 100; ++guard) {
        std::string line = std::to_string(tag.type) + " " + shown(tag.text);
        if (tag.empty)
            line += " empty";
        for (const XmlAttribute& a : tag.attributes)
            line += " " + shown(a.name) + "=" + shown(a.value);
        out.lines.push_back(line);
    }
    out.result = r == XmlTokenizer::kEnd ? 0 : r;
    return out;
}

// What the tokenizer gives for small texts, by the SWF version of the
// content: the tokens, then the code it ended with (0 the end).
TEST(XmlTokenizer, TokensAndCodesOfTexts) {
    struct Case {
        const char* text;
        int32_t version;
        bool skipWhite;
        Tokens tokens;
    };
    const Case cases[] = {
        // Blanks between tags are a text only when kept.
        {"<a> <b/>\n</a>", 8, true, {{"1 a", "1 b empty", "1 /a"}, 0}},
        {"<a> <b/>\n</a>", 8, false, {{"1 a", "3  ", "1 b empty", "3 \\x0A", "1 /a"}, 0}},
        {" x <a/>", 8, true, {{"3  x ", "1 a empty"}, 0}},
        // An end tag is an element whose name begins with "/"; the list
        // holds the last attribute first.
        {"<a b=\"1\" c='2'>t</a>", 8, false, {{"1 a c=2 b=1", "3 t", "1 /a"}, 0}},
        {"<br/><x:y/z />", 8, false, {{"1 br empty", "1 x:y/z empty"}, 0}},
        {"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"<x>\">]><r/>", 8, false,
         {{"4 <?xml version=\"1.0\"?>", "5 <!DOCTYPE r [<!ENTITY e \"<x>\">]>", "1 r empty"}, 0}},
        {"<r><![CDATA[a<b &amp;]]><![CDATA[]]></r>", 8, false, {{"1 r", "6 a<b &amp;", "6 ", "1 /r"}, 0}},
        // Comments go, "--" inside them included.
        {"<r><!-- a -- b -->t<!---->u</r>", 8, false, {{"1 r", "3 t", "3 u", "1 /r"}, 0}},
        // References: the table's names in any case, character references
        // by version (one or two bytes up to 5, UTF-8 later); one that does
        // not decode stays.
        {"&amp;&LT;&#65;&#x41; &nosuch; & x; &#0; &#", 8, false, {{"3 &<AA &nosuch; & x; &#0; &#"}, 0}},
        {"&#300;&#65;", 5, false, {{"3 \\x01,A"}, 0}},
        {"&#300;&#x1F600;", 8, false, {{"3 \\xC4\\xAC\\xF0\\x9F\\x98\\x80"}, 0}},
        {"&#x1F600;", 5, false, {{"3 &#x1F600;"}, 0}},
        {"<a&amp;b c='&quot;&#233;'/>", 8, false, {{"1 a&b empty c=\"\\xC3\\xA9"}, 0}},
        // A line break inside a value: refused below version 7.
        {"<a b='x\ny'/>", 6, false, {{}, -8}},
        {"<a b='x\ny'/>", 7, false, {{"1 a empty b=x\\x0Ay"}, 0}},
        // The codes of what cannot be read.
        {"<a>x<![CDATA[y", 8, false, {{"1 a", "3 x"}, -2}},
        {"<?xml version='1.0'", 8, false, {{}, -3}},
        {"<?xml>", 8, false, {{}, -3}},
        {"<!DOCTYPE r [<x>", 8, false, {{}, -4}},
        {"<a/><!-- open", 8, false, {{"1 a empty"}, -5}},
        {"<!-->", 8, false, {{}, -5}},
        {"<a b=1/>", 8, false, {{}, -6}},
        {"<a b/>", 8, false, {{}, -6}},
        {"<>", 8, false, {{}, -6}},
        {"< a>", 8, false, {{}, -6}},
        {"<a", 8, false, {{}, -6}},
        {"<a b='x<y'/>", 8, false, {{}, -8}},
        {"<a b='x", 8, false, {{}, -8}},
        {"", 8, false, {{}, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokensOf(c.text, c.version, c.skipWhite), c.tokens) << c.text << " (version " << c.version << ")";
}

// With the use-code-page setting a character reference's bytes are text of
// the system code page (UTF-8 here): the two bytes of &#50089; are "é"
// there, where the code point itself is U+C3A9. Up to version 5 the
// setting does nothing.
TEST(XmlTokenizer, UseCodePageReadsReferencesAsSystemText) {
    EXPECT_EQ(tokensOf("&#50089;", 8, false, true).lines, (std::vector<std::string>{"3 \\xC3\\xA9"}));
    EXPECT_EQ(tokensOf("&#50089;", 8, false, false).lines, (std::vector<std::string>{"3 \\xEC\\x8E\\xA9"}));
    EXPECT_EQ(tokensOf("&#50089;", 5, false, true).lines, (std::vector<std::string>{"3 \\xC3\\xA9"}));
}

// Attribute lookup ignores ASCII case and takes the first of the list (the
// last written); a tag is cleared for each token.
TEST(XmlTokenizer, AttributesByName) {
    XmlTokenizer tokenizer;
    tokenizer.setSource("<a Name='1' name='2' other='3'>x", 8, false, false, false);
    XmlTag tag;
    ASSERT_EQ(tokenizer.next(tag), XmlTokenizer::kToken);
    ASSERT_NE(tag.attribute("NAME"), nullptr);
    EXPECT_EQ(*tag.attribute("NAME"), "2");
    EXPECT_EQ(*tag.attribute("Other"), "3");
    EXPECT_EQ(tag.attribute("none"), nullptr);
    ASSERT_EQ(tokenizer.next(tag), XmlTokenizer::kToken);
    EXPECT_EQ(tag.type, XmlTag::kText);
    EXPECT_TRUE(tag.attributes.empty());
    EXPECT_EQ(tokenizer.next(tag), XmlTokenizer::kEnd);
    EXPECT_TRUE(tokenizer.stoppedAtEnd());
}

// A caller's own entity table replaces the five names of XML.
TEST(XmlTokenizer, TheCallersEntityTable) {
    static const char kTable[] = "\xA0nbsp\0";
    XmlTokenizer tokenizer;
    tokenizer.setSource("&nbsp;&amp;", 5, false, false, false);
    XmlTag tag;
    ASSERT_EQ(tokenizer.next(tag, kTable), XmlTokenizer::kToken);
    EXPECT_EQ(tag.text, "\xA0&amp;");
}

}  // namespace
}  // namespace tuvo
