/*
 * Keeps an ordered list of XML objects together with the target object and property name it was
 * selected by, so that a write to an empty list or past its end can create the node in the tree.
 * Names that are indexes address the items, while other names are passed on to the element items
 * and the results gathered in a new list. Writes run through putXml and putIndex, which change the
 * tree and the item array together and then send notifications. Appending a node leaves the target
 * out of date until fixTarget runs, so code that relies on the target calls that first. The class
 * object at the end turns script values into such lists, parsing strings where needed.
 */
#include "vm/builtins/XMLListObject.h"

#include <new>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/builtins/XmlPrinter.h"
#include "vm/builtins/XmlPropertyRouting.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

XMLListClass* xmlListClassOf(Toplevel* toplevel) {
    return static_cast<XMLListClass*>(toplevel->builtinClass(kClassXMLList));
}

// These kinds are assigned by their text: putIndex turns such a value into a string before it
// stores it.
bool isAttributeOrText(const XmlTreeNode* n) {
    uint32_t k = n->kind();
    return k == kXmlAttribute || k == kXmlText || k == kXmlCData;
}

}  // namespace

// The memory comes from allocate, sized by the instance traits, and the object is constructed in
// place. The class constructor registers this function as its instance factory, and the overload
// below uses it too, so both ways give the same kind of object.
void* XMLListObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) XMLListObject(it, c->prototype());
}

XMLListObject* XMLListObject::create(Toplevel* toplevel, ScriptValue target, const Multiname* property) {
    auto* l = static_cast<XMLListObject*>(create(xmlListClassOf(toplevel)));
    l->setTarget(target, property);
    return l;
}

XMLListObject::XMLListObject(DispatchTable* vt, ScriptObject* proto)
    : ScriptObject(vt, proto), items_(gcOf(vt), 0) {}

XMLListObject::~XMLListObject() { targetProperty_.clear(); }

// Every collected reference this class adds must be marked here: the target name, the target
// object and the item array. A new field of that sort has to join them, or its object could be
// freed while the list still uses it.
bool XMLListObject::gcTrace(GC* gc, size_t cursor) {
    targetProperty_.gcTrace(gc);
    gc->markValue(targetObject_.word());
    items_.markStorage(gc);
    return ScriptObject::gcTrace(gc, cursor);
}

void XMLListObject::setTarget(ScriptValue target, const Multiname* property) {
    targetObject_.set(this, target);
    // No property is stored as an empty Multiname, which resolveValue reads as a list that cannot
    // create anything.
    targetProperty_.set(this, property ? *property : Multiname());
}

// Gives null past the end, which getXml and getIndexProperty turn into undefined. Callers that use
// the result directly must have checked the index. The cast holds because items_ is filled with
// XML objects only.
XMLObject* XMLListObject::itemAt(uint32_t i) const {
    if (i >= items_.length())
        return nullptr;
    return static_cast<XMLObject*>(objectOf(items_.get(i)));
}

void XMLListObject::append(ScriptValue v) {
    ExecCore* c = core();
    if (XMLListObject* other = asXMLListObject(c, v)) {
        // An appended list brings its target along, replacing the present one, so after several
        // appends the last list's target stands. Clearing the flag keeps fixTarget from working it
        // out again from the last item.
        setTarget(other->targetObject(), &other->targetProperty());
        nodeAppended_ = false;
        // The count is taken before the loop, so a list appended to itself gets each item once
        // more and the loop still ends.
        uint32_t n = other->length();
        items_.setCapacity(items_.length() + n);
        for (uint32_t i = 0; i < n; i++)
            items_.add(other->items_.get(i));
        return;
    }
    if (XMLObject* x = asXMLObject(c, v))
        appendNode(x);
}

void XMLListObject::appendNode(XMLObject* item) {
    items_.add(item->toValue());
    // From here on the target may not match the last item; fixTarget brings it up to date when it
    // is next needed.
    nodeAppended_ = true;
}

void XMLListObject::insertAt(uint32_t i, XMLObject* item) { items_.insert(i, item->toValue()); }

