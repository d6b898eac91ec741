/*
 * Implements the script methods of the XML class and the accessors of its class-wide settings as
 * native functions. Each gets its receiver in argv[0] and its arguments from argv[1] on, with argc
 * leaving the receiver out. The queries read the tree node behind the receiver and answer with
 * plain values, lists or arrays. The methods that change the tree first convert their argument,
 * then edit the nodes, and then send notifications, so a listener sees the finished change. The
 * settings accessors at the end take the class object as receiver and not an XML value.
 */
#include "vm/builtins/XMLMethods.h"

#include <utility>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/QNameObject.h"
#include "vm/builtins/XMLListObject.h"
#include "vm/builtins/XMLObject.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Compatibility switches: child values kept unconverted; a node appended
// elsewhere moves out of its old parent.
constexpr uint32_t kKeepChildValues = 0;
constexpr uint32_t kMoveAppendedNodes = 20;

// The cast is unchecked: the caller must have made sure that argv[0] holds an XML value.
XMLObject* self(ScriptValue* argv) { return static_cast<XMLObject*>(objectOf(argv[0])); }
// Since argc leaves out the receiver, argument i exists when argc >= i: with argc 1, argv[1] is
// the last valid slot. A missing argument reads as undefined, so callers that need another default
// test argc themselves.
ScriptValue arg(int32_t argc, ScriptValue* argv, int32_t i) { return argc >= i ? argv[i] : kUndefinedValue; }

// Without a current set of flags every switch counts as off.
bool compatibility(ExecCore* c, uint32_t bit) {
    CompatibilityFlags* f = c->currentCompatibilityFlags();
    return f && f->isSet(bit);
}

// The any-name (all children) and the any-attribute name.
Multiname anyName() { return Multiname(); }
Multiname anyAttributeName() {
    Multiname m;
    m.flags = Multiname::kAttribute;
    return m;
}

// Readies a value for insertion below x. Anything that is neither XML nor a list goes through its
// string form to an XML value, unless the switch keeps it raw, so callers must still be ready for
// a plain value. This may edit the tree, so callers run it before they work out positions or take
// a list of children.
ScriptValue prepareChildValue(XMLObject* x, ScriptValue v) {
    ExecCore* c = x->core();
    if (!compatibility(c, kKeepChildValues) && !asXMLObject(c, v) && !asXMLListObject(c, v))
        v = x->xmlClass()->toXML(stringToValue(c->valueToString(v)))->toValue();
    // Only a single XML value is moved; the items of a list stay with their old parents.
    if (compatibility(c, kMoveAppendedNodes)) {
        if (XMLObject* vx = asXMLObject(c, v)) {
            XmlTreeNode* n = vx->node();
            if (XmlElementNode* p = n->parent()) {
                int32_t j = n->childIndex();
                // A parent alone does not prove that the node is among its children, since
                // attributes have one too. A negative index means there is nothing to delete.
                if (j >= 0)
                    p->deleteChildAt(uint32_t(j));
            }
        }
    }
    return v;
}

// An empty vector is allowed and gives an empty array.
ScriptValue newArray(Toplevel* tl, const std::vector<ScriptValue>& values) {
    return tl->builtinClass(kClassArray)->newArrayFromValues(values.data(), uint32_t(values.size()))->toValue();
}

// A list (target: x) of the children of the kinds in mask.
ScriptValue childrenOfKinds(XMLObject* x, uint32_t mask) {
    // The list gets a target but no property, because a node kind is not a name that could be
    // assigned through.
    XMLListObject* l = XMLListObject::create(x->toplevel(), x->toValue());
    XmlTreeNode* n = x->node();
    for (uint32_t i = 0; i < n->numChildren(); i++) {
        XmlTreeNode* ch = n->childAt(i);
        // Node kinds are single bits, so one mask can ask for several at once, as text() does for
        // text and CDATA.
        if (ch && (ch->kind() & mask))
            l->addItem(x->wrap(ch));
    }
    return l->toValue();
}

// Lets callers skip the wrappers and notes when no notification would be delivered for n.
bool isNotified(XmlTreeNode* n) { return XmlNotifications::reachable(n); }

// Where a new child goes beside the reference child.
enum class InsertSide : uint8_t { Before, After };

