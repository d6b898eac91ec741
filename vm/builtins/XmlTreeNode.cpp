/*
 * Builds, edits, copies, compares and measures the tree of XML nodes, and looks up names against
 * the namespace declarations held in it. The name and the children of a node are raw words whose
 * low bit selects between two layouts, so readers test that bit first and new words go in through
 * storeName and storeChildren, which tell the collector. Low-level child storage leaves parent
 * links alone; appendChild, insertNodes and replaceChild check for a cycle, set the parent and
 * only then store. Whole-tree walks keep their own stack of pending nodes. Name lookup climbs the
 * parent links and takes the nearest declaration that addInScopeNamespace has recorded.
 */
#include "vm/builtins/XmlTreeNode.h"

#include <cstring>
#include <utility>
#include <vector>

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/GCBlock.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// A null namespace, a null URI and an empty URI all mean "no namespace" here. Null against a
// namespace with URI "" gives true, while "" against "a" gives false without reaching the string
// compare.
bool sameUri(const Namespace* a, const Namespace* b) {
    String* ua = a ? a->uri() : nullptr;
    String* ub = b ? b->uri() : nullptr;
    bool ea = !ua || ua->isEmpty();
    bool eb = !ub || ub->isEmpty();
    if (ea || eb)
        return ea == eb;
    return ua == ub || ua->equals(ub);
}
}  // namespace

bool samePrefix(ScriptValue a, ScriptValue b) {
    // Covers the same string and also undefined against undefined. Undefined against "" falls
    // through to the next test and is unequal, so an unknown prefix is not the same as an empty
    // one.
    if (a == b)
        return true;
    if (!isStringValue(a) || !isStringValue(b))
        return false;
    String* sa = stringOf(a);
    String* sb = stringOf(b);
    // A tree's prefixes come from its own core's intern table (the parser and
    // the namespace constructors intern them), where one text has one string:
    // two interned strings that are not the same string differ. Scans of the
    // namespaces in scope compare every pair, so this keeps an element with
    // thousands of declarations from spending its time in character compares.
    if (sa->isInterned() && sb->isInterned())
        return false;
    return sa->equals(sb);
}

// ---------------------------------------------------------------------------
// Holders

bool XmlNameRecord::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    // These objects are allocated for exact tracing, so a member that is not marked here is not
    // reported to the collector by its owner. A new collected member needs a line in the matching
    // gcTrace.
    if (localName)
        gc->markObject(localName.get());
    if (ns)
        gc->markObject(ns.get());
    gc->markValue(notification.word());
    return false;
}

bool XmlNodeList::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    list.markStorage(gc);
    return false;
}

bool XmlNamespaceList::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    list.markStorage(gc);
    return false;
}

// ---------------------------------------------------------------------------
// XmlTreeNode

XmlTreeNode::XmlTreeNode(XmlElementNode* parent) {
    // Only the upward link is set. The new node is not in the parent's children or attributes
    // until a caller adds it there.
    if (parent)
        parent_.set(this, parent);
}

// Gives back the reference storeName took on a bare name. A tagged record is a collected object
// and holds no count from this node, so bareName() returns null for it and the word is just
// cleared.
XmlTreeNode::~XmlTreeNode() {
    if (String* s = bareName()) {
        name_ = 0;
        s->decrementRef();
    }
    name_ = 0;
}

bool XmlTreeNode::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    if (parent_)
        gc->markObject(parent_.get());
    // Clearing bit 0 gives the real address for both layouts, a bare string or a name record.
    if (name_)
        gc->markObject(reinterpret_cast<void*>(name_ & ~uintptr_t(1)));
    return false;
}

XmlElementNode* XmlTreeNode::asElement() {
    return isElement() ? static_cast<XmlElementNode*>(this) : nullptr;
}

// The single place where a new name word is stored. The word is a plain integer to the compiler,
// so the barrier and the counting that a smart member would do are done by hand, and only for an
// untagged string.
void XmlTreeNode::storeName(uintptr_t word) {
    uintptr_t old = name_;
    // The new string is counted before the old one is released, so storing the string that is
    // already there cannot drop its count to zero in between.
    if (word && !(word & 1))
        reinterpret_cast<String*>(word)->incrementRef();
    gcOf(this)->barrierOnContainer(this);
    name_ = word;
    if (old && !(old & 1))
        reinterpret_cast<String*>(old)->decrementRef();
}

