#include "player/base/XmlTokenizer.h"

#include <cstdlib>
#include <cstring>

#include "player/base/LegacyNumberFormat.h"
#include "player/base/PlatformText.h"
#include "platform/linux/port/VMPlatform.h"

namespace tuvo {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool equalsIgnoringCase(const char* a, size_t aLength, const char* b) {
    size_t n = std::strlen(b);
    if (aLength != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The character of an entity name in the table (case ignored), or 0.
char entityCharacter(const char* entities, const char* name, size_t length) {
    for (const char* e = entities; e && *e;) {
        char c = *e++;
        if (equalsIgnoringCase(name, length, e))
            return c;
        e += std::strlen(e) + 1;
    }
    return 0;
}

// A decimal or "#x" hexadecimal code (the text after "&#"); false when it
// has no digit.
bool characterCode(const char* text, size_t length, uint32_t* code) {
    uint32_t value = 0;
    size_t i = 0;
    bool hex = length > 0 && (text[0] == 'x' || text[0] == 'X');
    if (hex)
        i = 1;
    size_t first = i;
    for (; i < length; ++i) {
        int32_t d = hex ? hexDigitValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0)
            break;
        value = value * (hex ? 16 : 10) + uint32_t(d);
        if (value > 0x10FFFF)
            value = 0x110000;
    }
    *code = value;
    return i > first;
}

}  // namespace

const std::string* XmlTag::attribute(const char* name) const {
    // The list is newest first: the first of the name in document order is
    // the last here.
    for (size_t i = attributes.size(); i-- > 0;)
        if (equalsIgnoringCase(attributes[i].name.data(), attributes[i].name.size(), name))
            return &attributes[i].value;
    return nullptr;
}

bool XmlTag::attributeInt(const char* name, int32_t* out) const {
    const std::string* v = attribute(name);
    return v && parseIntegerRadix(v->c_str(), out, 10, NumberText::Lenient);
}

bool XmlTag::attributeNumber(const char* name, double* out) const {
    const std::string* v = attribute(name);
    return v && parseLegacyDecimal(v->c_str(), out, NumberText::Lenient);
}

void XmlTokenizer::setSource(const char* text, int32_t swfVersion, bool useCodePage, bool copy, bool skipWhite) {
    owned_.clear();
    if (text && copy) {
        owned_ = text;
        text_ = owned_.c_str();
    } else {
        text_ = text;
    }
    length_ = text_ ? std::strlen(text_) : 0;
    swfVersion_ = swfVersion;
    useCodePage_ = swfVersion >= 6 && useCodePage;
    skipWhite_ = skipWhite;
    position_ = 0;
}

// Each "&name;" of the table and each "&#code;" becomes its character; a
// reference that does not decode stays as written.
std::string XmlTokenizer::decode(const char* text, size_t length, const char* entities) const {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        const void* semicolon = std::memchr(text + i + 1, ';', length - i - 1);
        if (!semicolon) {
            out.push_back('&');
            continue;
        }
        size_t end = size_t(static_cast<const char*>(semicolon) - text);
        const char* name = text + i + 1;
        size_t nameLength = end - i - 1;
        uint32_t code = 0;
        if (nameLength > 1 && name[0] == '#' && characterCode(name + 1, nameLength - 1, &code) && code != 0 &&
            code <= 0x10FFFF) {
            if (swfVersion_ <= 5) {
                // One byte below 256, else two (high byte first).
                if (code >= 256)
                    out.push_back(char(code >> 8));
                out.push_back(char(code));
            } else if (useCodePage_) {
                uint8_t bytes[2] = {uint8_t(code >> 8), uint8_t(code)};
                size_t n = code >= 256 ? 2 : 1;
                char* utf8 = convertToUtf8(n == 2 ? bytes : bytes + 1, n, kCodePageSystem);
                if (utf8)
                    out += utf8;
                systemFree(utf8);
            } else {
                uint8_t utf8[4];
                out.append(reinterpret_cast<const char*>(utf8), size_t(codePointToUtf8(code, utf8)));
            }
            i = end;
            continue;
        }
        if (char c = nameLength > 0 ? entityCharacter(entities, name, nameLength) : 0) {
            out.push_back(c);
            i = end;
            continue;
        }
        out.push_back('&');
    }
    return out;
}

int32_t XmlTokenizer::next(XmlTag& tag, const char* entities) {
    tag.clear();
    if (!text_)
        return kXmlEnd;
    XmlScanner<char> scanner(text_ + position_, length_ - position_, swfVersion_, skipWhite_);
    XmlScannedToken token;
    int32_t result = scanner.next(token);
    const char* base = text_ + position_;
    position_ += scanner.position();
    if (result == kXmlMalformedElement && token.kind == kXmlElementToken)
        tag.text = decode(base + token.span.start, token.span.length, entities);
    if (result != kXmlToken)
        return result;
    tag.type = token.kind;
    tag.empty = token.empty;
    switch (token.kind) {
    case kXmlTextToken: {
        std::string text = decode(base + token.span.start, token.span.length, entities);
        if (condenseWhite_) {
            std::string condensed;
            for (char c : text) {
                if (isWhite(c)) {
                    if (condensed.empty() || condensed.back() != ' ')
                        condensed.push_back(' ');
                } else {
                    condensed.push_back(c);
                }
            }
            text = std::move(condensed);
        }
        tag.text = std::move(text);
        break;
    }
    case kXmlCdataToken:
    case kXmlDeclarationToken:
    case kXmlDoctypeToken: tag.text.assign(base + token.span.start, token.span.length); break;
    default:
        tag.text = decode(base + token.span.start, token.span.length, entities);
        for (const XmlScannedAttribute& a : token.attributes)
            tag.attributes.insert(tag.attributes.begin(),
                                  {decode(base + a.name.start, a.name.length, entities),
                                   decode(base + a.value.start, a.value.length, entities)});
        break;
    }
    return kXmlToken;
}

}  // namespace tuvo