void XMLListObject::removeAt(uint32_t i) {
    if (i < items_.length())
        items_.removeAt(i);
}

void XMLListObject::setItem(uint32_t i, XMLObject* item) { items_.set(i, item->toValue()); }

// Derives the target from the last item, but only if a node was appended since the target was last
// set. Without that flag, a target given on purpose would be overwritten.
void XMLListObject::fixTarget() {
    if (!nodeAppended_ || length() == 0)
        return;
    XMLObject* last = itemAt(length() - 1);
    XmlTreeNode* n = last->node();
    if (XmlElementNode* p = n->parent()) {
        XMLObject* t = asXMLObject(core(), targetObject());
        // The target moves to the item's parent only when it is an XML object around a different
        // node. A target that is a list stays.
        if (t && t->node() != p)
            targetObject_.set(this, last->wrap(p)->toValue());
    } else {
        targetObject_.set(this, kNullObject);
    }
    Multiname m;
    // Nodes that have no name, and processing instructions, leave the earlier target property in
    // place.
    if (n->kind() != kXmlProcessingInstruction && n->getQName(m, last->publicNamespace()))
        targetProperty_.set(this, m);
    nodeAppended_ = false;
}

// For an empty list, finds the value its target and property name stand for, and creates it if it
// is absent. Take a list for b whose target is an empty list for a, whose target is element x: the
// call on b first resolves a, which creates a in x, and then creates b in that a. A null result
// means there is nothing to write to.
ScriptValue XMLListObject::resolveValue() {
    if (length() > 0)
        return toValue();
    ExecCore* c = core();
    Toplevel* tl = toplevel();
    // The call recurses along the chain of targets, and scripts decide how long that chain is.
    c->checkStackForToplevel(tl);
    fixTarget();
    const Multiname& tp = targetProperty();
    // Without a target or a name there is no place to create a node, and attributes are not
    // created this way.
    if (isNullOrUndefined(targetObject()) || !tp.name || tp.isAttribute())
        return kNullObject;
    ScriptValue base = targetObject();
    if (XMLListObject* l = asXMLListObject(c, base))
        base = l->resolveValue();
    if (isNullOrUndefined(base))
        return kNullObject;
    // A copy, since tp refers to a field of this list and the name is still needed after the tree
    // has been changed.
    Multiname name = tp;
    auto get = [&]() -> ScriptValue {
        if (XMLObject* x = asXMLObject(c, base))
            return x->getXml(name);
        return static_cast<XMLListObject*>(objectOf(base))->getXml(name);
    };
    ScriptValue r = get();
    XMLListObject* rl = asXMLListObject(c, r);
    // The node exists already, so nothing is created.
    if (rl && rl->length() > 0)
        return r;
    if (XMLListObject* bl = asXMLListObject(c, base)) {
        // With several items in the base it is undecided which of them would get the new node.
        if (bl->length() > 1)
            tl->raiseTypeError(kErrorXmlAssignToLists);
        // Assigning the empty string makes the node exist; the caller puts the real value in
        // afterwards.
        bl->putXml(name, stringToValue(c->emptyString()));
    } else {
        asXMLObject(c, base)->putXml(name, stringToValue(c->emptyString()));
    }
    // Asked again because r was fetched before the node was created and is still empty.
    return get();
}

XMLListObject* XMLListObject::copy() {
    // The target must be current before it is handed to the copy. Items are copied one by one,
    // whereas the target object itself is shared by both lists.
    fixTarget();
    XMLListObject* l = create(toplevel(), targetObject(), &targetProperty());
    // Adding straight to items_ leaves nodeAppended_ alone, so the copy keeps the target it was
    // given.
    for (uint32_t i = 0; i < length(); i++)
        l->items_.add(itemAt(i)->copy()->toValue());
    return l;
}