// Shared body of insertChildAfter and insertChildBefore. Returns the receiver on success, and
// undefined when it is no element or the reference child is not among its children.
ScriptValue insertAt(XMLObject* x, InsertSide side, ScriptValue child1, ScriptValue child2) {
    bool after = side == InsertSide::After;
    XmlElementNode* e = x->node()->asElement();
    if (!e)
        return kUndefinedValue;
    ExecCore* c = x->core();
    // This must come before the search below, because it can take the new child out of this same
    // element. With children a, b, c and moving switched on, inserting a after c first leaves b,
    // c; c is then found at 1 and a goes in at 2, giving b, c, a.
    ScriptValue v = prepareChildValue(x, child2);
    uint32_t position;
    // An explicit null means no reference child: "after nothing" is the front and "before nothing"
    // is the end. Undefined is kept apart; it falls into the search, finds no reference and ends
    // with undefined.
    if (isNullOrUndefined(child1) && child1 != kUndefinedValue) {
        position = after ? 0 : e->numChildren();
    } else {
        XmlTreeNode* ref = nullptr;
        // The reference may also be a list, as a query such as x.a returns one, but only with
        // exactly one item; otherwise ref stays null and nothing matches.
        if (XMLObject* r = asXMLObject(c, child1))
            ref = r->node();
        else if (XMLListObject* rl = asXMLListObject(c, child1); rl && rl->length() == 1)
            ref = rl->nodeAt(0);
        int32_t found = -1;
        for (uint32_t i = 0; ref && i < e->numChildren() && found < 0; i++) {
            // Compares node identity, not content, so an equal child elsewhere in the element is
            // not taken for the reference.
            if (e->childAt(i) == ref)
                found = int32_t(i);
        }
        if (found < 0)
            return kUndefinedValue;
        position = uint32_t(found) + (after ? 1 : 0);
    }
    xmlInsertValue(x->toplevel(), e, position, v);
    // With the switch that keeps child values, v can still be a plain value here, and for that no
    // note is sent.
    if (isNotified(e) && (asXMLObject(c, v) || asXMLListObject(c, v))) {
        XmlNotifications notes(x->toplevel());
        notes.add("nodeAdded", x->toValue(), v, kUndefinedValue);
        notes.send();
    }
    return x->toValue();
}

// Text, CDATA and comment nodes keep no name; nor do processing
// instructions for namespaces.
bool ignoresNames(const XmlTreeNode* n) {
    uint32_t k = n->kind();
    return k == kXmlText || k == kXmlCData || k == kXmlComment;
}

}  // namespace

ScriptValue native_XML_toString(MethodEnv*, int32_t, ScriptValue* argv) {
    return stringToValue(self(argv)->toString());
}

ScriptValue native_XML_toXMLString(MethodEnv*, int32_t, ScriptValue* argv) {
    return stringToValue(self(argv)->toXMLString());
}

ScriptValue native_XML_hasOwnProperty(MethodEnv*, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    Multiname m;
    toXmlName(x->toplevel(), arg(argc, argv, 1), m);
    return boolToValue(x->hasNamedProperty(m));
}

// An XML value acts like a list of one item, so index 0 is its one enumerable property. The text
// must be exactly "0"; "00" gives false.
ScriptValue native_XML_propertyIsEnumerable(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    String* s = env->core()->valueToString(arg(argc, argv, 1));
    return boolToValue(s->length() == 1 && s->charAt(0) == '0');
}

ScriptValue native_XML_addNamespace(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    ExecCore* c = env->core();
    ScriptValue v = arg(argc, argv, 1);
    // A Namespace argument is used as it is; any other value is converted to one without a prefix
    // of its own being asked for.
    Namespace* ns = isNamespaceValue(v) ? namespaceOf(v) : c->newNamespaceFromValue(v, 0);
    if (XmlElementNode* e = x->node()->asElement()) {
        e->addInScopeNamespace(c, ns);
        XmlNotifications notes(x->toplevel());
        notes.add("namespaceAdded", x->toValue(), ns->toValue(), kUndefinedValue);
        notes.send();
    }
    return x->toValue();
}

ScriptValue native_XML_appendChild(MethodEnv*, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    // The value is prepared before the children are listed. A list does not follow later changes
    // of the tree, so one taken earlier would still count a child that the preparation moved out
    // of x.
    ScriptValue v = prepareChildValue(x, arg(argc, argv, 1));
    XMLListObject* children = asXMLListObject(x->core(), x->getXml(anyName()));
    // Writing one past the last index appends: with 3 children the value goes to index 3. The list
    // remembers x as its target, which is how the write reaches the tree.
    if (children)
        children->putIndex(children->length(), v);
    return x->toValue();
}

ScriptValue native_XML_attribute(MethodEnv*, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    Multiname m;
    toAttributeXmlName(x->toplevel(), arg(argc, argv, 1), m);
    return x->getNamedProperty(m);
}

