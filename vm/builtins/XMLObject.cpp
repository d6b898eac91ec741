/*
 * Implements the E4X XML value as a thin handle on one tree node, with the class object that
 * parses text into such trees. Names from script become a Multiname and are compared with nodes by
 * xmlNameMatches; reads collect fresh handles in an XMLList, while writes edit the node tree in
 * place. Since wrap makes a new handle per call, two handles may share one node, and identity is a
 * matter of nodes. Edits queue their notifications and send them once the tree has its final
 * shape. The class object supplies the parse and print settings and installs the hooks the core
 * uses.
 */
#include "vm/builtins/XMLObject.h"

#include <new>
#include <utility>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/builtins/QNameObject.h"
#include "vm/builtins/XMLListObject.h"
#include "vm/builtins/XmlPrinter.h"
#include "vm/builtins/XmlPropertyRouting.h"
#include "vm/builtins/XmlTextParser.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/XmlHooks.h"

namespace tuvo {

namespace {

// Null and empty count as the same text, so a node with a null namespace URI matches a namespace
// whose URI is "". Null against "a" is false, and equals is reached only with two non-empty
// strings.
bool sameText(const String* a, const String* b) {
    if (a == b)
        return true;
    bool ea = !a || a->isEmpty();
    bool eb = !b || b->isEmpty();
    if (ea || eb)
        return ea == eb;
    return a->equals(b);
}

bool isStarName(String* s) { return s && s->length() == 1 && s->charAt(0) == '*'; }

// The kinds that putXml stores as plain strings when they are assigned. Comments and processing
// instructions are not among them, so those are copied as nodes.
bool isAttributeOrText(const XmlTreeNode* n) {
    uint32_t k = n->kind();
    return k == kXmlAttribute || k == kXmlText || k == kXmlCData;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names

namespace {

// The qualified name a QName stands for; an attribute name when attribute.
void nameOfQName(ExecCore* c, QNameObject* q, bool attribute, Multiname& out) {
    // A null local name stands for any name and a null URI for any namespace. The qualified flag
    // still matters with both null: xmlNameMatches then accepts elements or attributes but not
    // text or comments.
    out.name = q->localName();
    String* uri = q->uri();
    out.ns = uri ? c->newNamespaceForUri(uri, 0) : nullptr;
    out.flags = Multiname::kQualified | (attribute ? Multiname::kAttribute : 0);
}

}  // namespace

// Converts a script value used as a property key. A QName brings its own namespace and attribute
// flag; other values go through their string form, so "@id" gives the attribute name id, "*" gives
// a null name meaning any, and "@*" means any attribute. The result for a string is unqualified,
// carrying the caller's public namespace.
void toXmlName(Toplevel* toplevel, ScriptValue v, Multiname& out) {
    ExecCore* c = toplevel->core();
    if (isNullOrUndefined(v))
        toplevel->raiseTypeError(kErrorUndefinedObject);
    out = Multiname();
    if (QNameObject* q = asQNameObject(c, v))
        return nameOfQName(c, q, q->isAttribute(), out);
    String* s = isNamespaceValue(v) ? namespaceOf(v)->uri() : c->valueToString(v);
    if (s->length() > 0 && s->charAt(0) == '@') {
        out.flags |= Multiname::kAttribute;
        // The remainder must be interned again, since it is a new string and not the key that was
        // passed in.
        s = c->internSubstring(s, 1, s->length());
    }
    out.name = isStarName(s) ? nullptr : c->internString(s);
    out.ns = c->callerPublicNamespace();
}

// Like toXmlName, but the result is an attribute name whatever the value says, so a leading '@' is
// not stripped here. Numbers and booleans raise a type error instead of being turned into strings.
void toAttributeXmlName(Toplevel* toplevel, ScriptValue v, Multiname& out) {
    ExecCore* c = toplevel->core();
    if (isNullOrUndefined(v))
        toplevel->raiseTypeError(kErrorUndefinedObject);
    out = Multiname();
    if (QNameObject* q = asQNameObject(c, v))
        return nameOfQName(c, q, true, out);
    if (!isObjectValue(v) && !isStringValue(v) && !isNamespaceValue(v))
        toplevel->raiseTypeError(kErrorUndefinedObject);
    String* s = isNamespaceValue(v) ? namespaceOf(v)->uri() : c->valueToString(v);
    out.name = isStarName(s) ? nullptr : c->internString(s);
    out.ns = c->callerPublicNamespace();
    out.flags = Multiname::kAttribute;
}

// Prepares a name for matching against nodes. A qualified name keeps its namespace. An unqualified
// name with namespaces also gets the default XML namespace, so that plain names find elements
// declared under it. An unqualified name without namespaces stays that way and matches in any
// namespace.
void qualifyXmlName(Toplevel* toplevel, const Multiname& in, Multiname& out) {
    ExecCore* c = toplevel->core();
    out = Multiname();
    if (in.isQualified()) {
        out.ns = in.ns;
        out.flags = Multiname::kQualified | (in.flags & Multiname::kNamespaceSet);
    } else if (in.ns) {
        Namespace* d = c->defaultXmlNamespace();
        if (!d)
            toplevel->raiseTypeError(kErrorNoDefaultNamespace);
        uint32_t n = in.namespaceCount();
        bool has = false;
        // Looks for the default namespace by URI text, not by object, because two Namespace
        // objects can carry the same URI.
        for (uint32_t i = 0; i < n && !has; i++) {
            Namespace* ns = in.namespaceAt(i);
            has = ns && sameText(ns->uri(), d->uri());
        }
        if (has) {
            if (n >= 2) {
                out.ns = in.ns;
                out.flags = in.flags & Multiname::kNamespaceSet;
            } else {
                // With one entry, in.ns may be a lone namespace or a set of one. Taking entry 0
                // yields the namespace itself, so the set flag has to stay off.
                out.ns = in.namespaceAt(0);
            }
        } else {
            // The caller's set is not extended in place, since the incoming name may be used
            // again. For example, a name open in "" with default "u" becomes a set of two, ""
            // first and "u" last, and matches elements of either.
            NamespaceSet* set = NamespaceSet::create(c->gc(), n + 1);
            for (uint32_t i = 0; i < n; i++)
                set->setAt(i, in.namespaceAt(i));
            set->setAt(n, d);
            out.ns = set;
            out.flags = Multiname::kNamespaceSet;
        }
    }
    out.flags |= in.flags & Multiname::kAttribute;
    String* name = in.name;
    // Handles names that arrive as text with the marker still in them: "@id" becomes attribute id.
    // A name already flagged as an attribute keeps its text unchanged.
    if (name && name->length() > 0 && name->charAt(0) == '@' && !in.isAttribute()) {
        out.flags |= Multiname::kAttribute;
        name = c->internSubstring(name, 1, name->length());
    }
    out.name = isStarName(name) ? nullptr : name;
}

// Decides whether a node answers to a name already prepared by toXmlName or qualifyXmlName. The
// attribute flag must agree with the node kind first, so an attribute name never matches a child,
// nor a child name an attribute.
bool xmlNameMatches(const Multiname& m, const XmlTreeNode* node, Namespace* publicNamespace) {
    bool attribute = node->kind() == kXmlAttribute;
    if (m.isAttribute() != attribute)
        return false;
    bool anyName = m.name == nullptr;
    // An unqualified "*" takes children of any kind, text and comments included. A qualified "*"
    // goes on to the checks below, which admit only elements and attributes.
    if (anyName && !m.isQualified())
        return true;
    // Children other than elements have no name to compare.
    if (!attribute && !node->isElement())
        return false;
    String* local = node->localName();
    if (!local)
        return false;
    // The pointer test is a shortcut for interned names; equals covers strings that have the same
    // text in different objects.
    if (!anyName && local != m.name && !local->equals(m.name))
        return false;
    // No namespace at all in the name means any namespace, which is different from a namespace
    // with an empty URI.
    if (!m.isNamespaceSet() && !m.ns)
        return true;
    Namespace* own = node->nameNamespace();
    // A node without a namespace of its own is judged by the public namespace of the handle that
    // asks. If that is missing too, the URI is null and agrees only with an empty one.
    String* uri = own ? own->uri() : (publicNamespace ? publicNamespace->uri() : nullptr);
    for (uint32_t i = 0, n = m.namespaceCount(); i < n; i++) {
        Namespace* ns = m.namespaceAt(i);
        if (ns && sameText(ns->uri(), uri))
            return true;
    }
    return false;
}

// Tells whether a name is really an index, as "0" is in x["0"]. Attribute names and "*" never are,
// and index is written only on success.
bool xmlIndexName(const Multiname& m, uint32_t* index) {
    if (m.isAttribute() || !m.name)
        return false;
    uint32_t v = 0;
    if (!m.name->parseIndex(v))
        return false;
    *index = v;
    return true;
}

// ---------------------------------------------------------------------------
// Notifications

XmlNotifications::XmlNotifications(Toplevel* toplevel) : toplevel_(toplevel), pending_(toplevel->core()->gc(), 4) {}

// One notification takes four consecutive slots in pending_: type, target, value, detail. send
// reads and removes them in the same order, so the two must change together. The target must be an
// XML value, because send casts it without a check.
void XmlNotifications::add(const char* type, ScriptValue target, ScriptValue value, ScriptValue detail) {
    pending_.add(stringToValue(toplevel_->core()->internStringLatin1(type)));
    pending_.add(target);
    pending_.add(value);
    pending_.add(detail);
}

// Looks for a notification function on the node or an ancestor. Callers use it to avoid building
// handles that nobody would receive.
bool XmlNotifications::reachable(const XmlTreeNode* node) {
    for (const XmlTreeNode* n = node; n; n = n->parent()) {
        if (isObjectValue(n->notification()))
            return true;
    }
    return false;
}

// Call this after the edit is complete, since the functions run script that can read or change the
// same tree.
void XmlNotifications::send() {
    // Entries are taken off the front one at a time: a notification
    // function may itself change XML and send notifications of its own.
    while (pending_.length() >= 4) {
        ScriptValue type = pending_.get(0);
        ScriptValue target = pending_.get(1);
        ScriptValue value = pending_.get(2);
        ScriptValue detail = pending_.get(3);
        // Once removed from pending_, the four values are no longer kept alive by it; held does
        // that while script functions run and may trigger a collection.
        TaggedValueList held(toplevel_->core()->gc(), 4);
        held.add(type);
        held.add(target);
        held.add(value);
        held.add(detail);
        for (int i = 0; i < 4; i++)
            pending_.removeAt(0);
        auto* t = static_cast<XMLObject*>(objectOf(target));
        // Goes from the target up to the root, calling the function found on a node before its
        // parent's. With functions on both a and its child b, a change in b calls b's first and
        // then a's; target stays b in both calls while the second argument names the node whose
        // function runs.
        for (XmlTreeNode* n = t->node(); n; n = n->parent()) {
            ScriptValue f = n->notification();
            if (!isObjectValue(f))
                continue;
            // Slot 0 is the receiver, here the global object, so six slots carry the five
            // arguments counted in the call.
            ScriptValue args[6] = {toplevel_->global()->toValue(), t->wrap(n)->toValue(), type, target, value, detail};
            objectOf(f)->call(5, args);
        }
    }
}

// ---------------------------------------------------------------------------
// Tree helpers shared by the E4X operations

namespace {
// The node that stands for n among children: an attribute becomes a text
// node holding its value (attributes are never children).
XmlTreeNode* asChildNode(ExecCore* c, XmlTreeNode* n) {
    if (n->kind() != kXmlAttribute)
        return n;
    // The new text node has no parent and the attribute stays where it was, so its owner is not
    // affected.
    return new (c->gc()) XmlValueNode(kXmlText, nullptr, n->value());
}
}  // namespace

// Puts value (an XML, an XMLList, or a string) at child position i of e
// (past the end it appends). Returns the replaced child, or null.
XmlTreeNode* xmlReplaceValue(Toplevel* tl, XmlElementNode* e, uint32_t i, ScriptValue value) {
    ExecCore* c = tl->core();
    if (XMLListObject* l = asXMLListObject(c, value)) {
        uint32_t n = l->length();
        // The whole list is checked before the first change, so that an item rejected halfway does
        // not leave e partly edited.
        for (uint32_t k = 0; k < n; k++)
            e->checkNotAncestor(tl, l->nodeAt(k));
        // Assigning an empty list amounts to deleting the child at i.
        if (n == 0) {
            XmlTreeNode* old = e->childAt(i);
            e->deleteChildAt(i);
            return old;
        }
        XmlTreeNode* old = e->replaceChild(tl, i, l->nodeAt(0), nullptr);
        // When i was past the end, the first item was appended and its real position is the last
        // one. With two children and i = 5, the item lands at 2, i becomes 2, and the rest go in
        // from 3.
        if (i >= e->numChildren())
            i = e->numChildren() - 1;
        std::vector<XmlTreeNode*> rest;
        // Item 0 is already in place, so only the later ones are gathered and inserted in one step
        // behind it, keeping list order.
        for (uint32_t k = 1; k < n; k++)
            rest.push_back(asChildNode(c, l->nodeAt(k)));
        if (!rest.empty())
            e->insertNodes(tl, i + 1, rest.data(), uint32_t(rest.size()));
        return old;
    }
    if (XMLObject* x = asXMLObject(c, value))
        return e->replaceChild(tl, i, x->node(), nullptr);
    return e->replaceChild(tl, i, nullptr, c->valueToString(value));
}

// Inserts value (XML, XMLList or string) before child position i of e.
void xmlInsertValue(Toplevel* tl, XmlElementNode* e, uint32_t i, ScriptValue value) {
    ExecCore* c = tl->core();
    if (XMLListObject* l = asXMLListObject(c, value)) {
        // Nodes are collected first and inserted together, so i is the right position for the
        // whole run and need not be advanced per item. An empty list changes nothing.
        std::vector<XmlTreeNode*> nodes;
        for (uint32_t k = 0; k < l->length(); k++) {
            e->checkNotAncestor(tl, l->nodeAt(k));
            nodes.push_back(asChildNode(c, l->nodeAt(k)));
        }
        if (!nodes.empty())
            e->insertNodes(tl, i, nodes.data(), uint32_t(nodes.size()));
        return;
    }
    XmlTreeNode* n;
    if (XMLObject* x = asXMLObject(c, value)) {
        n = asChildNode(c, x->node());
    } else {
        n = new (c->gc()) XmlValueNode(kXmlText, nullptr, c->valueToString(value));
    }
    e->insertNodes(tl, i, &n, 1);
}

// ---------------------------------------------------------------------------
// XMLObject

void* XMLObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    XmlTreeNode* text = new (gcOf(c)) XmlValueNode(kXmlText, nullptr, c->core()->emptyString());
    return ::new (ScriptObject::allocate(gcOf(c), it->traits()))
        XMLObject(it, c->prototype(), text, c->core()->callerPublicNamespace());
}

// Passing null for publicNamespace selects the caller's public namespace. The handle refers to
// node itself without copying it, so edits through the handle show in the tree the node belongs
// to.
XMLObject* XMLObject::create(XMLClass* xmlClass, XmlTreeNode* node, Namespace* publicNamespace) {
    DispatchTable* it = xmlClass->instanceTable();
    if (!publicNamespace)
        publicNamespace = xmlClass->core()->callerPublicNamespace();
    return ::new (ScriptObject::allocate(gcOf(xmlClass), it->traits()))
        XMLObject(it, xmlClass->prototype(), node, publicNamespace);
}

XMLObject::XMLObject(DispatchTable* vt, ScriptObject* proto, XmlTreeNode* node, Namespace* publicNamespace)
    : ScriptObject(vt, proto) {
    node_.set(this, node);
    publicNamespace_.set(this, publicNamespace);
}

XMLObject::~XMLObject() = default;

// Both references are marked here because the base class does not know about them; a new collected
// field needs a line of its own.
bool XMLObject::gcTrace(GC* gc, size_t cursor) {
    if (node_)
        gc->markObject(node_.get());
    if (publicNamespace_)
        gc->markObject(publicNamespace_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

XMLClass* XMLObject::xmlClass() const { return xmlClassOf(toplevel()); }

// Passes this handle's public namespace on, so names without a namespace resolve the same way in
// handles reached from it. The result is a new object even if another handle for n exists.
XMLObject* XMLObject::wrap(XmlTreeNode* n) const { return create(xmlClass(), n, publicNamespace_); }

XMLObject* XMLObject::copy() const {
    XMLClass* k = xmlClass();
    return create(k, node_->deepCopy(core(), k->settings()), publicNamespace_);
}

// Null at the root of a tree.
XMLObject* XMLObject::parentObject() const {
    XmlTreeNode* p = node_->parent();
    return p ? wrap(p) : nullptr;
}

String* XMLObject::toXMLString() {
    return XmlPrinter(core(), xmlClass()->settings(), publicNamespace_).toXMLString(node_);
}

String* XMLObject::toString() { return XmlPrinter(core(), xmlClass()->settings(), publicNamespace_).toString(node_); }

// The identity is written as bytes and the XML part as UTF-16, hence two buffers joined at the
// end. Only the start tag is printed, which keeps the text short for large trees.
String* XMLObject::debugDescription() {
    ExecCore* c = core();
    TextBuffer buffer(c->gc());
    TextWriter w(&buffer);
    printIdentity(w);
    w.writeChar(' ').writeCString(XmlTreeNode::kindName(node_->kind())).writeChar(' ');
    String* identity = c->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.text()), buffer.length());
    std::u16string text;
    XmlPrinter(c, xmlClass()->settings(), publicNamespace_).print(node_, text, XmlPrinter::Extent::StartTagOnly);
    return c->concatStrings(identity, c->newStringUTF16(text.data(), int32_t(text.size())));
}

size_t XMLObject::bytesUsed() { return ScriptObject::bytesUsed(); }

// Expects a name that is already qualified. An index treats the value as a list of one: 0 is the
// object itself and 1 is undefined. Other names give a list, which is empty and not undefined when
// nothing matches.
ScriptValue XMLObject::getXml(const Multiname& n) {
    uint32_t index;
    if (xmlIndexName(n, &index))
        return index == 0 ? toValue() : kUndefinedValue;
    // The list is told which object and name it came from; the list made in getDescendants is
    // given neither.
    XMLListObject* list = XMLListObject::create(toplevel(), toValue(), &n);
    XmlTreeNode* nd = node_;
    if (n.isAttribute()) {
        for (uint32_t i = 0, c = nd->numAttributes(); i < c; i++) {
            XmlTreeNode* a = nd->attributeAt(i);
            if (xmlNameMatches(n, a, publicNamespace_))
                list->addItem(wrap(a));
        }
    } else {
        for (uint32_t i = 0, c = nd->numChildren(); i < c; i++) {
            XmlTreeNode* ch = nd->childAt(i);
            if (ch && xmlNameMatches(n, ch, publicNamespace_))
                list->addItem(wrap(ch));
        }
    }
    return list->toValue();
}

// Sets the attribute named by n, leaving one match at most. node_ must be an element, which putXml
// has checked before calling. The caller also sends the queued notes.
void XMLObject::putAttribute(const Multiname& n, ScriptValue value, XmlNotifications& notes) {
    ExecCore* c = core();
    XmlElementNode* e = node_->asElement();
    String* text;
    if (XMLListObject* l = asXMLListObject(c, value)) {
        // A list becomes one value with its items separated by spaces: items "a" and "b" give "a
        // b", and an empty list gives "".
        text = c->emptyString();
        for (uint32_t i = 0; i < l->length(); i++) {
            if (i > 0)
                text = c->concatStrings(text, c->internStringLatin1(" "));
            text = c->concatStrings(text, l->itemAt(i)->toString());
        }
    } else {
        text = c->valueToString(value);
    }
    // Keeps the first match and removes later ones. After a removal the next attribute moves into
    // slot i, so i is not advanced. With matches at 0 and 2 of three, found is 0, slot 2 is
    // removed, and found stays valid because removals happen above it.
    int32_t found = -1;
    for (uint32_t i = 0; i < e->numAttributes();) {
        if (!xmlNameMatches(n, e->attributeAt(i), publicNamespace_)) {
            i++;
            continue;
        }
        if (found < 0) {
            found = int32_t(i++);
            continue;
        }
        XmlTreeNode* gone = e->attributeAt(i);
        e->removeAttributeAt(i);
        notes.add("attributeRemoved", toValue(), stringToValue(gone->localName()),
                  gone->value() ? stringToValue(gone->value()) : kUndefinedValue);
    }
    if (found < 0) {
        // "*" can change existing attributes but gives no name to create one with.
        if (!n.name)
            return;
        // Only a name with exactly one namespace fixes the namespace of the new attribute. With
        // several candidates the handle's public namespace is used, and nothing is added to the
        // element's scope.
        Namespace* ns = n.namespaceCount() == 1 ? n.namespaceAt(0) : nullptr;
        auto* a = new (c->gc()) XmlValueNode(kXmlAttribute, e, text);
        a->setQName(c, n.name, ns ? ns : publicNamespace_.get());
        e->addAttribute(a);
        if (ns)
            e->addInScopeNamespace(c, ns);
        notes.add("attributeAdded", toValue(), stringToValue(n.name), stringToValue(text));
        return;
    }
    XmlTreeNode* a = e->attributeAt(uint32_t(found));
    // The old value is read before it is overwritten, since the notification carries it as detail.
    String* old = a->value();
    a->setValue(text);
    notes.add("attributeChanged", toValue(), stringToValue(a->localName()), old ? stringToValue(old) : kUndefinedValue);
}

// Replaces the content of target by the string s; an empty s leaves the element without children.
// A target that is not an element is ignored. Notes are queued here and sent by the caller.
void XMLObject::putText(XmlTreeNode* target, String* s, XmlNotifications& notes) {
    XmlElementNode* e = target->asElement();
    if (!e)
        return;
    bool notify = XmlNotifications::reachable(e);
    ScriptValue detail = kUndefinedValue;
    ScriptValue targetValue = notify ? wrap(e)->toValue() : kUndefinedValue;
    // Must run before the children are deleted, because the former first child becomes the detail
    // of textSet and removed elements are reported one by one.
    if (notify) {
        if (XmlTreeNode* first = e->childAt(0))
            detail = wrap(first)->toValue();
        for (uint32_t i = 0; i < e->numChildren(); i++) {
            XmlTreeNode* ch = e->childAt(i);
            if (ch && ch->isElement())
                notes.add("nodeRemoved", targetValue, wrap(ch)->toValue(), kUndefinedValue);
        }
    }
    // Deleting from the end keeps the remaining indexes valid.
    for (uint32_t i = e->numChildren(); i-- > 0;)
        e->deleteChildAt(i);
    if (!s->isEmpty()) {
        e->replaceChild(toplevel(), 0, nullptr, s);
        if (notify)
            notes.add("textSet", targetValue, stringToValue(s), detail);
    }
}

// Assigns value to the children or attributes named by n. Duplicate matches collapse into the
// first; a string becomes the content of the named element, creating it if needed; XML replaces
// the match or is appended. Assigning to an index raises an error, and a receiver that is not an
// element is left unchanged.
void XMLObject::putXml(const Multiname& n, ScriptValue value) {
    uint32_t index;
    if (xmlIndexName(n, &index))
        toplevel()->raiseTypeError(kErrorXmlAssignToIndexed);
    XmlElementNode* e = node_->asElement();
    if (!e)
        return;
    ExecCore* c = core();
    Toplevel* tl = toplevel();
    // The value as it is stored: a string, or a copy of XML.
    ScriptValue v;
    // Copying keeps the stored tree from sharing nodes with the source, so later edits to one do
    // not show in the other. A lone attribute or text item is reduced to its string, and so takes
    // the string route below.
    if (XMLListObject* l = asXMLListObject(c, value)) {
        if (l->length() == 1 && isAttributeOrText(l->nodeAt(0)))
            v = stringToValue(l->itemAt(0)->toString());
        else
            v = l->copy()->toValue();
    } else if (XMLObject* x = asXMLObject(c, value)) {
        v = isAttributeOrText(x->node()) ? stringToValue(x->toString()) : x->copy()->toValue();
    } else {
        v = stringToValue(c->valueToString(value));
    }
    XmlNotifications notes(tl);
    if (n.isAttribute()) {
        putAttribute(n, v, notes);
        notes.send();
        return;
    }
    // A name that is not legal in XML is ignored without an error. "*" has a null name and passes.
    if (n.name && !c->isXmlName(stringToValue(n.name)))
        return;
    bool notify = XmlNotifications::reachable(e);
    int32_t i = -1;
    // Runs backwards, so i ends on the first match. When an earlier match turns up, the later one
    // at i is deleted, which leaves index k valid. With matches at 0 and 2, i becomes 2, child 2
    // is deleted, and i becomes 0.
    for (int32_t k = int32_t(e->numChildren()) - 1; k >= 0; k--) {
        XmlTreeNode* ch = e->childAt(uint32_t(k));
        if (!ch || !xmlNameMatches(n, ch, publicNamespace_))
            continue;
        if (i >= 0) {
            XmlTreeNode* gone = e->childAt(uint32_t(i));
            e->deleteChildAt(uint32_t(i));
            if (notify && gone->isElement())
                notes.add("nodeRemoved", toValue(), wrap(gone)->toValue(), kUndefinedValue);
        }
        i = k;
    }
    // With "*" there is no element to hold the string, so it goes through xmlReplaceValue as a
    // text node instead.
    bool simple = isStringValue(v) && n.name;
    if (i < 0) {
        if (simple) {
            // Unlike a new attribute, a new element falls back on the default XML namespace when
            // the name has several candidates, and on the handle's public namespace only if there
            // is no default.
            Namespace* ns = n.namespaceCount() == 1 ? n.namespaceAt(0) : c->defaultXmlNamespace();
            auto* y = new (c->gc()) XmlElementNode(e);
            y->setQName(c, n.name, ns ? ns : publicNamespace_.get());
            uint32_t at = e->numChildren();
            // The element joins the tree before its text is set.
            e->replaceChild(tl, at, y, nullptr);
            if (ns)
                y->addInScopeNamespace(c, ns);
            putText(y, stringOf(v), notes);
            notes.send();
            return;
        }
        // One past the last child, which xmlReplaceValue treats as an append.
        i = int32_t(e->numChildren());
    } else if (simple) {
        putText(e->childAt(uint32_t(i)), stringOf(v), notes);
        notes.send();
        return;
    }
    XmlTreeNode* old = xmlReplaceValue(tl, e, uint32_t(i), v);
    if (notify && uint32_t(i) < e->numChildren()) {
        ScriptValue added = wrap(e->childAt(uint32_t(i)))->toValue();
        if (old)
            notes.add("nodeChanged", toValue(), added, wrap(old)->toValue());
        else
            notes.add("nodeAdded", toValue(), added, kUndefinedValue);
    }
    notes.send();
}

// Removes whatever matches and returns true even if nothing did. An index is accepted but has no
// effect.
bool XMLObject::deleteXml(const Multiname& n) {
    uint32_t index;
    if (xmlIndexName(n, &index))
        return true;
    XmlElementNode* e = node_->asElement();
    if (!e)
        return true;
    XmlNotifications notes(toplevel());
    if (n.isAttribute()) {
        // i moves on only past entries that stay; after a removal the same slot holds the next
        // one.
        for (uint32_t i = 0; i < e->numAttributes();) {
            XmlTreeNode* a = e->attributeAt(i);
            if (!xmlNameMatches(n, a, publicNamespace_)) {
                i++;
                continue;
            }
            e->removeAttributeAt(i);
            notes.add("attributeRemoved", toValue(), stringToValue(a->localName()),
                      a->value() ? stringToValue(a->value()) : kUndefinedValue);
        }
    } else {
        bool notify = XmlNotifications::reachable(e);
        for (uint32_t i = 0; i < e->numChildren();) {
            XmlTreeNode* ch = e->childAt(i);
            if (!ch || !xmlNameMatches(n, ch, publicNamespace_)) {
                i++;
                continue;
            }
            e->deleteChildAt(i);
            if (notify && ch->isElement())
                notes.add("nodeRemoved", toValue(), wrap(ch)->toValue(), kUndefinedValue);
        }
    }
    notes.send();
    return true;
}

// Same matching as getXml, but stops at the first hit and builds no handles.
bool XMLObject::hasXml(const Multiname& n) {
    uint32_t index;
    if (xmlIndexName(n, &index))
        return index == 0;
    XmlTreeNode* nd = node_;
    if (n.isAttribute()) {
        for (uint32_t i = 0, c = nd->numAttributes(); i < c; i++) {
            if (xmlNameMatches(n, nd->attributeAt(i), publicNamespace_))
                return true;
        }
        return false;
    }
    for (uint32_t i = 0, c = nd->numChildren(); i < c; i++) {
        XmlTreeNode* ch = nd->childAt(i);
        if (ch && xmlNameMatches(n, ch, publicNamespace_))
            return true;
    }
    return false;
}

// Appends matches below this node to list. For an attribute name, the node's own attributes count
// as well, whereas for other names the node itself is not tested.
void XMLObject::collectDescendants(const Multiname& n, XMLListObject* list) {
    bool attributes = n.isAttribute();
    auto takeAttributes = [&](XmlTreeNode* e) {
        for (uint32_t i = 0, c = e->numAttributes(); i < c; i++) {
            XmlTreeNode* a = e->attributeAt(i);
            if (xmlNameMatches(n, a, publicNamespace_))
                list->addItem(wrap(a));
        }
    };
    if (attributes)
        takeAttributes(node_);
    // An explicit stack of (element, next child): document order at any
    // depth without native recursion. The tree is not changed meanwhile.
    std::vector<std::pair<XmlTreeNode*, uint32_t>> stack;
    if (node_->isElement())
        stack.emplace_back(node_.get(), 0);
    while (!stack.empty()) {
        auto& top = stack.back();
        if (top.second >= top.first->numChildren()) {
            stack.pop_back();
            continue;
        }
        // The child index is advanced through top before emplace_back below, which may move the
        // stack's storage and leave top dangling. top must not be used after that call.
        XmlTreeNode* ch = top.first->childAt(top.second++);
        if (!ch)
            continue;
        if (!attributes && xmlNameMatches(n, ch, publicNamespace_))
            list->addItem(wrap(ch));
        // A matching element is still entered, so nested matches are listed too, after the outer
        // one.
        if (ch->isElement()) {
            if (attributes)
                takeAttributes(ch);
            stack.emplace_back(ch, 0);
        }
    }
}

// Qualifies the name itself, so callers pass it as written in script.
ScriptValue XMLObject::getDescendants(const Multiname& name) {
    core()->checkStackForToplevel(toplevel());
    Multiname n;
    qualifyXmlName(toplevel(), name, n);
    XMLListObject* list = XMLListObject::create(toplevel());
    collectDescendants(n, list);
    return list->toValue();
}

// A method found on the prototype chain, or 0.
static ScriptValue findPrototypeFunction(ScriptObject* o, const Multiname& name) {
    if (!name.name)
        return 0;
    ScriptValue key = ScriptObject::keyOf(stringToValue(name.name));
    // Starts at the prototype, not the object. The value found may be anything; callFunctionValue
    // checks that it can be called.
    for (ScriptObject* p = o->proto(); p; p = p->proto()) {
        ScriptValue v;
        if (p->hasDynamicTable() && p->lookupOwnProperty(key, &v))
            return v;
    }
    return 0;
}

// argv needs slot 0 free for the receiver, which is overwritten here, with the arguments from slot
// 1.
static ScriptValue callFunctionValue(Toplevel* tl, ScriptValue f, ScriptValue receiver, int32_t argc,
                                     ScriptValue* argv) {
    ExecCore* c = tl->core();
    if (!isObjectValue(f) || c->typeOf(f) != c->constant(VMCore::kStrFunction))
        tl->raiseTypeError(kErrorCallOfNonFunction, c->internStringLatin1("value"));
    argv[0] = receiver;
    return objectOf(f)->call(argc, argv);
}

// Prototype methods come first, so x.name() calls the method even if x has a child called name.
// Failing that, the name is looked up as XML content, and a result that is not a function raises
// an error.
ScriptValue XMLObject::callXml(const Multiname& name, int32_t argc, ScriptValue* argv) {
    Toplevel* tl = toplevel();
    ScriptValue f = findPrototypeFunction(this, name);
    if (!f) {
        Multiname n;
        qualifyXmlName(tl, name, n);
        f = getXml(n);
        XMLListObject* l = asXMLListObject(core(), f);
        // Simple content lends itself to string methods: on <a>hi</a>, toUpperCase is no XML
        // method and matches no child, so it is found on the string "hi" and called with that
        // string as receiver. The original name is used, because n was widened for XML lookup.
        if (l && l->length() == 0 && node_->hasSimpleContent()) {
            ScriptValue s = stringToValue(toString());
            ScriptValue method = tl->getProperty(s, name, tl->toDispatchTable(s));
            return callFunctionValue(tl, method, s, argc, argv);
        }
    }
    return callFunctionValue(tl, f, toValue(), argc, argv);
}

ScriptValue XMLObject::callProperty(const Multiname& name, int32_t argc, ScriptValue* argv) {
    return callXml(name, argc, argv);
}

ScriptValue XMLObject::getKeyProperty(ScriptValue key) {
    return xmlGetByKey(*this, key);
}

void XMLObject::setKeyProperty(ScriptValue key, ScriptValue value) {
    xmlSetByKey(*this, key, value);
}

bool XMLObject::deleteKeyProperty(ScriptValue key) {
    return xmlDeleteByKey(*this, key);
}

bool XMLObject::hasKeyProperty(ScriptValue key) {
    return xmlHasByKey(*this, key);
}

ScriptValue XMLObject::getNamedProperty(const Multiname& name) {
    return xmlGetByName(*this, name);
}

void XMLObject::setNamedProperty(const Multiname& name, ScriptValue value) {
    xmlSetByName(*this, name, value);
}

bool XMLObject::deleteNamedProperty(const Multiname& name) {
    return xmlDeleteByName(*this, name);
}

bool XMLObject::hasNamedProperty(const Multiname& name) {
    return xmlHasByName(*this, name);
}

// The index accessors treat a single XML value as a list of length one, in line with getXml,
// putXml, deleteXml and hasXml.
ScriptValue XMLObject::getIndexProperty(uint32_t index) { return index == 0 ? toValue() : kUndefinedValue; }

void XMLObject::setIndexProperty(uint32_t, ScriptValue) { toplevel()->raiseTypeError(kErrorXmlAssignToIndexed); }

bool XMLObject::deleteIndexProperty(uint32_t) { return true; }

bool XMLObject::hasIndexProperty(uint32_t index) { return index == 0; }

// Enumeration indexes start at 1, while the name reported is the zero-based "0".
ScriptValue XMLObject::nextName(int32_t index) {
    return index == 1 ? stringToValue(core()->internUint(0)) : kNullString;
}

ScriptValue XMLObject::nextValue(int32_t index) { return index == 1 ? toValue() : kUndefinedValue; }

// Gives a single step: 0 leads to 1, and 1 leads to 0, which ends the enumeration.
int32_t XMLObject::nextNameIndex(int32_t index) { return index == 0 ? 1 : 0; }

// ---------------------------------------------------------------------------
// The core's E4X hooks

namespace {

// Lets the core work on XML values without knowing their classes. Several of these methods cast
// without checking, so the core must pass a value of the expected kind.
class E4xHooks final : public XmlHooks {
public:
    bool listEquals(ScriptValue list, ScriptValue other) override {
        return static_cast<XMLListObject*>(objectOf(list))->equals(other);
    }
    bool deepEquals(ScriptValue a, ScriptValue b) override {
        auto* x = static_cast<XMLObject*>(objectOf(a));
        auto* y = static_cast<XMLObject*>(objectOf(b));
        return XmlTreeNode::deepEquals(x->node(), y->node());
    }
    uint32_t nodeKind(ScriptValue xml) override { return static_cast<XMLObject*>(objectOf(xml))->node()->kind(); }
    bool hasSimpleContent(ScriptValue xml) override {
        return static_cast<XMLObject*>(objectOf(xml))->node()->hasSimpleContent();
    }
    // Yields something to compare for identity: handles on the same node give the same pointer,
    // although they are different objects. A value that is not XML stands for itself.
    void* node(ScriptValue xml) override {
        ScriptObject* o = objectOf(xml);
        if (XMLObject* x = asXMLObject(o->core(), xml))
            return x->node();
        return o;
    }
    // A value that is not XML is taken to be an XMLList here.
    String* toXMLString(ScriptValue v) override {
        ExecCore* c = objectOf(v)->core();
        if (XMLObject* x = asXMLObject(c, v))
            return x->toXMLString();
        return static_cast<XMLListObject*>(objectOf(v))->toXMLString();
    }
    String* qnameUri(ScriptValue q) override { return static_cast<QNameObject*>(objectOf(q))->uri(); }
    String* qnameLocalName(ScriptValue q) override {
        auto* o = static_cast<QNameObject*>(objectOf(q));
        // A null local name is shown as "*", the reverse of what toXmlName does with that string.
        return o->localName() ? o->localName() : o->core()->internStringLatin1("*");
    }
    ScriptValue concatenate(ScriptValue a, ScriptValue b) override {
        // Builds a new list with a before b. The toplevel is taken from a, so a must be an object.
        XMLListObject* list = XMLListObject::create(objectOf(a)->toplevel());
        list->append(a);
        list->append(b);
        return list->toValue();
    }
};

// The object holds no state, so one instance can serve more than one core.
E4xHooks theHooks;

}  // namespace

void installXmlHooks(ExecCore* core) { core->setXmlHooks(&theHooks); }

// ---------------------------------------------------------------------------
// XMLClass

void* XMLClass::createClass(void* classTable) { return constructClassObject<XMLClass>(classTable); }

// Creating the class is what installs the hooks. Doing so again for another toplevel on the same
// core sets the same pointer.
XMLClass::XMLClass(DispatchTable* vt) : ClassClosure(vt, &XMLObject::create) {
    createPrototype();
    installXmlHooks(core());
}

// Returns a snapshot, so a parser or printer holding it does not see settings changed later.
XmlSettings XMLClass::settings() const {
    XmlSettings s;
    s.ignoreComments = setting(kIgnoreComments);
    s.ignoreProcessingInstructions = setting(kIgnoreProcessingInstructions);
    s.ignoreWhitespace = setting(kIgnoreWhitespace);
    s.prettyPrinting = setting(kPrettyPrinting);
    s.prettyIndent = prettyIndent_;
    return s;
}

// Parses source into an element whose children are the top-level nodes of the text, so input with
// no root or with several nodes can be examined by the caller. Needs a default XML namespace, and
// may return null.
XmlElementNode* XMLClass::parseWrapped(String* source) {
    ExecCore* c = core();
    Namespace* d = c->defaultXmlNamespace();
    if (!d)
        toplevel()->raiseTypeError(kErrorNoDefaultNamespace);
    XmlTreeNode* root = parseXmlTree(c, toplevel(), source, settings(), d, c->callerPublicNamespace());
    return root ? root->asElement() : nullptr;
}

// Converts without copying: an XML value comes back as the same object and a list of one gives its
// item. Other values are parsed from their string form. Undefined and null raise different errors;
// call replaces both beforehand.
XMLObject* XMLClass::toXML(ScriptValue v) {
    ExecCore* c = core();
    Toplevel* tl = toplevel();
    if (v == kUndefinedValue)
        tl->raiseTypeError(kErrorUndefinedObject);
    if (isNullOrUndefined(v))
        tl->raiseTypeError(kErrorNullObject);
    if (XMLObject* x = asXMLObject(c, v))
        return x;
    if (XMLListObject* l = asXMLListObject(c, v)) {
        if (l->length() != 1)
            tl->raiseTypeError(kErrorXmlMarkupAfterRoot);
        return l->itemAt(0);
    }
    XmlElementNode* w = parseWrapped(c->valueToString(v));
    uint32_t count = w ? w->numChildren() : 0;
    XmlTreeNode* chosen = nullptr;
    if (count == 0) {
        // Empty input is valid and gives an empty text node, not an error.
        chosen = new (c->gc()) XmlValueNode(kXmlText, nullptr, c->emptyString());
    } else if (count == 1) {
        chosen = w->childAt(0);
        // The node is taken out of the wrapper so that the result is the root of its own tree,
        // with the wrapper left behind.
        w->deleteChildAt(0);
    } else {
        // With several nodes there must be exactly one element, and the others may only be blank
        // text. Blank text, <a/>, blank text sets at to 1 and picks the element; <a/><b/> raises
        // at the second element, and a comment beside the element raises too.
        int32_t at = -1;
        for (uint32_t i = 0; i < count; i++) {
            XmlTreeNode* ch = w->childAt(i);
            if (ch->isElement()) {
                if (at >= 0)
                    tl->raiseTypeError(kErrorXmlMarkupAfterRoot);
                at = int32_t(i);
            } else if (ch->kind() != kXmlText || (ch->value() && !ch->value()->isXmlWhitespace())) {
                tl->raiseTypeError(kErrorXmlMarkupAfterRoot);
            }
        }
        if (at < 0)
            tl->raiseTypeError(kErrorXmlMarkupAfterRoot);
        chosen = w->childAt(uint32_t(at));
        w->deleteChildAt(uint32_t(at));
    }
    return XMLObject::create(this, chosen, c->callerPublicNamespace());
}

// The function form XML(v). argv[0] is the receiver, so the first argument is argv[1]. A missing,
// null or undefined argument acts as "" and gives an empty text node.
ScriptValue XMLClass::call(int32_t argc, ScriptValue* argv) {
    ScriptValue v = argc > 0 ? argv[1] : kUndefinedValue;
    if (isNullOrUndefined(v))
        v = stringToValue(core()->emptyString());
    return toXML(v)->toValue();
}

// The form new XML(v). It differs from call only for XML and XMLList arguments, which are copied
// so that the new value can be edited apart from the old one. A list must still hold exactly one
// item, as toXML requires.
ScriptValue XMLClass::construct(int32_t argc, ScriptValue* argv) {
    ScriptValue v = argc > 0 ? argv[1] : kUndefinedValue;
    ExecCore* c = core();
    if (asXMLObject(c, v) || asXMLListObject(c, v))
        return toXML(v)->copy()->toValue();
    return call(argc, argv);
}

void nativeClass_XMLClass(NativeClassEntry& e) { describeNativeClass<XMLClass, XMLObject>(e, &XMLClass::createClass); }

XMLClass* xmlClassOf(Toplevel* toplevel) { return static_cast<XMLClass*>(toplevel->builtinClass(kClassXML)); }

// Wraps an existing tree under the core's public namespace, not the caller's, so the result does
// not depend on which code is running.
XMLObject* newXMLObjectFromTree(Toplevel* toplevel, XmlTreeNode* root) {
    return XMLObject::create(xmlClassOf(toplevel), root, toplevel->core()->publicNamespace());
}

// The checked way from a script value to XMLObject; an XMLList gives null here and has to be
// tested with asXMLListObject.
XMLObject* asXMLObject(ExecCore* core, ScriptValue v) {
    if (!core->isObjectOfBuiltinType(v, kBuiltinXML))
        return nullptr;
    return static_cast<XMLObject*>(objectOf(v));
}

}  // namespace tuvo
