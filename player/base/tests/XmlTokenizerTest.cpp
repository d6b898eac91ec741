// The player's 8-bit XML tokenizer: the token stream of well-formed
// documents (attributes in both quotes, entities and character references
// of every plane, CDATA, comments, namespaces) against python's expat.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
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
    XmlTokenizer tokenizer(document.data(), document.size(), XmlBlankText::Keep);
    std::vector<std::string> events;
    XmlToken token;
    for (int32_t guard = 0; guard < 10000; ++guard) {
        XmlTokenizer::Result r = tokenizer.next(token);
        if (r != XmlTokenizer::kToken) {
            if (r != XmlTokenizer::kEnd)
                events.push_back("error " + std::to_string(int32_t(r)));
            break;
        }
        switch (token.kind) {
        case XmlToken::Kind::StartTag:
        case XmlToken::Kind::EmptyTag: {
            std::string line = "S " + token.name;
            for (const auto& [name, value] : token.attributes)
                line += " " + hex(name) + "=" + hex(value);
            events.push_back(line);
            if (token.kind == XmlToken::Kind::EmptyTag)
                events.push_back("E " + token.name);
            break;
        }
        case XmlToken::Kind::EndTag: events.push_back("E " + token.name); break;
        case XmlToken::Kind::Text: events.push_back("T " + hex(token.text)); break;
        case XmlToken::Kind::CData: events.push_back("C " + hex(token.text)); break;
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

// Constructs whose terminator could overlap their own opening: "<?>" once
// read the "?" of its "<?" as the start of "?>" and cut a text of negative
// length (a policy file of three bytes ended the player).
TEST(XmlTokenizer, TerminatorsAreSoughtAfterTheirOpening) {
    struct Case {
        const char* text;
        XmlTokenizer::Result result;
        const char* tokenText;
    };
    const Case cases[] = {
        {"<?>", XmlTokenizer::kIncomplete, ""},
        {"<??>", XmlTokenizer::kToken, ""},
        {"<?pi x?>", XmlTokenizer::kToken, "pi x"},
        {"<!-->", XmlTokenizer::kIncomplete, ""},
        {"<!---->x", XmlTokenizer::kToken, "x"},
        {"<![CDATA[]]>", XmlTokenizer::kToken, ""},
    };
    for (const Case& c : cases) {
        XmlTokenizer tokenizer(c.text, std::strlen(c.text), XmlBlankText::Keep);
        XmlToken token;
        EXPECT_EQ(tokenizer.next(token), c.result) << c.text;
        if (c.result == XmlTokenizer::kToken)
            EXPECT_EQ(token.text, c.tokenText) << c.text;
    }
}

}  // namespace
}  // namespace tuvo