ScriptValue native_XML_attributes(MethodEnv*, int32_t, ScriptValue* argv) {
    return self(argv)->getXml(anyAttributeName());
}

ScriptValue native_XML_child(MethodEnv*, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    Multiname m;
    toXmlName(x->toplevel(), arg(argc, argv, 1), m);
    uint32_t index;
    // A numeric name picks by position among children of all kinds: in an element holding a text
    // and then <a/>, child(1) is <a/>. The result is a list even here, empty when there is no such
    // child.
    if (xmlIndexName(m, &index)) {
        XMLListObject* l = XMLListObject::create(x->toplevel());
        if (XmlTreeNode* ch = x->node()->childAt(index))
            l->addItem(x->wrap(ch));
        return l->toValue();
    }
    return x->getNamedProperty(m);
}

ScriptValue native_XML_childIndex(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(self(argv)->node()->childIndex());
}

ScriptValue native_XML_children(MethodEnv*, int32_t, ScriptValue* argv) { return self(argv)->getXml(anyName()); }

ScriptValue native_XML_comments(MethodEnv*, int32_t, ScriptValue* argv) {
    return childrenOfKinds(self(argv), kXmlComment);
}

// Compares the two values as a whole and does not search below the receiver. The same value is
// equal at once; otherwise the trees are compared in depth.
ScriptValue native_XML_contains(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    ScriptValue v = arg(argc, argv, 1);
    if (v == argv[0])
        return kTrueValue;
    XMLObject* y = asXMLObject(env->core(), v);
    return boolToValue(y && XmlTreeNode::deepEquals(x->node(), y->node()));
}

ScriptValue native_XML_copy(MethodEnv*, int32_t, ScriptValue* argv) { return self(argv)->copy()->toValue(); }

ScriptValue native_XML_descendants(MethodEnv*, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    Multiname m;
    // Tests argc instead of using arg(), so that a missing name means "*" while an explicit
    // undefined is converted like any other value.
    toXmlName(x->toplevel(), argc >= 1 ? argv[1] : stringToValue(x->core()->internStringLatin1("*")), m);
    return x->getDescendants(m);
}

ScriptValue native_XML_elements(MethodEnv*, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    Toplevel* tl = x->toplevel();
    Multiname m, n;
    toXmlName(tl, argc >= 1 ? argv[1] : stringToValue(x->core()->internStringLatin1("*")), m);
    qualifyXmlName(tl, m, n);
    // The list remembers both x and the qualified name, so that an assignment through an empty
    // result can create the missing element.
    XMLListObject* l = XMLListObject::create(tl, x->toValue(), &n);
    XmlTreeNode* node = x->node();
    for (uint32_t i = 0; i < node->numChildren(); i++) {
        XmlTreeNode* ch = node->childAt(i);
        if (ch && ch->isElement() && xmlNameMatches(n, ch, x->publicNamespace()))
            l->addItem(x->wrap(ch));
    }
    return l->toValue();
}

ScriptValue native_XML_hasComplexContent(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(self(argv)->node()->hasComplexContent());
}

ScriptValue native_XML_hasSimpleContent(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(self(argv)->node()->hasSimpleContent());
}

ScriptValue native_XML_inScopeNamespaces(MethodEnv* env, int32_t, ScriptValue* argv) {
    XMLObject* x = self(argv);
    CountedPointerList found(env->core()->gc(), 4);
    collectInScopeNamespaces(x->node(), found);
    std::vector<ScriptValue> values;
    for (uint32_t i = 0; i < found.length(); i++)
        values.push_back(static_cast<Namespace*>(found.get(i))->toValue());
    // The result is never empty: when nothing is in scope, the public namespace stands in.
    if (values.empty())
        values.push_back(x->publicNamespace()->toValue());
    return newArray(x->toplevel(), values);
}

ScriptValue native_XML_insertChildAfter(MethodEnv*, int32_t argc, ScriptValue* argv) {
    return insertAt(self(argv), InsertSide::After, arg(argc, argv, 1), arg(argc, argv, 2));
}

ScriptValue native_XML_insertChildBefore(MethodEnv*, int32_t argc, ScriptValue* argv) {
    return insertAt(self(argv), InsertSide::Before, arg(argc, argv, 1), arg(argc, argv, 2));
}

ScriptValue native_XML_localName(MethodEnv*, int32_t, ScriptValue* argv) {
    String* s = self(argv)->node()->localName();
    return s ? stringToValue(s) : kNullObject;
}

