// The node tree behind E4X values. An XML value points at one node; several
// values may share a node, and the tree itself knows no script object.
//
// Six node kinds, numbered as bits so that a set of kinds is a mask. Only an
// element has attributes, in-scope namespace declarations and children; the
// other kinds carry a value string. A node's name is one word: 0 (no name), a
// bare interned local name (its namespace is the public one the caller
// supplies), or an XmlNameRecord tagged with bit 0 (a local name in another
// namespace, or a name with a notification function).
//
// Invariants: an element is never its own ancestor (every insertion checks
// the parent chain first and raises 1118); children lists hold no null entry
// except positions opened by setChildAt past the end, which replaceValue
// fills at once; parent links are plain collected pointers.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/core/Namespace.h"
#include "vm/core/ScriptValue.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/lists/CountedPointerList.h"
#include "vm/lists/TracedPointerList.h"

namespace tuvo {

class String;
class Toplevel;
class VMCore;
class XmlElementNode;

enum XmlNodeKind : uint32_t {
    kXmlAttribute = 2,
    kXmlText = 4,
    kXmlCData = 8,
    kXmlComment = 16,
    kXmlProcessingInstruction = 32,
    kXmlElement = 64,
};

// The XML class settings the tree algorithms read.
struct XmlSettings {
    bool ignoreComments = true;
    bool ignoreProcessingInstructions = true;
    bool ignoreWhitespace = true;
    bool prettyPrinting = true;
    int32_t prettyIndent = 2;
};

// The base of the tree's collected objects: exactly traced and finalized,
// with matching allocation and release functions.
class XmlCollected : public GCTraceableObject {
public:
    static void* operator new(size_t size, GC* gc) {
        return gc->alloc(size, AllocFinalized | AllocExactTrace | AllocWithPointers);
    }
    static void operator delete(void* p) { GC::freeObject(p); }
    static void operator delete(void* p, GC*) { GC::freeObject(p); }
};

// A name that needs more than a bare local name.
class XmlNameRecord : public XmlCollected {
public:
    bool gcTrace(GC* gc, size_t cursor) override;
    RCMember<String> localName;
    RCMember<Namespace> ns;
    ValueMember notification;
};

class XmlNodeList : public XmlCollected {
public:
    XmlNodeList(GC* gc, uint32_t capacity) : list(gc, capacity) {}
    bool gcTrace(GC* gc, size_t cursor) override;
    TracedPointerList list;
};

class XmlNamespaceList : public XmlCollected {
public:
    XmlNamespaceList(GC* gc, uint32_t capacity) : list(gc, capacity) {}
    bool gcTrace(GC* gc, size_t cursor) override;
    Namespace* at(uint32_t i) const { return static_cast<Namespace*>(list.get(i)); }
    CountedPointerList list;
};

class XmlTreeNode : public XmlCollected {
public:
    ~XmlTreeNode() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    virtual String* value() const { return nullptr; }
    virtual void setValue(String* v) { (void)v; }
    virtual uint32_t kind() const = 0;
    virtual uint32_t numAttributes() const { return 0; }
    virtual XmlTreeNode* attributeAt(uint32_t i) const { (void)i; return nullptr; }
    virtual uint32_t numNamespaces() const { return 0; }
    virtual Namespace* namespaceAt(uint32_t i) const { (void)i; return nullptr; }
    virtual uint32_t numChildren() const { return 0; }
    virtual XmlTreeNode* childAt(uint32_t i) const { (void)i; return nullptr; }

    XmlElementNode* asElement();
    bool isElement() const { return kind() == kXmlElement; }

    XmlElementNode* parent() const { return parent_; }
    void setParent(XmlElementNode* p) { parent_.set(this, p); }

    // The name: false when the node has none. A bare name is in
    // publicNamespace.
    bool hasName() const;
    bool getQName(Multiname& out, Namespace* publicNamespace) const;
    String* localName() const;
    // Null for a bare name (the caller's public namespace).
    Namespace* nameNamespace() const;
    void setQName(VMCore* core, String* localName, Namespace* ns);
    ScriptValue notification() const;
    void setNotification(ScriptValue function, Namespace* publicNamespace);

    bool hasSimpleContent() const;
    bool hasComplexContent() const;
    int32_t childIndex() const;
    // True when candidate is this node or one of its ancestors.
    bool hasAncestorOrSelf(const XmlTreeNode* candidate) const;

    // A new tree equal to this one without a parent; comments and processing
    // instructions are left out as the settings ask. Iterative.
    XmlTreeNode* deepCopy(VMCore* core, const XmlSettings& settings) const;
    // Names compare by local name and URI; attributes in any order, children
    // in order. Iterative.
    static bool deepEquals(const XmlTreeNode* a, const XmlTreeNode* b);
    static const char* kindName(uint32_t kind);

