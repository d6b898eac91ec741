// XML values from C++ and from scripts: the entry that wraps a node tree
// built by native code, the E4X view of it, and printed XML that libxml2
// (the well-formedness oracle) reads back.
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

#include <libxml/parser.h>

#include "vm/builtins/XMLListObject.h"
#include "vm/builtins/XMLObject.h"
#include "vm/builtins/XmlTreeNode.h"
#include "vm/exec/Toplevel.h"

namespace tuvo::test {
namespace {

class XMLObjectTest : public BuiltinScriptTest {};

// Parses the text with libxml2 from memory; a null document means the parser rejected it.
// XML_PARSE_NONET forbids network access, and the two NO flags silence the parser's own messages,
// so the callers stream the offending text into their failed expectations.
bool wellFormed(const std::string& text) {
    xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), "printed.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return false;
    // xmlReadMemory passes ownership of the document to its caller, so an accepted document is
    // freed here.
    xmlFreeDoc(doc);
    return true;
}

TEST_F(XMLObjectTest, NativeTreesBecomeXMLValues) {
    std::string printed, items;
    // printed and items are std::string copies, so the expectations after the callback touch no
    // collected object.
    ScriptValue failure = thrown([&] {
        GC* g = core->gc();
        auto* root = new (g) XmlElementNode(nullptr);
        root->setQName(core, s("type"), core->publicNamespace());
        auto* attribute = new (g) XmlValueNode(kXmlAttribute, root, s("Sprite"));
        attribute->setQName(core, s("name"), core->publicNamespace());
        root->addAttribute(attribute);
        // Two of the three children share a name, so the lookup of "method" below has to gather
        // both and leave out "variable".
        for (const char* name : {"method", "method", "variable"}) {
            auto* child = new (g) XmlElementNode(nullptr);
            child->setQName(core, s(name), core->publicNamespace());
            root->appendChild(toplevel, child);
        }
        XMLObject* x = keep(newXMLObjectFromTree(toplevel, root));
        printed = utf8(x->toXMLString());
        Multiname methods(core->publicNamespace(), s("method"));
        // The cast is unchecked: it relies on a lookup by element name answering a list.
        auto* list = static_cast<XMLListObject*>(objectOf(x->getNamedProperty(methods)));
        items = std::to_string(list->length());
        // With NameKind::Attribute the same lookup searches the attributes instead of the child
        // elements, which completes items as "2 Sprite".
        Multiname name(core->publicNamespace(), s("name"), NameKind::Attribute);
        items += " " + utf8(core->valueToString(x->getNamedProperty(name)));
    });
    // A non-zero value means the callback threw before both strings were filled, so the test stops
    // here.
    ASSERT_EQ(failure, 0u);
    EXPECT_EQ(printed, "<type name=\"Sprite\">\n  <method/>\n  <method/>\n  <variable/>\n</type>");
    EXPECT_EQ(items, "2 Sprite");
}

// A debugger's text of an XML value: identity, node kind, and the node
// without its children.
TEST_F(XMLObjectTest, DebugDescriptionShowsIdentityKindAndStartTag) {
    std::vector<std::string> texts;
    ScriptValue failure = thrown([&] {
        GC* g = core->gc();
        auto* root = new (g) XmlElementNode(nullptr);
        root->setQName(core, s("pool"), core->publicNamespace());
        auto* attribute = new (g) XmlValueNode(kXmlAttribute, root, s("spa"));
        attribute->setQName(core, s("kind"), core->publicNamespace());
        root->addAttribute(attribute);
        auto* child = new (g) XmlElementNode(nullptr);
        child->setQName(core, s("pump"), core->publicNamespace());
        root->appendChild(toplevel, child);
        XMLObject* x = keep(newXMLObjectFromTree(toplevel, root));
        texts.push_back(utf8(x->debugDescription()));
        // The same attribute node that hangs on root is wrapped by itself, and its description
        // shows the value without the name "kind".
        texts.push_back(utf8(keep(x->wrap(attribute))->debugDescription()));
        // This text node has no parent, and the spaces around " hot " must be missing from its
        // description.
        texts.push_back(utf8(keep(x->wrap(new (g) XmlValueNode(kXmlText, nullptr, s(" hot "))))->debugDescription()));
    });
    ASSERT_EQ(failure, 0u);
    ASSERT_EQ(texts.size(), 3u);
    // The identity is the part before the first space: "XML@3c element <pool>" would give
    // "XML@3c". Its digits are not fixed, so the loop tests only their form.
    auto identity = [](const std::string& t) { return t.substr(0, t.find(' ')); };
    for (const std::string& t : texts) {
        std::string id = identity(t);
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(id.rfind("XML@", 0), 0u) << t;
        // Index 4 is the first character after "XML@", where a hexadecimal digit has to follow.
        EXPECT_NE(id.find_first_of("0123456789abcdef", 4), std::string::npos) << t;
    }
    EXPECT_EQ(texts[0].substr(texts[0].find(' ')), " element <pool kind=\"spa\">");
    EXPECT_EQ(texts[1].substr(texts[1].find(' ')), " attribute spa");
    EXPECT_EQ(texts[2].substr(texts[2].find(' ')), " text hot");
}

// Texts that need escaping, namespaces to declare and CDATA holding the
// end marker all print as documents libxml2 accepts.
TEST_F(XMLObjectTest, PrintedValuesAreWellFormed) {
    // The script prints the child count of c, then x twice, pretty and flat. The ignore settings
    // are switched off before the comment and the processing instruction are parsed, or both would
    // be dropped. The CDATA sections hold "ends ]]" and "> here"; normalize joins them into one
    // node, "ends ]]> here", so the count is 1. setSettings without an argument restores the
    // defaults.
    std::string out = run(R"(
        XML.ignoreComments = false;
        XML.ignoreProcessingInstructions = false;
        var x:XML = <r a="&quot;&lt;&amp;"/>;
        x.appendChild("1 < 2 & 3 > 0");
        x.@b = "it's \"quoted\" <here>";
        var ns:Namespace = new Namespace("q", "http://example.org/a?b=1&c=\"2\"");
        x.ns::child = "in ns";
        x.@ns::att = "v";
        // Two sections merged into one CDATA node holding the end marker.
        var c:XML = XML("<c><![CDATA[ends ]]]]><![CDATA[> here]]></c>");
        c.normalize();
        p(c.children().length());
        x.appendChild(c);
        x.appendChild(new XML("<!-- note -->"));
        x.appendChild(new XML("<?pi data?>"));
        var y:XML = <y/>;
        y.setNamespace(new Namespace("http://example.org/default"));
        x.appendChild(y);
        p(x.toXMLString());
        XML.prettyPrinting = false;
        p(x.toXMLString());
        XML.setSettings();
    )");
    // The two documents: pretty-printed first, then on one line.
    ASSERT_EQ(out.substr(0, 2), "1\n");
    out = out.substr(2);
    // The flat document is a single line, so the last line starting with "<r" is where it begins.
    // The pretty document's own "<r" sits at index 0 with no newline before it and cannot match.
    std::string pretty = out.substr(0, out.rfind("\n<r"));
    std::string flat = out.substr(out.rfind("\n<r") + 1);
    ASSERT_FALSE(pretty.empty());
    EXPECT_TRUE(wellFormed(pretty)) << pretty;
    EXPECT_TRUE(wellFormed(flat)) << flat;
}

}  // namespace
}  // namespace tuvo::test
