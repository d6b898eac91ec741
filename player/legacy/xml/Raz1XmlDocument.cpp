/*
 * Builds a legacy XML tree from text and writes it back out. The document is itself the root
 * element: parse clears it, draws tokens from a scanner and tracks the element currently open,
 * appending nodes there and moving back up at end tags. Declarations and the doctype are kept as
 * strings beside the tree, and elements with an id are also made reachable by name from the
 * document's script object. How parsing ended is left in the status. Settings the document does
 * not have itself are looked up on the script object's prototype.
 */
#include "player/legacy/xml/Raz1XmlDocument.h"
#include "player/legacy/Raz1PlayerState.h"

#include <new>

#include "player/legacy/xml/Raz1XmlScanner.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Property.h"

namespace tuvo {

namespace {

WideString* makeString(CorePlayer* player, const char16_t* units, size_t length, int32_t version) {
    return WideString::make(player->collector(), units, int32_t(length), version >= 6 ? StringOrigin::Unicode : StringOrigin::Legacy);
}

// Lets parse mark a text as encoded just when it contains something that could be an entity.
bool hasAmpersand(const char16_t* text, XmlSpan span) {
    for (size_t i = 0; i < span.length; ++i)
        if (text[span.start + i] == u'&')
            return true;
    return false;
}

}  // namespace

Raz1XmlDocument* Raz1XmlDocument::create(CorePlayer* player, WideString* source, Raz1Object* scriptObject) {
    auto* d = new (player->collector()) Raz1XmlDocument(player);
    // Must be set before parsing: parse asks ignoreWhite, which finds the prototype through this
    // object. A null or empty source skips the parse.
    d->scriptObject_ = scriptObject;
    if (source && source->length() > 0)
        d->parse(source);
    return d;
}

bool Raz1XmlDocument::gcTrace(GC* gc, size_t cursor) {
    // These strings belong to the document and are unknown to the node's trace, so a collected
    // field added to this class has to be marked here too. The cursor is left to the base class.
    gc->markObject(contentType_);
    gc->markObject(xmlDecl_);
    gc->markObject(docTypeDecl_);
    return Raz1XmlNode::gcTrace(gc, cursor);
}

bool Raz1XmlDocument::ignoreWhite() {
    // Mode 2 means the document has no setting of its own. Otherwise the sense is reversed: 0
    // means white space is ignored, another value that it is kept.
    if (ignoreWhiteMode_ != 2)
        return ignoreWhiteMode_ == 0;
    Raz1Object* script = scriptObject_;
    Raz1Object* proto = script ? script->getProto() : nullptr;
    Raz1Value v;
    // No script object, no prototype, or a missing or undefined member all come down to keeping
    // white space.
    if (!proto || !player_->raz1()->getMemberByName(proto, "ignoreWhite", &v, 0, nullptr) || v.isUndefined())
        return false;
    return player_->raz1()->toBoolean(v);
}

WideString* Raz1XmlDocument::contentType() {
    // Mode 0 marks a value of the document's own, which may be null. Otherwise the prototype is
    // asked, but just from SWF 6 on; older content goes straight to the default.
    if (contentTypeMode_ == 0)
        return contentType_;
    Raz1Object* script = scriptObject_;
    Raz1Object* proto = script ? script->getProto() : nullptr;
    Raz1Value v;
    if (proto && player_->runningSwfVersion() >= 6 &&
        player_->raz1()->getMemberByName(proto, "contentType", &v, 0, nullptr) && !v.isUndefined())
        return player_->raz1()->toStringValue(v).string();
    return player_->raz1()->newString("application/x-www-form-urlencoded").string();
}

// An element with a non-empty "id" names itself on the document object
// (from SWF 8 in its "idMap" object).
void Raz1XmlDocument::registerId(Raz1XmlNode* node, int32_t version) {
    WideString* id = node->attributeString("id");
    if (!id || id->length() == 0)
        return;
    Raz1Object* document = scriptObject(true);
    Raz1Object* element = node->scriptObject(true);
    if (!document || !element)
        return;
    Raz1Object* target = document;
    if (version >= 8) {
        Raz1Value map;
        // A missing map, or a member of that name that is no object, is replaced by a new object.
        // Later elements find it and add to it.
        if (!player_->raz1()->getMemberByName(document, "idMap", &map, 0, nullptr) || !map.isObject()) {
            map = Raz1Value::fromObject(player_->raz1()->newObject());
            document->setMemberByName("idMap", map, 0);
        }
        target = map.object();
    }
    Raz1Value name = player_->raz1()->internWideString(id);
    // The old member is removed before the new one is set, so with two elements of id "a" the
    // later one in the text is the one found.
    target->deleteMember(name);
    target->setMember(name, Raz1Value::fromObject(element), 0);
}

void Raz1XmlDocument::parse(WideString* source) {
    int32_t version = player_->runningSwfVersion();
    // The document is reset to an empty root element with no parent or siblings, so parsing again
    // replaces the old content. The "loaded" state is not touched; callers such as
    // deliverLoadedData set it.
    setNodeType(kXmlElementNode);
    docTypeDecl_ = nullptr;
    xmlDecl_ = nullptr;
    nextSibling_ = nullptr;
    previousSibling_ = nullptr;
    parent_ = nullptr;
    removeAllChildren();
    dropAttributes();
    setText(source, kXmlTextNone, 0, 0);
    const char16_t* text = source ? source->chars() : nullptr;
    size_t length = source ? size_t(source->length()) : 0;
    // White space handling is read once here, so changing ignoreWhite later affects the next parse
    // and not the tree already built.
    XmlScanner<char16_t> scanner(text, length, version, ignoreWhite());
    Raz1XmlNode* current = this;
    XmlScannedToken token;
    std::u16string decoded;
    for (;;) {
        int32_t result = scanner.next(token);
        // A scanner error stays as the final status and the nodes built up to then remain. The
        // normal end is translated after the loop.
        status_ = result;
        if (result != kXmlToken)
            break;
        if (token.kind == kXmlElementToken && token.endTag) {
            // The end tag's name without its "/" matches as many units of
            // the open element's name (so "</ab>" closes "<abc>").
            auto matches = [&](Raz1XmlNode* n) {
                // The document is the root but no element of the text, so an end tag cannot close
                // it.
                WideString* name = n && n->nodeType() == kXmlElementNode ? n->name() : nullptr;
                if (!name || n == this)
                    return false;
                // The span counts the slash: "/ab" has length 3, so two units are compared,
                // starting one past the span's start.
                size_t compared = token.span.length - 1;
                if (compared > size_t(name->length()))
                    return false;
                for (size_t i = 0; i < compared; ++i)
                    if (name->chars()[i] != text[token.span.start + 1 + i])
                        return false;
                return true;
            };
            if (matches(current)) {
                current = current->parent();
                continue;
            }
            // Tells two mistakes apart. In "<a><b></a>" the tag fits the parent of b, so b is
            // unterminated; in "<a></x>" it fits neither, so x was never begun. Either way parsing
            // stops.
            status_ = current->parent() && matches(current->parent()) ? kXmlStatusUnterminatedElement
                                                                       : kXmlStatusNeverBegun;
            break;
        }
        switch (token.kind) {
        case kXmlElementToken: {
            Raz1XmlNode* element = Raz1XmlNode::create(player_, kXmlElementNode, source, uint32_t(token.span.start),
                                          int32_t(token.span.length));
            if (!token.attributes.empty()) {
                Raz1Object* attributes = element->attributesObject(true);
                // Stored last first: the serializer writes them back to
                // front, so in document order; the first of two of one name
                // keeps its value.
                for (size_t i = token.attributes.size(); i-- > 0;) {
                    // For a="1" a="2" the loop stores "2" first and then "1" over it.
                    const XmlScannedAttribute& a = token.attributes[i];
                    decoded.clear();
                    decodeXmlEntitiesInto(player_, text + a.name.start, a.name.length, decoded);
                    Raz1Value name = player_->raz1()->internUtf16(decoded.data(), int32_t(decoded.size()));
                    // Name and value share one buffer, so the name has to be interned before the
                    // buffer is cleared for the value.
                    decoded.clear();
                    decodeXmlEntitiesInto(player_, text + a.value.start, a.value.length, decoded);
                    attributes->setMember(name,
                                          Raz1Value::fromString(makeString(player_, decoded.data(), decoded.size(), version)),
                                          0);
                }
            }
            current->appendChild(element);
            // An empty element such as "<b/>" has no end tag to follow, so it does not become the
            // open element.
            if (!token.empty)
                current = element;
            // Comes after the attributes are stored, because the id is read from them.
            registerId(element, version);
            break;
        }
        case kXmlDoctypeToken:
            // A later doctype replaces an earlier one, whereas declarations below are joined. In
            // SWF 5 content either also leaves a node with an empty string in the tree.
            docTypeDecl_ = makeString(player_, text + token.span.start, token.span.length, version);
            if (version == 5)
                current->appendChild(Raz1XmlNode::create(player_, kXmlDoctypeNode, makeString(player_, u"", 0, version)));
            break;
        case kXmlDeclarationToken: {
            std::u16string joined;
            if (WideString* old = xmlDecl_)
                joined.assign(old->chars(), size_t(old->length()));
            joined.append(text + token.span.start, token.span.length);
            xmlDecl_ = makeString(player_, joined.data(), joined.size(), version);
            if (version == 5)
                current->appendChild(Raz1XmlNode::create(player_, kXmlDeclarationNode, makeString(player_, u"", 0, version)));
            break;
        }
        case kXmlTextToken:
        case kXmlCdataToken: {
            if (token.span.length == 0)
                break;
            Raz1XmlNode* node =
                Raz1XmlNode::create(player_, kXmlTextNode, source, uint32_t(token.span.start), int32_t(token.span.length));
            // CDATA is not marked as encoded, so "&amp;" inside it stays five literal characters.
            if (token.kind == kXmlTextToken && hasAmpersand(text, token.span))
                node->setText(source, kXmlTextEncoded, uint32_t(token.span.start), int32_t(token.span.length));
            current->appendChild(node);
            break;
        }
        default: break;
        }
    }
    // The text ran out without a scanner error. It is well ended if the root is current again;
    // after "<a>" alone, a is still open and counts as unterminated.
    if (status_ == kXmlEnd)
        status_ = current == this ? kXmlStatusOk : kXmlStatusUnterminatedElement;
}

void Raz1XmlDocument::serializeDocument(std::u16string& out) {
    // The declaration is written before the doctype whatever their order in the source, and both
    // come before the tree.
    if (WideString* d = xmlDecl_)
        out.append(d->chars(), size_t(d->length()));
    if (WideString* d = docTypeDecl_)
        out.append(d->chars(), size_t(d->length()));
    serialize(out);
}

}  // namespace tuvo
