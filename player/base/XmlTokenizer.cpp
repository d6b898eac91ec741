/*
 * Splits NUL-terminated XML text into tokens by moving one pointer, at_, forward through it.
 * setSource puts at_ at the start; each call of next then reads a construct there, fills the tag
 * and leaves at_ behind it. Comments are passed over inside next, while element takes whatever
 * begins with "<" and matched no earlier test. Names, attribute values and text runs go through
 * decoded, which looks a reference up in the entity table or hands its number to appendCharacter.
 * On an error at_ stays where the scan gave up, and stoppedAtEnd reads it from there.
 */
#include "player/base/XmlTokenizer.h"

#include <cstdlib>
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/PlatformText.h"

namespace tuvo {

// The last written \0 ends "apos"; the literal's own closing NUL is then the empty character that
// ends the table. An entry whose character is a digit from 0 to 7 would merge with the \0 before
// it into one octal escape.
const char kXmlEntities[] = "&amp\0<lt\0>gt\0\"quot\0'apos\0";

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether text begins with prefix, ASCII letters in either case.
bool startsWithNoCase(const char* text, const char* prefix) { return skipPrefixNoCase(text, prefix) != nullptr; }

const char* skipBlanks(const char* p) {
    // NUL is no blank, so the loop cannot run past the end of the text.
    while (isBlank(*p))
        ++p;
    return p;
}

char lowerAscii8(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool sameNoCase(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (lowerAscii8(a[i]) != lowerAscii8(b[i]))
            return false;
    return true;
}

// The character of the named entity in the table, or 0.
char entityCharacter(const char* entities, const char* name, size_t length) {
    // A null table has no entries. Looking for "lt": "&" is read, "amp" has length 3 and is
    // stepped over with its NUL, then "<" is read, "lt" matches and "<" is returned.
    for (const char* e = entities; e && *e;) {
        char character = *e++;
        size_t n = std::strlen(e);
        if (n == length && sameNoCase(e, name, length))
            return character;
        e += n + 1;
    }
    return 0;
}

// The number of a character reference's digits ("#65", "#x41"): its value,
// or false without digits. The value saturates past the last code point.
bool referenceNumber(const char* p, const char* end, uint32_t* out) {
    bool hex = p < end && (*p == 'x' || *p == 'X');
    if (hex)
        ++p;
    uint32_t value = 0;
    int32_t digits = 0;
    for (; p < end; ++p, ++digits) {
        char c = *p;
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            d = uint32_t((c | 0x20) - 'a' + 10);
        else
            break;
        // Once above 0x10FFFF the value stays put, so a long run of digits cannot wrap round to a
        // valid code. The largest step, 0x10FFFF * 16 + 15, still fits in 32 bits.
        value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + d;
    }
    *out = value;
    return digits > 0;
}

}  // namespace

void XmlTag::clear() {
    type = kNone;
    text.clear();
    empty = false;
    attributes.clear();
}

// Since element() puts each new attribute in front, x="1" x="2" gives "2" here. The pointer leads
// into this tag and is good only until its attributes change, as in the next clear().
const std::string* XmlTag::attribute(const char* name) const {
    for (const XmlAttribute& a : attributes)
        if (equalsNoCaseAscii(a.name.c_str(), name))
            return &a.value;
    return nullptr;
}

void XmlTokenizer::setSource(const char* text, int32_t swfVersion, bool useCodePage, bool copy, bool skipWhite) {
    copy_.clear();
    if (text && copy) {
        copy_ = text;
        text = copy_.c_str();
    }
    // A null text leaves at_ null, which next() answers with kEnd. With copy, at_ points into
    // copy_, so copy_ must not change until the next setSource.
    text_ = at_ = text;
    swfVersion_ = swfVersion;
    useCodePage_ = swfVersion >= 6 && useCodePage;
    skipWhite_ = skipWhite;
}

// Tells a value cut off by the end, as in <a b="x, from one refused at a "<" inside it: both give
// kBadAttributeValue, but only the first leaves at_ on the NUL. It is also true after a text that
// was read completely, and false without a text.
bool XmlTokenizer::stoppedAtEnd() const { return at_ && *at_ == 0; }

void XmlTokenizer::appendCharacter(std::string& out, uint32_t code) const {
    // Code 65 gives the byte 0x41, code 0x3042 the bytes 0x30 0x42. decoded() lets no code above
    // 0xFFFF through for these versions, so the high part fits in one byte.
    if (swfVersion_ <= 5) {
        if (code >= 256)
            out += char(code >> 8);
        out += char(code & 0xFF);
        return;
    }
    if (useCodePage_) {
        // The code's byte or bytes are text of the system code page.
        uint8_t bytes[2];
        size_t n = 0;
        if (code >= 256)
            bytes[n++] = uint8_t(code >> 8);
        bytes[n++] = uint8_t(code);
        // The converted text is this function's to free. A null result falls through to the plain
        // UTF-8 form below.
        if (char* utf8 = convertToUtf8(bytes, n, kCodePageSystem)) {
            out += utf8;
            std::free(utf8);
            return;
        }
    }
    uint8_t utf8[4];
    out.append(reinterpret_cast<const char*>(utf8), size_t(codePointToUtf8(code, utf8)));
}

std::string XmlTokenizer::decoded(const char* from, const char* to, const char* entities) const {
    std::string out;
    out.reserve(size_t(to - from));
    for (const char* p = from; p < to;) {
        if (*p != '&') {
            out += *p++;
            continue;
        }
        // The search is bounded by to, so a ";" beyond this name, value or text never completes a
        // reference.
        const char* semi = static_cast<const char*>(std::memchr(p, ';', size_t(to - p)));
        if (!semi) {
            out += *p++;
            continue;
        }
        const char* name = p + 1;
        size_t length = size_t(semi - name);
        uint32_t code = 0;
        bool decodes = false;
        if (length > 1 && *name == '#') {
            // NUL, a surrogate and what lies past the last code point are
            // no characters: the reference stays as written.
            // Two bytes hold no more up to version 5.
            uint32_t last = swfVersion_ <= 5 ? 0xFFFF : 0x10FFFF;
            decodes = referenceNumber(name + 1, semi, &code) && code != 0 && code <= last &&
                      !(code >= 0xD800 && code <= 0xDFFF);
            if (decodes)
                appendCharacter(out, code);
        } else if (char c = length ? entityCharacter(entities, name, length) : 0) {
            out += c;
            decodes = true;
        }
        // Output is not scanned again: "&amp;lt;" becomes "&lt;". After a failure only the "&" is
        // copied and the scan goes on right behind it, so in "&x &lt;" the first try takes the
        // name "x &lt" and fails, yet the later "&lt;" still decodes, giving "&x <".
        if (decodes)
            p = semi + 1;
        else
            out += *p++;
    }
    return out;
}

XmlTokenizer::Result XmlTokenizer::next(XmlTag& tag, const char* entities) {
    tag.clear();
    for (;;) {
        if (!at_ || !*at_)
            return kEnd;
        if (skipWhite_) {
            // Blanks before a tag or the end are no text; skipped to the end
            // they end the text (no empty text comes after them).
            const char* p = skipBlanks(at_);
            // When something else follows the blanks, at_ is not moved, so a text such as "  hi"
            // keeps its leading blanks.
            if (*p == '<' || !*p) {
                at_ = p;
                if (!*p)
                    return kEnd;
            }
        }
        if (*at_ != '<') {
            const char* end = at_;
            while (*end && *end != '<')
                ++end;
            tag.type = XmlTag::kText;
            tag.text = decoded(at_, end, entities);
            at_ = end;
            return kToken;
        }
        if (startsWithNoCase(at_, "<?xml")) {
            const char* end = std::strstr(at_ + 5, "?>");
            if (!end) {
                at_ += std::strlen(at_);
                return kUnterminatedDeclaration;
            }
            end += 2;
            tag.type = XmlTag::kXmlDeclaration;
            tag.text.assign(at_, size_t(end - at_));
            at_ = end;
            return kToken;
        }
        if (startsWithNoCase(at_, "<!DOCTYPE")) {
            // Nested "<" and ">" pairs (an internal subset's declarations)
            // stay inside.
            int32_t depth = 0;
            // The scan starts on the opening "<", which brings depth to 1. In <!DOCTYPE a
            // [<!ENTITY b>]> depth goes 1, 2, 1, 0, and the last ">" ends the token.
            const char* p = at_;
            for (; *p; ++p) {
                if (*p == '<')
                    depth += 1;
                else if (*p == '>' && --depth == 0)
                    break;
            }
            if (!*p) {
                at_ = p;
                return kUnterminatedDoctype;
            }
            tag.type = XmlTag::kDoctype;
            tag.text.assign(at_, size_t(p + 1 - at_));
            at_ = p + 1;
            return kToken;
        }
        // The content is handed out raw, without the markers and without decoding references. The
        // 9 below is the length of the opening marker.
        if (startsWithNoCase(at_, "<![CDATA[")) {
            const char* start = at_ + 9;
            const char* end = std::strstr(start, "]]>");
            if (!end) {
                at_ += std::strlen(at_);
                return kUnterminatedCData;
            }
            tag.type = XmlTag::kCData;
            tag.text.assign(start, size_t(end - start));
            at_ = end + 3;
            return kToken;
        }
        if (std::strncmp(at_, "<!--", 4) == 0) {
            // Searching from behind the four opening characters keeps their dashes from serving as
            // part of the closing "-->".
            const char* end = std::strstr(at_ + 4, "-->");
            if (!end) {
                at_ += std::strlen(at_);
                return kUnterminatedComment;
            }
            // Going round again applies the end and blank tests to what follows the comment. The
            // texts on its two sides stay separate: "a<!--x-->b" gives "a", then "b".
            at_ = end + 3;
            continue;
        }
        return element(tag, entities);
    }
}

XmlTokenizer::Result XmlTokenizer::element(XmlTag& tag, const char* entities) {
    // The type is set before the syntax is checked, so after an error the tag may hold a name and
    // some attributes; only kToken makes it valid.
    tag.type = XmlTag::kElement;
    const char* p = at_ + 1;
    const char* nameStart = p;
    // A "/" belongs to the name unless it closes the tag.
    while (*p && !isBlank(*p) && *p != '>' && !(*p == '/' && p[1] == '>'))
        ++p;
    // Refuses an empty name, as in "<>" or "< a>", and a text that ends within the name.
    if (p == nameStart || !*p) {
        at_ = p;
        return kMalformedTag;
    }
    tag.text = decoded(nameStart, p, entities);
    for (;;) {
        p = skipBlanks(p);
        if (p[0] == '/' && p[1] == '>') {
            tag.empty = true;
            at_ = p + 2;
            return kToken;
        }
        if (*p == '>') {
            at_ = p + 1;
            return kToken;
        }
        const char* attributeStart = p;
        while (*p && !isBlank(*p) && *p != '=' && *p != '>')
            ++p;
        const char* attributeEnd = p;
        // The name is empty when "=" comes first or the text has ended.
        if (attributeEnd == attributeStart) {
            at_ = p;
            return kMalformedTag;
        }
        p = skipBlanks(p);
        if (*p != '=') {
            at_ = p;
            return kMalformedTag;
        }
        p = skipBlanks(p + 1);
        char quote = *p;
        if (quote != '"' && quote != '\'') {
            at_ = p;
            return kMalformedTag;
        }
        const char* valueStart = ++p;
        while (*p != quote) {
            // The NUL test keeps the loop inside the text. The other kind of quote is an ordinary
            // character here.
            if (!*p || *p == '<' || (swfVersion_ < 7 && (*p == '\r' || *p == '\n'))) {
                at_ = p;
                return kBadAttributeValue;
            }
            ++p;
        }
        XmlAttribute a{decoded(attributeStart, attributeEnd, entities), decoded(valueStart, p, entities)};
        tag.attributes.insert(tag.attributes.begin(), std::move(a));
        // Steps over the closing quote. The next round accepts an attribute directly behind it,
        // without a blank between.
        ++p;
    }
}

}  // namespace tuvo