// An empty list equals undefined, two lists are compared item by item in order, and a list of one
// item equals whatever that item equals.
bool XMLListObject::equals(ScriptValue other) {
    ExecCore* c = core();
    if (other == kUndefinedValue)
        return length() == 0;
    if (XMLListObject* o = asXMLListObject(c, other)) {
        if (o->length() != length())
            return false;
        for (uint32_t i = 0; i < length(); i++) {
            ScriptValue a = items_.get(i), b = o->items_.get(i);
            // Identical values skip the comparison, which may have to walk whole subtrees.
            if (a != b && c->equals(a, b) != kTrueValue)
                return false;
        }
        return true;
    }
    return length() == 1 && c->equals(items_.get(0), other) == kTrueValue;
}

String* XMLListObject::toXMLString() {
    ExecCore* c = core();
    bool pretty = xmlClassOf(toplevel())->setting(XMLClass::kPrettyPrinting);
    String* out = c->emptyString();
    for (uint32_t i = 0; i < length(); i++) {
        // The line break goes between items only, never before the first or after the last, and
        // only when pretty printing is on.
        if (i > 0 && pretty)
            out = c->concatStrings(out, c->internStringLatin1("\n"));
        out = c->concatStrings(out, itemAt(i)->toXMLString());
    }
    return out;
}

String* XMLListObject::toString() {
    // Lists with complex content are shown as markup; only simple content is reduced to its text.
    if (!hasSimpleContent())
        return toXMLString();
    ExecCore* c = core();
    String* out = c->emptyString();
    for (uint32_t i = 0; i < length(); i++) {
        uint32_t k = nodeAt(i)->kind();
        // Comments and processing instructions are not part of the text: "a", a comment and "b"
        // give "ab".
        if (k != kXmlComment && k != kXmlProcessingInstruction)
            out = c->concatStrings(out, itemAt(i)->toString());
    }
    return out;
}

// An empty list is simple and a single item answers for itself. Several items are simple only if
// none is an element, so one element holding just text is simple while two of them together are
// not.
bool XMLListObject::hasSimpleContent() {
    if (length() == 0)
        return true;
    if (length() == 1)
        return nodeAt(0)->hasSimpleContent();
    for (uint32_t i = 0; i < length(); i++) {
        if (nodeAt(i)->isElement())
            return false;
    }
    return true;
}

// The counterpart of hasSimpleContent, with the same three cases; an empty list is not complex.
bool XMLListObject::hasComplexContent() {
    if (length() == 0)
        return false;
    if (length() == 1)
        return nodeAt(0)->hasComplexContent();
    for (uint32_t i = 0; i < length(); i++) {
        if (nodeAt(i)->isElement())
            return true;
    }
    return false;
}

// The method name is used only in the error. Callers use the result without a null check, relying
// on the raise to end the call for any other length.
XMLObject* XMLListObject::singleItem(const char* method) {
    if (length() != 1)
        toplevel()->raiseTypeError(kErrorXmlOneItemMethod, core()->internStringLatin1(method));
    return itemAt(0);
}

ScriptValue XMLListObject::getXml(const Multiname& n) {
    uint32_t index;
    if (xmlIndexName(n, &index)) {
        XMLObject* x = itemAt(index);
        // An index yields the item itself or undefined, not a list around it.
        return x ? x->toValue() : kUndefinedValue;
    }
    // The new list remembers this list and the name. If nothing matches, that pair remains its
    // target, which is what lets resolveValue create the missing node later.
    XMLListObject* out = create(toplevel(), toValue(), &n);
    for (uint32_t i = 0; i < length(); i++) {
        XMLObject* x = itemAt(i);
        if (!x->node()->isElement())
            continue;
        ScriptValue r = x->getXml(n);
        XMLListObject* rl = asXMLListObject(core(), r);
        // Empty results are skipped because append would take over their target as well as their
        // items.
        if (rl && rl->length() > 0)
            out->append(r);
    }
    return out->toValue();
}

void XMLListObject::putXml(const Multiname& n, ScriptValue value) {
    uint32_t index;
    if (xmlIndexName(n, &index)) {
        putIndex(index, value);
        return;
    }
    if (length() > 1)
        toplevel()->raiseTypeError(kErrorXmlAssignToLists);
    if (length() == 0) {
        // An empty list first has the node behind it looked up or created. If that does not give
        // exactly one item, the write has no effect.
        ScriptValue r = resolveValue();
        XMLListObject* rl = asXMLListObject(core(), r);
        if (!rl || rl->length() != 1)
            return;
        appendNode(rl->itemAt(0));
    }
    itemAt(0)->putXml(n, value);
}

