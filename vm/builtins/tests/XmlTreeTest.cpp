// The E4X node tree, its text parser and its printer below the script level.
// libxml2 is the oracle of well-formedness: what the printer writes must
// parse there, and documents it rejects for their structure must be
// rejected here too.
#include <libxml/parser.h>

#include <string>

#include "vm/builtins/tests/XmlTreeTestSupport.h"

namespace tuvo::test {
namespace {

// Reads the text with libxml2 without its recovery option, so a null document means the text is
// not well-formed. The flags forbid network access and silence libxml2's own messages, since
// rejected input is expected here; the name in.xml only labels the input.
bool libxmlAccepts(const std::string& text) {
    xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), "in.xml", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return false;
    xmlFreeDoc(doc);
    return true;
}

// Each row's text goes inside an r element and comes back as that element's one text child. A
// reference that is not decoded must survive letter for letter: a capital X in a hex reference, an
// unknown name, a missing semicolon, no digits, or the number 65536. Decoding runs once only:
// "&amp;lt;" gives "&lt;" and not "<".
TEST_F(XmlTreeTest, EntityReferencesDecodeOnlyInTheirKnownForms) {
    struct Case {
        const char* text;
        const char16_t* value;
    } cases[] = {
        {"a&amp;b", u"a&b"},
        {"&#65;&#x41;", u"AA"},
        {"&#X41;", u"&#X41;"},
        {"&unknown;", u"&unknown;"},
        {"&;x", u"&;x"},
        {"a&amp b", u"a&amp b"},
        {"&#65536;", u"&#65536;"},
        {"&nbsp;", u"\u00A0"},
        {"&amp;lt;", u"&lt;"},
        {"&#;", u"&#;"},
    };
    for (const Case& c : cases) {
        XmlTreeNode* root = parse(std::string("<r>") + c.text + "</r>");
        ASSERT_EQ(root->numChildren(), 1u) << c.text;
        // The expected value is compared as a String of UTF-16 units, because "&nbsp;" must become
        // the single unit U+00A0.
        String* expected = core->newStringUTF16(c.value, int32_t(std::char_traits<char16_t>::length(c.value)));
        EXPECT_TRUE(root->childAt(0)->value()->equals(expected)) << c.text;
    }
    // A zero character is real content: the text has length 1. It stands outside the table because
    // the table measures its expected values up to the terminator and would see an empty string.
    XmlTreeNode* nul = parse("<r>&#0;</r>");
    EXPECT_EQ(nul->childAt(0)->value()->length(), 1);
    EXPECT_EQ(nul->childAt(0)->value()->charAt(0), 0u);
}

TEST_F(XmlTreeTest, WhiteSpaceSettingDecidesTrimmingAndBlankTexts) {
    XmlTreeNode* a = parse("<a>  word  </a>");
    EXPECT_EQ(utf8(a->childAt(0)->value()), "word");
    // With ignoreWhitespace on, as at the start of the test, the blanks on both sides of b make no
    // text nodes, so b is the only child.
    EXPECT_EQ(parse("<a>  <b/>  </a>")->numChildren(), 1u);
    // Every parse call passes the fixture's settings along, so a change made here applies from the
    // next parse on and leaves node a above as it was.
    settings.ignoreWhitespace = false;
    EXPECT_EQ(utf8(parse("<a>  word  </a>")->childAt(0)->value()), "  word  ");
    XmlTreeNode* three = parse("<a>  <b/>  </a>");
    // The blank runs now count as children: text, b, text.
    ASSERT_EQ(three->numChildren(), 3u);
    EXPECT_EQ(three->childAt(0)->kind(), kXmlText);
    EXPECT_EQ(three->childAt(1)->kind(), kXmlElement);
}

// The profiler's sizes cover attributes, texts and children, and every node
// answers for its whole tree; disposal leaves each node alone with its
// attributes.
TEST_F(XmlTreeTest, SizesCoverTheWholeTreeAndDisposalTakesItApart) {
    // Sizes are compared with each other and never with fixed numbers, so the test holds whatever
    // a node or string takes on a given platform.
    XmlTreeNode* small = parse("<a><b/></a>");
    XmlTreeNode* big = parse("<a x='1'><b>some text that takes its room</b><c/></a>");
    EXPECT_GT(big->bytesUsed(), small->bytesUsed());
    XmlTreeNode* b = big->childAt(0);
    XmlTreeNode* text = b->childAt(0);
    // Asked on the innermost text, treeBytesUsed gives the size of the whole document, the same
    // figure the root gives for itself and everything below it.
    EXPECT_EQ(text->treeBytesUsed(), big->bytesUsed());
    // A node's size holds its value's bytes plus its own, hence strictly greater.
    EXPECT_GT(text->bytesUsed(), text->value()->bytesUsed());
    EXPECT_LT(b->bytesUsed(), big->bytesUsed());
    EXPECT_GT(b->bytesUsed(), text->bytesUsed());
    size_t before = big->bytesUsed();
    // After dispose the former descendants are still read through b and text: each must have lost
    // its parent and its children, while the root keeps its attribute x.
    big->dispose();
    EXPECT_EQ(big->numChildren(), 0u);
    EXPECT_EQ(big->numAttributes(), 1u);
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(b->numChildren(), 0u);
    EXPECT_EQ(text->parent(), nullptr);
    EXPECT_LT(big->bytesUsed(), before);
    // With no parent and no children left, b is a whole tree by itself, so both figures agree.
    EXPECT_EQ(b->treeBytesUsed(), b->bytesUsed());
}

TEST_F(XmlTreeTest, MarkupKindsAreKeptSkippedOrRawAsTheSettingsSay) {
    // CDATA content is taken raw: "&amp;" is not decoded, and the outer blanks stay although
    // ignoreWhitespace is on.
    XmlTreeNode* c = parse("<a><![CDATA[ x &amp; <y> ]]></a>");
    EXPECT_EQ(c->childAt(0)->kind(), kXmlCData);
    EXPECT_EQ(utf8(c->childAt(0)->value()), " x &amp; <y> ");
    // Declarations and DOCTYPEs in any case are skipped.
    XmlTreeNode* d = parse("<?XML version=\"1.0\"?><!doctype a [<!ENTITY e \"x\">]><a/>");
    // The DOCTYPE holds a nested declaration with its own ">". Skipping must go on to the ">"
    // after the bracket; ending at the first one would leave "]>" as text before the root, which
    // raises TypeError 1088.
    EXPECT_EQ(d->kind(), kXmlElement);
    // Both kinds are dropped under the settings the test starts with, so they must be switched on
    // before the next parse for two children to appear.
    settings.ignoreComments = false;
    settings.ignoreProcessingInstructions = false;
    XmlTreeNode* p = parse("<a><?xml-stylesheet href=\"s\"?><!-- c --></a>");
    ASSERT_EQ(p->numChildren(), 2u);
    EXPECT_EQ(p->childAt(0)->kind(), kXmlProcessingInstruction);
    // A processing instruction is split at the blank after its target: the target becomes the
    // local name, the rest the value, without that blank. A comment, by contrast, keeps its
    // blanks, as " c " shows.
    EXPECT_EQ(utf8(p->childAt(0)->localName()), "xml-stylesheet");
    EXPECT_EQ(utf8(p->childAt(0)->value()), "href=\"s\"");
    EXPECT_EQ(utf8(p->childAt(1)->value()), " c ");
    // Two attributes with no blank between them.
    XmlTreeNode* t = parse("<a x='1'y=\"2\"/>");
    EXPECT_EQ(t->numAttributes(), 2u);
}

// A row with an empty error must parse; the others must raise exactly the TypeError named. Some
// rows mark fine lines: an xmlns:p with an empty URI does not bind p, so p:x fails with 1083,
// while x and p:x differ in namespace and may stand together. A wrong end tag inside a nested
// element gives 1085, but "</a>" against the root p:a gives 1088.
TEST_F(XmlTreeTest, MalformedSourcesRaiseTheirTypeErrors) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"<a x='1' x='2'/>", "TypeError 1104"},
        {"<a p:x='1'/>", "TypeError 1083"},
        {"<p:a/>", "TypeError 1083"},
        {"<a xmlns:='u'/>", "TypeError 1084"},
        {"<:a/>", "TypeError 1084"},
        {"<a><b></a>", "TypeError 1085"},
        {"<a>", "TypeError 1085"},
        {"<a x='<'/>", "TypeError 1095"},
        {"<a x='1", "TypeError 1095"},
        {"<a", "TypeError 1090"},
        {"<a x=1/>", "TypeError 1090"},
        {"<a><![CDATA[x</a>", "TypeError 1091"},
        {"<?xml version='1.0'", "TypeError 1092"},
        {"<!DOCTYPE a <a/>", "TypeError 1093"},
        {"<a><!-- x</a>", "TypeError 1094"},
        {"<a><?pi x</a>", "TypeError 1097"},
        // After the root only comments, processing instructions and white
        // space may follow.
        {"<a/><b/>", "TypeError 1088"},
        {"<a></a><b/>", "TypeError 1088"},
        {"<a></a>text", "TypeError 1088"},
        {"<a></a></a>", "TypeError 1088"},
        {"text<a/>", "TypeError 1088"},
        {"<a/> <!-- c --> <?p?> ", ""},
        {"<a xmlns:p='' p:x='1'/>", "TypeError 1083"},
        {"<a xmlns:p='u'><p:b p:x='1' x='2'/></a>", ""},
        {"<a x='1' xmlns:p='u' p:x='2'/>", ""},
        {"<p:a xmlns:p='u'></a>", "TypeError 1088"},
        // End tags are matched by prefix and local name, entities decoded.
        {"<p:a xmlns:p='u'><p:b><c></c></p:b></p:a>", ""},
        {"<p:a xmlns:p='u'><p:b></p:c></p:a>", "TypeError 1085"},
        {"<p:a xmlns:p='u'><p:b></q:b></p:a>", "TypeError 1085"},
        {"<p:a xmlns:p='u'><p:b></p:bb></p:a>", "TypeError 1085"},
        {"<a><bc></b></a>", "TypeError 1085"},
        {"<a><b></&#98;></a>", ""},
        {"<a><b><&#47;b></a>", ""},
    };
    // The last two rows rest on decoding inside tags: "&#98;" is b, so the end tag matches, and
    // "&#47;" is a slash, which turns "<&#47;b>" into the end tag of b.
    for (const Case& c : cases)
        EXPECT_EQ(parseError(c.text), c.error) << c.text;
}