ScriptValue native_XML_name(MethodEnv*, int32_t, ScriptValue* argv) {
    XMLObject* x = self(argv);
    Multiname m;
    if (!x->node()->getQName(m, x->publicNamespace()))
        return kNullObject;
    return QNameObject::fromMultiname(x->toplevel(), m)->toValue();
}

// Has two modes. With a prefix it looks up the namespace in scope under that prefix, or gives
// undefined; without one it gives the namespace of the node's own name, or null for kinds other
// than element and attribute.
ScriptValue native_XML__namespace(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    ExecCore* c = env->core();
    XmlTreeNode* n = x->node();
    CountedPointerList inScope(c->gc(), 4);
    collectInScopeNamespaces(n, inScope);
    // The second argument tells whether a prefix was passed, so a null or undefined prefix can be
    // told from none. Such a prefix leaves p null, which matches nothing and gives undefined.
    if (argc >= 2 && c->valueToInt32(argv[2]) != 0) {
        ScriptValue prefix = argv[1];
        String* p = isNullOrUndefined(prefix) ? nullptr : c->valueToInternedString(prefix);
        for (uint32_t i = 0; i < inScope.length(); i++) {
            auto* ns = static_cast<Namespace*>(inScope.get(i));
            ScriptValue np = ns->prefix();
            if (p && isStringValue(np) && (stringOf(np) == p || stringOf(np)->equals(p)))
                return ns->toValue();
        }
        return kUndefinedValue;
    }
    uint32_t k = n->kind();
    if (k != kXmlElement && k != kXmlAttribute)
        return kNullObject;
    Namespace* own = n->nameNamespace();
    String* uri = own ? own->uri() : x->publicNamespace()->uri();
    // Prefers the declaration in scope with the same URI over the name's own namespace, because
    // the declaration can carry the prefix. Only when none matches is a new namespace made from
    // the URI.
    for (uint32_t i = 0; i < inScope.length(); i++) {
        auto* ns = static_cast<Namespace*>(inScope.get(i));
        if (ns->uri() == uri || (ns->uri() && uri && ns->uri()->equals(uri)))
            return ns->toValue();
    }
    return c->newNamespaceForUri(uri ? uri : c->emptyString(), 0)->toValue();
}

// Lists the declarations that the receiver adds to those already in scope at its parent. Nodes
// other than elements give an empty array.
ScriptValue native_XML_namespaceDeclarations(MethodEnv* env, int32_t, ScriptValue* argv) {
    XMLObject* x = self(argv);
    XmlTreeNode* n = x->node();
    std::vector<ScriptValue> values;
    if (n->isElement()) {
        CountedPointerList atParent(env->core()->gc(), 4);
        if (n->parent())
            collectInScopeNamespaces(n->parent(), atParent);
        auto sameUri = [](Namespace* a, Namespace* b) {
            return a->uri() == b->uri() || (a->uri() && b->uri() && a->uri()->equals(b->uri()));
        };
        for (uint32_t i = 0; i < n->numNamespaces(); i++) {
            Namespace* ns = n->namespaceAt(i);
            ScriptValue p = ns->prefix();
            bool prefixed = isStringValue(p) && !stringOf(p)->isEmpty();
            bool shadowed = false;
            for (uint32_t j = 0; j < atParent.length() && !shadowed; j++) {
                auto* q = static_cast<Namespace*>(atParent.get(j));
                // A prefixed declaration is repeated only if prefix and URI both match, an
                // unprefixed one if the URI alone does. With p bound to "u" at the parent, a
                // child's q for "u" is listed, but its unprefixed "u" is not.
                shadowed = prefixed ? samePrefix(q->prefix(), p) && sameUri(q, ns) : sameUri(q, ns);
            }
            if (shadowed)
                continue;
            // An unprefixed declaration of the empty URI adds nothing and is left out.
            if (prefixed || (ns->uri() && !ns->uri()->isEmpty()))
                values.push_back(ns->toValue());
        }
    }
    return newArray(x->toplevel(), values);
}

ScriptValue native_XML_nodeKind(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(env->core()->internStringLatin1(XmlTreeNode::kindName(self(argv)->node()->kind())));
}

