// The legacy XML document and its script classes: parse status and
// serialization of a table of documents, the written text read back by
// python's parser as the same document, and the class-253 methods and
// properties a legacy script reaches.
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/legacy/xml/Raz1XmlClass.h"
#include "player/legacy/xml/Raz1XmlDocument.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// Drives the legacy XML classes through their native dispatcher and reads the results back as
// script properties or serialized text. Setup puts both constructors, each with its own prototype,
// on the global object before a document is built, because nodes take their prototypes from there.
// The tests then cover a table of sources, a comparison with Python's parser, and edits, names,
// ids, namespaces and depth. The SWF version is shared player state that the parse depends on, so
// each test sets it first.
class LegacyXml : public LegacyPlayer {
protected:
    void SetUp() override {
        LegacyPlayer::SetUp();
        inPlayer([&] {
            // The global classes the document's nodes take their prototypes
            // from.
            Raz1Object* global = player->raz1()->currentGlobalObject();
            for (auto [className, method] : {std::pair{"XMLNode", kXmlNodeConstructor}, {"XML", kXmlConstructor}}) {
                Raz1Object* ctor = function(raz1DispatchXml, uintptr_t(method));
                ctor->setMemberByName("prototype", Raz1Value::fromObject(player->raz1()->newObject()), 0);
                global->setMemberByName(className, Raz1Value::fromObject(ctor), 0);
            }
        });
    }
    // Enters the player by itself, so tests call it ahead of their own inPlayer block rather than
    // within it.
    void version(int32_t v) {
        inPlayer([&] { player->raz1()->currentVersion = v; });
    }
    Raz1Value call(Raz1Value self, int32_t method, std::vector<Raz1Value> args = {}, bool construct = false) {
        Raz1NativeCall c{};
        c.player = player;
        c.argc = int32_t(args.size());
        c.args = args.data();
        c.isConstruct = construct;
        c.thisValue = self;
        c.methodNumber = uintptr_t(method);
        raz1DispatchXml(c);
        return c.result;
    }
    // The constructor works in place on a plain object already linked to its class, and that same
    // object is returned whatever the constructor did with it. A constructor that makes no node
    // therefore leaves a plain object behind.
    Raz1Value construct(const char* className, std::vector<Raz1Value> args) {
        Raz1Object* o = player->raz1()->newObject();
        player->raz1()->attachGlobalClass(o, className, Raz1PlayerState::ProtoLink::Visible);
        Raz1Value self = Raz1Value::fromObject(o);
        call(self, std::string(className) == "XML" ? kXmlConstructor : kXmlNodeConstructor, std::move(args), true);
        return self;
    }
    Raz1Value document(const std::string& source) { return construct("XML", {name(source.c_str())}); }
    // A value that is no object, or a missing property, reads as undefined, so a nested chain of
    // reads ends in a failed expectation and not in a crash.
    Raz1Value get(Raz1Value object, const char* property) {
        Raz1Value v;
        if (!object.isObject() || !player->raz1()->getMemberByName(object.object(), property, &v, 0, nullptr))
            return Raz1Value::undefined();
        return v;
    }
    // Unlike get, this needs an object: the value is not checked.
    void set(Raz1Value object, const char* property, Raz1Value v) {
        object.object()->setMemberByName(property, v, 0);
    }
    std::string written(Raz1Value node) { return text(call(node, kXmlToString)); }
    double number(Raz1Value v) { return player->raz1()->toNumber(v); }
    Raz1Value child(Raz1Value node, int32_t index) {
        Raz1Value nodes = get(node, "childNodes");
        return get(nodes, std::to_string(index).c_str());
    }
};

// Status codes from -2 to -8 have the values of the scanner's results. -9 and -10 are not among
// those: they turn up where tags do not pair, which the scanner leaves unchecked.
struct DocumentCase {
    const char* name;
    const char* source;
    int32_t version;
    int32_t status;
    const char* written;  // toString() after the parse
};

// Without this, gtest would show a failing case as raw bytes.
void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }

// A failing token adds nothing, but nodes made earlier stay: "<a b>" fails with -6 at the ">"
// where "=" is needed and writes "", while "<a/><!-- x" fails with -5 and still writes "<a />".
// The entity row shows decoding and escaping together: "&#65;" becomes A, but "&#X41;" with a
// capital X does not decode, so its "&" is text and is written as "&amp;". A line break inside a
// quoted value ends the parse with -8 at version 6 and is kept at version 7.
const DocumentCase kDocumentCases[] = {
    {"EmptyChild", "<a><b/></a>", 8, 0, "<a><b /></a>"},
    {"AttributesGetDoubleQuotes", "<a x='1' y=\"2\">t &amp; u</a>", 8, 0, "<a x=\"1\" y=\"2\">t &amp; u</a>"},
    {"FirstOfTwoAttributesWins", "<a x='1' x='2'/>", 8, 0, "<a x=\"1\" />"},
    {"EndTagClosesALongerName", "<abc>text</ab>", 8, 0, "<abc>text</abc>"},
    {"EndTagOfTheParent", "<a><b></a>", 8, -9, "<a><b /></a>"},
    {"EndTagWithoutStart", "<a></b>", 8, -10, "<a />"},
    {"ElementLeftOpen", "<a>", 8, -9, "<a />"},
    {"AttributeWithoutValue", "<a b>", 8, -6, ""},
    {"UnquotedAttribute", "<a b=c>", 8, -6, ""},
    {"ValueOpenAtTag", "<a b='c<'>", 8, -8, ""},
    {"UnterminatedComment", "<a/><!-- x", 8, -5, "<a />"},
    {"UnterminatedCdata", "<a><![CDATA[x", 8, -2, "<a />"},
    {"CdataWrittenAsText", "<a><![CDATA[1<2]]></a>", 8, 0, "<a>1&lt;2</a>"},
    {"EntitiesDecodeOnce", "<a>&lt;&#65;&#x41;&#X41;&foo;&nbsp;</a>", 8, 0, "<a>&lt;AA&amp;#X41;&amp;foo;\xC2\xA0</a>"},
    {"ReferenceOutsideThePlane", "<a>&#x1F600;&#0;</a>", 8, 0, "<a>\xF0\x9F\x98\x80&amp;#0;</a>"},
    {"LineBreakInValueOf6", "<a b='1\n2'/>", 6, -8, ""},
    {"LineBreakInValueOf7", "<a b='1\n2'/>", 7, 0, "<a b=\"1\n2\" />"},
    {"DeclarationsKept", "<?xml version=\"1.0\"?><!DOCTYPE a><a>x</a>", 8, 0,
     "<?xml version=\"1.0\"?><!DOCTYPE a><a>x</a>"},
};

class LegacyXmlDocuments : public LegacyXml, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(LegacyXmlDocuments, StatusAndText) {
    const DocumentCase& c = GetParam();
    // The version must be in place before the document is built, since the constructor parses at
    // once.
    version(c.version);
    inPlayer([&] {
        Raz1Value d = document(c.source);
        EXPECT_EQ(number(get(d, "status")), c.status);
        EXPECT_EQ(written(d), c.written);
    });
}