// Stores a value at an index in two stages. An index past the end first gets a placeholder node,
// added to the tree and to the list; then the item at the index is replaced by the value, by kind
// of item and value.
void XMLListObject::putIndex(uint32_t i, ScriptValue value) {
    ExecCore* c = core();
    Toplevel* tl = toplevel();
    fixTarget();
    ScriptValue rv = targetObject();
    if (XMLListObject* tlist = asXMLListObject(c, rv)) {
        // A target that is itself a list is resolved first, which may create the nodes leading
        // down to it.
        rv = tlist->resolveValue();
        if (isNullOrUndefined(rv))
            return;
    } else if (!isNullOrUndefined(rv) && !asXMLObject(c, rv)) {
        return;
    }
    // Held by value, because the list's own target property can change while items are appended
    // below.
    const Multiname tp = targetProperty();
    // Notifications are collected while the tree changes and sent just before returning, so
    // listeners find the tree and the list already updated.
    XmlNotifications notes(tl);
    // Any index past the end appends: in a list of two items, index 9 stores at index 2, and i is
    // corrected below.
    if (i >= length()) {
        XMLObject* r = nullptr;
        if (XMLListObject* rl = asXMLListObject(c, rv)) {
            if (rl->length() != 1)
                return;
            r = rl->itemAt(0);
        } else {
            r = asXMLObject(c, rv);
        }
        if (r && !r->node()->isElement())
            return;
        // Without a target element the new node has no parent and lives only in the list.
        XmlElementNode* parent = r ? r->node()->asElement() : nullptr;
        XMLObject* vx = asXMLObject(c, value);
        // A value that would become its own ancestor fails before the tree
        // gets the placeholder for it.
        if (parent) {
            if (vx)
                parent->checkNotAncestor(tl, vx->node());
            else if (XMLListObject* vl = asXMLListObject(c, value))
                for (uint32_t k = 0; k < vl->length(); k++)
                    parent->checkNotAncestor(tl, vl->nodeAt(k));
        }
        XmlTreeNode* y;
        if (tp.isAttribute()) {
            // An attribute needs an element to live on.
            if (!r)
                return;
            XMLListObject* existing = asXMLListObject(c, r->getXml(tp));
            // The attribute is already there though it is not in this list, so the write is
            // ignored.
            if (existing && existing->length() > 0)
                return;
            // This node carries only the name and the parent. It is not inserted here; the
            // attribute branch further down sets the value through the element.
            y = new (c->gc()) XmlValueNode(kXmlAttribute, parent, nullptr);
            y->setQName(c, tp.name, tp.namespaceCount() == 1 ? tp.namespaceAt(0) : nullptr);
            notes.add("attributeAdded", r->toValue(), tp.name ? stringToValue(tp.name) : kUndefinedValue,
                      kUndefinedValue);
        } else if (!tp.name || (vx && isAttributeOrText(vx->node()))) {
            y = new (c->gc()) XmlValueNode(kXmlText, parent, c->emptyString());
        } else {
            // The placeholder takes the namespace of the target property if there is exactly one,
            // and the default XML namespace otherwise.
            y = new (c->gc()) XmlElementNode(parent);
            Namespace* ns = tp.namespaceCount() == 1 ? tp.namespaceAt(0) : c->defaultXmlNamespace();
            y->setQName(c, tp.name, ns);
        }
        if (!tp.isAttribute()) {
            if (parent) {
                // The new node goes right after the last item's node, so list order follows the
                // tree. With five children and the last item at child 2 it is inserted at 3;
                // without a child index to go by, it goes to the end.
                uint32_t at = parent->numChildren();
                if (length() > 0) {
                    int32_t j = nodeAt(length() - 1)->childIndex();
                    if (j >= 0 && uint32_t(j) + 1 < at)
                        at = uint32_t(j) + 1;
                }
                parent->insertNodes(tl, at, &y, 1);
            }
            Multiname m;
            // The value's own name wins over the target property's. A list has no node name, so
            // its target property is used if it has one.
            if (vx && vx->node()->getQName(m, vx->publicNamespace()))
                y->setQName(c, m.name, m.singleNamespace());
            else if (XMLListObject* vl = asXMLListObject(c, value)) {
                const Multiname& vp = vl->targetProperty();
                if (vp.name)
                    y->setQName(c, vp.name, vp.namespaceCount() == 1 ? vp.namespaceAt(0) : nullptr);
            }
        }
        XMLObject* wrapped = r ? r->wrap(y) : XMLObject::create(xmlClassOf(tl), y);
        appendNode(wrapped);
        // The placeholder is now the last item, and the rest of the method treats it like one that
        // was there before.
        i = length() - 1;
    }
    // The value as it is stored.
    ScriptValue v = value;
    if (XMLListObject* vl = asXMLListObject(c, value)) {
        // A list is reduced to text only if its single item is text or an attribute; other lists
        // stay lists.
        if (vl->length() == 1 && isAttributeOrText(vl->nodeAt(0)))
            v = stringToValue(vl->itemAt(0)->toString());
    } else if (XMLObject* vx = asXMLObject(c, value)) {
        if (isAttributeOrText(vx->node()))
            v = stringToValue(vx->toString());
    } else {
        // Anything that is not XML is stored as its string, so the number 5 becomes "5".
        v = stringToValue(c->valueToString(value));
    }
    XMLObject* item = itemAt(i);
    XmlTreeNode* x = item->node();
    XmlElementNode* p = x->parent();
    if (x->kind() == kXmlAttribute) {
        // An attribute without a parent has no element to be set on.
        if (!p)
            return;
        Multiname name;
        x->getQName(name, item->publicNamespace());
        XMLObject* px = item->wrap(p);
        // The owning element does the write, and the item is then read back, since the element may
        // hold another node for that attribute now.
        px->putXml(name, v);
        XMLListObject* now = asXMLListObject(c, px->getXml(name));
        if (now && now->length() > 0)
            setItem(i, now->itemAt(0));
        notes.send();
        return;
    }
    if (XMLListObject* vl = asXMLListObject(c, v)) {
        // A second list, so that pointing its items at the nodes in the tree leaves the assigned
        // list unchanged, even if it is this very list.
        XMLListObject* copy = create(tl, vl->targetObject(), &vl->targetProperty());
        for (uint32_t k = 0; k < vl->length(); k++)
            copy->items_.add(vl->items_.get(k));
        // Without a parent j is -1: the tree part is skipped and only this list changes.
        int32_t j = p ? x->childIndex() : -1;
        bool notify = p && XmlNotifications::reachable(p);
        if (j >= 0) {
            XmlTreeNode* old = xmlReplaceValue(tl, p, uint32_t(j), copy->toValue());
            // The items are wrapped anew from the tree, where they now stand side by side: with j
            // 2 and three items these are children 2, 3 and 4.
            for (uint32_t k = 0; k < copy->length(); k++)
                copy->setItem(k, item->wrap(p->childAt(uint32_t(j) + k)));
            if (notify) {
                XMLObject* px = item->wrap(p);
                for (uint32_t k = 0; k < copy->length(); k++) {
                    XmlTreeNode* in = copy->nodeAt(k);
                    if (in->parent() != p)
                        continue;
                    // The first node takes the place of the old one and is reported as a change;
                    // those after it are additions.
                    if (k == 0 && in != old)
                        notes.add("nodeChanged", px->toValue(), copy->itemAt(k)->toValue(),
                                  old ? item->wrap(old)->toValue() : kUndefinedValue);
                    else if (k > 0)
                        notes.add("nodeAdded", px->toValue(), copy->itemAt(k)->toValue(), kUndefinedValue);
                }
            }
        }
        // One item makes way for all of the new ones: putting x and y at index 1 of a, b, c gives
        // a, x, y, c. An empty list as value just removes the item.
        removeAt(i);
        for (uint32_t k = 0; k < copy->length(); k++)
            insertAt(i + k, copy->itemAt(k));
        notes.send();
        return;
    }
    // A string goes into the element through an unnamed property, so the element is not itself
    // replaced in its parent.
    if (isStringValue(v) && x->isElement()) {
        Multiname any;
        item->putXml(any, v);
        return;
    }
    if (p) {
        int32_t j = x->childIndex();
        if (j >= 0) {
            xmlReplaceValue(tl, p, uint32_t(j), v);
            // The node is fetched from the parent again, because the old one may no longer be the
            // child at j.
            XMLObject* now = item->wrap(p->childAt(uint32_t(j)));
            if (XmlNotifications::reachable(p))
                notes.add("nodeAdded", item->wrap(p)->toValue(), now->toValue(), kUndefinedValue);
            setItem(i, now);
            notes.send();
            return;
        }
    }
    // No place in a parent to replace, so only the list's slot changes. Values that are not XML
    // are converted first, as items_ must hold XML objects.
    if (XMLObject* vx = asXMLObject(c, v))
        setItem(i, vx);
    else
        setItem(i, xmlClassOf(tl)->toXML(v));
    notes.send();
}

