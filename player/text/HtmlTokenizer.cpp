/*
 * Cuts markup into tokens in one forward pass over the caller's units. next() looks at the unit at
 * at_ and passes control to skipTo, readTag or readText, which move at_ past what they consumed.
 * Tag and text bounds are found on the raw markup first, and decodeEntities then runs on the
 * slice, so a decoded "<" or quote can't start a tag or end a value. The units are not copied and
 * must outlive the tokenizer.
 */
#include "player/text/HtmlTokenizer.h"

#include <cstring>

#include "player/base/CStringHelpers.h"

namespace tuvo {

namespace {

bool isSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The slash lets a closing tag such as "</p>" count as a tag; a digit does not, so "<3" stays
// text.
bool isNameStart(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '/' || c == '_'; }

void appendCodePoint(std::u16string& out, uint32_t c) {
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        out.push_back(0xFFFD);
    } else if (c >= 0x10000) {
        // Splits into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose top bits 0x3D give
        // 0xD83D and whose low ten bits 0x200 give 0xDE00.
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(char16_t(c));
    }
}

// One entity at units[0] == '&': its length and code point, or 0.
size_t readEntity(const char16_t* units, size_t count, uint32_t* codePoint) {
    // The search for the semicolon is bounded, so a stray "&" in long text costs little: the name
    // may have at most 11 units. "&;" has no name and is refused.
    size_t semicolon = 1;
    while (semicolon < count && semicolon < 12 && units[semicolon] != ';')
        ++semicolon;
    if (semicolon >= count || units[semicolon] != ';' || semicolon < 2)
        return 0;
    std::u16string name(units + 1, semicolon - 1);
    if (name[0] == '#') {
        bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        size_t i = hex ? 2 : 1;
        // "&#;" and "&#x;" have no digits and stay text, as does "&#12a;", whose "a" is no decimal
        // digit. "&#x41;" gives 0x41 and length 6.
        if (i >= name.size())
            return 0;
        uint32_t value = 0;
        for (; i < name.size(); ++i) {
            char16_t c = name[i];
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && lowerAscii(c) >= 'a' && lowerAscii(c) <= 'f')
                digit = lowerAscii(c) - 'a' + 10;
            else
                return 0;
            // Saturates past the last code point (it decodes as U+FFFD).
            value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + digit;
        }
        *codePoint = value;
        return semicolon + 1;
    }
    static const struct {
        const char* name;
        uint32_t codePoint;
    } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
    for (const auto& e : kNamed) {
        if (equalsAsciiNoCase(name, e.name)) {
            *codePoint = e.codePoint;
            return semicolon + 1;
        }
    }
    return 0;
}

}  // namespace

bool equalsAsciiNoCase(const std::u16string& text, const char* ascii) {
    size_t n = std::strlen(ascii);
    if (text.size() != n)
        return false;
    // The lengths are equal here, so one index serves both. The uint8_t cast keeps a char above
    // 127 from being sign-extended where char is signed.
    for (size_t i = 0; i < n; ++i)
        if (lowerAscii(text[i]) != char16_t(lowerAscii(char16_t(uint8_t(ascii[i])))))
            return false;
    return true;
}

std::u16string decodeEntities(const char16_t* units, size_t count) {
    std::u16string out;
    // Enough for the whole result: the shortest entity takes four units and decodes to at most
    // two.
    out.reserve(count);
    for (size_t i = 0; i < count;) {
        uint32_t c = 0;
        size_t n = units[i] == '&' ? readEntity(units + i, count - i, &c) : 0;
        if (n) {
            appendCodePoint(out, c);
            // Steps over the whole entity, so its output is not decoded again: "&amp;lt;" becomes
            // "&lt;", not "<".
            i += n;
        } else {
            out.push_back(units[i++]);
        }
    }
    return out;
}

// The first of duplicate attributes wins. The pointer leads into this token, so it ends with the
// token or when next() fills the token anew.
const std::u16string* HtmlToken::attribute(const char* wanted) const {
    for (const auto& a : attributes)
        if (equalsAsciiNoCase(a.first, wanted))
            return &a.second;
    return nullptr;
}

// A closing tag keeps its slash in the name, so is("p") is false for "</p>" and is("/p") is true.
bool HtmlToken::is(const char* wanted) const { return kind == Kind::Tag && equalsAsciiNoCase(name, wanted); }

// A negative count is taken as empty markup.
HtmlTokenizer::HtmlTokenizer(const char16_t* units, int64_t count, WhiteSpace whiteSpace)
    : at_(units), end_(units + (count > 0 ? count : 0)), whiteSpace_(whiteSpace) {}

