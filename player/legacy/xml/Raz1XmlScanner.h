// The tokenizer of the legacy XML document: forgiving, with rules that
// depend on the SWF version of the content. It finds where each token lies
// (element tags with their attribute names and values, text runs, CDATA
// sections, the XML declaration and a DOCTYPE; comments are skipped),
// checks no nesting, keeps end tags as tags whose name begins with "/", and
// decodes nothing: the document decodes entity references by its own rules.
// (The player's strict 8-bit tokenizer, for policy files and other
// documents of the player itself, is player/base/XmlTokenizer.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tuvo {

// The results of a step (0 a token, negative codes the failures).
enum XmlScanResult : int32_t {
    kXmlToken = 0,
    kXmlEnd = -1,
    kXmlUnterminatedCdata = -2,
    kXmlUnterminatedDeclaration = -3,
    kXmlUnterminatedDoctype = -4,
    kXmlUnterminatedComment = -5,
    kXmlMalformedElement = -6,
    kXmlOutOfMemory = -7,
    kXmlUnterminatedAttribute = -8,
};

enum XmlTokenKind : int32_t {
    kXmlElementToken = 1,
    kXmlTextToken = 3,
    kXmlDeclarationToken = 4,
    kXmlDoctypeToken = 5,
    kXmlCdataToken = 6,
};

struct XmlSpan {
    size_t start = 0;
    size_t length = 0;
};

struct XmlScannedAttribute {
    XmlSpan name;
    XmlSpan value;
};

struct XmlScannedToken {
    int32_t kind = 0;
    // The element name (with the "/" of an end tag), the text, the CDATA
    // content, or the whole declaration or DOCTYPE.
    XmlSpan span;
    bool empty = false;  // the tag ended with "/>"
    bool endTag = false;
    std::vector<XmlScannedAttribute> attributes;  // in document order

    void clear() {
        kind = 0;
        span = XmlSpan{};
        empty = endTag = false;
        attributes.clear();
    }
};

template <class Unit>
class XmlScanner {
public:
    // text: length units (a NUL also ends it); version: the SWF version of
    // the content the text came from; skipWhite: white space before a tag
    // or the end is no text.
    XmlScanner(const Unit* text, size_t length, int32_t version, bool skipWhite)
        : text_(text), length_(length), version_(version), skipWhite_(skipWhite) {}

    size_t position() const { return at_; }