// Removes the item from the list and its node from its parent. An index past the end counts as
// deleted, so the result is true in every case.
bool XMLListObject::deleteIndex(uint32_t i) {
    if (i >= length())
        return true;
    XMLObject* item = itemAt(i);
    XmlTreeNode* n = item->node();
    if (XmlElementNode* p = n->parent()) {
        if (n->kind() == kXmlAttribute) {
            // Attributes are not among the children and have no child index, so the owning element
            // deletes them by name.
            Multiname name;
            n->getQName(name, item->publicNamespace());
            item->wrap(p)->deleteXml(name);
        } else {
            int32_t j = n->childIndex();
            if (j >= 0) {
                p->deleteChildAt(uint32_t(j));
                // Only the removal of an element is reported, and only if someone can be reached
                // from the parent. The item leaves the list before the notification goes out, and
                // the return keeps it from being removed twice.
                if (n->isElement() && XmlNotifications::reachable(p)) {
                    XmlNotifications notes(toplevel());
                    notes.add("nodeRemoved", item->wrap(p)->toValue(), item->toValue(), kUndefinedValue);
                    removeAt(i);
                    notes.send();
                    return true;
                }
            }
        }
    }
    removeAt(i);
    return true;
}

// An index deletes an item of this list. Any other name is deleted inside each element item, and
// the list keeps its items.
bool XMLListObject::deleteXml(const Multiname& n) {
    uint32_t index;
    if (xmlIndexName(n, &index))
        return deleteIndex(index);
    for (uint32_t i = 0; i < length(); i++) {
        XMLObject* x = itemAt(i);
        if (x->node()->isElement())
            x->deleteXml(n);
    }
    return true;
}

