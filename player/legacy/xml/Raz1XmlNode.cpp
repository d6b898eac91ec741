/*
 * Implements a node of the legacy XML tree: its text, its attributes, its place among other nodes,
 * and its written form. Children are held twice, in an indexed list and as a chain of sibling
 * links, and the methods that change the list repair the links and then refresh the array shown to
 * scripts. Text is kept as a slice of a possibly larger string and is cut, decoded or split into
 * prefix and local name when first asked for. Namespace lookups climb the parent links and read
 * the "xmlns" attributes on the way. Cloning and serializing use explicit stacks instead of
 * recursion.
 */
#include "player/legacy/xml/Raz1XmlNode.h"
#include "player/legacy/Raz1PlayerState.h"

#include <new>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Property.h"
#include "player/legacy/xml/Raz1XmlClass.h"

namespace tuvo {

namespace {

GC* gcOfPlayer(CorePlayer* player) { return player->collector(); }

StringOrigin originOf(CorePlayer* player) {
    return player->runningSwfVersion() >= 6 ? StringOrigin::Unicode : StringOrigin::Legacy;
}

WideString* makeString(CorePlayer* player, const char16_t* units, size_t length) {
    return WideString::make(gcOfPlayer(player), units, int32_t(length), originOf(player));
}

WideString* emptyString(CorePlayer* player) { return makeString(player, u"", 0); }

bool startsWith(const WideString* s, const char* prefix) {
    for (int32_t i = 0; prefix[i]; ++i)
        if (i >= s->length() || s->chars()[i] != char16_t(prefix[i]))
            return false;
    return true;
}

// The value of a property as a string (null for none).
WideString* stringOfValue(CorePlayer* player, Raz1Value v) { return player->raz1()->toStringValue(v).string(); }

// Whether a version-5 document leaves the node out of the sibling chain:
// its declarations are children without links.
bool outOfChain(CorePlayer* player, const Raz1XmlNode* n) {
    // The test uses the version running at the time of the call, not one stored in the node.
    return player->runningSwfVersion() == 5 &&
           (n->nodeType() == kXmlDeclarationNode || n->nodeType() == kXmlDoctypeNode);
}

// The declarations of a node's attributes ("xmlns" names), last stored
// first, as {default declaration, prefix, value}.
template <class Visit>
bool forEachDeclaration(CorePlayer* player, Raz1Object* attributes, Visit&& visit) {
    if (!attributes)
        return false;
    Raz1Property* properties = attributes->properties();
    // The test comes before the decrement, so the unsigned index goes from count - 1 down to 0
    // without wrapping. Freed slots stay in the array and have to be skipped.
    for (uint32_t i = attributes->count(); i-- > 0;) {
        Raz1Property& p = properties[i];
        if (p.isFree())
            continue;
        WideString* name = p.name();
        if (!name || !startsWith(name, "xmlns"))
            continue;
        // The length test also keeps index 5 within the name, since "xmlns" alone has five units.
        // "xmlns:a" has seven and gives the prefix "a"; "xmlns:" with nothing after it counts as a
        // default declaration.
        bool isDefault = name->length() < 7 || name->chars()[5] != u':';
        std::u16string prefix = isDefault ? std::u16string() : std::u16string(name->chars() + 6, size_t(name->length() - 6));
        // A visitor that returns true ends the walk, so the declaration stored last wins within a
        // node.
        if (visit(isDefault, prefix, p.value()))
            return true;
    }
    return false;
}

std::u16string unitsOf(const WideString* s) { return s ? std::u16string(s->chars(), size_t(s->length())) : std::u16string(); }

}  // namespace

// The text may be a whole source string, with start and length marking this node's part of it;
// slice() cuts that part out on demand. Without text the node keeps the empty slice settings it
// was built with.
Raz1XmlNode* Raz1XmlNode::create(CorePlayer* player, uint8_t type, WideString* text, uint32_t start, int32_t length) {
    auto* node = new (gcOfPlayer(player)) Raz1XmlNode(player, type);
    if (text) {
        if (type == kXmlElementNode) {
            node->setName(text, false);
        } else {
            node->text_ = text;
            node->textMode_ = kXmlTextValue;
        }
        node->textStart_ = start;
        node->textLength_ = length;
    }
    return node;
}

Raz1XmlNode::Raz1XmlNode(CorePlayer* player, uint8_t type)
    : player_(player), textMode_(type == kXmlElementNode ? kXmlTextName : kXmlTextValue), nodeType_(type),
      children_(gcOfPlayer(player), 0) {}

// Each collected object the node refers to is marked here, including the caches and the
// script-side objects. A new field of that kind has to be added, or its object could be freed
// while the node still points to it.
bool Raz1XmlNode::gcTrace(GC* gc, size_t) {
    gc->markObject(nextSibling_);
    gc->markObject(previousSibling_);
    gc->markObject(parent_);
    gc->markObject(firstChild_);
    gc->markObject(attributes_);
    gc->markObject(text_);
    gc->markObject(cachedPrefix_);
    gc->markObject(cachedLocalName_);
    gc->markObject(cachedNamespace_);
    gc->markObject(childNodesArray_);
    gc->markObject(scriptObject_);
    children_.markStorage(gc);
    return false;
}

// The prefix, local name and namespace are derived from the name, so they are dropped with it.
// With resetSlice false the old start and length stay in force and will be applied to the new
// string.
void Raz1XmlNode::setName(WideString* name, bool resetSlice) {
    text_ = name;
    textMode_ = kXmlTextName;
    cachedPrefix_ = nullptr;
    cachedLocalName_ = nullptr;
    cachedNamespace_ = nullptr;
    if (resetSlice) {
        textStart_ = 0;
        textLength_ = 0;
    }
}

void Raz1XmlNode::setValue(WideString* value) { setText(value, kXmlTextValue, 0, 0); }

void Raz1XmlNode::setText(WideString* text, uint8_t mode, uint32_t start, int32_t length) {
    text_ = text;
    textMode_ = mode;
    textStart_ = start;
    textLength_ = length;
    cachedPrefix_ = nullptr;
    cachedLocalName_ = nullptr;
    cachedNamespace_ = nullptr;
}

// A length of 0 does not by itself mean an empty slice: with start 0 it stands for the whole text,
// returned as the same object, and with another start it gives an empty string.
WideString* Raz1XmlNode::slice() {
    WideString* text = text_;
    if (!text)
        return nullptr;
    if (textLength_ != 0) {
        // Start and length are clamped to the text, so the copy does not read past its end: with
        // 10 units, start 8 and length 5, the result is the last 2 units.
        uint32_t start = textStart_ < uint32_t(text->length()) ? textStart_ : uint32_t(text->length());
        int32_t length = textLength_ < text->length() - int32_t(start) ? textLength_ : text->length() - int32_t(start);
        return makeString(player_, text->chars() + start, size_t(length));
    }
    return textStart_ != 0 ? emptyString(player_) : text;
}

WideString* Raz1XmlNode::name() { return textMode_ == kXmlTextName ? slice() : nullptr; }

WideString* Raz1XmlNode::value() {
    if (textMode_ != kXmlTextValue && textMode_ != kXmlTextEncoded)
        return nullptr;
    WideString* v = slice();
    // Encoded text is decoded on the first read and stored back as a plain value with the slice
    // reset. Without that change of mode a second read would decode again, turning "&amp;lt;"
    // first into "&lt;" and then into "<".
    if (v && textMode_ == kXmlTextEncoded) {
        v = decodeXmlEntities(player_, v);
        setText(v, kXmlTextValue, 0, 0);
    }
    return v;
}

// The name's prefix (before its first ":", else empty) and local name
// (after it, else the whole name), both cached.
bool Raz1XmlNode::splitName() {
    // Fails for a node whose text is not a name, and prefix(), localName() and namespaceURI() then
    // answer null.
    if (cachedPrefix_ && cachedLocalName_)
        return true;
    WideString* n = name();
    if (!n)
        return false;
    int32_t colon = 0;
    while (colon < n->length() && n->chars()[colon] != u':')
        ++colon;
    // "a:b:c" splits into "a" and "b:c". Without a colon the prefix is an empty string, not null,
    // which is what later selects the default namespace.
    bool split = colon < n->length();
    cachedPrefix_ = split ? makeString(player_, n->chars(), size_t(colon)) : emptyString(player_);
    cachedLocalName_ = split ? makeString(player_, n->chars() + colon + 1, size_t(n->length() - colon - 1)) : n;
    return true;
}

WideString* Raz1XmlNode::prefix() { return splitName() ? cachedPrefix_.get() : nullptr; }

WideString* Raz1XmlNode::localName() { return splitName() ? cachedLocalName_.get() : nullptr; }

WideString* Raz1XmlNode::namespaceURI() {
    if (!cachedNamespace_) {
        WideString* p = prefix();
        if (!p)
            return nullptr;
        WideString* uri = namespaceForPrefix(p);
        // A failed lookup is cached as an empty string, because null in this field means that no
        // lookup has been made yet.
        cachedNamespace_ = uri ? uri : emptyString(player_);
    }
    return cachedNamespace_;
}

WideString* Raz1XmlNode::namespaceForPrefix(WideString* prefix) {
    std::u16string wanted = unitsOf(prefix);
    WideString* found = nullptr;
    // The search starts at this node and climbs towards the root, so the nearest declaration of a
    // prefix hides those further up. An empty prefix matches default declarations.
    for (Raz1XmlNode* n = this; n && !found; n = n->parent_) {
        forEachDeclaration(player_, n->attributes_, [&](bool isDefault, const std::u16string& p, Raz1Value value) {
            if ((isDefault && wanted.empty()) || (!isDefault && p == wanted)) {
                found = stringOfValue(player_, value);
                return true;
            }
            return false;
        });
    }
    return found;
}

WideString* Raz1XmlNode::prefixForNamespace(WideString* uri) {
    std::u16string wanted = unitsOf(uri);
    WideString* found = nullptr;
    for (Raz1XmlNode* n = this; n && !found; n = n->parent_) {
        forEachDeclaration(player_, n->attributes_, [&](bool isDefault, const std::u16string& p, Raz1Value value) {
            if (unitsOf(stringOfValue(player_, value)) != wanted)
                return false;
            // An empty string reports a match on a default declaration; null is left to mean that
            // no declaration has this URI.
            found = isDefault ? emptyString(player_) : makeString(player_, p.data(), p.size());
            return true;
        });
    }
    return found;
}

Raz1Object* Raz1XmlNode::attributesObject(bool create) {
    if (!attributes_ && create)
        attributes_ = player_->raz1()->newObject();
    return attributes_;
}

// Replaces the attributes with a new object holding the same members in storage order, so later
// additions or removals on either side do not show on the other. A null source leaves an empty
// object, not a missing one.
void Raz1XmlNode::setAttributesFrom(Raz1Object* source) {
    attributes_ = nullptr;
    Raz1Object* copy = player_->raz1()->newObject();
    if (source) {
        Raz1Property* properties = source->properties();
        for (uint32_t i = 0; i < source->count(); ++i)
            if (!properties[i].isFree())
                copy->setMember(properties[i].nameValue(), properties[i].value(), 0);
    }
    attributes_ = copy;
}

WideString* Raz1XmlNode::attributeString(const char* name) {
    if (!attributes_)
        return nullptr;
    Raz1Value v;
    // A missing attribute and one holding undefined both read as null.
    if (!player_->raz1()->getMember(attributes_, player_->raz1()->newString(name), &v, 0, nullptr) || v.isUndefined())
        return nullptr;
    return stringOfValue(player_, v);
}

bool Raz1XmlNode::isSelfOrAncestor(const Raz1XmlNode* node) const {
    for (const Raz1XmlNode* n = this; n; n = n->parent_)
        if (n == node)
            return true;
    return false;
}

// The links of the child at index: its neighbours in the chain (in a
// version-5 document declarations are children outside it).
void Raz1XmlNode::linkSiblingsAt(uint32_t index) {
    // The child must already be in the list at this index, since its neighbours are found by
    // searching outwards from there.
    Raz1XmlNode* child = childAt(index);
    if (outOfChain(player_, child)) {
        child->previousSibling_ = nullptr;
        child->nextSibling_ = nullptr;
        return;
    }
    Raz1XmlNode* previous = nullptr;
    // Declarations outside the chain are stepped over: in a version-5 list of a, DOCTYPE, b,
    // linking b finds a as its previous sibling.
    for (uint32_t i = index; i-- > 0;)
        if (!outOfChain(player_, childAt(i))) {
            previous = childAt(i);
            break;
        }
    Raz1XmlNode* next = nullptr;
    for (uint32_t i = index + 1; i < childCount(); ++i)
        if (!outOfChain(player_, childAt(i))) {
            next = childAt(i);
            break;
        }
    child->previousSibling_ = previous;
    // With no linked node before it, the child becomes the head of the chain. A declaration left
    // out of the chain returned earlier and so does not become firstChild_ here.
    if (previous)
        previous->nextSibling_ = child;
    else
        firstChild_ = child;
    child->nextSibling_ = next;
    if (next)
        next->previousSibling_ = child;
}

// Null, the node itself, one of its ancestors and a node that is already its child are ignored, so
// appending an existing child does not move it to the end.
void Raz1XmlNode::appendChild(Raz1XmlNode* child) {
    // Only a node with children can be an ancestor: a new node is taken
    // without walking up the tree (a parse appends every node that way).
    if (!child || child == this || child->parent_ == this || (child->childCount() > 0 && isSelfOrAncestor(child)))
        return;
    // Leaving the old parent comes first, because removeChild() clears the child's links and
    // parent, which are set anew below.
    if (Raz1XmlNode* old = child->parent_)
        old->removeChild(child);
    children_.add(child);
    child->parent_ = this;
    linkSiblingsAt(children_.length() - 1);
    syncChildNodes();
}

void Raz1XmlNode::insertBefore(Raz1XmlNode* child, Raz1XmlNode* reference) {
    if (!reference) {
        appendChild(child);
        return;
    }
    if (!child || reference->parent_ != this || child->parent_ == this || child == this ||
        (child->childCount() > 0 && isSelfOrAncestor(child)))
        return;
    if (Raz1XmlNode* old = child->parent_)
        old->removeChild(child);
    int32_t at = children_.indexOf(reference);
    if (at < 0)
        return;
    // The child takes the reference's index and pushes it up by one: x inserted before b in a, b
    // goes to index 1 and gives a, x, b.
    children_.insert(uint32_t(at), child);
    child->parent_ = this;
    linkSiblingsAt(uint32_t(at));
    syncChildNodes();
}

void Raz1XmlNode::removeChild(Raz1XmlNode* child) {
    if (!child || child->parent_ != this)
        return;
    int32_t at = children_.indexOf(child);
    if (at >= 0) {
        // The neighbours are read and joined to each other before the child's own links are
        // cleared below. A node outside the chain has null links, so just its list entry goes.
        Raz1XmlNode* previous = child->previousSibling_;
        Raz1XmlNode* next = child->nextSibling_;
        if (previous)
            previous->nextSibling_ = next;
        if (next)
            next->previousSibling_ = previous;
        if (firstChild_ == child)
            firstChild_ = next;
        children_.removeAt(uint32_t(at));
    }
    child->previousSibling_ = nullptr;
    child->nextSibling_ = nullptr;
    child->parent_ = nullptr;
    syncChildNodes();
}

void Raz1XmlNode::removeAllChildren() {
    // The children are detached while the list can still reach them. Their own subtrees stay
    // intact, and the script array is refreshed once at the end instead of once per child.
    for (uint32_t i = 0; i < childCount(); ++i) {
        Raz1XmlNode* c = childAt(i);
        c->previousSibling_ = nullptr;
        c->nextSibling_ = nullptr;
        c->parent_ = nullptr;
    }
    children_.clear();
    firstChild_ = nullptr;
    syncChildNodes();
}

// Deep clones walk with an explicit stack: a document nested as deep as the
// source allows never runs the native stack out.
Raz1XmlNode* Raz1XmlNode::clone(bool deep) {
    // Copies one node without its parent, siblings, children, caches or script objects, which the
    // copy builds for itself when needed. A text with a slice length is shared with the original,
    // so a long source is not duplicated for each node; other text gets a new string.
    auto copyOne = [&](Raz1XmlNode* from) {
        Raz1XmlNode* c = new (gcOfPlayer(player_)) Raz1XmlNode(player_, from->nodeType_);
        WideString* text = from->text_;
        c->text_ = from->textLength_ != 0 || !text ? text : makeString(player_, text->chars(), size_t(text->length()));
        c->textMode_ = from->textMode_;
        c->textStart_ = from->textStart_;
        c->textLength_ = from->textLength_;
        if (from->attributes_)
            c->setAttributesFrom(from->attributes_);
        return c;
    };
    Raz1XmlNode* root = copyOne(this);
    if (!deep)
        return root;
    TracedPointerList work(gcOfPlayer(player_), 0);
    work.add(this);
    work.add(root);
    while (work.length() > 0) {
        // Entries go in as pairs, original first and copy second, so they come off in the opposite
        // order. Both additions and both removals have to keep to this.
        auto* to = static_cast<Raz1XmlNode*>(work.removeLast());
        auto* from = static_cast<Raz1XmlNode*>(work.removeLast());
        for (uint32_t i = 0; i < from->childCount(); ++i) {
            Raz1XmlNode* c = copyOne(from->childAt(i));
            // The copy is appended while it still has no children, which spares appendChild() the
            // walk up the ancestors. Adding in index order keeps the siblings in their original
            // order, whichever pair is taken next.
            to->appendChild(c);
            work.add(from->childAt(i));
            work.add(c);
        }
    }
    return root;
}

Raz1Object* Raz1XmlNode::scriptObject(bool create) {
    if (scriptObject_ || !create)
        return scriptObject_;
    // Declarations have a script object just in version 5, the version in which they also stay out
    // of the sibling chain.
    if ((nodeType_ == kXmlDeclarationNode || nodeType_ == kXmlDoctypeNode) && player_->runningSwfVersion() != 5)
        return nullptr;
    Raz1Object* o = player_->raz1()->newObject();
    player_->raz1()->attachGlobalClass(o, "XMLNode", Raz1PlayerState::ProtoLink::Visible);
    attachRaz1XmlNode(Raz1Value::fromObject(o), this);
    installXmlNodeProperties(o);
    // The object is kept, so later requests return the same one and scripts can compare nodes by
    // identity.
    scriptObject_ = o;
    return o;
}

Raz1Object* Raz1XmlNode::childNodesArray() {
    if (!childNodesArray_) {
        // The field has to be set before the call, since syncChildNodes() does nothing while there
        // is no array. From then on the methods that change the children keep this same array
        // current.
        childNodesArray_ = player_->raz1()->newArray();
        syncChildNodes();
    }
    return childNodesArray_;
}

void Raz1XmlNode::syncChildNodes() {
    Raz1Object* array = childNodesArray_;
    if (!array)
        return;
    // The array is emptied and refilled in full, so with an array in place each change costs time
    // in proportion to the number of children, and creates script objects for those that have
    // none.
    array->setLength(0, Raz1Object::MissingLength::Skip);
    for (uint32_t i = 0; i < childCount(); ++i) {
        Raz1Object* o = childAt(i)->scriptObject(true);
        array->setMember(player_->raz1()->integerString(int32_t(i)),
                         o ? Raz1Value::fromObject(o) : Raz1Value::undefined(), kRaz1ReadOnly | kRaz1ForceWrite);
    }
}

// Iterative: a tree of any depth is written without recursion.
void Raz1XmlNode::serialize(std::u16string& out) {
    struct Frame {
        Raz1XmlNode* node;
        uint32_t next;  // the child to write next
    };
    std::vector<Frame> stack;
    // Writes what comes before a node's children and returns true when there are children to
    // write, in which case the caller pushes a frame and later writes the end tag.
    auto open = [&](Raz1XmlNode* n) -> bool {
        if (n->nodeType_ != kXmlElementNode) {
            // Reading the value may decode the stored text in place; it is then escaped anew, so
            // the output can differ from the source's own spelling of a reference.
            if (WideString* v = n->value())
                out += unitsOf(escapeXmlEntities(player_, v));
            return false;
        }
        WideString* name = n->name();
        // An element without a name writes no tags of its own, but its children are still written.
        if (name) {
            out += u'<';
            out += unitsOf(name);
        }
        if (Raz1Object* attributes = n->attributes_) {
            Raz1Property* properties = attributes->properties();
            for (uint32_t i = attributes->count(); i-- > 0;) {
                if (properties[i].isFree())
                    continue;
                out += u' ';
                out += unitsOf(escapedAttributeName(player_, properties[i].name()));
                out += u"=\"";
                // Escaping turns a quote inside the value into "&quot;", so it cannot end the
                // attribute early.
                out += unitsOf(escapeXmlEntities(player_, stringOfValue(player_, properties[i].value())));
                out += u'"';
            }
        }
        if (n->childCount() == 0) {
            if (name)
                out += u" />";
            return false;
        }
        if (name)
            out += u'>';
        return true;
    };
    if (!open(this))
        return;
    stack.push_back({this, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.node->childCount()) {
            // The index is advanced before the push below, which may move the stack's storage and
            // leave f dangling; f is not used after it.
            Raz1XmlNode* c = f.node->childAt(f.next++);
            if (open(c))
                stack.push_back({c, 0});
            continue;
        }
        // Reached once the node's children are written. An element a holding an empty b and the
        // text t comes out as "<a><b />t</a>", with the last tag written here.
        if (WideString* name = f.node->name()) {
            out += u"</";
            out += unitsOf(name);
            out += u'>';
        }
        stack.pop_back();
    }
}

}  // namespace tuvo