// A record may exist without a local name, for example after setNotification on an unnamed
// element, so a nonzero word alone does not prove that there is a name.
bool XmlTreeNode::hasName() const {
    if (XmlNameRecord* r = record())
        return r->localName.get() != nullptr;
    return name_ != 0;
}

String* XmlTreeNode::localName() const {
    if (XmlNameRecord* r = record())
        return r->localName.get();
    return bareName();
}

Namespace* XmlTreeNode::nameNamespace() const {
    XmlNameRecord* r = record();
    return r ? r->ns.get() : nullptr;
}

bool XmlTreeNode::getQName(Multiname& out, Namespace* publicNamespace) const {
    String* local = localName();
    // out is left untouched when there is no name.
    if (!local)
        return false;
    Namespace* ns = nameNamespace();
    NameKind nameKind = kind() == kXmlAttribute ? NameKind::Attribute : NameKind::Element;
    out = Multiname(ns ? ns : publicNamespace, local, nameKind);
    out.flags |= Multiname::kQualified;
    return true;
}

// Picks the smallest layout that can hold the name. Once a node has a record it keeps it and is
// renamed in place, so a notification function survives a rename, even one to a plain name.
void XmlTreeNode::setQName(VMCore* core, String* local, Namespace* ns) {
    // Stored local names are kept interned, whatever the caller passes in.
    if (local && !local->isInterned())
        local = core->internString(local);
    if (XmlNameRecord* r = record()) {
        r->localName.set(r, local);
        r->ns.set(r, ns);
        return;
    }
    if (!local && !ns) {
        storeName(0);
        return;
    }
    // Such a namespace is dropped and only the local name is kept; nameNamespace() then returns
    // null and getQName fills in the caller's public namespace. With URI "" and prefix "" the name
    // is stored bare, but with URI "" and an undefined prefix it gets a record unless isPublic()
    // holds.
    bool plain = !ns || ns->isPublic() ||
                 ((!ns->uri() || ns->uri()->isEmpty()) && isStringValue(ns->prefix()) &&
                  stringOf(ns->prefix())->isEmpty());
    if (plain) {
        storeName(reinterpret_cast<uintptr_t>(local));
        return;
    }
    auto* r = new (gcOf(this)) XmlNameRecord();
    r->localName.set(r, local);
    r->ns.set(r, ns);
    storeName(reinterpret_cast<uintptr_t>(r) | 1);
}

ScriptValue XmlTreeNode::notification() const {
    XmlNameRecord* r = record();
    return r ? r->notification.word() : kNullObject;
}

void XmlTreeNode::setNotification(ScriptValue function, Namespace* publicNamespace) {
    if (!isElement())
        return;
    XmlNameRecord* r = record();
    if (!r) {
        r = new (gcOf(this)) XmlNameRecord();
        // The bare name is copied into the record before storeName replaces the word, because that
        // call releases the node's own reference to the string. The namespace has to be written
        // out too: a record does not fall back on the bare-name rule.
        r->localName.set(r, bareName());
        r->ns.set(r, publicNamespace);
        storeName(reinterpret_cast<uintptr_t>(r) | 1);
    }
    r->notification.set(r, function);
}

// Value nodes report no children, so text, CDATA and attributes are simple, and so is an empty
// element. Comments and processing instructions are neither simple nor complex.
bool XmlTreeNode::hasSimpleContent() const {
    uint32_t k = kind();
    if (k == kXmlComment || k == kXmlProcessingInstruction)
        return false;
    for (uint32_t i = 0, n = numChildren(); i < n; i++) {
        XmlTreeNode* c = childAt(i);
        if (c && c->isElement())
            return false;
    }
    return true;
}

bool XmlTreeNode::hasComplexContent() const {
    if (!isElement())
        return false;
    for (uint32_t i = 0, n = numChildren(); i < n; i++) {
        XmlTreeNode* c = childAt(i);
        if (c && c->isElement())
            return true;
    }
    return false;
}

// Searches by identity, so the cost grows with the number of siblings. An attribute has a parent
// but is not among its children, hence the early -1.
int32_t XmlTreeNode::childIndex() const {
    XmlElementNode* p = parent();
    if (!p || kind() == kXmlAttribute)
        return -1;
    for (uint32_t i = 0, n = p->numChildren(); i < n; i++) {
        if (p->childAt(i) == this)
            return int32_t(i);
    }
    return -1;
}