// For a name that is not an index, one element item that has it is enough.
bool XMLListObject::hasXml(const Multiname& n) {
    uint32_t index;
    if (xmlIndexName(n, &index))
        return index < length();
    for (uint32_t i = 0; i < length(); i++) {
        XMLObject* x = itemAt(i);
        if (x->node()->isElement() && x->hasXml(n))
            return true;
    }
    return false;
}

// Counts the items in use, not the capacity reserved for them.
size_t XMLListObject::bytesUsed() { return ScriptObject::bytesUsed() + size_t(items_.length()) * sizeof(ScriptValue); }

ScriptValue XMLListObject::getDescendants(const Multiname& name) {
    core()->checkStackForToplevel(toplevel());
    Multiname n;
    // The name is qualified once here and used for all the items, each of which adds its matches
    // to the same list.
    qualifyXmlName(toplevel(), name, n);
    XMLListObject* out = create(toplevel());
    for (uint32_t i = 0; i < length(); i++) {
        XMLObject* x = itemAt(i);
        if (x->node()->isElement())
            x->collectDescendants(n, out);
    }
    return out->toValue();
}

// Looks for the function on the prototype chain first, so an XML child with the name of a method
// does not hide the method. Only then is the name read as XML.
ScriptValue XMLListObject::callProperty(const Multiname& name, int32_t argc, ScriptValue* argv) {
    Toplevel* tl = toplevel();
    ExecCore* c = core();
    ScriptValue f = 0;
    if (name.name) {
        ScriptValue key = keyOf(stringToValue(name.name));
        for (ScriptObject* p = proto(); p && !f; p = p->proto()) {
            ScriptValue v;
            if (p->hasDynamicTable() && p->lookupOwnProperty(key, &v))
                f = v;
        }
    }
    if (!f) {
        Multiname n;
        qualifyXmlName(tl, name, n);
        f = getXml(n);
        XMLListObject* l = asXMLListObject(c, f);
        // A list of one item acts as the item: if it has no such child, the call is passed to the
        // item's own methods. With no items or several, the empty result ends in the error below.
        if (l && l->length() == 0 && length() == 1)
            return itemAt(0)->callXml(name, argc, argv);
    }
    if (!isObjectValue(f) || c->typeOf(f) != c->constant(VMCore::kStrFunction))
        tl->raiseTypeError(kErrorCallOfNonFunction, c->internStringLatin1("value"));
    // The function runs with this list as its receiver, whatever the caller had in that slot.
    argv[0] = toValue();
    return objectOf(f)->call(argc, argv);
}

