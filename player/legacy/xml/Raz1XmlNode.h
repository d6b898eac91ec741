// The XML document model of legacy content: a tree of collected nodes
// behind the legacy XML and XMLNode objects. A parsed node's name or value
// is a slice of the one source text, decoded on first read when it holds
// entity references; prefixes, local names, namespaces, the attributes
// object, the childNodes array and the script object are made on request.
#pragma once

#include <cstdint>
#include <string>

#include "player/legacy/Raz1Object.h"
#include "player/legacy/WideString.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/lists/TracedPointerList.h"

namespace tuvo {

class CorePlayer;

// What a node's text is.
enum Raz1XmlTextMode : uint8_t {
    kXmlTextNone = 0,     // no name and no value (a parsed document)
    kXmlTextName = 1,     // its name
    kXmlTextValue = 2,    // its value
    kXmlTextEncoded = 3,  // its value, entity references still in it
};

enum Raz1XmlNodeType : uint8_t {
    kXmlElementNode = 1,
    kXmlTextNode = 3,
    kXmlDeclarationNode = 4,
    kXmlDoctypeNode = 5,
};

class Raz1XmlNode : public GCTraceableObject {
public:
    // A node of the type (textMode 1 for an element, else 2) whose name or
    // value is the slice [start, start + length) of text (a length of 0:
    // the whole text at start 0, the empty string elsewhere).
    static Raz1XmlNode* create(CorePlayer* player, uint8_t type, WideString* text, uint32_t start = 0,
                               int32_t length = 0);
    Raz1XmlNode(CorePlayer* player, uint8_t type);
    bool gcTrace(GC* gc, size_t cursor) override;

    CorePlayer* player() const { return player_; }
    uint8_t nodeType() const { return nodeType_; }
    void setNodeType(uint8_t t) { nodeType_ = t; }
    Raz1XmlNode* parent() const { return parent_; }
    Raz1XmlNode* firstChild() const { return firstChild_; }
    Raz1XmlNode* nextSibling() const { return nextSibling_; }
    Raz1XmlNode* previousSibling() const { return previousSibling_; }
    uint32_t childCount() const { return children_.length(); }
    Raz1XmlNode* childAt(uint32_t i) const { return static_cast<Raz1XmlNode*>(children_.get(i)); }

    // ---- name and value ----
    void setName(WideString* name, bool resetSlice);
    void setValue(WideString* value);
    // Null when the node has none.
    WideString* name();
    WideString* value();
    WideString* prefix();
    WideString* localName();
    // The empty string when no declaration matches; null without a name.
    WideString* namespaceURI();
    WideString* namespaceForPrefix(WideString* prefix);
    WideString* prefixForNamespace(WideString* uri);

    // ---- attributes ----
    Raz1Object* attributesObject(bool create);
    void setAttributesFrom(Raz1Object* source);
    void dropAttributes() { attributes_ = nullptr; }
    // The attribute's value as a string, or null.
    WideString* attributeString(const char* name);

    // ---- the tree ----
    bool isSelfOrAncestor(const Raz1XmlNode* node) const;
    void appendChild(Raz1XmlNode* child);
    void insertBefore(Raz1XmlNode* child, Raz1XmlNode* reference);
    void removeChild(Raz1XmlNode* child);
    void removeAllChildren();
    Raz1XmlNode* clone(bool deep);

    // ---- script faces ----
    Raz1Object* scriptObject(bool create);
    Raz1Object* childNodesArray();

    // Appends the node as XML to out.
    void serialize(std::u16string& out);

    // For the document's parse: the slice the node was made from.
    void setText(WideString* text, uint8_t mode, uint32_t start, int32_t length);

protected:
    void linkSiblingsAt(uint32_t index);
    void syncChildNodes();
    WideString* slice();
    bool splitName();

    CorePlayer* player_;
    GCMember<Raz1XmlNode> nextSibling_;
    GCMember<Raz1XmlNode> previousSibling_;
    GCMember<Raz1XmlNode> parent_;
    GCMember<Raz1XmlNode> firstChild_;
    RCMember<Raz1Object> attributes_;
    GCMember<WideString> text_;
    uint32_t textStart_ = 0;
    int32_t textLength_ = 0;
    uint8_t textMode_ = kXmlTextNone;
    uint8_t nodeType_ = kXmlElementNode;
    GCMember<WideString> cachedPrefix_;
    GCMember<WideString> cachedLocalName_;
    GCMember<WideString> cachedNamespace_;
    RCMember<Raz1Object> childNodesArray_;
    RCMember<Raz1Object> scriptObject_;
    TracedPointerList children_;
};

// The five characters of XML markup as entities; the string itself when it
// holds none of them.
WideString* escapeXmlEntities(CorePlayer* player, WideString* text);
// The entity references of text decoded (the five names, nbsp, decimal and
// hexadecimal numbers); a reference that does not decode stays.
WideString* decodeXmlEntities(CorePlayer* player, WideString* text);
void decodeXmlEntitiesInto(CorePlayer* player, const char16_t* text, size_t length, std::u16string& out);
// An attribute name as a name: the characters that would end it or open
// markup become "_".
WideString* escapedAttributeName(CorePlayer* player, WideString* name);

}  // namespace tuvo