    int32_t next(XmlScannedToken& token) {
        for (;;) {
            token.clear();
            if (!text_ || atEnd(at_))
                return kXmlEnd;
            if (skipWhite_) {
                size_t p = at_;
                while (!atEnd(p) && isWhite(text_[p]))
                    ++p;
                if (atEnd(p) || text_[p] == '<')
                    at_ = p;
                if (version_ >= 6 && atEnd(at_))
                    return kXmlEnd;
            }
            if (atEnd(at_))
                return kXmlEnd;
            if (text_[at_] != '<') {
                size_t start = at_;
                while (!atEnd(at_) && text_[at_] != '<')
                    ++at_;
                token.kind = kXmlTextToken;
                token.span = {start, at_ - start};
                return kXmlToken;
            }
            if (opens(at_, "<?xml"))
                return declaration(token);
            if (opens(at_, "<!DOCTYPE"))
                return doctype(token);
            if (opens(at_, "<![CDATA["))
                return cdata(token);
            if (opens(at_, "<!--")) {
                size_t p = at_ + 4;
                while (!atEnd(p) && !sees(p, "-->"))
                    ++p;
                if (atEnd(p))
                    return kXmlUnterminatedComment;
                at_ = p + 3;
                continue;
            }
            return element(token);
        }
    }

private:
    static bool isWhite(Unit c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static Unit lower(Unit c) { return c >= 'A' && c <= 'Z' ? Unit(c + 32) : c; }
    bool atEnd(size_t p) const { return p >= length_ || text_[p] == 0; }
    // Exactly what at p (any number of units).
    bool sees(size_t p, const char* what) const {
        for (size_t i = 0; what[i]; ++i)
            if (atEnd(p + i) || text_[p + i] != Unit(what[i]))
                return false;
        return true;
    }
    // The opening at p, ASCII letters without regard to case.
    bool opens(size_t p, const char* what) const {
        for (size_t i = 0; what[i]; ++i)
            if (atEnd(p + i) || lower(text_[p + i]) != lower(Unit(what[i])))
                return false;
        return true;
    }

    int32_t declaration(XmlScannedToken& token) {
        size_t start = at_, p = at_ + 5;
        while (!atEnd(p) && !sees(p, "?>"))
            ++p;
        if (atEnd(p))
            return kXmlUnterminatedDeclaration;
        token.kind = kXmlDeclarationToken;
        token.span = {start, p + 2 - start};
        at_ = p + 2;
        return kXmlToken;
    }

    int32_t doctype(XmlScannedToken& token) {
        size_t start = at_, p = at_ + 9;
        int32_t depth = 0;
        for (;; ++p) {
            if (atEnd(p))
                return kXmlUnterminatedDoctype;
            if (text_[p] == '<') {
                ++depth;
            } else if (text_[p] == '>') {
                if (depth == 0)
                    break;
                --depth;
            }
        }
        token.kind = kXmlDoctypeToken;
        token.span = {start, p + 1 - start};
        at_ = p + 1;
        return kXmlToken;
    }

    int32_t cdata(XmlScannedToken& token) {
        size_t start = at_ + 9, p = start;
        while (!atEnd(p) && !sees(p, "]]>"))
            ++p;
        if (atEnd(p)) {
            at_ = p;
            return kXmlUnterminatedCdata;
        }
        token.kind = kXmlCdataToken;
        token.span = {start, p - start};
        at_ = p + 3;
        return kXmlToken;
    }

    int32_t element(XmlScannedToken& token) {
        size_t p = at_ + 1;
        size_t nameStart = p;
        token.endTag = !atEnd(p) && text_[p] == '/';
        while (!atEnd(p) && !isWhite(text_[p]) && text_[p] != '>' && !(text_[p] == '/' && sees(p + 1, ">")))
            ++p;
        token.kind = kXmlElementToken;
        token.span = {nameStart, p - nameStart};
        if (atEnd(p) || p == nameStart)
            return kXmlMalformedElement;
        for (;;) {
            while (!atEnd(p) && isWhite(text_[p]))
                ++p;
            if (atEnd(p))
                return kXmlMalformedElement;
            if (sees(p, "/>")) {
                token.empty = true;
                at_ = p + 2;
                return kXmlToken;
            }
            if (text_[p] == '>') {
                at_ = p + 1;
                return kXmlToken;
            }
            XmlScannedAttribute a;
            size_t n = p;
            while (!atEnd(p) && !isWhite(text_[p]) && text_[p] != '=' && text_[p] != '>')
                ++p;
            a.name = {n, p - n};
            if (a.name.length == 0 || atEnd(p))
                return kXmlMalformedElement;
            while (!atEnd(p) && isWhite(text_[p]))
                ++p;
            if (atEnd(p) || text_[p] != '=')
                return kXmlMalformedElement;
            ++p;
            while (!atEnd(p) && isWhite(text_[p]))
                ++p;
            if (atEnd(p) || (text_[p] != '"' && text_[p] != '\''))
                return kXmlMalformedElement;
            Unit quote = text_[p++];
            size_t v = p;
            for (;; ++p) {
                if (atEnd(p) || text_[p] == '<' || (version_ < 7 && (text_[p] == '\r' || text_[p] == '\n')))
                    return kXmlUnterminatedAttribute;
                if (text_[p] == quote)
                    break;
            }
            a.value = {v, p - v};
            ++p;
            token.attributes.push_back(a);
            if (atEnd(p))
                return kXmlMalformedElement;
        }
    }

    const Unit* text_;
    size_t length_;
    int32_t version_;
    bool skipWhite_;
    size_t at_ = 0;
};

}  // namespace tuvo
