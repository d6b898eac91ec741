// A legacy XML document: the root node of a tree parsed from a text, with
// the declarations it met, the status of its last parse, and the settings
// (ignoreWhite, contentType, loaded) its script object or prototype gives.
#pragma once

#include <cstdint>

#include "player/legacy/xml/Raz1XmlNode.h"

namespace tuvo {

// The status of a parse (0, or the tokenizer's failures and the two of
// the nesting).
enum Raz1XmlStatus : int32_t {
    kXmlStatusOk = 0,
    kXmlStatusUnterminatedElement = -9,
    kXmlStatusNeverBegun = -10,
};

class Raz1XmlDocument : public Raz1XmlNode {
public:
    // A document with its script object (or none: the AMF0 reader attaches
    // one afterwards), parsing the source when it is not empty.
    static Raz1XmlDocument* create(CorePlayer* player, WideString* source, Raz1Object* scriptObject);
    Raz1XmlDocument(CorePlayer* player) : Raz1XmlNode(player, kXmlElementNode) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    void parse(WideString* source);
    void serializeDocument(std::u16string& out);
    int32_t status() const { return status_; }
    void setStatus(int32_t s) { status_ = s; }

    // The effective settings: the document's own, else its prototype's.
    bool ignoreWhite();
    void setIgnoreWhite(bool on) { ignoreWhiteMode_ = on ? 0 : 1; }
    WideString* contentType();
    void setContentType(WideString* type) {
        contentType_ = type;
        contentTypeMode_ = 0;
    }
    WideString* xmlDecl() const { return xmlDecl_; }
    void setXmlDecl(WideString* s) { xmlDecl_ = s; }
    WideString* docTypeDecl() const { return docTypeDecl_; }
    void setDocTypeDecl(WideString* s) { docTypeDecl_ = s; }
    // -1 undefined, else 0 or 1.
    int32_t loaded() const { return loaded_; }
    void setLoaded(bool on) { loaded_ = on ? 1 : 0; }
    void adoptScriptObject(Raz1Object* o) { scriptObject_ = o; }

private:
    void registerId(Raz1XmlNode* node, int32_t version);

    // 0 ignoreWhite true, 1 false, 2 from the prototype.
    uint32_t ignoreWhiteMode_ = 2;
    // 0 the document's own contentType, 1 from the prototype.
    uint32_t contentTypeMode_ = 1;
    GCMember<WideString> contentType_;
    GCMember<WideString> xmlDecl_;
    GCMember<WideString> docTypeDecl_;
    int32_t loaded_ = -1;
    int32_t status_ = 0;
};

}  // namespace tuvo