// Access by key and by name goes through helpers that take the list by reference, while the index
// forms further down go straight to the list's own methods.
ScriptValue XMLListObject::getKeyProperty(ScriptValue key) {
    return xmlGetByKey(*this, key);
}

void XMLListObject::setKeyProperty(ScriptValue key, ScriptValue value) {
    xmlSetByKey(*this, key, value);
}

bool XMLListObject::deleteKeyProperty(ScriptValue key) {
    return xmlDeleteByKey(*this, key);
}

bool XMLListObject::hasKeyProperty(ScriptValue key) {
    return xmlHasByKey(*this, key);
}

ScriptValue XMLListObject::getNamedProperty(const Multiname& name) {
    return xmlGetByName(*this, name);
}

void XMLListObject::setNamedProperty(const Multiname& name, ScriptValue value) {
    xmlSetByName(*this, name, value);
}

bool XMLListObject::deleteNamedProperty(const Multiname& name) {
    return xmlDeleteByName(*this, name);
}

bool XMLListObject::hasNamedProperty(const Multiname& name) {
    return xmlHasByName(*this, name);
}

ScriptValue XMLListObject::getIndexProperty(uint32_t index) {
    XMLObject* x = itemAt(index);
    return x ? x->toValue() : kUndefinedValue;
}

// An index past the end appends instead of leaving a gap.
void XMLListObject::setIndexProperty(uint32_t index, ScriptValue value) { putIndex(index, value); }

bool XMLListObject::deleteIndexProperty(uint32_t index) { return deleteIndex(index); }

bool XMLListObject::hasIndexProperty(uint32_t index) { return index < length(); }

// Enumeration positions start at 1 so that 0 can mean both the start and the end, while the names
// given to scripts start at 0: position 1 has the name "0".
ScriptValue XMLListObject::nextName(int32_t index) {
    if (index < 1 || uint32_t(index) > length())
        return kNullString;
    return stringToValue(core()->internUint(uint32_t(index - 1)));
}

ScriptValue XMLListObject::nextValue(int32_t index) {
    if (index < 1 || uint32_t(index) > length())
        return kUndefinedValue;
    return itemAt(uint32_t(index - 1))->toValue();
}

// In a list of two items the positions run 0, 1, 2 and back to 0, which ends the loop.
int32_t XMLListObject::nextNameIndex(int32_t index) {
    return index >= 0 && uint32_t(index) < length() ? index + 1 : 0;
}

// ---------------------------------------------------------------------------
// XMLListClass

void* XMLListClass::createClass(void* classTable) { return constructClassObject<XMLListClass>(classTable); }

XMLListClass::XMLListClass(DispatchTable* vt) : ClassClosure(vt, &XMLListObject::create) {
    createPrototype();
    installXmlHooks(core());
}