// Joins neighbouring text and CDATA nodes and drops those that end up empty or all whitespace,
// throughout the subtree. Notes are gathered on the way and sent after the last edit, so no
// listener runs while the loops hold indexes into the tree.
ScriptValue native_XML_normalize(MethodEnv* env, int32_t, ScriptValue* argv) {
    XMLObject* x = self(argv);
    ExecCore* c = env->core();
    bool notify = isNotified(x->node());
    XmlNotifications notes(x->toplevel());
    auto isText = [](const XmlTreeNode* n) { return n && (n->kind() == kXmlText || n->kind() == kXmlCData); };
    // Elements still to normalize; explicit, so any depth is fine.
    std::vector<XmlElementNode*> work;
    if (XmlElementNode* e = x->node()->asElement())
        work.push_back(e);
    while (!work.empty()) {
        XmlElementNode* e = work.back();
        work.pop_back();
        // Wrappers are made only when there is someone to notify, which keeps a plain normalize
        // from creating one per element.
        ScriptValue owner = notify ? x->wrap(e)->toValue() : kUndefinedValue;
        // The index has no step in the loop head, because deleting child i brings the next one to
        // i; each branch that keeps the child advances by itself.
        for (uint32_t i = 0; i < e->numChildren();) {
            XmlTreeNode* ch = e->childAt(i);
            if (!ch) {
                i++;
                continue;
            }
            if (XmlElementNode* sub = ch->asElement()) {
                work.push_back(sub);
                i++;
                continue;
            }
            if (!isText(ch)) {
                i++;
                continue;
            }
            String* old = ch->value() ? ch->value() : c->emptyString();
            String* merged = old;
            // The first node of a run survives, keeps its kind and takes the joined value. For
            // "a", CDATA "b", "c" at 0 to 2, index 1 is deleted twice and node 0 becomes "abc". An
            // element or comment in between ends the run.
            while (i + 1 < e->numChildren() && isText(e->childAt(i + 1))) {
                XmlTreeNode* next = e->childAt(i + 1);
                if (next->value())
                    merged = c->concatStrings(merged, next->value());
                e->deleteChildAt(i + 1);
                if (notify)
                    notes.add("nodeRemoved", owner, x->wrap(next)->toValue(), kUndefinedValue);
            }
            // This is a pointer comparison: merged is still old unless something was joined on, so
            // an untouched node is not written and sends no textSet.
            if (merged != old)
                ch->setValue(merged);
            if (merged->isEmpty() || merged->isXmlWhitespace()) {
                e->deleteChildAt(i);
                if (notify)
                    notes.add("nodeRemoved", owner, x->wrap(ch)->toValue(), kUndefinedValue);
                continue;
            }
            if (merged != old && notify)
                notes.add("textSet", x->wrap(ch)->toValue(), stringToValue(merged), stringToValue(old));
            i++;
        }
    }
    notes.send();
    return x->toValue();
}

ScriptValue native_XML_parent(MethodEnv*, int32_t, ScriptValue* argv) {
    XMLObject* p = self(argv)->parentObject();
    return p ? p->toValue() : kUndefinedValue;
}

// Selects by target name only. The list gets no property, and an attribute name gives an empty
// list, since no child can match it.
ScriptValue native_XML_processingInstructions(MethodEnv*, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    Toplevel* tl = x->toplevel();
    Multiname m, n;
    toXmlName(tl, argc >= 1 ? argv[1] : stringToValue(x->core()->internStringLatin1("*")), m);
    qualifyXmlName(tl, m, n);
    XMLListObject* l = XMLListObject::create(tl, x->toValue());
    if (n.isAttribute())
        return l->toValue();
    XmlTreeNode* node = x->node();
    for (uint32_t i = 0; i < node->numChildren(); i++) {
        XmlTreeNode* ch = node->childAt(i);
        if (!ch || ch->kind() != kXmlProcessingInstruction)
            continue;
        // An unqualified any-name takes every instruction. Otherwise the instruction must have a
        // local name, which has to equal the wanted one if there is one; its namespace is not
        // compared.
        bool match = !n.name && !n.isQualified();
        if (!match && ch->localName())
            match = !n.name || ch->localName()->equals(n.name);
        if (match)
            l->addItem(x->wrap(ch));
    }
    return l->toValue();
}

ScriptValue native_XML_prependChild(MethodEnv*, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    XmlElementNode* e = x->node()->asElement();
    if (!e)
        return x->toValue();
    // Prepared only once the receiver is known to be an element, so that a call on another kind
    // does not move the argument out of its parent.
    ScriptValue v = prepareChildValue(x, arg(argc, argv, 1));
    xmlInsertValue(x->toplevel(), e, 0, v);
    if (isNotified(e)) {
        XmlNotifications notes(x->toplevel());
        notes.add("nodeAdded", x->toValue(), v, kUndefinedValue);
        notes.send();
    }
    return x->toValue();
}