// Agreement is checked for structure only. This parser is more lenient elsewhere, for example with
// unknown entities or attributes that have no blank between them, so such documents do not belong
// in these lists.
TEST_F(XmlTreeTest, StructuralMalformationsAreRejectedLikeLibxml2Does) {
    const char* documents[] = {
        "<a><b></a></b>", "<a>", "</a>", "<a/><a/>", "<a><b/>", "<a><!-- x </a>", "<a><![CDATA[ </a>",
        "<a x='1' x='2'/>", "<a x='1", "<a", "<a></a>t", "<a><b></c></a>",
    };
    for (const char* d : documents) {
        // The oracle is asserted first: if libxml2 accepted the text, the row would prove nothing
        // about this parser. Which TypeError is raised does not matter here.
        ASSERT_FALSE(libxmlAccepts(d)) << d;
        EXPECT_NE(parseError(d), "") << d;
    }
    // The opposite direction: documents libxml2 accepts must parse here without an error, so the
    // parser cannot pass the first list by rejecting too much.
    const char* wellFormed[] = {
        "<a/>",
        "<a x=\"1\" y='2'><b>t&amp;u</b><!-- c --><?p v?><![CDATA[<>]]></a>",
        "<p:a xmlns:p=\"urn:p\" p:x=\"1\"><p:b/></p:a>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE a>\n<a>x</a>\n<!-- after -->",
    };
    for (const char* d : wellFormed) {
        ASSERT_TRUE(libxmlAccepts(d)) << d;
        EXPECT_EQ(parseError(d), "") << d;
    }
}