    // Takes the tree below this node apart (System.disposeXML): every node
    // under it loses its parent and its children, attributes stay with
    // their elements; this node keeps its own parent and name. The nodes
    // themselves go with the collection that finds them unreachable, never
    // before: script may still hold any of them. Iterative.
    void dispose();
    // The memory profiler's size of the subtree: each node's block, its
    // name record with the name, namespace and notification function, a
    // value node's text, an element's in-scope namespaces, attributes and
    // children. Iterative.
    size_t bytesUsed() const;
    // The size of the whole tree the node belongs to (from its root).
    size_t treeBytesUsed() const;

protected:
    explicit XmlTreeNode(XmlElementNode* parent);

private:
    XmlNameRecord* record() const {
        return (name_ & 1) ? reinterpret_cast<XmlNameRecord*>(name_ & ~uintptr_t(1)) : nullptr;
    }
    String* bareName() const { return (name_ & 1) ? nullptr : reinterpret_cast<String*>(name_); }
    void storeName(uintptr_t word);

    GCMember<XmlElementNode> parent_;
    uintptr_t name_ = 0;
};

class XmlValueNode : public XmlTreeNode {
public:
    XmlValueNode(uint32_t kind, XmlElementNode* parent, String* value);
    bool gcTrace(GC* gc, size_t cursor) override;
    String* value() const override { return value_; }
    void setValue(String* v) override { value_.set(this, v); }
    uint32_t kind() const override { return kind_; }

private:
    RCMember<String> value_;
    uint32_t kind_;
};

class XmlElementNode : public XmlTreeNode {
public:
    explicit XmlElementNode(XmlElementNode* parent) : XmlTreeNode(parent) {}
    bool gcTrace(GC* gc, size_t cursor) override;
    uint32_t kind() const override { return kXmlElement; }

    uint32_t numAttributes() const override { return attributes_ ? attributes_->list.length() : 0; }
    XmlTreeNode* attributeAt(uint32_t i) const override {
        return static_cast<XmlTreeNode*>(attributes_->list.get(i));
    }
    void addAttribute(XmlTreeNode* attribute);
    // Unlinks the attribute at i (its parent cleared) and removes it.
    void removeAttributeAt(uint32_t i);
    void clearAttributes() { attributes_.set(this, nullptr); }

    uint32_t numNamespaces() const override { return namespaces_ ? namespaces_->list.length() : 0; }
    Namespace* namespaceAt(uint32_t i) const override { return namespaces_->at(i); }
    void clearNamespaces() { namespaces_.set(this, nullptr); }

    uint32_t numChildren() const override;
    XmlTreeNode* childAt(uint32_t i) const override;

    // Child storage; these never touch parent links.
    void insertChildAt(uint32_t i, XmlTreeNode* node);
    void removeChildAt(uint32_t i);
    void setChildAt(uint32_t i, XmlTreeNode* node);
    void clearChildren() { children_ = 0; }
    // Sets the node's parent, then appends it. Raises 1118 (through
    // toplevel) when node is this element or an ancestor of it.
    void appendChild(Toplevel* toplevel, XmlTreeNode* node);
    // Clears the child's parent and removes it; an index past the end does
    // nothing.
    void deleteChildAt(uint32_t i);

    // E4X insertion of nodes before position i. Every node is checked against
    // this element's ancestors first (1118); a failing node and those after
    // it are not attached.
    void insertNodes(Toplevel* toplevel, uint32_t i, XmlTreeNode* const* nodes, uint32_t count);
    // E4X replacement of the child at i by a node (never an attribute) or, when
    // node is null, by a new text node holding text. Returns the old child.
    XmlTreeNode* replaceChild(Toplevel* toplevel, uint32_t i, XmlTreeNode* node, String* text);

    void addInScopeNamespace(VMCore* core, Namespace* ns);
    void removeNamespaceAt(uint32_t i);
    int32_t findNamespaceIndex(Namespace* ns) const;
    // Raises 1118 when node is this element or one of its ancestors.
    void checkNotAncestor(Toplevel* toplevel, const XmlTreeNode* node) const;

private:
    void convertToChildList();
    XmlNodeList* childList() const {
        return (children_ & 1) ? nullptr : reinterpret_cast<XmlNodeList*>(children_);
    }
    void storeChildren(uintptr_t word);

    GCMember<XmlNodeList> attributes_;
    GCMember<XmlNamespaceList> namespaces_;
    uintptr_t children_ = 0;
};

// What a prefixed name names: an unprefixed attribute name is in no
// namespace, an unprefixed element name in the default one.
enum class XmlNameKind : uint8_t { Element, Attribute };

// Splits prefix:local, returns the namespace bound to the prefix at node
// (null: none for an unprefixed attribute or an unbound empty prefix).
// Raises 1084 for a name beginning with a colon and 1083 for an unbound
// prefix. name is replaced by the interned local name. declaringAncestors:
// when given, the only ancestors of node that declare namespaces, outermost
// first (the others are not searched); otherwise every ancestor is.
Namespace* resolvePrefixedName(VMCore* core, Toplevel* toplevel, const XmlTreeNode* node, String*& name,
                               XmlNameKind kind, const std::vector<XmlElementNode*>* declaringAncestors = nullptr);

// The namespaces in scope at node, nearest declaration of a prefix first.
void collectInScopeNamespaces(const XmlTreeNode* node, CountedPointerList& out);

// True when two namespace prefix values (strings or undefined) are equal.
bool samePrefix(ScriptValue a, ScriptValue b);

}  // namespace tuvo