ScriptValue native_XML_removeNamespace(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    ExecCore* c = env->core();
    XmlElementNode* root = x->node()->asElement();
    if (!root)
        return x->toValue();
    ScriptValue v = arg(argc, argv, 1);
    Namespace* ns = isNamespaceValue(v) ? namespaceOf(v) : c->newNamespaceFromValue(v, 0);
    // The declaration a name is printed with: the node's own declaration of
    // its name's URI.
    auto usedByName = [&](XmlElementNode* e, XmlTreeNode* named) {
        Namespace* own = named->nameNamespace();
        if (!own)
            return false;
        int32_t at = e->findNamespaceIndex(own);
        return at >= 0 && e->namespaceAt(uint32_t(at)) == ns;
    };
    // Iterative over the subtree: each element drops its own declaration.
    std::vector<XmlElementNode*> work{root};
    while (!work.empty()) {
        XmlElementNode* e = work.back();
        work.pop_back();
        bool used = usedByName(e, e);
        for (uint32_t i = 0; i < e->numAttributes() && !used; i++)
            used = usedByName(e, e->attributeAt(i));
        // A declaration in use must stay, and the walk does not go below that element, so its
        // whole subtree is left alone. If the root itself uses it, nothing has changed yet and the
        // call ends without a note.
        if (used) {
            if (e == root)
                return x->toValue();
            continue;
        }
        int32_t at = e->findNamespaceIndex(ns);
        if (at >= 0)
            e->removeNamespaceAt(uint32_t(at));
        for (uint32_t i = 0; i < e->numChildren(); i++) {
            if (XmlElementNode* sub = e->childAt(i) ? e->childAt(i)->asElement() : nullptr)
                work.push_back(sub);
        }
    }
    XmlNotifications notes(x->toplevel());
    notes.add("namespaceRemoved", x->toValue(), ns->toValue(), kUndefinedValue);
    notes.send();
    return x->toValue();
}

ScriptValue native_XML_replace(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    ExecCore* c = env->core();
    Toplevel* tl = x->toplevel();
    XmlElementNode* e = x->node()->asElement();
    if (!e)
        return x->toValue();
    ScriptValue v = arg(argc, argv, 2);
    // XML and lists are inserted as copies, so the argument's own nodes stay where they are, and
    // an element can be replaced by something that contains it.
    if (XMLObject* vx = asXMLObject(c, v)) {
        v = vx->copy()->toValue();
    } else if (XMLListObject* vl = asXMLListObject(c, v)) {
        v = vl->copy()->toValue();
    } else {
        v = stringToValue(c->valueToString(v));
        if (!compatibility(c, kKeepChildValues))
            v = x->xmlClass()->toXML(v)->toValue();
    }
    ScriptValue property = arg(argc, argv, 1);
    bool notify = isNotified(e);
    XmlNotifications notes(tl);
    uint32_t index;
    // A QName is kept out of the index test: it always means a name, even if its text looks like a
    // number.
    if (!asQNameObject(c, property) && c->valueToString(property)->parseIndex(index)) {
        XmlTreeNode* old = xmlReplaceValue(tl, e, index, v);
        if (notify)
            notes.add("nodeChanged", x->toValue(), v, old ? x->wrap(old)->toValue() : kUndefinedValue);
        notes.send();
        return x->toValue();
    }
    QNameObject* q = QNameObject::fromValue(tl, property, NameKind::Element);
    Multiname name = q->name();
    int32_t i = -1;
    // Leaves just the first match, which is then replaced. Going backwards keeps the lower indexes
    // valid while later matches are deleted. For a, b, a, c, a and name a: i becomes 4, then 4 is
    // deleted and i is 2, then 2 is deleted and i is 0, leaving a, b, c.
    for (int32_t k = int32_t(e->numChildren()) - 1; k >= 0; k--) {
        XmlTreeNode* ch = e->childAt(uint32_t(k));
        if (!ch || !xmlNameMatches(name, ch, x->publicNamespace()))
            continue;
        if (i >= 0) {
            // Must be fetched before the deletion, after which the index stands for another child
            // or none.
            XmlTreeNode* gone = e->childAt(uint32_t(i));
            e->deleteChildAt(uint32_t(i));
            if (notify && gone->isElement())
                notes.add("nodeRemoved", x->toValue(), x->wrap(gone)->toValue(), kUndefinedValue);
        }
        i = k;
    }
    // Without a match the tree stays as it is; the value is not appended.
    if (i >= 0) {
        XmlTreeNode* old = xmlReplaceValue(tl, e, uint32_t(i), v);
        if (notify) {
            if (old)
                notes.add("nodeChanged", x->toValue(), v, x->wrap(old)->toValue());
            else
                notes.add("nodeAdded", x->toValue(), v, kUndefinedValue);
        }
    }
    notes.send();
    return x->toValue();
}