// A list comes back as the same object, not a copy, so changes to the result show in the argument.
// Undefined and null raise different errors.
XMLListObject* XMLListClass::toXMLList(ScriptValue v) {
    ExecCore* c = core();
    Toplevel* tl = toplevel();
    if (v == kUndefinedValue)
        tl->raiseTypeError(kErrorUndefinedObject);
    if (isNullOrUndefined(v))
        tl->raiseTypeError(kErrorNullObject);
    if (XMLListObject* l = asXMLListObject(c, v))
        return l;
    if (XMLObject* x = asXMLObject(c, v)) {
        XmlTreeNode* n = x->node();
        Multiname m;
        bool named = n->getQName(m, x->publicNamespace());
        XMLObject* parent = x->parentObject();
        // The XML object's parent and name become the target, as if the list had been selected
        // from that parent.
        XMLListObject* l = XMLListObject::create(tl, parent ? parent->toValue() : kNullObject, named ? &m : nullptr);
        l->addItem(x);
        return l;
    }
    String* s = c->valueToString(v);
    int32_t len = s->length();
    // Strips the list literal's outer tags: "<><a/></>" has length 9, and characters 2 to 5
    // remain, "<a/>". The least length of 5 is that of "<></>", which keeps the two tags from
    // overlapping and leaves an empty string.
    if (len >= 5 && s->charAt(0) == '<' && s->charAt(1) == '>' && s->charAt(len - 3) == '<' &&
        s->charAt(len - 2) == '/' && s->charAt(len - 1) == '>')
        s = s->substring(c, 2, len - 3);
    XMLClass* xc = xmlClassOf(tl);
    // Parsing inside a wrapper element allows several nodes side by side, and plain text, at the
    // top level.
    XmlElementNode* w = xc->parseWrapped(s);
    XMLListObject* l = XMLListObject::create(tl);
    Namespace* d = c->defaultXmlNamespace();
    while (w && w->numChildren() > 0) {
        XmlTreeNode* n = w->childAt(0);
        // Each node is taken off the wrapper before it becomes an item, so the wrapper does not
        // show up as its parent. It also makes the next node child 0 and so moves the loop on.
        w->deleteChildAt(0);
        if (XmlElementNode* e = n->asElement())
            e->addInScopeNamespace(c, d);
        l->addItem(XMLObject::create(xc, n, c->callerPublicNamespace()));
    }
    return l;
}

ScriptValue XMLListClass::call(int32_t argc, ScriptValue* argv) {
    ScriptValue v = argc > 0 ? argv[1] : kUndefinedValue;
    // Called as a function, null and undefined act as an empty string instead of raising the
    // errors of toXMLList.
    if (isNullOrUndefined(v))
        v = stringToValue(core()->emptyString());
    return toXMLList(v)->toValue();
}

ScriptValue XMLListClass::construct(int32_t argc, ScriptValue* argv) {
    ScriptValue v = argc > 0 ? argv[1] : kUndefinedValue;
    Toplevel* tl = toplevel();
    if (XMLListObject* l = asXMLListObject(core(), v)) {
        // With new, a list argument gives a separate list with the same target and the same item
        // objects; the nodes are not copied. A plain call returns the argument itself.
        XMLListObject* out = XMLListObject::create(tl, l->targetObject(), &l->targetProperty());
        for (uint32_t i = 0; i < l->length(); i++)
            out->addItem(l->itemAt(i));
        return out->toValue();
    }
    if (isNullOrUndefined(v))
        return XMLListObject::create(tl)->toValue();
    return toXMLList(v)->toValue();
}

void nativeClass_XMLListClass(NativeClassEntry& e) {
    describeNativeClass<XMLListClass, XMLListObject>(e, &XMLListClass::createClass);
}

// Gives null for a value that is not an XMLList, which lets callers use it as type test and cast
// in one.
XMLListObject* asXMLListObject(ExecCore* core, ScriptValue v) {
    if (!core->isObjectOfBuiltinType(v, kBuiltinXMLList))
        return nullptr;
    return static_cast<XMLListObject*>(objectOf(v));
}

}  // namespace tuvo
