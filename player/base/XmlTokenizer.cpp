#include "player/base/XmlTokenizer.h"

#include <cstdlib>
#include <cstring>

namespace tuvo {

namespace {

bool isXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameEnd(char c) { return isXmlBlank(c) || c == '/' || c == '>' || c == '=' || c == 0; }

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

const std::string* XmlToken::attribute(const char* attributeName) const {
    for (const auto& [n, v] : attributes)
        if (n == attributeName)
            return &v;
    return nullptr;
}

std::string decodeXmlEntities(const char* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length;) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        const void* semi = std::memchr(text + i, ';', length - i);
        size_t end = semi ? size_t(static_cast<const char*>(semi) - text) : length;
        std::string name(text + i + 1, end < length ? end - i - 1 : 0);
        const char* named = name == "lt" ? "<" : name == "gt" ? ">" : name == "amp" ? "&"
                            : name == "quot" ? "\"" : name == "apos" ? "'" : nullptr;
        if (end < length && named) {
            out += named;
            i = end + 1;
            continue;
        }
        if (end < length && name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            const char* digits = name.c_str() + (hex ? 2 : 1);
            char* stop = nullptr;
            unsigned long c = *digits ? std::strtoul(digits, &stop, hex ? 16 : 10) : 0;
            if (stop && *stop == 0 && c > 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
                appendUtf8(out, uint32_t(c));
                i = end + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

XmlTokenizer::XmlTokenizer(const char* text, size_t length, XmlBlankText blanks)
    : text_(text ? text : ""), length_(text ? length : 0), blanks_(blanks) {
    const void* nul = std::memchr(text_, 0, length_);
    if (nul)
        length_ = size_t(static_cast<const char*>(nul) - text_);
}

bool XmlTokenizer::startsWith(const char* prefix) const {
    size_t n = std::strlen(prefix);
    return length_ - at_ >= n && std::memcmp(text_ + at_, prefix, n) == 0;
}

size_t XmlTokenizer::find(const char* terminator, size_t from) const {
    size_t n = std::strlen(terminator);
    for (size_t i = at_ + from; i + n <= length_; ++i)
        if (std::memcmp(text_ + i, terminator, n) == 0)
            return i + n;
    return std::string::npos;
}

XmlTokenizer::Result XmlTokenizer::next(XmlToken& token) {
    if (sticky_ != kToken)
        return sticky_;
    for (;;) {
        token.kind = XmlToken::Kind::Text;
        token.name.clear();
        token.text.clear();
        token.attributes.clear();
        if (at_ >= length_)
            return fail(kEnd);
        if (text_[at_] != '<') {
            size_t start = at_;
            while (at_ < length_ && text_[at_] != '<')
                at_++;
            bool blank = true;
            for (size_t i = start; i < at_ && blank; ++i)
                blank = isXmlBlank(text_[i]);
            if (blank && blanks_ == XmlBlankText::Skip)
                continue;
            token.text = decodeXmlEntities(text_ + start, at_ - start);
            return kToken;
        }
        if (startsWith("<!--")) {
            size_t end = find("-->", 4);
            if (end == std::string::npos)
                return fail(kIncomplete);
            at_ = end;
            continue;
        }
        if (length_ - at_ < 9 && std::memcmp(text_ + at_, "<![CDATA[", length_ - at_) == 0)
            return fail(kIncomplete);
        if (startsWith("<![CDATA[")) {
            size_t end = find("]]>", 9);
            if (end == std::string::npos)
                return fail(kIncomplete);
            token.kind = XmlToken::Kind::CData;
            token.text.assign(text_ + at_ + 9, end - 3 - (at_ + 9));
            at_ = end;
            return kToken;
        }
        if (startsWith("<?")) {
            size_t end = find("?>", 2);
            if (end == std::string::npos)
                return fail(kIncomplete);
            token.kind = XmlToken::Kind::Declaration;
            token.text.assign(text_ + at_ + 2, end - 2 - (at_ + 2));
            at_ = end;
            return kToken;
        }
        if (startsWith("<!")) {
            // A DOCTYPE (or another markup declaration): up to the '>' that
            // closes it, past an internal subset in brackets.
            int depth = 0;
            size_t i = at_ + 2;
            for (; i < length_; ++i) {
                if (text_[i] == '[')
                    depth++;
                else if (text_[i] == ']' && depth > 0)
                    depth--;
                else if (text_[i] == '>' && depth == 0)
                    break;
            }
            if (i >= length_)
                return fail(kIncomplete);
            token.kind = XmlToken::Kind::Doctype;
            token.text.assign(text_ + at_ + 2, i - (at_ + 2));
            at_ = i + 1;
            return kToken;
        }
        return tag(token);
    }
}

XmlTokenizer::Result XmlTokenizer::tag(XmlToken& token) {
    size_t i = at_ + 1;
    bool end = i < length_ && text_[i] == '/';
    if (end)
        i++;
    size_t nameStart = i;
    while (i < length_ && !isNameEnd(text_[i]))
        i++;
    if (i >= length_)
        return fail(kIncomplete);
    if (i == nameStart)
        return fail(kMalformed);
    token.name.assign(text_ + nameStart, i - nameStart);
    for (;;) {
        while (i < length_ && isXmlBlank(text_[i]))
            i++;
        if (i >= length_)
            return fail(kIncomplete);
        char c = text_[i];
        if (c == '>') {
            token.kind = end ? XmlToken::Kind::EndTag : XmlToken::Kind::StartTag;
            at_ = i + 1;
            return kToken;
        }
        if (c == '/') {
            if (i + 1 >= length_)
                return fail(kIncomplete);
            if (end || text_[i + 1] != '>')
                return fail(kMalformed);
            token.kind = XmlToken::Kind::EmptyTag;
            at_ = i + 2;
            return kToken;
        }
        if (end)
            return fail(kMalformed);
        size_t attributeStart = i;
        while (i < length_ && !isNameEnd(text_[i]))
            i++;
        if (i >= length_)
            return fail(kIncomplete);
        if (i == attributeStart)
            return fail(kMalformed);
        std::string attributeName(text_ + attributeStart, i - attributeStart);
        while (i < length_ && isXmlBlank(text_[i]))
            i++;
        if (i >= length_)
            return fail(kIncomplete);
        if (text_[i] != '=')
            return fail(kMalformed);
        i++;
        while (i < length_ && isXmlBlank(text_[i]))
            i++;
        if (i >= length_)
            return fail(kIncomplete);
        char quote = text_[i];
        if (quote != '"' && quote != '\'')
            return fail(kMalformed);
        size_t valueStart = ++i;
        while (i < length_ && text_[i] != quote)
            i++;
        if (i >= length_)
            return fail(kIncomplete);
        token.attributes.emplace_back(std::move(attributeName), decodeXmlEntities(text_ + valueStart, i - valueStart));
        i++;
    }
}

}  // namespace tuvo
