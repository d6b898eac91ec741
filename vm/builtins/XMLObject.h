// The script handle of an XML node (XMLObject) and the XML class object
// (XMLClass) with its settings and its conversion of values to XML.
//
// E4X property access on an XML value lands in XMLObject's virtual
// operations, which implement the E4X rules on the node tree (XmlTreeNode)
// and report changes to the notification functions of the node and its
// ancestors. Several XMLObjects may stand for one node: identity of XML
// values is node identity.
//
// Changes are reported only once an operation has finished with the tree:
// an operation collects its notifications in an XmlNotifications batch and
// sends them at its end, so a notification function never sees a child
// list in the middle of a change.
#pragma once

#include <cstdint>

#include "vm/builtins/XmlTreeNode.h"
#include "vm/core/Namespace.h"
#include "vm/exec/ClassClosure.h"
#include "vm/lists/TaggedValueList.h"

namespace tuvo {

class MethodEnv;
class Toplevel;
class XMLClass;
class XMLListObject;
struct NativeClassEntry;

// ---------------------------------------------------------------------------
// Names

// ToXMLName: the XML name a value stands for. A QName gives its name and
// attribute flag; any other value its text, where a leading "@" makes an
// attribute name and "*" the any-name, in the caller's public namespace.
// TypeError 1010 for null and undefined.
void toXmlName(Toplevel* toplevel, ScriptValue v, Multiname& out);
// ToAttributeName as a Multiname.
void toAttributeXmlName(Toplevel* toplevel, ScriptValue v, Multiname& out);
// The XML name of a property access: a qualified name keeps its namespace;
// an unqualified one gets the default XML namespace added (TypeError 1082
// when none is set); "*" becomes the any-name and a leading "@" an
// attribute name.
void qualifyXmlName(Toplevel* toplevel, const Multiname& in, Multiname& out);
// Whether the XML name accepts the node (child or attribute).
bool xmlNameMatches(const Multiname& name, const XmlTreeNode* node, Namespace* publicNamespace);
// An element-name whose text is an array index.
bool xmlIndexName(const Multiname& name, uint32_t* index);

// ---------------------------------------------------------------------------
// Notifications

class XmlNotifications {
public:
    explicit XmlNotifications(Toplevel* toplevel);
    // Collects one notification that starts at target's node.
    void add(const char* type, ScriptValue target, ScriptValue value, ScriptValue detail);
    // Sends what was collected, in order, then forgets it. An exception of a
    // notification function propagates (the tree is already changed).
    void send();
    // True when node or an ancestor has a notification function.
    static bool reachable(const XmlTreeNode* node);

private:
    Toplevel* toplevel_;
    TaggedValueList pending_;  // type, target, value, detail per entry
};

// ---------------------------------------------------------------------------
// XMLObject

class XMLObject : public ScriptObject {
public:
    // The creator of the class's instances (an empty text node).
    static void* create(void* classObject);
    // The object for an existing node, with the caller's public namespace.
    static XMLObject* create(XMLClass* xmlClass, XmlTreeNode* node, Namespace* publicNamespace = nullptr);

    XMLObject(DispatchTable* vt, ScriptObject* proto, XmlTreeNode* node, Namespace* publicNamespace);
    ~XMLObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    XmlTreeNode* node() const { return node_; }
    Namespace* publicNamespace() const { return publicNamespace_; }
    XMLClass* xmlClass() const;
    // A new object for another node, with this object's public namespace.
    XMLObject* wrap(XmlTreeNode* node) const;
    // A new object for a deep copy of the node.
    XMLObject* copy() const;
    // A new object for the parent node, or null.
    XMLObject* parentObject() const;

    String* toXMLString();
    String* toString() override;
    // A debugger's text of the object: its identity (class@address), the
    // node kind, and the node printed without its children (an element's
    // start tag).
    String* debugDescription();

    // E4X operations on a resolved XML name.
    ScriptValue getXml(const Multiname& name);
    void putXml(const Multiname& name, ScriptValue value);
    bool deleteXml(const Multiname& name);
    bool hasXml(const Multiname& name);
    // Appends the descendants of this node that match name to list.
    void collectDescendants(const Multiname& name, XMLListObject* list);
    // The E4X call of a method that is not a binding.
    ScriptValue callXml(const Multiname& name, int32_t argc, ScriptValue* argv);

