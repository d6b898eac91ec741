// The zarvel.xml document classes from script: what a parse builds and
// writes back (read by python's parser as the source's document), the
// errors of broken texts, ignoreWhite, idMap and the tree edits' rules.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "player/core/tests/HostTestSupport.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Each test sends one script through run and compares what it traced: one string per trace call,
// the call's arguments joined by single spaces.
class XmlDocuments : public testing::LaunchedHost {
protected:
    Lines run(const std::string& source) { return LaunchedHost::run("import zarvel.xml.*;\n" + source); }
    // The call must be an expression, because it is placed inside trace: its value is traced when
    // it succeeds, the error's id and message when it throws.
    static std::string attempt(const std::string& call) {
        return "try { trace(" + call + "); } catch (e:Error) { trace(e.errorID, e.message); }\n";
    }
};

TEST_F(XmlDocuments, ParsedAndWritten) {
    // A repeated attribute keeps its last value, so x reads 2 and is written once. The CDATA
    // section becomes a text node of its own: the first child's value is only "<A", and the
    // section is written back as escaped text, not as CDATA. An element without children is
    // written with a space before the slash.
    EXPECT_EQ(run("trace(new XMLDocument('<a><b/>t</a>'));\n"
                  "trace(new XMLDocument());\n"
                  "var d:XMLDocument = new XMLDocument('<?xml version=\"1.0\"?><!DOCTYPE a><a x=\"1\" x=\"2\">"
                  "&lt;&#65;<![CDATA[<c>]]></a>');\n"
                  "trace(d.xmlDecl, d.docTypeDecl, d.firstChild.attributes.x, d.firstChild.firstChild.nodeValue);\n"
                  "trace(d);\n"
                  "trace(XMLNode.escapeXML('a<b&\\'\"'));\n"),
              (Lines{"<a><b />t</a>", "<>", "<?xml version=\"1.0\"?> <!DOCTYPE a> 2 <A", "<?xml version=\"1.0\"?>"
                     "<!DOCTYPE a><a x=\"2\">&lt;A&lt;c&gt;</a>", "a&lt;b&amp;&apos;&quot;"}));
}

TEST_F(XmlDocuments, BrokenTextsThrowAndLeaveNothing) {
    // One document takes all seven broken texts, so the last trace shows that no failure left a
    // partial tree behind. The brackets tell an empty nodeName from a null one, which would read
    // [null].
    EXPECT_EQ(run("var d:XMLDocument = new XMLDocument();\n" + attempt("d.parseXML('<a></a></b>')") +
                  attempt("d.parseXML('<a></b>')") + attempt("d.parseXML('<a>')") +
                  attempt("d.parseXML(\"<a b='1>\")") + attempt("d.parseXML('<?pi')") +
                  attempt("d.parseXML('<a><!-- x')") + attempt("d.parseXML('<a b>')") +
                  "trace(d.firstChild, '[' + d.nodeName + ']');\n"),
              // The two ids the table gives the Stage's texts carry what
              // went wrong with the XML.
              (Lines{"2070 XML parser failure: end tag without a start tag.", "1096 Error #1096", "1096 Error #1096",
                     "1095 Error #1095", "2071 XML parser failure: unterminated processing instruction.",
                     "1094 Error #1094", "1090 Error #1090", "null []"}));
}

TEST_F(XmlDocuments, IgnoreWhiteAndIds) {
    // The same document is parsed five times. A blank text counts as one child until ignoreWhite
    // is set, then as none. Text with content loses only its leading white space, so " x " becomes
    // "x "; the brackets make the kept space visible. Both ids still answer after the second of
    // the last two parses, so idMap gathers entries across parses.
    EXPECT_EQ(run("var d:XMLDocument = new XMLDocument();\n"
                  "d.parseXML('<a> </a>'); trace(d.firstChild.childNodes.length);\n"
                  "d.ignoreWhite = true;\n"
                  "d.parseXML('<a> </a>'); trace(d.firstChild.childNodes.length);\n"
                  "d.parseXML('<a> x </a>'); trace('[' + d.firstChild.firstChild.nodeValue + ']');\n"
                  "d.parseXML(\"<a id='k'/>\"); d.parseXML(\"<b id='m'/>\");\n"
                  "trace(d.idMap.k.nodeName, d.idMap.m.nodeName);\n"),
              (Lines{"1", "0", "[x ]", "a b"}));
}