ScriptValue native_XML_setChildren(MethodEnv*, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    // Assigning to the any-name addresses all children at once, so the value takes the place of
    // the whole content.
    x->putXml(anyName(), arg(argc, argv, 1));
    return x->toValue();
}

ScriptValue native_XML_setLocalName(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    ExecCore* c = env->core();
    XmlTreeNode* n = x->node();
    if (ignoresNames(n))
        return kUndefinedValue;
    ScriptValue v = arg(argc, argv, 1);
    String* local;
    if (QNameObject* q = asQNameObject(c, v))
        local = q->localName() ? q->localName() : c->internStringLatin1("*");
    else
        local = c->valueToInternedString(v);
    // Checked before the node is touched, and before the test for a name, so an invalid name
    // raises the error on a nameless node too.
    if (!c->isXmlName(stringToValue(local)))
        x->toplevel()->raiseTypeError(kErrorXmlInvalidName, local);
    if (!n->hasName())
        return kUndefinedValue;
    // Read before the rename, because the note reports the old name beside the new one. The
    // namespace is passed through unchanged.
    String* old = n->localName();
    n->setQName(c, local, n->nameNamespace());
    XmlNotifications notes(x->toplevel());
    notes.add("nameSet", x->toValue(), stringToValue(local), stringToValue(old));
    notes.send();
    return kUndefinedValue;
}

ScriptValue native_XML_setName(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    ExecCore* c = env->core();
    Toplevel* tl = x->toplevel();
    XmlTreeNode* n = x->node();
    if (ignoresNames(n))
        return kUndefinedValue;
    ScriptValue v = arg(argc, argv, 1);
    // A QName without a URI is cut down to its local name, so that the conversion below resolves
    // its namespace as for a plain string. The note sent at the end then carries that string and
    // not the QName.
    if (QNameObject* q = asQNameObject(c, v); q && !q->uri())
        v = stringToValue(q->localName() ? q->localName() : c->internStringLatin1("*"));
    QNameObject* q = QNameObject::fromValue(tl, v, NameKind::Element);
    String* local = q->localName() ? q->localName() : c->internStringLatin1("*");
    if (!c->isXmlName(stringToValue(local)))
        tl->raiseTypeError(kErrorXmlInvalidName, local);
    if (!n->hasName())
        return kUndefinedValue;
    String* old = n->localName();
    if (n->kind() == kXmlProcessingInstruction) {
        // A processing instruction has no namespace of its own, so whatever the given name holds
        // is replaced by the public one.
        n->setQName(c, local, x->publicNamespace());
    } else {
        const Multiname& m = q->name();
        // Only a name with exactly one namespace determines it; otherwise the node falls back to
        // the public namespace.
        Namespace* ns = m.namespaceCount() == 1 ? m.namespaceAt(0) : nullptr;
        n->setQName(c, local, ns ? ns : x->publicNamespace());
        String* uri = q->uri();
        // The new name needs its namespace declared to be printed. An attribute cannot hold
        // declarations, so its parent element gets it. The empty URI needs no declaration.
        if (ns && uri && !uri->isEmpty()) {
            if (XmlElementNode* e = n->asElement())
                e->addInScopeNamespace(c, ns);
            else if (n->kind() == kXmlAttribute && n->parent())
                n->parent()->addInScopeNamespace(c, ns);
        }
    }
    XmlNotifications notes(tl);
    notes.add("nameSet", x->toValue(), v, stringToValue(old));
    notes.send();
    return kUndefinedValue;
}

ScriptValue native_XML_setNamespace(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    ExecCore* c = env->core();
    XmlTreeNode* n = x->node();
    if (ignoresNames(n) || n->kind() == kXmlProcessingInstruction)
        return kUndefinedValue;
    ScriptValue v = arg(argc, argv, 1);
    Namespace* ns;
    if (isNamespaceValue(v)) {
        Namespace* given = namespaceOf(v);
        // Builds a namespace from the given prefix and URI; when that combination yields none, the
        // general conversion of the value is used instead.
        ns = c->newNamespaceFromPrefixAndUri(given->prefix(), given->uri()->toValue(), 0);
        if (!ns)
            ns = c->newNamespaceFromValue(v, 0);
    } else {
        ns = c->newNamespaceFromValue(v, 0);
    }
    if (n->hasName())
        n->setQName(c, n->localName(), ns);
    // As in setName, an attribute's declaration goes to its parent element. Here it is added
    // whatever the URI, and also when the element has no name to change.
    if (XmlElementNode* e = n->asElement())
        e->addInScopeNamespace(c, ns);
    else if (n->kind() == kXmlAttribute && n->parent())
        n->parent()->addInScopeNamespace(c, ns);
    XmlNotifications notes(x->toplevel());
    notes.add("namespaceSet", x->toValue(), ns->toValue(), kUndefinedValue);
    notes.send();
    return kUndefinedValue;
}