void XmlTreeNode::dispose() {
    std::vector<XmlTreeNode*> pending{this};
    while (!pending.empty()) {
        XmlTreeNode* node = pending.back();
        pending.pop_back();
        if (!node->isElement())
            continue;
        XmlElementNode* element = node->asElement();
        // Runs from the last child down, so a removal never shifts an index still to be visited.
        // Each child is pushed before deleteChildAt drops it from the element, since afterwards
        // the element no longer leads to it.
        for (uint32_t i = element->numChildren(); i > 0; --i) {
            pending.push_back(element->childAt(i - 1));
            element->deleteChildAt(i - 1);
        }
    }
}

// Strings and namespaces are added at each place that refers to them, so an interned name used by
// ten nodes counts ten times.
size_t XmlTreeNode::bytesUsed() const {
    size_t total = 0;
    std::vector<const XmlTreeNode*> pending{this};
    while (!pending.empty()) {
        const XmlTreeNode* node = pending.back();
        pending.pop_back();
        total += gcUsableSize(node);
        // A node has either a record or a bare name, never both, so the name is added once per
        // node.
        if (XmlNameRecord* r = node->record()) {
            total += gcUsableSize(r);
            if (r->localName)
                total += r->localName->bytesUsed();
            if (r->ns)
                total += r->ns->bytesUsed();
            if (isObjectValue(r->notification.word()))
                total += objectOf(r->notification.word())->bytesUsed();
        } else if (String* name = node->bareName()) {
            total += name->bytesUsed();
        }
        if (!node->isElement()) {
            if (String* v = node->value())
                total += v->bytesUsed();
            continue;
        }
        for (uint32_t i = 0; i < node->numNamespaces(); ++i)
            total += node->namespaceAt(i)->bytesUsed();
        for (uint32_t i = 0; i < node->numAttributes(); ++i)
            pending.push_back(node->attributeAt(i));
        for (uint32_t i = 0; i < node->numChildren(); ++i)
            pending.push_back(node->childAt(i));
    }
    return total;
}

size_t XmlTreeNode::treeBytesUsed() const {
    const XmlTreeNode* root = this;
    while (root->parent())
        root = root->parent();
    return root->bytesUsed();
}

bool XmlTreeNode::hasAncestorOrSelf(const XmlTreeNode* candidate) const {
    for (const XmlTreeNode* n = this; n; n = n->parent()) {
        if (n == candidate)
            return true;
    }
    return false;
}

const char* XmlTreeNode::kindName(uint32_t kind) {
    switch (kind) {
    case kXmlAttribute: return "attribute";
    case kXmlComment: return "comment";
    case kXmlProcessingInstruction: return "processing-instruction";
    case kXmlElement: return "element";
    // Text and CDATA both end up here and share the name "text".
    default: return "text";
    }
}

// The settings filter descendants only: a comment node that is itself the starting point is copied
// even when ignoreComments is set. Notification functions are not carried over, as setQName passes
// on just the local name and namespace.
XmlTreeNode* XmlTreeNode::deepCopy(VMCore* core, const XmlSettings& settings) const {
    (void)core;
    GC* gc = gcOf(this);
    auto copyOne = [&](const XmlTreeNode* src) -> XmlTreeNode* {
        XmlTreeNode* c;
        if (src->isElement())
            c = new (gc) XmlElementNode(nullptr);
        else
            c = new (gc) XmlValueNode(src->kind(), nullptr, src->value());
        // The name goes in before the declarations because addInScopeNamespace reads it to decide
        // whether an empty prefix may be declared. Attributes come last, so its renaming pass
        // finds none on the copy.
        if (src->hasName())
            c->setQName(core, src->localName(), src->nameNamespace());
        if (src->isElement()) {
            auto* e = static_cast<XmlElementNode*>(c);
            for (uint32_t i = 0, n = src->numNamespaces(); i < n; i++)
                e->addInScopeNamespace(core, src->namespaceAt(i));
            for (uint32_t i = 0, n = src->numAttributes(); i < n; i++) {
                const XmlTreeNode* a = src->attributeAt(i);
                auto* ac = new (gc) XmlValueNode(kXmlAttribute, e, a->value());
                ac->setQName(core, a->localName(), a->nameNamespace());
                e->addAttribute(ac);
            }
        }
        return c;
    };
    // Explicit stack of (source element, copy): no native recursion however
    // deep the tree is.
    XmlTreeNode* root = copyOne(this);
    std::vector<std::pair<const XmlTreeNode*, XmlElementNode*>> work;
    if (isElement())
        work.emplace_back(this, static_cast<XmlElementNode*>(root));
    while (!work.empty()) {
        auto [src, dst] = work.back();
        work.pop_back();
        // All children of one element are appended in this single pass, so sibling order holds
        // although the stack handles the elements themselves last in, first out.
        for (uint32_t i = 0, n = src->numChildren(); i < n; i++) {
            const XmlTreeNode* child = src->childAt(i);
            if (!child)
                continue;
            uint32_t k = child->kind();
            if ((k == kXmlComment && settings.ignoreComments) ||
                (k == kXmlProcessingInstruction && settings.ignoreProcessingInstructions))
                continue;
            XmlTreeNode* c = copyOne(child);
            c->setParent(dst);
            // Stored directly, without the ancestor check, because a node made a moment ago cannot
            // be above dst.
            dst->insertChildAt(dst->numChildren(), c);
            if (child->isElement())
                work.emplace_back(child, static_cast<XmlElementNode*>(c));
        }
    }
    return root;
}