TEST_F(XmlTreeTest, PrettyPrintingFollowsTheSettings) {
    // Each level indents by two blanks, but an element whose only content is text stays on one
    // line, so b prints as "<b>x</b>" with no break inside.
    EXPECT_EQ(roundTrip("<a><b>x</b><c/></a>"), "<a>\n  <b>x</b>\n  <c/>\n</a>");
    EXPECT_EQ(roundTrip("<a>  x  </a>"), "<a>x</a>");
    settings.prettyPrinting = false;
    EXPECT_EQ(roundTrip("<a><b>x</b><c/></a>"), "<a><b>x</b><c/></a>");
    settings.ignoreWhitespace = false;
    EXPECT_EQ(roundTrip("<a>  x  </a>"), "<a>  x  </a>");
    settings.prettyPrinting = true;
    // A negative indent with pretty printing on must leave the blanks around x untouched.
    // ignoreWhitespace is still off from above; otherwise the parser would already have trimmed
    // them.
    settings.prettyIndent = -1;
    EXPECT_EQ(roundTrip("<a> x </a>"), "<a> x </a>");
}

TEST_F(XmlTreeTest, EscapingKeepsTextAndAttributesIntact) {
    // Text and attributes escape differently. In text ">" is written as "&gt;"; in an attribute it
    // stays as it is, while quotes, tabs and line feeds are escaped.
    EXPECT_EQ(roundTrip("<a>&lt;&amp;&gt;</a>"), "<a>&lt;&amp;&gt;</a>");
    // Tab and line feed must leave as character references, since an XML parser turns literal ones
    // in an attribute into blanks. The decimal "&#9;" comes back as "&#x9;" because the tree keeps
    // only the character, not how it was spelled.
    EXPECT_EQ(roundTrip("<a x=\"&quot;&#9;&#10;>&amp;\"/>"), "<a x=\"&quot;&#x9;&#xA;>&amp;\"/>");
    // Namespace URIs are attribute values too.
    EXPECT_EQ(roundTrip("<p:a xmlns:p=\"u&quot;&lt;&amp;\"/>"), "<p:a xmlns:p=\"u&quot;&lt;&amp;\"/>");
}