// gtest makes the name part of the test's own name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LegacyXmlDocuments, ::testing::ValuesIn(kDocumentCases),
                         [](const ::testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

// Python's parser reads what we write as the document it reads from the
// source: the same canonical form.
TEST_F(LegacyXml, WrittenDocumentsParseLikeTheirSources) {
    // The sources must be well formed for Python too. They differ from what is written in ways the
    // canonical form evens out: quote style, CDATA against escaped text, and the comment, which
    // canonicalize leaves out by default.
    const std::vector<std::string> sources = {
        "<?xml version=\"1.0\"?><menu id='m'><item label=\"Caf&#233; &amp; bar\" price='3'/>"
        "<item label='&lt;tea&gt;'>hot <b>now</b> &quot;fresh&quot;</item><![CDATA[a<b & c]]></menu>",
        "<s:Envelope xmlns:s=\"urn:soap\"><s:Body><r xmlns=\"urn:r\" k='&apos;q&apos;'>1</r></s:Body></s:Envelope>",
        "<a>\n  <b c='x y'>\xE2\x82\xAC &#x1F600;</b>\n  <!-- dropped -->\n</a>",
    };
    std::string pairs;
    version(8);
    inPlayer([&] {
        for (const std::string& s : sources) {
            Raz1Value d = document(s);
            // A failed assertion leaves only the lambda, so the file gets fewer pairs and the
            // verdict below fails as well.
            ASSERT_EQ(number(get(d, "status")), 0) << s;
            // The length of 3 is needed, as the string would otherwise stop at the NUL. XML text
            // cannot hold a NUL, so the separator never occurs inside a document.
            pairs += s + std::string("\n\0\n", 3) + written(d) + std::string("\n\0\n", 3);
        }
    });
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before Python opens it.
    std::ofstream("/tmp/tuvo-legacy-xml-pairs.bin", std::ios::binary) << pairs;
    // Each text is followed by a separator, so the split leaves an empty last piece: three sources
    // give six texts and seven pieces, and the loop takes pairs at 0, 2 and 4.
    std::string verdict = testing::commandOutput(
        "python3 -c \"import sys, xml.etree.ElementTree as E\n"
        "p = open(sys.argv[1], 'rb').read().decode().split('\\n\\x00\\n')\n"
        "for i in range(0, len(p) - 1, 2):\n"
        "    a, b = E.canonicalize(p[i]), E.canonicalize(p[i + 1])\n"
        "    print('same' if a == b else 'differ: ' + a + ' / ' + b)\" /tmp/tuvo-legacy-xml-pairs.bin");
    EXPECT_EQ(verdict, "same\nsame\nsame\n");
}

TEST_F(LegacyXml, IgnoreWhiteFromThePrototypeUntilSet) {
    version(8);
    inPlayer([&] {
        Raz1Value xmlClass = get(Raz1Value::fromObject(player->raz1()->currentGlobalObject()), "XML");
        Raz1Value proto = get(xmlClass, "prototype");
        set(proto, "ignoreWhite", Raz1Value::fromBool(true));
        // The document has no setting of its own yet, so the one on the prototype applies during
        // its construction.
        Raz1Value d = document("<a> <b/> </a>");
        EXPECT_EQ(written(d), "<a><b /></a>");
        EXPECT_TRUE(player->raz1()->toBoolean(get(d, "ignoreWhite")));
        set(d, "ignoreWhite", Raz1Value::fromBool(false));
        // The document's own false now hides the prototype's true. Parsing again also replaces the
        // tree: nothing of the first text is written.
        call(d, kXmlParse, {name("<a> x <b/> </a>")});
        EXPECT_EQ(written(d), "<a> x <b /> </a>");
        EXPECT_FALSE(player->raz1()->toBoolean(get(d, "ignoreWhite")));
        set(d, "ignoreWhite", Raz1Value::fromBool(true));
        // The scanner skips white space only when "<" or the end follows. Before "x" it stays put
        // and the run " x " is kept whole; the blank between "<b/>" and "</a>" is dropped.
        call(d, kXmlParse, {name("<a> x <b/> </a>")});
        // White space before text that is not blank stays with it.
        EXPECT_EQ(written(d), "<a> x <b /></a>");
    });
}

TEST_F(LegacyXml, EmptyDocumentAndItsSettings) {
    version(8);
    inPlayer([&] {
        Raz1Value d = construct("XML", {});
        EXPECT_EQ(number(get(d, "status")), 0);
        EXPECT_TRUE(get(d, "loaded").isUndefined());
        EXPECT_EQ(text(get(d, "contentType")), "application/x-www-form-urlencoded");
        EXPECT_TRUE(get(d, "firstChild").isNull());
        set(d, "loaded", player->raz1()->newNumber(1));
        EXPECT_TRUE(player->raz1()->toBoolean(get(d, "loaded")));
        set(d, "status", name("abc"));
        // Text that is no number is stored as 0.
        EXPECT_EQ(number(get(d, "status")), 0);
        set(d, "status", player->raz1()->newNumber(-7.9));
        // The fraction is cut toward zero: -7.9 gives -7, not -8.
        EXPECT_EQ(number(get(d, "status")), -7);
        set(d, "contentType", name("text/xml"));
        EXPECT_EQ(text(get(d, "contentType")), "text/xml");

        // One argument makes no node: the object stays plain.
        Raz1Value n = construct("XMLNode", {player->raz1()->newNumber(1)});
        EXPECT_EQ(n.object()->kind(), kRaz1KindObject);
        Raz1Value t = construct("XMLNode", {player->raz1()->newNumber(3), name("a<b")});
        EXPECT_EQ(number(get(t, "nodeType")), 3);
        EXPECT_EQ(written(t), "a&lt;b");
    });
}

TEST_F(LegacyXml, ElementsMadeAndEditedByScript) {
    version(8);
    inPlayer([&] {
        Raz1Value d = construct("XML", {});
        Raz1Value a = call(d, kXmlCreateElement, {name("a")});
        EXPECT_EQ(text(get(a, "nodeName")), "a");
        // A node holds one text, either its name or its value, so an element has no value.
        EXPECT_TRUE(get(a, "nodeValue").isNull());
        Raz1Value b = call(d, kXmlCreateElement, {name("b")});
        Raz1Value c = call(d, kXmlCreateTextNode, {name("c")});
        call(d, kXmlAppendChild, {a});
        call(a, kXmlAppendChild, {b});
        call(a, kXmlInsertBefore, {c, Raz1Value::null()});  // null: nothing
        EXPECT_EQ(written(d), "<a><b /></a>");
        call(a, kXmlInsertBefore, {c, Raz1Value::undefined()});  // undefined: append
        EXPECT_EQ(written(d), "<a><b />c</a>");
        // A child of this parent stays where it is.
        call(a, kXmlInsertBefore, {c, b});
        EXPECT_EQ(written(d), "<a><b />c</a>");
        // With c taken out of a, the insert that did nothing before now takes effect, and the
        // children become c, b. Then a goes back into the document.
        call(a, kXmlRemoveNode);
        call(c, kXmlRemoveNode);
        call(a, kXmlInsertBefore, {c, b});
        call(d, kXmlAppendChild, {a});
        // An ancestor is never made a child.
        call(b, kXmlAppendChild, {a});
        EXPECT_EQ(written(d), "<a>c<b /></a>");

        Raz1Value nodes = get(a, "childNodes");
        // Repeated reads give one and the same array, so a script may hold on to it.
        EXPECT_EQ(nodes.object(), get(a, "childNodes").object());
        EXPECT_EQ(number(get(nodes, "length")), 2);
        set(nodes, "0", name("overwritten"));
        // The script's write to the array does not stick: index 0 still reads as the node c.
        EXPECT_EQ(get(nodes, "0").object(), c.object());
        EXPECT_EQ(get(a, "lastChild").object(), b.object());
        EXPECT_EQ(get(b, "previousSibling").object(), c.object());
        EXPECT_EQ(get(c, "parentNode").object(), a.object());

        call(c, kXmlRemoveNode);
        // The array held since before the removal follows the tree without childNodes being read
        // again.
        EXPECT_EQ(number(get(nodes, "length")), 1);
        EXPECT_TRUE(get(c, "parentNode").isNull());
        EXPECT_FALSE(player->raz1()->toBoolean(call(b, kXmlHasChildNodes)));

        Raz1Value copy = call(a, kXmlCloneNode, {Raz1Value::fromBool(true)});
        EXPECT_EQ(written(copy), "<a><b /></a>");
        EXPECT_TRUE(get(copy, "parentNode").isNull());
        // Without an argument the clone is shallow, and an element with no children is written as
        // an empty tag.
        Raz1Value shallow = call(a, kXmlCloneNode, {});
        EXPECT_EQ(written(shallow), "<a />");

        // A value set on an element replaces its name.
        set(a, "nodeValue", name("x"));
        EXPECT_TRUE(get(a, "nodeName").isNull());
        // Left without a name, a has no tag to write: only its child appears, and the value "x"
        // does not.
        EXPECT_EQ(written(a), "<b />");
    });
}

TEST_F(LegacyXml, NamesSetByScriptCannotOpenMarkup) {
    version(8);
    inPlayer([&] {
        Raz1Value d = document("<a/>");
        Raz1Value a = get(d, "firstChild");
        Raz1Value attributes = get(a, "attributes");
        set(attributes, "x\" onload=\"evil", name("1"));
        set(attributes, "ok", name("\"<&>'"));
        std::string out = written(d);
        // Written back to front: the newest first.
        EXPECT_EQ(out, "<a ok=\"&quot;&lt;&amp;&gt;&apos;\" x__onload__evil=\"1\" />");
    });
}

TEST_F(LegacyXml, IdsNameTheirNodes) {
    version(7);
    inPlayer([&] {
        Raz1Value old = document("<a id='k'><b id=''/></a>");
        // At version 7 an id becomes a property of the document itself, holding the very node that
        // firstChild returns.
        EXPECT_EQ(get(old, "k").object(), get(old, "firstChild").object());
    });
    version(8);
    inPlayer([&] {
        Raz1Value d = document("<a id='k'/>");
        // At version 8 the id is found in idMap instead, and the document gets no property of that
        // name.
        EXPECT_TRUE(get(d, "k").isUndefined());
        EXPECT_EQ(get(get(d, "idMap"), "k").object(), get(d, "firstChild").object());
    });
}

TEST_F(LegacyXml, NamespacesOfNodes) {
    version(8);
    inPlayer([&] {
        Raz1Value d = document("<r xmlns='urn:default' xmlns:p='urn:p'><p:e><f/></p:e></r>");
        Raz1Value e = get(get(d, "firstChild"), "firstChild");
        Raz1Value f = get(e, "firstChild");
        EXPECT_EQ(text(get(e, "prefix")), "p");
        EXPECT_EQ(text(get(e, "localName")), "e");
        EXPECT_EQ(text(get(e, "namespaceURI")), "urn:p");
        // A named node without a prefix answers with the empty string, not null.
        EXPECT_EQ(text(get(f, "prefix")), "");
        // The declaration sits on r, two levels up, so the lookup has to climb through the
        // ancestors.
        EXPECT_EQ(text(get(f, "namespaceURI")), "urn:default");
        EXPECT_EQ(text(call(f, kXmlNamespaceForPrefix, {name("p")})), "urn:p");
        EXPECT_TRUE(call(f, kXmlNamespaceForPrefix, {name("q")}).isNull());
        EXPECT_EQ(text(call(f, kXmlPrefixForNamespace, {name("urn:p")})), "p");
        // The empty string here means the default namespace, while null below means no declaration
        // matches; callers must tell the two apart.
        EXPECT_EQ(text(call(f, kXmlPrefixForNamespace, {name("urn:default")})), "");
        EXPECT_TRUE(call(f, kXmlPrefixForNamespace, {name("urn:none")}).isNull());
    });
}

// Documents from the network may nest as deep as their text allows: the
// parse, the clone and the text are written without recursion.
TEST_F(LegacyXml, DeepDocumentsNeedNoDeepStack) {
    version(8);
    const int32_t depth = 200000;
    std::string source;
    for (int32_t i = 0; i < depth; ++i)
        source += "<a>";
    // The text keeps the innermost element from being empty. Without it that element would be
    // written as "<a />" and the output would no longer equal the source.
    source += "x";
    for (int32_t i = 0; i < depth; ++i)
        source += "</a>";
    inPlayer([&] {
        Raz1Value d = document(source);
        EXPECT_EQ(number(get(d, "status")), 0);
        Raz1Value copy = call(d, kXmlCloneNode, {Raz1Value::fromBool(true)});
        EXPECT_EQ(written(copy), source);
    });
}

}  // namespace
}  // namespace tuvo