// Walks both trees in step, comparing pairs of nodes. Namespace declarations are not compared,
// only the names that use them.
bool XmlTreeNode::deepEquals(const XmlTreeNode* a, const XmlTreeNode* b) {
    auto shallow = [](const XmlTreeNode* x, const XmlTreeNode* y) {
        // Kinds are compared before values, so a text node and a CDATA node with the same
        // characters differ.
        if (x->kind() != y->kind())
            return false;
        String* lx = x->localName();
        String* ly = y->localName();
        if (!lx != !ly)
            return false;
        if (lx && (!lx->equals(ly) || !sameUri(x->nameNamespace(), y->nameNamespace())))
            return false;
        if (x->numAttributes() != y->numAttributes() || x->numChildren() != y->numChildren())
            return false;
        String* vx = x->value();
        String* vy = y->value();
        if (vx != vy && (!vx || !vy || !vx->equals(vy)))
            return false;
        return true;
    };
    std::vector<std::pair<const XmlTreeNode*, const XmlTreeNode*>> work{{a, b}};
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        // The same node on both sides needs no descent, and two null entries also count as equal
        // here.
        if (x == y)
            continue;
        if (!x || !y || !shallow(x, y))
            return false;
        // Each attribute of x is looked up among all those of y, so the order does not matter. One
        // bound n serves both loops because shallow() has already found the counts equal.
        for (uint32_t i = 0, n = x->numAttributes(); i < n; i++) {
            bool found = false;
            for (uint32_t j = 0; j < n && !found; j++)
                found = shallow(x->attributeAt(i), y->attributeAt(j));
            if (!found)
                return false;
        }
        for (uint32_t i = 0, n = x->numChildren(); i < n; i++)
            work.emplace_back(x->childAt(i), y->childAt(i));
    }
    return true;
}

// ---------------------------------------------------------------------------
// XmlValueNode

XmlValueNode::XmlValueNode(uint32_t kind, XmlElementNode* parent, String* value)
    : XmlTreeNode(parent), kind_(kind) {
    if (value)
        value_.set(this, value);
}

bool XmlValueNode::gcTrace(GC* gc, size_t cursor) {
    XmlTreeNode::gcTrace(gc, cursor);
    if (value_)
        gc->markObject(value_.get());
    return false;
}

// ---------------------------------------------------------------------------
// XmlElementNode

bool XmlElementNode::gcTrace(GC* gc, size_t cursor) {
    XmlTreeNode::gcTrace(gc, cursor);
    if (attributes_)
        gc->markObject(attributes_.get());
    if (namespaces_)
        gc->markObject(namespaces_.get());
    // The word is either one child node or a node list. Both are collected objects, so the address
    // without its tag can be marked in the same way.
    if (children_)
        gc->markObject(reinterpret_cast<void*>(children_ & ~uintptr_t(1)));
    return false;
}

// Stores the raw child word with the barrier done by hand. Unlike storeName it adjusts no
// reference counts, since a node and a list are both left to the collector.
void XmlElementNode::storeChildren(uintptr_t word) {
    gcOf(this)->barrierOnContainer(this);
    children_ = word;
}

