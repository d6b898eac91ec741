// The entity rules of the legacy XML document in both directions, and the
// names it writes.
#include <string>

#include "player/core/CorePlayer.h"
#include "player/legacy/xml/Raz1XmlNode.h"

namespace tuvo {

namespace {

// Compares whole strings: the loop fails when the text runs out early, and the final length test
// rejects a longer text, so neither "am" nor "ampx" equals "amp".
bool sameAscii(const char16_t* units, size_t length, const char* ascii) {
    size_t i = 0;
    for (; ascii[i]; ++i)
        if (i >= length || units[i] != char16_t(ascii[i]))
            return false;
    return i == length;
}

// A decimal number (after optional white space and a sign) or, failing
// that, an "x" and hexadecimal digits; false without a digit. Values
// beyond the code points stop growing.
bool referenceNumber(const char16_t* text, size_t length, uint32_t* out) {
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint32_t value = 0;
    size_t first = i;
    // Reading stops at the first non-digit and the rest is ignored, so "65z" gives 65. Growth
    // stops above 0x10FFFF, which keeps the arithmetic within 32 bits.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value > 0x10FFFF ? value : value * 10 + uint32_t(text[i] - '0');
    // A negative number, "-0" included, is reported as 0x110000, one past the last code point, so
    // that the caller's range test turns it down.
    if (i > first) {
        *out = negative ? 0x110000 : value;
        return true;
    }
    // The "x" has to be the first unit, in lower case, with no white space or sign before it.
    // "x41" has no decimal digits, so it gets here and gives 4 * 16 + 1 = 65.
    if (length >= 2 && text[0] == 'x') {
        value = 0;
        size_t j = 1;
        for (; j < length; ++j) {
            char16_t c = text[j];
            int32_t d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0)
                break;
            value = value > 0x10FFFF ? value : value * 16 + uint32_t(d);
        }
        if (j > 1) {
            *out = value;
            return true;
        }
    }
    return false;
}

bool isNameBreaking(char16_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>' || c == '"' || c == '\'' ||
           c == '=' || c == '/' || c == '&' || c == 0;
}

}  // namespace

// A number is a code point: the ones of other planes become surrogate
// pairs, and 0, surrogates and numbers beyond the code points do not
// decode (the reference stays as written).
void decodeXmlEntitiesInto(CorePlayer*, const char16_t* text, size_t length, std::u16string& out) {
    // A decoded reference takes fewer units than its written form, so the input length is room
    // enough.
    out.reserve(out.size() + length);
    for (size_t i = 0; i < length; ++i) {
        char16_t c = text[i];
        if (c != u'&') {
            out.push_back(c);
            continue;
        }
        size_t end = i + 1;
        // The name runs to the next semicolon, however far away. In "a & &lt;" the first "&"
        // yields the name " &lt", which matches nothing, so that "&" is copied and the second one
        // is then decoded by itself.
        while (end < length && text[end] != u';')
            ++end;
        if (end >= length) {
            out.push_back(c);
            continue;
        }
        const char16_t* name = text + i + 1;
        size_t n = end - i - 1;
        char16_t decoded = 0;
        if (sameAscii(name, n, "amp"))
            decoded = u'&';
        else if (sameAscii(name, n, "lt"))
            decoded = u'<';
        else if (sameAscii(name, n, "gt"))
            decoded = u'>';
        else if (sameAscii(name, n, "quot"))
            decoded = u'"';
        else if (sameAscii(name, n, "apos"))
            decoded = u'\'';
        else if (sameAscii(name, n, "nbsp"))
            decoded = 0x00A0;
        // Zero means that no named entity matched. Setting i to the semicolon makes the loop
        // continue after it, and the decoded character is not scanned again: "&amp;lt;" gives
        // "&lt;", not "<".
        if (decoded) {
            out.push_back(decoded);
            i = end;
            continue;
        }
        uint32_t code = 0;
        if (n >= 2 && name[0] == u'#' && referenceNumber(name + 1, n - 1, &code) && code != 0 && code <= 0x10FFFF &&
            !(code >= 0xD800 && code <= 0xDFFF)) {
            if (code >= 0x10000) {
                // For 0x1F600 the offset is 0xF600: its upper bits give 0xD800 + 0x3D = 0xD83D and
                // its low ten bits 0xDC00 + 0x200 = 0xDE00.
                out.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
                out.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
            } else {
                out.push_back(char16_t(code));
            }
            i = end;
            continue;
        }
        out.push_back(c);
    }
}

WideString* decodeXmlEntities(CorePlayer* player, WideString* text) {
    if (!text)
        return nullptr;
    std::u16string out;
    decodeXmlEntitiesInto(player, text->chars(), size_t(text->length()), out);
    return WideString::make(player->collector(), out.data(), int32_t(out.size()),
                            player->runningSwfVersion() >= 6 ? StringOrigin::Unicode : StringOrigin::Legacy);
}

// Returns the given string itself when nothing needs escaping, and a new one otherwise. A no-break
// space is not among the escaped characters, so a decoded "&nbsp;" is written back as the plain
// character U+00A0.
WideString* escapeXmlEntities(CorePlayer* player, WideString* text) {
    if (!text)
        return nullptr;
    bool any = false;
    for (int32_t i = 0; i < text->length() && !any; ++i) {
        char16_t c = text->chars()[i];
        any = c == u'"' || c == u'&' || c == u'\'' || c == u'<' || c == u'>';
    }
    if (!any)
        return text;
    std::u16string out;
    out.reserve(size_t(text->length()) * 3 / 2);
    for (int32_t i = 0; i < text->length(); ++i) {
        switch (char16_t c = text->chars()[i]) {
        case u'"': out += u"&quot;"; break;
        case u'&': out += u"&amp;"; break;
        case u'\'': out += u"&apos;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: out.push_back(c);
        }
    }
    return WideString::make(player->collector(), out.data(), int32_t(out.size()),
                            player->runningSwfVersion() >= 6 ? StringOrigin::Unicode : StringOrigin::Legacy);
}

// An attribute name a script set is written as a name: each character that
// would end it or open markup (white space, quotes, "=", "<", ">", "/",
// "&") becomes "_", and an empty name "_".
WideString* escapedAttributeName(CorePlayer* player, WideString* name) {
    // A name that needs no change is returned as the same object. Null is treated like an empty
    // name and gives "_", while "a b=c" gives "a_b_c".
    if (name && name->length() > 0) {
        bool clean = true;
        for (int32_t i = 0; i < name->length() && clean; ++i)
            clean = !isNameBreaking(name->chars()[i]);
        if (clean)
            return name;
    }
    std::u16string out = name ? std::u16string(name->chars(), size_t(name->length())) : std::u16string();
    for (char16_t& c : out)
        if (isNameBreaking(c))
            c = u'_';
    if (out.empty())
        out = u"_";
    return WideString::make(player->collector(), out.data(), int32_t(out.size()), StringOrigin::Unicode);
}

}  // namespace tuvo