// Moves at_ just past the terminator, or to the end when there is none, which drops the rest of
// the markup.
void HtmlTokenizer::skipTo(const char16_t* terminator) {
    size_t n = std::char_traits<char16_t>::length(terminator);
    while (at_ < end_) {
        if (size_t(end_ - at_) >= n && std::char_traits<char16_t>::compare(at_, terminator, n) == 0) {
            at_ += n;
            return;
        }
        ++at_;
    }
}

bool HtmlTokenizer::next(HtmlToken& out) {
    while (at_ < end_) {
        if (*at_ == '<' && at_ + 1 < end_) {
            char16_t c = at_[1];
            if (c == '!') {
                // A comment runs to "-->" so that a ">" inside it does not end it; other
                // declarations end at the first ">".
                skipTo(at_ + 3 < end_ && at_[2] == '-' && at_[3] == '-' ? u"-->" : u">");
                continue;
            }
            if (c == '?') {
                skipTo(u">");
                continue;
            }
            if (isNameStart(c)) {
                if (readTag(out))
                    return true;
                return false;  // an unterminated tag ends the markup
            }
        }
        // Reached by plain text, by a "<" as the very last unit and by a "<" before a unit that
        // starts no tag.
        readText(out);
        return true;
    }
    return false;
}

// The tag at '<': name, then attributes (name, or name=value with the value
// in double or single quotes or up to white space or '>').
bool HtmlTokenizer::readTag(HtmlToken& out) {
    const char16_t* p = at_ + 1;
    // The caller may reuse one token for the whole loop, so attributes and text of the last one
    // must go.
    out = HtmlToken{};
    out.kind = HtmlToken::Kind::Tag;
    // A slash belongs to the name only as its first unit: "</p>" gives "/p", while "<br/>" gives
    // "br".
    while (p < end_ && !isSpace(*p) && *p != '>' && !(*p == '/' && !out.name.empty()))
        out.name.push_back(*p++);
    while (p < end_ && *p != '>') {
        if (isSpace(*p) || *p == '/') {
            ++p;
            continue;
        }
        std::u16string name;
        while (p < end_ && !isSpace(*p) && *p != '=' && *p != '>')
            name.push_back(*p++);
        // White space may stand on both sides of "=". If no "=" follows, the attribute is kept
        // with an empty value.
        while (p < end_ && isSpace(*p))
            ++p;
        std::u16string value;
        if (p < end_ && *p == '=') {
            ++p;
            while (p < end_ && isSpace(*p))
                ++p;
            if (p < end_ && (*p == '"' || *p == '\'')) {
                char16_t quote = *p++;
                const char16_t* start = p;
                // Only the same quote ends the value, so it may hold ">", white space and the
                // other kind of quote.
                while (p < end_ && *p != quote)
                    ++p;
                if (p >= end_)
                    return false;
                value = decodeEntities(start, size_t(p - start));
                ++p;
            } else {
                const char16_t* start = p;
                // A slash does not end an unquoted value, so a path such as a/b comes through
                // whole.
                while (p < end_ && !isSpace(*p) && *p != '>')
                    ++p;
                value = decodeEntities(start, size_t(p - start));
            }
        }
        out.attributes.emplace_back(std::move(name), std::move(value));
    }
    if (p >= end_) {
        at_ = end_;
        return false;
    }
    at_ = p + 1;
    return true;
}

void HtmlTokenizer::readText(HtmlToken& out) {
    const char16_t* start = at_;
    // This step also guarantees progress, since next() comes here without having moved at_.
    ++at_;  // a '<' that starts no tag is text
    // The same test as in next(): text stops only at a "<" that next() will not hand back as text.
    while (at_ < end_ && !(*at_ == '<' && at_ + 1 < end_ &&
                           (isNameStart(at_[1]) || at_[1] == '!' || at_[1] == '?')))
        ++at_;
    out = HtmlToken{};
    out.kind = HtmlToken::Kind::Text;
    std::u16string decoded = decodeEntities(start, size_t(at_ - start));
    if (whiteSpace_ == WhiteSpace::Keep) {
        out.text = std::move(decoded);
        return;
    }
    // Condensing follows decoding, so a space written as "&#32;" joins its run, while U+00A0 is no
    // space here and survives. The state starts afresh in each text token: "a <b> c" keeps a space
    // on both sides of the tag.
    bool inSpace = false;
    for (char16_t c : decoded) {
        if (isSpace(c)) {
            if (!inSpace)
                out.text.push_back(' ');
            inSpace = true;
        } else {
            out.text.push_back(c);
            inSpace = false;
        }
    }
}

}  // namespace tuvo