// Does not set the attribute's parent; deepCopy, for instance, passes the element to the node's
// constructor. The list is created on first use, so elements without attributes pay for one
// pointer only.
void XmlElementNode::addAttribute(XmlTreeNode* attribute) {
    if (!attributes_)
        attributes_.set(this, new (gcOf(this)) XmlNodeList(gcOf(this), 1));
    attributes_->list.add(attribute);
}

void XmlElementNode::removeAttributeAt(uint32_t i) {
    if (i >= numAttributes())
        return;
    attributeAt(i)->setParent(nullptr);
    attributes_->list.removeAt(i);
}

void XmlElementNode::removeNamespaceAt(uint32_t i) {
    if (i < numNamespaces())
        namespaces_->list.removeAt(i);
}

// children_ has three states: 0 for no children, an address with bit 0 set for exactly one child,
// and a plain address for a list. A list may be empty after removals, so a nonzero word does not
// mean that there are children.
uint32_t XmlElementNode::numChildren() const {
    if (!children_)
        return 0;
    if (children_ & 1)
        return 1;
    return childList()->list.length();
}

XmlTreeNode* XmlElementNode::childAt(uint32_t i) const {
    if (i >= numChildren())
        return nullptr;
    // The bound check above leaves only i == 0 possible for a single tagged child.
    if (children_ & 1)
        return reinterpret_cast<XmlTreeNode*>(children_ & ~uintptr_t(1));
    return static_cast<XmlTreeNode*>(childList()->list.get(i));
}

// Afterwards children_ is always an untagged list, which the callers rely on because childList()
// returns null for a tagged word. An existing single child becomes entry 0.
void XmlElementNode::convertToChildList() {
    if (children_ && !(children_ & 1))
        return;
    GC* gc = gcOf(this);
    if (children_ & 1) {
        auto* single = reinterpret_cast<XmlTreeNode*>(children_ & ~uintptr_t(1));
        auto* l = new (gc) XmlNodeList(gc, 2);
        l->list.add(single);
        storeChildren(reinterpret_cast<uintptr_t>(l));
    } else {
        storeChildren(reinterpret_cast<uintptr_t>(new (gc) XmlNodeList(gc, 1)));
    }
}

void XmlElementNode::insertChildAt(uint32_t i, XmlTreeNode* node) {
    // The first child is stored in the word itself, which saves a list for the common element with
    // one text node. A null node takes the list path instead.
    if (!children_ && node) {
        storeChildren(reinterpret_cast<uintptr_t>(node) | 1);
        return;
    }
    convertToChildList();
    childList()->list.insert(i, node);
}

void XmlElementNode::removeChildAt(uint32_t i) {
    if (i >= numChildren())
        return;
    // A single child is moved to a list first and then removed, which leaves an empty list rather
    // than 0. Later insertions then go to that list.
    convertToChildList();
    childList()->list.removeAt(i);
}

void XmlElementNode::setChildAt(uint32_t i, XmlTreeNode* node) {
    if (i == 0 && (children_ & 1)) {
        storeChildren(reinterpret_cast<uintptr_t>(node) | 1);
        return;
    }
    convertToChildList();
    TracedPointerList& l = childList()->list;
    // Fills the gap with nulls so that position i exists. With one entry and i = 3, three nulls
    // are added to reach length 4, entry 3 is set, and entries 1 and 2 stay null.
    while (l.length() <= i)
        l.add(nullptr);
    l.set(i, node);
}

// The test against this stands apart from the walk because a childless element being added to
// itself would otherwise pass on its child count. Null and value nodes pass at once.
void XmlElementNode::checkNotAncestor(Toplevel* toplevel, const XmlTreeNode* node) const {
    // Only an element with children can be an ancestor: a childless one
    // (every element the parser attaches) needs no walk up the chain.
    if (node && node->isElement() && (node == this || (node->numChildren() > 0 && hasAncestorOrSelf(node))))
        toplevel->raiseTypeError(kErrorXmlCyclicalLoop);
}

void XmlElementNode::appendChild(Toplevel* toplevel, XmlTreeNode* node) {
    // Must come before setParent. If node were an ancestor, linking it first would close the
    // parent chain into a ring and the walk up would not end.
    checkNotAncestor(toplevel, node);
    node->setParent(this);
    insertChildAt(numChildren(), node);
}

void XmlElementNode::deleteChildAt(uint32_t i) {
    if (i >= numChildren())
        return;
    // The parent is cleared while index i still leads to the child. The null test covers gaps
    // opened by setChildAt.
    if (XmlTreeNode* c = childAt(i))
        c->setParent(nullptr);
    removeChildAt(i);
}