TEST_F(XmlTreeTest, MarkupThatWouldEndEarlyIsBrokenUp) {
    // The nodes are built by hand because no source text could yield them: a CDATA section,
    // comment or processing instruction ends at the very sequence these values contain.
    GC* g = core->gc();
    auto* root = hold(new (g) XmlElementNode(nullptr));
    root->setQName(core, s("a"), nullptr);
    root->appendChild(toplevel, new (g) XmlValueNode(kXmlCData, nullptr, s("x]]>y]]>")));
    root->appendChild(toplevel, new (g) XmlValueNode(kXmlComment, nullptr, s("a--b-")));
    auto* pi = new (g) XmlValueNode(kXmlProcessingInstruction, nullptr, s("v?>w"));
    pi->setQName(core, s("t"), nullptr);
    root->appendChild(toplevel, pi);
    std::string text = print(root);
    // Each "]]>" is cut between "]]" and ">", so the one CDATA node prints as three sections
    // holding "x]]", ">y]]" and ">". Comments and processing instructions have no such lossless
    // way out, so they gain blanks: "a--b-" becomes "a- -b- " and "v?>w" becomes "v? >w".
    EXPECT_EQ(text, "<a>\n  <![CDATA[x]]]]><![CDATA[>y]]]]><![CDATA[>]]>\n  <!--a- -b- -->\n  <?t v? >w?>\n</a>");
    ASSERT_TRUE(libxmlAccepts(text)) << text;
    settings.ignoreComments = false;
    settings.ignoreProcessingInstructions = false;
    XmlTreeNode* again = parse(text);
    std::string joined;
    // The sections parse back as separate nodes; joined in order they must give the original
    // value. Comments and processing instructions are also children here, hence the test of the
    // kind.
    for (uint32_t i = 0; i < again->numChildren(); i++) {
        if (again->childAt(i)->kind() == kXmlCData)
            joined += utf8(again->childAt(i)->value());
    }
    EXPECT_EQ(joined, "x]]>y]]>");
}