ScriptValue native_XML_text(MethodEnv*, int32_t, ScriptValue* argv) {
    return childrenOfKinds(self(argv), kXmlText | kXmlCData);
}

ScriptValue native_XML_notification(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptValue f = self(argv)->node()->notification();
    // Anything stored that is not an object reads as null, so a script sees either the function or
    // null.
    return isObjectValue(f) ? f : kNullObject;
}

ScriptValue native_XML_setNotification(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    XMLObject* x = self(argv);
    ExecCore* c = env->core();
    ScriptValue f = arg(argc, argv, 1);
    // Being an object is not enough: typeof must give "function". Null and undefined are accepted
    // too and clear the callback; any other value raises an argument error before the node is
    // changed.
    bool isFunction = isObjectValue(f) && c->typeOf(f) == c->constant(VMCore::kStrFunction);
    if (!isNullOrUndefined(f) && !isFunction)
        x->toplevel()->raiseArgumentError(kErrorInvalidArgument, c->internStringLatin1("f"));
    if (isNullOrUndefined(f))
        f = kNullObject;
    x->node()->setNotification(f, x->publicNamespace());
    return kUndefinedValue;
}

// ---------------------------------------------------------------------------
// The settings of the class object (the receiver)

namespace {
// Here argv[0] is the class object, so self() must not be used in the accessors below. The
// settings live there and are shared by all users of that class object.
XMLClass* settingsOf(ScriptValue* argv) { return static_cast<XMLClass*>(objectOf(argv[0])); }
ScriptValue getSetting(ScriptValue* argv, XMLClass::SettingBit bit) {
    return boolToValue(settingsOf(argv)->setting(bit));
}
ScriptValue setSetting(MethodEnv* env, int32_t argc, ScriptValue* argv, XMLClass::SettingBit bit) {
    // The value is converted as in a script condition, so a missing argument, read as undefined,
    // switches the setting off.
    settingsOf(argv)->setSetting(bit, env->core()->valueToBoolean(arg(argc, argv, 1)));
    return kUndefinedValue;
}
}  // namespace

ScriptValue native_XML_get_ignoreComments(MethodEnv*, int32_t, ScriptValue* argv) {
    return getSetting(argv, XMLClass::kIgnoreComments);
}
ScriptValue native_XML_set_ignoreComments(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return setSetting(env, argc, argv, XMLClass::kIgnoreComments);
}
ScriptValue native_XML_get_ignoreProcessingInstructions(MethodEnv*, int32_t, ScriptValue* argv) {
    return getSetting(argv, XMLClass::kIgnoreProcessingInstructions);
}
ScriptValue native_XML_set_ignoreProcessingInstructions(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return setSetting(env, argc, argv, XMLClass::kIgnoreProcessingInstructions);
}
ScriptValue native_XML_get_ignoreWhitespace(MethodEnv*, int32_t, ScriptValue* argv) {
    return getSetting(argv, XMLClass::kIgnoreWhitespace);
}
ScriptValue native_XML_set_ignoreWhitespace(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return setSetting(env, argc, argv, XMLClass::kIgnoreWhitespace);
}
ScriptValue native_XML_get_prettyPrinting(MethodEnv*, int32_t, ScriptValue* argv) {
    return getSetting(argv, XMLClass::kPrettyPrinting);
}
ScriptValue native_XML_set_prettyPrinting(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return setSetting(env, argc, argv, XMLClass::kPrettyPrinting);
}
ScriptValue native_XML_get_prettyIndent(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(settingsOf(argv)->prettyIndent());
}
ScriptValue native_XML_set_prettyIndent(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    // Converted to an integer by the script rules: 2.7 is stored as 2, and a missing argument as
    // 0.
    settingsOf(argv)->setPrettyIndent(env->core()->valueToInt32(arg(argc, argv, 1)));
    return kUndefinedValue;
}

}  // namespace tuvo