void XmlElementNode::insertNodes(Toplevel* toplevel, uint32_t i, XmlTreeNode* const* nodes, uint32_t count) {
    if (i > numChildren())
        i = numChildren();
    for (uint32_t j = 0; j < count; j++) {
        XmlTreeNode* n = nodes[j];
        if (!n)
            continue;
        checkNotAncestor(toplevel, n);
        n->setParent(this);
        // i advances only for a node that was really inserted, so skipped nulls leave no gaps.
        // Inserting {a, null, b} at 1 puts a at 1 and b at 2.
        insertChildAt(i++, n);
    }
}

XmlTreeNode* XmlElementNode::replaceChild(Toplevel* toplevel, uint32_t i, XmlTreeNode* node, String* text) {
    // An attribute cannot be a child, so its value is taken as text and the branch below wraps it
    // in a new text node.
    if (node && node->kind() == kXmlAttribute) {
        text = node->value();
        node = nullptr;
    }
    if (node)
        checkNotAncestor(toplevel, node);
    // An index past the end means append. With two children and i = 9, i becomes 2 and a null slot
    // is added there, so setChildAt needs no padding and the returned old child is null.
    if (i >= numChildren()) {
        i = numChildren();
        convertToChildList();
        childList()->list.add(nullptr);
    }
    XmlTreeNode* old = childAt(i);
    if (!node)
        node = new (gcOf(this)) XmlValueNode(kXmlText, this, text);
    node->setParent(this);
    // When a child is replaced by itself, clearing the old parent would undo the link just set.
    if (old && old != node)
        old->setParent(nullptr);
    setChildAt(i, node);
    return old;
}

// Compares the URI first; when ns has an undefined prefix, the first declaration with that URI is
// the answer. ns must not be null, as its prefix is read.
int32_t XmlElementNode::findNamespaceIndex(Namespace* ns) const {
    for (uint32_t i = 0, n = numNamespaces(); i < n; i++) {
        Namespace* e = namespaceAt(i);
        if (!sameUri(e, ns))
            continue;
        if (ns->prefix() == kUndefinedValue)
            return int32_t(i);
        if (isStringValue(e->prefix()) && stringOf(e->prefix())->isEmpty())
            return -1;
        if (samePrefix(e->prefix(), ns->prefix()))
            return int32_t(i);
    }
    return -1;
}

void XmlElementNode::addInScopeNamespace(VMCore* core, Namespace* ns) {
    if (!ns || ns->prefix() == kUndefinedValue)
        return;
    bool emptyPrefix = isStringValue(ns->prefix()) && stringOf(ns->prefix())->isEmpty();
    Namespace* own = nameNamespace();
    // An unprefixed name in no namespace would fall under a default namespace declared on the same
    // element, so an empty prefix is not declared there.
    if (emptyPrefix && hasName() && (!own || !own->uri() || own->uri()->isEmpty()))
        return;
    GC* gc = gcOf(this);
    // This is the only way into the list, and it keeps one declaration per
    // prefix: a new URI for a prefix replaces the old declaration.
    bool present = false;
    if (namespaces_) {
        CountedPointerList& l = namespaces_->list;
        // One match at most can exist, so the loop stops at it. If p is bound to "a", adding p for
        // "b" removes the old entry and appends the new one; adding p for "a" again changes
        // nothing in the list.
        for (int32_t i = int32_t(l.length()) - 1; i >= 0; i--) {
            auto* e = static_cast<Namespace*>(l.get(uint32_t(i)));
            if (samePrefix(e->prefix(), ns->prefix())) {
                if (sameUri(e, ns))
                    present = true;
                else
                    l.removeAt(uint32_t(i));
                break;
            }
        }
    }
    if (!present) {
        if (!namespaces_)
            namespaces_.set(this, new (gc) XmlNamespaceList(gc, 1));
        namespaces_->list.add(ns);
    }
    // A name that carries the prefix being declared is given a namespace looked up by its URI and
    // kind alone, so it keeps its URI but no longer claims that prefix. This runs even when the
    // declaration was already present.
    auto unprefix = [&](XmlTreeNode* n) {
        Namespace* nn = n->nameNamespace();
        if (nn && samePrefix(nn->prefix(), ns->prefix()))
            n->setQName(core, n->localName(), core->newNamespaceForUri(nn->uri(), nn->kind()));
    };
    unprefix(this);
    for (uint32_t i = 0, n = numAttributes(); i < n; i++)
        unprefix(attributeAt(i));
}