TEST_F(XmlTreeTest, NamespacesAreDeclaredWhereFirstNeeded) {
    // Printed inside its ancestor, a child needs no declaration; printed on
    // its own it carries it.
    XmlTreeNode* a = parse("<p:a xmlns:p=\"urn:p\"><p:b/></p:a>");
    EXPECT_EQ(print(a), "<p:a xmlns:p=\"urn:p\">\n  <p:b/>\n</p:a>");
    // The declaration of p sits on the parent, which is not printed this time, so b has to carry
    // it or its prefix would be unbound.
    EXPECT_EQ(print(a->childAt(0)), "<p:b xmlns:p=\"urn:p\"/>");
    // A namespace without a prefix anywhere: the default declaration when
    // the empty prefix is free, else the first free three-letter prefix.
    GC* g = core->gc();
    auto* e = hold(new (g) XmlElementNode(nullptr));
    e->setQName(core, s("e"), core->newNamespaceForUri(s("urn:x"), 0));
    EXPECT_EQ(print(e), "<e xmlns=\"urn:x\"/>");
    auto* d = hold(new (g) XmlElementNode(nullptr));
    d->setQName(core, s("d"), core->newNamespaceForUri(s("urn:default"), 0));
    // This gives the empty prefix to urn:default, so e, which printed with a default declaration
    // on its own, must now take the generated prefix aaa.
    d->addInScopeNamespace(core, ns("", "urn:default"));
    d->appendChild(toplevel, e);
    EXPECT_EQ(print(d), "<d xmlns=\"urn:default\">\n  <aaa:e xmlns:aaa=\"urn:x\"/>\n</d>");
    // An attribute in a namespace never gets the empty prefix (it would
    // fall out of its namespace).
    auto* at = new (g) XmlValueNode(kXmlAttribute, nullptr, s("1"));
    at->setQName(core, s("k"), core->newNamespaceForUri(s("urn:k"), 0));
    auto* f = hold(new (g) XmlElementNode(nullptr));
    f->setQName(core, s("f"), nullptr);
    at->setParent(f);
    f->addAttribute(at);
    std::string text = print(f);
    // The element f has no namespace and the empty prefix is free, yet the attribute still gets
    // aaa, since an unprefixed attribute is in no namespace.
    EXPECT_EQ(text, "<f aaa:k=\"1\" xmlns:aaa=\"urn:k\"/>");
    // A namespace with the empty URI is never declared.
    EXPECT_EQ(roundTrip("<a xmlns=\"\"/>"), "<a/>");
}