TEST_F(XmlDocuments, TreeEdits) {
    // Appending a child its parent already holds leaves the order alone, and appending an ancestor
    // is refused with 2103. The kids array is taken once, before the edits, yet follows them: 3
    // after c goes in, and 3 again once t is added and b removed. A reference node that is no
    // child gives 2102, a null one appends. A cloned document is not an XMLDocument. The
    // unprefixed f takes the default namespace and finds the prefix p declared on its parent.
    EXPECT_EQ(run("var d:XMLDocument = new XMLDocument('<r><a/><b/></r>');\n"
                  "var r:XMLNode = d.firstChild, a:XMLNode = r.firstChild, b:XMLNode = r.lastChild;\n"
                  "var kids:Array = r.childNodes;\n"
                  "r.appendChild(a); trace(r);\n" +
                  attempt("a.appendChild(r)") +
                  "var c:XMLNode = d.createElement('c');\n"
                  "r.insertBefore(c, b); trace(r, kids.length, kids[1] == c);\n" +
                  attempt("r.insertBefore(d.createElement('x'), d.createElement('y'))") +
                  "r.insertBefore(d.createTextNode('t'), null); trace(r);\n"
                  "a.attributes.k = 'v'; a.appendChild(d.createTextNode('in'));\n"
                  "trace(a.cloneNode(false), a.cloneNode(true));\n"
                  "var copy:XMLNode = d.cloneNode(true); trace(copy is XMLDocument, copy);\n"
                  "b.removeNode(); trace(r, kids.length, b.parentNode);\n"
                  "var n:XMLDocument = new XMLDocument(\"<p:e xmlns:p='urn:p' xmlns='urn:d'><f/></p:e>\");\n"
                  "var e:XMLNode = n.firstChild;\n"
                  "trace(e.prefix, e.localName, e.namespaceURI, e.firstChild.namespaceURI,"
                  " e.firstChild.getPrefixForNamespace('urn:p'));\n"),
              (Lines{"<r><a /><b /></r>", "2103 Error #2103",
                     "<r><a /><c /><b /></r> 3 true", "2102 Error #2102",
                     "<r><a /><c /><b />t</r>", "<a k=\"v\" /> <a k=\"v\">in</a>",
                     "false <r><a k=\"v\">in</a><c /><b />t</r>", "<r><a k=\"v\">in</a><c />t</r> 3 null",
                     "p e urn:p urn:d p"}));
}

// Python's parser reads what the document writes as the document it reads
// from the source.
TEST_F(XmlDocuments, WrittenTextParsesLikeItsSource) {
    // Between them the sources hold numeric and named references, a CDATA section with markup
    // characters, and a namespace prefix.
    const std::vector<std::string> sources = {
        "<menu id=\"m\"><item label=\"Caf&#233; &amp; bar\" price=\"3\"/><item>hot <b>now</b> &quot;x&quot;</item>"
        "<![CDATA[a<b & c]]></menu>",
        "<s:Envelope xmlns:s=\"urn:soap\"><s:Body><r k=\"&apos;q&apos;\">1 &lt; 2</r></s:Body></s:Envelope>",
    };
    std::string script;
    for (const std::string& s : sources) {
        std::string quoted;
        // Only single quotes are escaped for the script's literal, so a source must hold no
        // backslash or line break.
        for (char c : s)
            quoted += c == '\'' ? std::string("\\'") : std::string(1, c);
        script += "trace(new XMLDocument('" + quoted + "').toString());\n";
    }
    Lines written = run(script);
    // The loop below indexes written by source, so a missing line has to end the test here.
    ASSERT_EQ(written.size(), sources.size());
    std::string pairs;
    // Each text is followed by a newline, a zero byte and a newline, a mark that cannot occur in
    // XML. The explicit length 3 keeps the zero byte from ending the string early. Two pairs split
    // into five pieces, the last one empty, which is why the reader's range stops one short.
    for (size_t i = 0; i < sources.size(); ++i)
        pairs += sources[i] + std::string("\n\0\n", 3) + written[i] + std::string("\n\0\n", 3);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before python opens it.
    std::ofstream("/tmp/tuvo-xml-document-pairs.bin", std::ios::binary) << pairs;
    // Canonical form evens out quoting, character references, CDATA and the short form of empty
    // elements, so only a real difference in content is reported.
    EXPECT_EQ(testing::commandOutput(
                  "python3 -c \"import sys, xml.etree.ElementTree as E\n"
                  "p = open(sys.argv[1], 'rb').read().decode().split('\\n\\x00\\n')\n"
                  "for i in range(0, len(p) - 1, 2):\n"
                  "    a, b = E.canonicalize(p[i]), E.canonicalize(p[i + 1])\n"
                  "    print('same' if a == b else 'differ: ' + a + ' / ' + b)\" /tmp/tuvo-xml-document-pairs.bin"),
              "same\nsame\n");
}

// A document nested as deep as its text allows is written without
// recursion.
TEST_F(XmlDocuments, DeepDocumentsAreWritten) {
    // The innermost x keeps the last element from being written in the short empty form, which
    // would make the texts differ. Only the comparison is traced, not the 140001 characters.
    EXPECT_EQ(run("var s:String = '';\n"
                  "for (var i:int = 0; i < 20000; i++) s += '<a>';\n"
                  "s += 'x';\n"
                  "for (i = 0; i < 20000; i++) s += '</a>';\n"
                  "trace(new XMLDocument(s).toString() == s);\n"),
              (Lines{"true"}));
}

}  // namespace
}  // namespace tuvo