// ---------------------------------------------------------------------------
// Names and namespaces in scope

Namespace* resolvePrefixedName(VMCore* core, Toplevel* toplevel, const XmlTreeNode* node, String*& name,
                               XmlNameKind kind, const std::vector<XmlElementNode*>* declaringAncestors) {
    int32_t colon = -1;
    const int32_t length = name->length();
    // Finds the first colon only: "a:b:c" gives colon = 1, prefix "a" and local name "b:c".
    if (name->is8Bit()) {
        const uint8_t* chars = name->chars8();
        if (const void* at = std::memchr(chars, ':', size_t(length)))
            colon = int32_t(static_cast<const uint8_t*>(at) - chars);
    } else {
        const char16_t* units = name->chars16();
        for (int32_t i = 0; i < length; i++) {
            if (units[i] == ':') {
                colon = i;
                break;
            }
        }
    }
    if (colon == 0)
        toplevel->raiseTypeError(kErrorXmlBadQName, name);
    String* prefix = core->emptyString();
    if (colon > 0) {
        // The prefix is cut out before name is overwritten, since both pieces come from the
        // original string.
        prefix = core->internSubstring(name, 0, colon);
        name = core->internSubstring(name, colon + 1, name->length());
    } else if (!name->isInterned()) {
        name = core->internString(name);
    }
    // Attributes do not take the default namespace. The return sits after the interning above, so
    // the caller still gets its interned local name.
    if (kind == XmlNameKind::Attribute && prefix->isEmpty())
        return nullptr;
    auto declared = [&](const XmlTreeNode* n) -> Namespace* {
        for (uint32_t i = 0, c = n->numNamespaces(); i < c; i++) {
            Namespace* ns = n->namespaceAt(i);
            ScriptValue p = ns->prefix();
            if (prefix->isEmpty()) {
                // An empty prefix is also matched by a declaration whose prefix is undefined.
                if (!isStringValue(p) || stringOf(p)->isEmpty())
                    return ns;
            } else if (isStringValue(p) && stringOf(p)->equals(prefix)) {
                return ns;
            }
        }
        return nullptr;
    };
    if (declaringAncestors) {
        // Only the listed ancestors declare anything: the search skips the
        // others, so a deep chain costs nothing per element.
        if (Namespace* ns = declared(node))
            return ns;
        // The list runs from the outermost ancestor inwards, so it is read backwards to let the
        // nearest declaration win, as in the parent walk below.
        for (size_t i = declaringAncestors->size(); i-- > 0;) {
            if (Namespace* ns = declared((*declaringAncestors)[i]))
                return ns;
        }
    } else {
        for (const XmlTreeNode* n = node; n; n = n->parent()) {
            if (Namespace* ns = declared(n))
                return ns;
        }
    }
    if (prefix->isEmpty())
        return nullptr;
    // The prefix xml is bound by the XML namespaces standard without any declaration. It is tried
    // only after the search, so a declaration found in the tree is used first.
    if (prefix->equals(core->constant(VMCore::kStrXml)))
        return core->newNamespaceFromPrefixAndUri(prefix->toValue(), core->constant(VMCore::kStrXmlUri)->toValue(), 0);
    toplevel->raiseTypeError(kErrorXmlPrefixNotBound, prefix, name);
}

// Walks from node to the root, so an inner declaration is in out before an outer one with the same
// prefix is tested: p for "b" on a child hides p for "a" on its parent. Entries already in out
// when the call begins hide declarations too.
void collectInScopeNamespaces(const XmlTreeNode* node, CountedPointerList& out) {
    for (const XmlTreeNode* n = node; n; n = n->parent()) {
        for (uint32_t i = 0, c = n->numNamespaces(); i < c; i++) {
            Namespace* ns = n->namespaceAt(i);
            bool hidden = false;
            for (uint32_t j = 0, m = out.length(); j < m && !hidden; j++) {
                auto* e = static_cast<Namespace*>(out.get(j));
                // A declaration with an undefined prefix has no prefix to clash over, so it is
                // hidden only by an entry with the same URI.
                hidden = ns->prefix() == kUndefinedValue ? sameUri(e, ns) : samePrefix(e->prefix(), ns->prefix());
            }
            if (!hidden)
                out.add(ns);
        }
    }
}

}  // namespace tuvo
