// The player's 8-bit XML tokenizer: the token stream of well-formed
// documents against python's expat, and its forgiving rules for text that
// is not well formed (end tags as names, error codes, the SWF version's
// effect on line breaks and character references).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "player/base/XmlTokenizer.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

// The five markup characters, each followed by its entity name.
const char kEntities[] = "<lt\0>gt\0&amp\0\"quot\0'apos\0";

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
    tokenizer.setSource(document.c_str(), 8, false, true, false);
    std::vector<std::string> events;
    XmlTag tag;
    for (int32_t guard = 0; guard < 10000; ++guard) {
        int32_t r = tokenizer.next(tag, kEntities);
        if (r != kXmlToken) {
            if (r != kXmlEnd)
                events.push_back("error " + std::to_string(r));
            break;
        }
        switch (tag.type) {
        case kXmlElementToken:
            if (!tag.text.empty() && tag.text[0] == '/') {
                events.push_back("E " + tag.text.substr(1));
                break;
            }
            {
                std::string line = "S " + tag.text;
                for (size_t i = tag.attributes.size(); i-- > 0;)
                    line += " " + hex(tag.attributes[i].name) + "=" + hex(tag.attributes[i].value);
                events.push_back(line);
            }
            if (tag.empty)
                events.push_back("E " + tag.text);
            break;
        case kXmlTextToken: events.push_back("T " + hex(tag.text)); break;
        case kXmlCdataToken: events.push_back("C " + hex(tag.text)); break;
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

struct TokenCase {
    const char* name;
    const char* text;
    int32_t version;
    bool skipWhite;
    // The tokens, "type:text" with "|" between; an error ends with "!code".
    const char* tokens;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

std::string describe(const TokenCase& c) {
    XmlTokenizer tokenizer;
    tokenizer.setSource(c.text, c.version, false, true, c.skipWhite);
    std::string out;
    XmlTag tag;
    for (int32_t guard = 0; guard < 100; ++guard) {
        int32_t r = tokenizer.next(tag, kEntities);
        if (r == kXmlEnd)
            break;
        if (!out.empty())
            out += "|";
        if (r != kXmlToken) {
            out += "!" + std::to_string(r);
            break;
        }
        out += std::to_string(tag.type) + ":" + tag.text;
        for (const XmlTag::Attribute& a : tag.attributes)
            out += " " + a.name + "=" + a.value;
        if (tag.empty)
            out += " /";
    }
    return out;
}

class XmlTokenizerCases : public ::testing::TestWithParam<TokenCase> {};

TEST_P(XmlTokenizerCases, Tokens) { EXPECT_EQ(describe(GetParam()), GetParam().tokens) << GetParam().text; }

const TokenCase kTokenCases[] = {
    {"BlanksSkipped", "<a> \t\r\n</a>", 8, true, "1:a|1:/a"},
    {"BlanksKept", "<a> </a>", 8, false, "1:a|3: |1:/a"},
    {"LeadingBlanksOfTextKept", "<a>  x </a>", 8, true, "1:a|3:  x |1:/a"},
    {"EndTagIsAName", "</a>", 8, false, "1:/a"},
    {"EmptyElement", "<br/>", 8, false, "1:br /"},
    {"SlashInsideName", "<a/b>", 8, false, "1:a/b"},
    {"AttributesNewestFirst", "<a b=\"1\" c='2'>", 8, false, "1:a c=2 b=1"},
    {"UnquotedValue", "<a b=1>", 8, false, "!-6"},
    {"AttributeWithoutValue", "<a b>", 8, false, "!-6"},
    {"EmptyName", "<>", 8, false, "!-6"},
    {"ValueOpenAtNextTag", "<a b='c<d>", 8, false, "!-8"},
    {"LineBreakInValueBefore7", "<a b='1\n2'/>", 6, false, "!-8"},
    {"LineBreakInValueFrom7", "<a b='1\n2'/>", 7, false, "1:a b=1\n2 /"},
    {"NamedEntities", "&amp;&LT;&quot;", 8, false, "3:&<\""},
    {"DecimalAndHexReferences", "&#65;&#x41;", 8, false, "3:AA"},
    {"ReferenceOfVersion5", "&#300;", 5, false, "3:\x01\x2C"},
    {"ReferenceOfVersion8", "&#300;", 8, false, "3:\xC4\xAC"},
    {"ReferenceBeyondThePlanes", "&#x110000;&#0;", 8, false, "3:&#x110000;&#0;"},
    {"UnknownEntityStays", "&nosuch; & x", 8, false, "3:&nosuch; & x"},
    {"CommentSkipped", "<!-- a -- b -->x", 8, false, "3:x"},
    {"CommentUnterminated", "x<!-- a", 8, false, "3:x|!-5"},
    {"CdataNotDecoded", "<![CDATA[a&amp;<b>]]>", 8, false, "6:a&amp;<b>"},
    {"CdataUnterminated", "<![CDATA[a", 8, false, "!-2"},
    {"Declaration", "<?xml version='1.0' encoding='ISO-8859-1'?><a/>", 8, false,
     "4:<?xml version='1.0' encoding='ISO-8859-1'?>|1:a /"},
    {"DeclarationUnterminated", "<?xml version='1.0'", 8, false, "!-3"},
    {"DoctypeWithInternalSubset", "<!DOCTYPE a [<!ENTITY e \"<b>\">]><a/>", 8, false,
     "5:<!DOCTYPE a [<!ENTITY e \"<b>\">]>|1:a /"},
    {"DoctypeUnterminated", "<!DOCTYPE a [<!ENTITY e 'x'>", 8, false, "!-4"},
    {"TagCutOff", "<a b='1'", 8, false, "!-6"},
    {"TextEndsAtNul", "ab\0cd", 8, false, "3:ab"},
};

INSTANTIATE_TEST_SUITE_P(Cases, XmlTokenizerCases, ::testing::ValuesIn(kTokenCases),
                         [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

TEST(XmlTokenizer, CondensedWhiteAndAttributeLookup) {
    XmlTokenizer tokenizer;
    tokenizer.setSource("<Cell Width=\" 42px\" SIZE='3.5'>a \t\n  b</Cell>", 8, false, false, false);
    tokenizer.setCondenseWhite(true);
    XmlTag tag;
    ASSERT_EQ(tokenizer.next(tag, kEntities), kXmlToken);
    int32_t width = 0;
    double size = 0;
    EXPECT_TRUE(tag.attributeInt("width", &width));
    EXPECT_EQ(width, 42);
    EXPECT_TRUE(tag.attributeNumber("Size", &size));
    EXPECT_EQ(size, 3.5);
    EXPECT_EQ(tag.attribute("height"), nullptr);
    ASSERT_EQ(tokenizer.next(tag, kEntities), kXmlToken);
    EXPECT_EQ(tag.text, "a b");
}

}  // namespace
}  // namespace tuvo
