/*
 * Connects legacy script objects to native XML nodes and documents. An object carries its node as
 * native data, and its kind says whether that is a plain node or a whole document; the accessors
 * and the dispatcher first go from the receiver to the node through that kind. Constructors create
 * the native part, attach it and install the properties, whose numbers encode the list index and
 * whether the call reads or writes. The dispatcher converts arguments, then handles constructors,
 * and then the methods that need an existing node.
 */
#include "player/legacy/xml/Raz1XmlClass.h"
#include "player/legacy/Raz1PlayerState.h"

#include <cmath>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/xml/Raz1XmlDocument.h"

namespace tuvo {

namespace {

// Document properties: getter id n, setter n + 1.
const char* const kDocumentProperties[] = {"contentType", "docTypeDecl", "ignoreWhite", "loaded", "status", "xmlDecl"};
// Node properties.
const char* const kNodeProperties[] = {"attributes", "childNodes", "firstChild", "lastChild", "nextSibling",
                                       "nodeName",   "nodeType",   "nodeValue",  "parentNode", "previousSibling",
                                       "prefix",     "localName",  "namespaceURI"};

// Resolves the value before looking at its type, so a value that stands for another is judged by
// what it leads to. Null when the outcome is not an object.
Raz1Object* objectOf(Raz1Value v) {
    Raz1Value r = v.resolved();
    return r.isObject() ? r.object() : nullptr;
}

// A plain object, or one already a node or document: the constructors'
// receivers.
bool constructible(Raz1Object* o) {
    // A plain object that already has native data or a handler is refused, since attaching a node
    // would replace what it holds. An XML or XMLNode object may be constructed again and then gets
    // a new node.
    if (!o)
        return false;
    uint8_t k = o->kind();
    return k == kRaz1KindXML || k == kRaz1KindXMLNode ||
           (k == kRaz1KindObject && !o->nativeData() && !o->nativeHandler() && !o->callHandler());
}

// Entry i gets getter number 2 * i and setter number 2 * i + 1, so the order of the names must
// match the cases of the handler. "status", at index 4, is read as 8 and written as 9; the handler
// gets back 4 from either by shifting right once.
template <size_t N>
void installList(Raz1Object* target, const char* const (&names)[N], Raz1NativeDispatch handler) {
    // The first name stands for the whole list: when it is found, the list counts as installed. A
    // null target, such as a missing prototype, is passed over.
    if (!target || target->findMemberByName(names[0]))
        return;
    CorePlayer* player = target->player();
    for (size_t i = 0; i < N; ++i)
        target->addNativeProperty(player->raz1()->newString(names[i]), handler, 2 * i, 2 * i + 1, 0);
}

// A missing string becomes script null, not undefined.
Raz1Value stringValue(WideString* s) { return s ? Raz1Value::fromString(s) : Raz1Value::null(); }

// A null node becomes script null, which is how the ends of the tree read: the nextSibling of a
// last child, or the parentNode of a detached node.
Raz1Value nodeValue(Raz1XmlNode* n) {
    Raz1Object* o = n ? n->scriptObject(true) : nullptr;
    return o ? Raz1Value::fromObject(o) : Raz1Value::null();
}

// Strings made for content of SWF 6 and newer are marked Unicode, those for older content Legacy.
WideString* madeString(CorePlayer* player, const std::u16string& units) {
    return WideString::make(player->collector(), units.data(), int32_t(units.size()),
                            player->runningSwfVersion() >= 6 ? StringOrigin::Unicode : StringOrigin::Legacy);
}

}  // namespace

// The kind is what later permits the cast in raz1XmlNodeOf, so it is set after the node is in
// place. A value that is no object, or a null node, changes nothing.
void attachRaz1XmlNode(Raz1Value object, Raz1XmlNode* node) {
    Raz1Object* o = objectOf(object);
    if (!o || !node)
        return;
    o->setNativeDataRef(node);
    o->setKind(kRaz1KindXMLNode);
}

// With kind XML the object answers both as a document and as a node, so the node properties and
// methods work on it too.
void attachRaz1XmlDocument(Raz1Value object, Raz1XmlDocument* document) {
    Raz1Object* o = objectOf(object);
    if (!o || !document)
        return;
    o->setNativeDataRef(document);
    o->setKind(kRaz1KindXML);
}

Raz1XmlNode* raz1XmlNodeOf(Raz1Value value) {
    Raz1Object* o = objectOf(value);
    if (!o || (o->kind() != kRaz1KindXML && o->kind() != kRaz1KindXMLNode))
        return nullptr;
    // The cast adjusts no pointer: kind and native data must agree, and a document read as a node
    // relies on its node part lying at the stored address.
    return reinterpret_cast<Raz1XmlNode*>(o->nativeData());
}

// Null for a plain node, which is how document-only methods tell the two apart.
Raz1XmlDocument* raz1XmlDocumentOf(Raz1Value value) {
    Raz1Object* o = objectOf(value);
    return o && o->kind() == kRaz1KindXML ? reinterpret_cast<Raz1XmlDocument*>(o->nativeData()) : nullptr;
}

void installXmlNodeProperties(Raz1Object* object) {
    // The node properties go on the prototype, so objects sharing one prototype share a single set
    // of accessors.
    installList(object ? object->getProto() : nullptr, kNodeProperties, xmlNodePropertyHandler);
}

// On the document object itself, not its prototype: a document without
// settings of its own reads "ignoreWhite" and "contentType" as plain values
// of its prototype (XML.prototype.ignoreWhite = true), which accessors
// installed there would shadow.
void installXmlDocumentProperties(Raz1Object* object) {
    installList(object, kDocumentProperties, xmlDocumentPropertyHandler);
}

Raz1Value newRaz1XmlValue(CorePlayer* player, WideString* text) {
    Raz1Object* o = player->raz1()->newObject();
    // The class must be attached before the document is created: parsing reads "ignoreWhite" from
    // the object's prototype, and the node properties below are installed on that same prototype.
    player->raz1()->attachGlobalClass(o, "XML", Raz1PlayerState::ProtoLink::Visible);
    Raz1XmlDocument* d = Raz1XmlDocument::create(player, text, o);
    attachRaz1XmlDocument(Raz1Value::fromObject(o), d);
    installXmlDocumentProperties(o);
    installXmlNodeProperties(o);
    return Raz1Value::fromObject(o);
}

void xmlDocumentPropertyHandler(Raz1NativeCall& call) {
    Raz1XmlDocument* d = raz1XmlDocumentOf(call.thisValue);
    if (!d)
        return;
    CorePlayer* player = call.player;
    // An odd number is a write and an even one a read: 5 sets ignoreWhite, 4 gets it, and both
    // shift down to case 2.
    bool setter = call.methodNumber & 1;
    Raz1Value arg = call.arg(0);
    // Assigning undefined leaves the document property as it was.
    if (setter && arg.isUndefined())
        return;
    switch (call.methodNumber >> 1) {
    case 0:  // contentType
        if (setter)
            d->setContentType(player->raz1()->toStringValue(arg).string());
        else
            call.result = stringValue(d->contentType());
        break;
    case 1:  // docTypeDecl
        // Without a doctype the result stays undefined, unlike contentType, where a missing string
        // reads as null. xmlDecl below works the same way.
        if (setter)
            d->setDocTypeDecl(player->raz1()->toStringValue(arg).string());
        else if (WideString* s = d->docTypeDecl())
            call.result = Raz1Value::fromString(s);
        break;
    case 2:  // ignoreWhite
        if (setter)
            d->setIgnoreWhite(player->raz1()->toBoolean(arg));
        else
            call.result = Raz1Value::fromBool(d->ignoreWhite());
        break;
    case 3:  // loaded
        // The loaded state has three outcomes: a negative value leaves the result undefined, 1
        // reads true, and another non-negative value reads false.
        if (setter)
            d->setLoaded(player->raz1()->toBoolean(arg));
        else if (d->loaded() >= 0)
            call.result = Raz1Value::fromBool(d->loaded() == 1);
        break;
    case 4:  // status
        if (setter) {
            double v = player->raz1()->toNumber(arg);
            // NaN and the infinities have no integer value and become 0. A fraction is cut off
            // (2.9 gives 2), and going through 64 bits keeps the low 32 bits, so 4294967297 gives
            // 1.
            d->setStatus(std::isfinite(v) ? int32_t(int64_t(v)) : 0);
        } else {
            call.result = player->raz1()->newNumber(d->status());
        }
        break;
    case 5:  // xmlDecl
        if (setter)
            d->setXmlDecl(player->raz1()->toStringValue(arg).string());
        else if (WideString* s = d->xmlDecl())
            call.result = Raz1Value::fromString(s);
        break;
    default: break;
    }
}

void xmlNodePropertyHandler(Raz1NativeCall& call) {
    Raz1XmlNode* n = raz1XmlNodeOf(call.thisValue);
    if (!n)
        return;
    CorePlayer* player = call.player;
    // Attributes, nodeName and nodeValue can be written. For the other properties a write is
    // silently ignored, because their cases act on reads alone.
    bool setter = call.methodNumber & 1;
    Raz1Value arg = call.arg(0);
    switch (call.methodNumber >> 1) {
    case 0:  // attributes
        if (!setter) {
            call.result = Raz1Value::fromObject(n->attributesObject(true));
        } else if (Raz1Object* source = objectOf(arg)) {
            // A source that is not an object leaves the attributes unchanged.
            n->setAttributesFrom(source);
        }
        break;
    case 1:  // childNodes
        if (!setter)
            call.result = Raz1Value::fromObject(n->childNodesArray());
        break;
    case 2:  // firstChild
        if (!setter)
            call.result = nodeValue(n->firstChild());
        break;
    case 3:  // lastChild: the end of the sibling chain
        if (!setter) {
            // Walks the chain from the first child, so the cost grows with the number of children.
            // Without children, last stays null and the result is null.
            Raz1XmlNode* last = n->firstChild();
            while (last && last->nextSibling())
                last = last->nextSibling();
            call.result = nodeValue(last);
        }
        break;
    case 4:
        if (!setter)
            call.result = nodeValue(n->nextSibling());
        break;
    case 5:  // nodeName
        if (!setter)
            call.result = stringValue(n->name());
        else if (!arg.isUndefined())
            n->setName(player->raz1()->toStringValue(arg).string(), true);
        break;
    case 6:
        if (!setter)
            call.result = player->raz1()->newNumber(n->nodeType());
        break;
    case 7:  // nodeValue: a value set replaces even an element's name
        if (!setter)
            call.result = stringValue(n->value());
        else if (!arg.isUndefined())
            n->setValue(player->raz1()->toStringValue(arg).string());
        break;
    case 8:
        if (!setter)
            call.result = nodeValue(n->parent());
        break;
    case 9:
        if (!setter)
            call.result = nodeValue(n->previousSibling());
        break;
    case 10:
        if (!setter)
            call.result = stringValue(n->prefix());
        break;
    case 11:
        if (!setter)
            call.result = stringValue(n->localName());
        break;
    case 12:
        if (!setter)
            call.result = stringValue(n->namespaceURI());
        break;
    default: break;
    }
}

// Class 253: no method raises a script error; a wrong receiver, a missing
// or undefined argument leaves the result undefined (or null where the
// methods answer null).
void raz1DispatchXml(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    uintptr_t method = call.methodNumber;
    // Object arguments are converted in place before the cases read them. That covers both node
    // constructor arguments and the first argument of methods 7 to 12 except 9, whose source is
    // converted in its own case. Methods 3 and 4 are left out because they take nodes, which must
    // stay objects.
    if (method == kXmlNodeConstructor && call.argc >= 2) {
        player->raz1()->objectToNumberValue(&call.args[0]);
        player->raz1()->objectToStringValue(&call.args[1]);
    } else if (method >= kXmlNamespaceForPrefix && method <= kXmlParse && method != kXmlConstructor && call.argc >= 1) {
        player->raz1()->objectToStringValue(&call.args[0]);
    }
    Raz1Object* self = objectOf(call.thisValue);
    Raz1XmlNode* node = raz1XmlNodeOf(call.thisValue);
    Raz1XmlDocument* document = raz1XmlDocumentOf(call.thisValue);
    // Constructors come first in a switch of their own, since their receiver usually has no node
    // yet and would be turned away by the check after it.
    switch (method) {
    case kXmlNodeConstructor: {
        if (!call.isConstruct || call.argc < 2 || call.args[0].isUndefined() || call.args[1].isUndefined() ||
            !constructible(self))
            return;
        // The type is narrowed to eight bits, so 257 becomes 1.
        uint8_t type = uint8_t(player->raz1()->toInteger(call.args[0]));
        WideString* text = player->raz1()->toStringValue(call.args[1]).string();
        Raz1XmlNode* made = Raz1XmlNode::create(player, type, text);
        attachRaz1XmlNode(call.thisValue, made);
        installXmlNodeProperties(self);
        return;
    }
    case kXmlConstructor: {
        if (!call.isConstruct || !constructible(self))
            return;
        Raz1Value source = call.arg(0);
        // An undefined source becomes a null text, for which create parses nothing and the
        // document starts empty.
        WideString* text = source.isUndefined() ? nullptr : player->raz1()->toStringValue(source).string();
        // The receiver is passed in so that a parse during creation can already consult its
        // prototype; attaching follows afterwards.
        Raz1XmlDocument* made = Raz1XmlDocument::create(player, text, self);
        attachRaz1XmlDocument(call.thisValue, made);
        installXmlDocumentProperties(self);
        installXmlNodeProperties(self);
        return;
    }
    case kXmlLoadVarsConstructor:
        // LoadVars has no native data: the changed kind alone is what deliverLoadedData
        // recognises. An object that is already XML keeps its kind.
        if (call.isConstruct && self && self->kind() == kRaz1KindObject)
            self->setKind(kRaz1KindLoadVars);
        return;
    default: break;
    }
    // From here on node is not null, but document still is when the receiver is a plain node.
    if (!node)
        return;
    switch (method) {
    case kXmlCloneNode:
        // Without an argument, clone is called with false.
        call.result = nodeValue(node->clone(call.argc > 0 && player->raz1()->toBoolean(call.args[0])));
        break;
    case kXmlRemoveNode:
        if (Raz1XmlNode* parent = node->parent())
            parent->removeChild(node);
        break;
    case kXmlInsertBefore: {
        if (call.argc < 2 || call.args[0].isUndefined())
            return;
        Raz1XmlNode* child = raz1XmlNodeOf(call.args[0]);
        if (!child)
            return;
        Raz1Value second = call.args[1];
        // Script null and undefined differ here: null ends the call with nothing inserted, while
        // undefined goes on with a null reference node. A second argument that holds no node also
        // arrives as null.
        if (second.resolved().isNull())
            return;
        node->insertBefore(child, second.isUndefined() ? nullptr : raz1XmlNodeOf(second));
        break;
    }
    case kXmlAppendChild:
        if (Raz1XmlNode* child = raz1XmlNodeOf(call.arg(0)))
            node->appendChild(child);
        break;
    case kXmlHasChildNodes: call.result = Raz1Value::fromBool(node->childCount() > 0); break;
    case kXmlToString: {
        std::u16string out;
        out.reserve(128);
        // A document puts its XML declaration and doctype before the tree; a plain node writes
        // just itself.
        if (document)
            document->serializeDocument(out);
        else
            node->serialize(out);
        call.result = Raz1Value::fromString(madeString(player, out));
        break;
    }
    case kXmlNamespaceForPrefix: {
        // Set first, so that the early return answers null as well. An empty URI also counts as
        // not found, whereas prefixForNamespace below may answer an empty prefix.
        call.result = Raz1Value::null();
        if (call.argc < 1 || call.args[0].isUndefined())
            return;
        WideString* uri = node->namespaceForPrefix(player->raz1()->toStringValue(call.args[0]).string());
        if (uri && uri->length() > 0)
            call.result = Raz1Value::fromString(uri);
        break;
    }
    case kXmlPrefixForNamespace: {
        call.result = Raz1Value::null();
        if (call.argc < 1 || call.args[0].isUndefined())
            return;
        if (WideString* prefix = node->prefixForNamespace(player->raz1()->toStringValue(call.args[0]).string()))
            call.result = Raz1Value::fromString(prefix);
        break;
    }
    case kXmlCreateElement:
    case kXmlCreateTextNode: {
        // Needs a document as receiver, although the new node is not linked into its tree here;
        // the script has to append it.
        if (!document || call.argc < 1 || call.args[0].isUndefined())
            return;
        uint8_t type = method == kXmlCreateElement ? kXmlElementNode : kXmlTextNode;
        call.result =
            nodeValue(Raz1XmlNode::create(player, type, player->raz1()->toStringValue(call.args[0]).string()));
        break;
    }
    case kXmlParse:
        if (document && call.argc >= 1 && !call.args[0].isUndefined())
            document->parse(player->raz1()->toStringValue(call.args[0]).string());
        break;
    default: break;
    }
}

}  // namespace tuvo