// Fills every short choice: the empty prefix and all 26 * 26 * 26 = 17576 three-letter prefixes
// are declared on the root. A search limited to three letters would never end or would reuse a
// taken prefix; the next one must be aaaa.
TEST_F(XmlTreeTest, PrefixGenerationEndsWhenThreeLetterPrefixesRunOut) {
    GC* g = core->gc();
    auto* root = hold(new (g) XmlElementNode(nullptr));
    root->setQName(core, s("r"), core->newNamespaceForUri(s("urn:d"), 0));
    root->addInScopeNamespace(core, ns("", "urn:d"));
    for (char a = 'a'; a <= 'z'; a++)
        for (char b = 'a'; b <= 'z'; b++)
            for (char c = 'a'; c <= 'z'; c++) {
                char p[4] = {a, b, c, 0};
                // Every prefix gets a URI of its own, such as urn:abc for abc, so none of them
                // already names urn:fresh and could serve for e.
                root->addInScopeNamespace(core, ns(p, (std::string("urn:") + p).c_str()));
            }
    auto* e = new (g) XmlElementNode(nullptr);
    e->setQName(core, s("e"), core->newNamespaceForUri(s("urn:fresh"), 0));
    root->appendChild(toplevel, e);
    // Only e is printed, but the prefixes its parent declares still count as taken. The checks
    // look for two fragments instead of the whole text, and the failure message is cut to 200
    // characters.
    std::string text = print(e);
    EXPECT_NE(text.find("<aaaa:e "), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(text.find(" xmlns:aaaa=\"urn:fresh\""), std::string::npos);
}

TEST_F(XmlTreeTest, PrintedDocumentsAreWellFormedAndParseBackEqual) {
    // Both kinds must be kept, or the second document would lose its comment and its processing
    // instruction at the first parse and the comparison would not cover them.
    settings.ignoreComments = false;
    settings.ignoreProcessingInstructions = false;
    const char* documents[] = {
        "<a/>",
        "<a x=\"1\" y=\"&lt;&amp;&quot;\"><b>t&amp;u</b><!-- c --><?p v?><![CDATA[<>]]></a>",
        "<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:x=\"1\"><p:b><c q=\"2\"/></p:b><d/></p:a>",
        "<a><b><c><d>deep</d></c></b>tail<e/></a>",
        "<r xmlns:x=\"urn:x\"><x:k x:a=\"1\"/><k xmlns:x=\"urn:other\" x:a=\"2\"/></r>",
    };
    // With pretty printing the output has line breaks and indents the source lacked, also around
    // the text "tail". They vanish again on parsing because ignoreWhitespace stays on, so the
    // trees can be equal in both modes.
    for (bool pretty : {true, false}) {
        settings.prettyPrinting = pretty;
        for (const char* d : documents) {
            XmlTreeNode* tree = parse(d);
            std::string once = print(tree);
            ASSERT_TRUE(libxmlAccepts(once)) << once;
            XmlTreeNode* back = parse(once);
            EXPECT_TRUE(XmlTreeNode::deepEquals(tree, back)) << d << "\n" << once;
            // Printing is stable: the parsed-back tree prints to the same text, which also checks
            // prefixes, something deepEquals does not look at.
            EXPECT_EQ(print(back), once);
        }
    }
}

TEST_F(XmlTreeTest, ChildStorageGrowsFromAWordToAList) {
    GC* g = core->gc();
    auto* e = hold(new (g) XmlElementNode(nullptr));
    EXPECT_EQ(e->numChildren(), 0u);
    // An index past the end yields null, also when there are no children at all.
    EXPECT_EQ(e->childAt(0), nullptr);
    auto* t1 = new (g) XmlValueNode(kXmlText, nullptr, s("1"));
    auto* t2 = new (g) XmlValueNode(kXmlText, nullptr, s("2"));
    e->appendChild(toplevel, t1);
    e->appendChild(toplevel, t2);
    EXPECT_EQ(e->childAt(0), t1);
    EXPECT_EQ(e->childAt(1), t2);
    EXPECT_EQ(t2->parent(), e);
    // Replacing past the end appends; replacing with an attribute makes a
    // text holding its value.
    auto* at = new (g) XmlValueNode(kXmlAttribute, nullptr, s("v"));
    // Index 9 lies past the two children, so the new child lands at index 2.
    e->replaceChild(toplevel, 9, at, nullptr);
    ASSERT_EQ(e->numChildren(), 3u);
    EXPECT_EQ(e->childAt(2)->kind(), kXmlText);
    EXPECT_EQ(utf8(e->childAt(2)->value()), "v");
    // With no node given, the string becomes a new text child. The replaced node is returned and
    // no longer has a parent.
    XmlTreeNode* old = e->replaceChild(toplevel, 0, nullptr, s("new"));
    EXPECT_EQ(old, t1);
    EXPECT_EQ(t1->parent(), nullptr);
    // The children are now "new", t2 and "v"; deleting index 1 removes t2 and must clear its
    // parent link as well.
    e->deleteChildAt(1);
    EXPECT_EQ(e->numChildren(), 2u);
    EXPECT_EQ(t2->parent(), nullptr);
}

// A cycle would make any walk up or down the tree endless, so each way of adding a child must
// refuse an ancestor or the node itself: the root two levels up, the element itself and the direct
// parent are tried in turn.
TEST_F(XmlTreeTest, NoElementBecomesItsOwnAncestor) {
    XmlTreeNode* a = parse("<a><b><c/></b></a>");
    auto* b = a->childAt(0)->asElement();
    auto* c = b->childAt(0)->asElement();
    auto* ae = a->asElement();
    EXPECT_EQ(errorOf([&] { c->appendChild(toplevel, ae); }), "TypeError 1118");
    EXPECT_EQ(errorOf([&] { c->appendChild(toplevel, c); }), "TypeError 1118");
    EXPECT_EQ(errorOf([&] { c->replaceChild(toplevel, 0, b, nullptr); }), "TypeError 1118");
    // The first node is harmless and the second is the root above b, so the failure comes in the
    // middle of the insertion.
    XmlTreeNode* nodes[] = {parse("<x/>"), ae};
    EXPECT_EQ(errorOf([&] { b->insertNodes(toplevel, 0, nodes, 2); }), "TypeError 1118");
    // The node before the failing one stays inserted; no null child appears.
    EXPECT_EQ(b->numChildren(), 2u);
    for (uint32_t i = 0; i < b->numChildren(); i++)
        EXPECT_NE(b->childAt(i), nullptr);
    // The refused appends and the refused replacement must not have left anything in c.
    EXPECT_EQ(c->numChildren(), 0u);
}

TEST_F(XmlTreeTest, CopiesAndEqualityIgnoreAttributeOrderAndPrefixes) {
    settings.ignoreComments = false;
    XmlTreeNode* a = parse("<p:a xmlns:p=\"u\" x=\"1\" y=\"2\"><!-- c --><b>t</b></p:a>");
    XmlTreeNode* b = parse("<q:a xmlns:q=\"u\" y=\"2\" x=\"1\"><!-- c --><b>t</b></q:a>");
    // Both names resolve to local name a in namespace u, so the prefixes p and q do not matter,
    // nor does the order of x and y. The next check shows that the order of children does.
    EXPECT_TRUE(XmlTreeNode::deepEquals(a, b));
    EXPECT_FALSE(XmlTreeNode::deepEquals(a, parse("<p:a xmlns:p=\"u\" x=\"1\" y=\"2\"><b>t</b><!-- c --></p:a>")));
    XmlTreeNode* copy = hold(a->deepCopy(core, settings));
    EXPECT_TRUE(XmlTreeNode::deepEquals(a, copy));
    EXPECT_EQ(copy->parent(), nullptr);
    // A deep copy shares no child node with its source: equal content, different objects.
    EXPECT_NE(copy->childAt(1), a->childAt(1));
    // A separate settings object is changed, so the fixture's own still keeps comments for the
    // rest of the test. The copy made with it drops the comment and keeps b alone.
    XmlSettings dropComments = settings;
    dropComments.ignoreComments = true;
    XmlTreeNode* trimmed = hold(a->deepCopy(core, dropComments));
    EXPECT_EQ(trimmed->numChildren(), 1u);
    EXPECT_EQ(print(copy), print(a));
}

TEST_F(XmlTreeTest, NamespaceDeclarationsReplaceAndHide) {
    GC* g = core->gc();
    auto* e = hold(new (g) XmlElementNode(nullptr));
    e->setQName(core, s("e"), ns("p", "urn:1"));
    e->addInScopeNamespace(core, ns("q", "urn:a"));
    // Declaring the same prefix and URI again adds nothing; the same prefix with another URI,
    // below, replaces the entry, so a prefix is never listed twice.
    e->addInScopeNamespace(core, ns("q", "urn:a"));
    EXPECT_EQ(e->numNamespaces(), 1u);
    e->addInScopeNamespace(core, ns("q", "urn:b"));
    ASSERT_EQ(e->numNamespaces(), 1u);
    EXPECT_EQ(utf8(e->namespaceAt(0)->uri()), "urn:b");
    // Declaring the prefix of the element's own name unprefixes its name.
    e->addInScopeNamespace(core, ns("p", "urn:2"));
    // The name was p in urn:1. Once p means urn:2, printing that prefix would move the element to
    // another namespace, so the name keeps its URI and its prefix becomes undefined.
    EXPECT_EQ(e->nameNamespace()->prefix(), kUndefinedValue);
    String* name = s("xml:lang");
    // The prefix xml is bound without any declaration on e. The call also writes to its name
    // argument: "xml:lang" goes in and "lang" is left.
    Namespace* x = resolvePrefixedName(core, toplevel, e, name, XmlNameKind::Attribute);
    EXPECT_EQ(utf8(x->uri()), "http://www.w3.org/XML/1998/namespace");
    EXPECT_EQ(utf8(name), "lang");
}

TEST_F(XmlTreeTest, TheWrapperHoldsEveryTopLevelNode) {
    // Passing a wrapper namespace lifts the rule of a single root: the same source without it
    // would raise TypeError 1088, as "text<a/>" does in the table above.
    XmlTreeNode* w = parse("<a/>text<b/>", core->publicNamespace());
    ASSERT_EQ(w->numChildren(), 3u);
    EXPECT_EQ(utf8(w->localName()), "parent");
    EXPECT_EQ(utf8(XmlPrinter(core, settings, core->publicNamespace()).toString(w->childAt(1))), "text");
    // parseError passes no wrapper namespace, so this checks the ordinary single-root mode.
    EXPECT_EQ(parseError("<a></a></b>"), "TypeError 1088");
}

TEST_F(XmlTreeTest, StringConversionOfContent) {
    settings.ignoreComments = false;
    XmlPrinter printer(core, settings, core->publicNamespace());
    XmlTreeNode* a = parse("<a>t<!-- c --><![CDATA[d]]></a>");
    // An element without child elements converts to its text: "t" and the CDATA "d" joined, the
    // comment left out. Asked directly, the comment prints as markup.
    EXPECT_EQ(utf8(printer.toString(a)), "td");
    EXPECT_EQ(utf8(printer.toString(a->childAt(1))), "<!-- c -->");
    XmlTreeNode* b = parse("<b x=\"&lt;\"><c/></b>");
    // An attribute converts to its bare value, unescaped; inside the printed element the same
    // value is escaped again. Having a child element makes b convert to its full markup.
    EXPECT_EQ(utf8(printer.toString(b->attributeAt(0))), "<");
    EXPECT_EQ(utf8(printer.toString(b)), "<b x=\"&lt;\">\n  <c/>\n</b>");
}

TEST_F(XmlTreeTest, HostileInputEndsInResultsOrErrorsNotCrashes) {
    // Deeply nested elements: the builder, the printer and the copy all
    // walk without native recursion.
    const int depth = 20000;
    std::string deep;
    deep.reserve(size_t(depth) * 8);
    for (int i = 0; i < depth; i++)
        deep += "<a>";
    for (int i = 0; i < depth; i++)
        deep += "</a>";
    // Indentation would add two blanks per level, which at 20000 levels comes to hundreds of
    // millions, and would also upset the size check below.
    settings.prettyPrinting = false;
    XmlTreeNode* tree = parse(deep);
    // Only the innermost element is empty: its "<a></a>" prints as "<a/>", three characters fewer,
    // so 140000 characters become 139997.
    EXPECT_EQ(print(tree).size(), deep.size() - 3);
    EXPECT_TRUE(XmlTreeNode::deepEquals(tree, hold(tree->deepCopy(core, settings))));
    // A hundred thousand attributes, and a duplicate among them.
    std::string many = "<a";
    for (int i = 0; i < 100000; i++)
        many += " n" + std::to_string(i) + "=\"v\"";
    EXPECT_EQ(parse(many + "/>")->numAttributes(), 100000u);
    // The repeated n5 has another value, which does not help: the name alone makes it a duplicate.
    EXPECT_EQ(parseError(many + " n5=\"w\"/>"), "TypeError 1104");
}

// A few attributes are compared in turn (a larger set goes through a hash
// set, above): the same local name in the same namespace is a duplicate,
// whatever prefix names the namespace.
TEST_F(XmlTreeTest, DuplicatesAmongFewAttributes) {
    EXPECT_EQ(parseError("<a b=\"1\" c=\"2\" b=\"3\"/>"), "TypeError 1104");
    EXPECT_EQ(parseError("<a xmlns:x=\"u\" xmlns:y=\"u\" x:b=\"1\" y:b=\"2\"/>"), "TypeError 1104");
    // Here x and y name different namespaces, so b in u, b in v and b in none are three distinct
    // attributes.
    EXPECT_EQ(parse("<a xmlns:x=\"u\" xmlns:y=\"v\" x:b=\"1\" y:b=\"2\" b=\"3\"/>")->numAttributes(), 3u);
    EXPECT_EQ(parse("<a b1=\"\" b2=\"\" b3=\"\" b4=\"\" b5=\"\" b6=\"\" b7=\"\" b8=\"\"/>")->numAttributes(), 8u);
    // The last attribute repeats the first, so every earlier name must be compared, not just the
    // neighbour.
    EXPECT_EQ(parseError("<a b1=\"\" b2=\"\" b3=\"\" b4=\"\" b5=\"\" b6=\"\" b7=\"\" b1=\"\"/>"), "TypeError 1104");
}

}  // namespace
}  // namespace tuvo::test