    size_t bytesUsed() override;
    ScriptValue getDescendants(const Multiname& name) override;
    ScriptValue callProperty(const Multiname& name, int32_t argc, ScriptValue* argv) override;
    ScriptValue getKeyProperty(ScriptValue key) override;
    void setKeyProperty(ScriptValue key, ScriptValue value) override;
    bool deleteKeyProperty(ScriptValue key) override;
    bool hasKeyProperty(ScriptValue key) override;
    ScriptValue getNamedProperty(const Multiname& name) override;
    void setNamedProperty(const Multiname& name, ScriptValue value) override;
    bool deleteNamedProperty(const Multiname& name) override;
    bool hasNamedProperty(const Multiname& name) override;
    ScriptValue getIndexProperty(uint32_t index) override;
    void setIndexProperty(uint32_t index, ScriptValue value) override;
    bool deleteIndexProperty(uint32_t index) override;
    bool hasIndexProperty(uint32_t index) override;
    ScriptValue nextName(int32_t index) override;
    ScriptValue nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

private:
    void putAttribute(const Multiname& name, ScriptValue value, XmlNotifications& notes);
    // Simple value s into child element c (its content becomes the text).
    void putText(XmlTreeNode* c, String* s, XmlNotifications& notes);

    GCMember<XmlTreeNode> node_;
    RCMember<Namespace> publicNamespace_;
};

// ---------------------------------------------------------------------------
// XMLClass

class XMLClass : public ClassClosure {
public:
    enum SettingBit : uint8_t {
        kIgnoreComments = 1,
        kIgnoreProcessingInstructions = 2,
        kIgnoreWhitespace = 4,
        kPrettyPrinting = 8,
    };

    static void* createClass(void* classTable);
    explicit XMLClass(DispatchTable* vt);

    XmlSettings settings() const;
    bool setting(SettingBit bit) const { return (flags_ & bit) != 0; }
    void setSetting(SettingBit bit, bool on) { flags_ = uint8_t(on ? flags_ | bit : flags_ & ~bit); }
    int32_t prettyIndent() const { return prettyIndent_; }
    void setPrettyIndent(int32_t n) { prettyIndent_ = n; }

    // ToXML: TypeError 1009/1010 for null/undefined; an XML value itself;
    // the only item of an XMLList of one (else TypeError 1088); anything
    // else parsed from its text.
    XMLObject* toXML(ScriptValue v);
    // The tree of markup parsed in the default XML namespace: the children
    // of a wrapper element (null for a source without nodes).
    XmlElementNode* parseWrapped(String* source);

    ScriptValue call(int32_t argc, ScriptValue* argv) override;
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;

private:
    uint8_t flags_ = kIgnoreComments | kIgnoreProcessingInstructions | kIgnoreWhitespace | kPrettyPrinting;
    int32_t prettyIndent_ = 2;
};

void nativeClass_XMLClass(NativeClassEntry& e);
XMLClass* xmlClassOf(Toplevel* toplevel);

// Installs the core's E4X hooks (XmlHooks.h); every E4X class object does.
void installXmlHooks(ExecCore* core);

// Puts value (an XML, an XMLList or any other value as text) at child
// position i of e, past the end appending; returns the replaced child or
// null. Raises 1118 before changing anything when a node would become its
// own ancestor.
XmlTreeNode* xmlReplaceValue(Toplevel* toplevel, XmlElementNode* e, uint32_t i, ScriptValue value);
// Inserts value before child position i of e (1118 as above).
void xmlInsertValue(Toplevel* toplevel, XmlElementNode* e, uint32_t i, ScriptValue value);

// The entry for C++ callers that build a node tree themselves: a new XML
// value for root (which must have no parent), in the public namespace.
XMLObject* newXMLObjectFromTree(Toplevel* toplevel, XmlTreeNode* root);

// The XML value of v, or null when v is not one.
XMLObject* asXMLObject(ExecCore* core, ScriptValue v);

}  // namespace tuvo
