#include "player/base/UrlEncodedVariables.h"

#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/PlatformText.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Bytes of the system code page as UTF-8; the bytes themselves when the
// platform cannot convert them.
void appendFromCodepage(const std::string& bytes, std::string& out) {
    char* utf8 = convertToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kCodePageSystem);
    if (!utf8) {
        out += bytes;
        return;
    }
    out += utf8;
    systemFree(utf8);
}

bool hasNonAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return true;
    return false;
}

// The escape at p ("%XX", end - p >= 3, both hex) decoded: -1 when it is
// not one, -2 when it stays escaped as it stands.
int32_t escapedByte(const char* p, const char* end, const UrlDecodeOptions& o) {
    if (end - p < 3 || *p != '%')
        return -1;
    int32_t hi = hexValue(uint8_t(p[1])), lo = hexValue(uint8_t(p[2]));
    if (hi < 0 || lo < 0)
        return -1;
    int32_t c = hi << 4 | lo;
    if (c == 0 && (o.swfVersion > 8 || o.keepNul))
        return -2;  // a NUL would end the text
    if (o.keepEscapes && (c == '%' || c == '&' || c == '+' || c == '='))
        return -2;
    return c;
}

std::string decodePiece(const char* p, const char* end, const UrlDecodeOptions& o) {
    std::string bytes;
    while (p < end)
        p = decodeUrlChar(p, end, bytes, o);
    if (o.swfVersion < 6) {
        // Older content's bytes are Latin-1.
        std::string utf8;
        for (unsigned char c : bytes) {
            if (c < 0x80) {
                utf8 += char(c);
            } else {
                utf8 += char(0xc0 | (c >> 6));
                utf8 += char(0x80 | (c & 0x3f));
            }
        }
        return utf8;
    }
    if (!o.useCodepage || !hasNonAscii(bytes))
        return bytes;
    std::string utf8;
    appendFromCodepage(bytes, utf8);
    return utf8;
}

bool startsWithNoCase(const char* p, const char* end, const char* word) {
    for (; *word; ++word, ++p)
        if (p >= end || lowerAscii(uint8_t(*p)) != uint8_t(*word))
            return false;
    return true;
}

}  // namespace

const char* decodeUrlChar(const char* p, const char* end, std::string& out, const UrlDecodeOptions& o) {
    auto c = uint8_t(*p);
    if (o.swfVersion >= 6 && !o.useCodepage && c >= 0x80) {
        // A UTF-8 sequence passes whole; only its continuation bytes are
        // taken with it.
        int32_t length = utf8SequenceLength(c);
        const char* q = p + 1;
        while (q < end && q < p + length && (uint8_t(*q) & 0xc0) == 0x80)
            ++q;
        out.append(p, q);
        return q;
    }
    if (c == '+') {
        out += o.keepEscapes ? '+' : ' ';
        return p + 1;
    }
    if (c != '%') {
        out += char(c);
        return p + 1;
    }
    // A '%' without two hex digits goes with what was looked at.
    if (p + 1 >= end || hexValue(uint8_t(p[1])) < 0)
        return p + 1 >= end ? end : p + 2;
    if (p + 2 >= end || hexValue(uint8_t(p[2])) < 0)
        return p + 2 >= end ? end : p + 3;
    int32_t byte = escapedByte(p, end, o);
    if (byte == -2) {
        out.append(p, 3);
        return p + 3;
    }
    if (!o.collectMultibyte) {
        out += char(byte);
        return p + 3;
    }
    std::string run(1, char(byte));
    p += 3;
    for (int32_t next; (next = escapedByte(p, end, o)) >= 0; p += 3)
        run += char(next);
    appendFromCodepage(run, out);
    return p;
}

bool asksForCodepage(const char* text, size_t length, const UrlDecodeOptions& o) {
    if (!text)
        return false;
    const char* end = text + length;
    if (o.searchOnlyEscaped && !std::memchr(text, '%', length))
        return false;
    for (const char* p = text; p < end; ++p)
        if (startsWithNoCase(p, end, "usecodepage=true"))
            return true;
    return false;
}

bool mentionsClickTag(const char* text, size_t length) {
    if (!text)
        return false;
    const char* end = text + length;
    for (const char* p = text; p < end; ++p)
        if ((p == text || p[-1] == '&' || p[-1] == ';') && startsWithNoCase(p, end, "clicktag"))
            return true;
    return false;
}

std::vector<UrlVariable> parseUrlEncodedVariables(const char* text, size_t length, UrlDecodeOptions options) {
    std::vector<UrlVariable> out;
    if (!text)
        return out;
    if (asksForCodepage(text, length, options))
        options.useCodepage = true;
    const char* p = text;
    const char* end = text + length;
    if (options.stopAtHash)
        if (const void* hash = std::memchr(text, '#', length))
            end = static_cast<const char*>(hash);
    // No escape or UTF-8 sequence holds a raw '&' or '=', so a piece and
    // its name are found before they are decoded.
    while (p < end) {
        const char* pieceEnd = static_cast<const char*>(std::memchr(p, '&', size_t(end - p)));
        if (!pieceEnd)
            pieceEnd = end;
        const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(pieceEnd - p)));
        const char* nameEnd = eq ? eq : pieceEnd;
        std::string name = decodePiece(p, nameEnd, options);
        if (!name.empty())
            out.push_back({std::move(name), eq ? decodePiece(eq + 1, pieceEnd, options) : std::string()});
        p = pieceEnd + 1;
    }
    return out;
}

std::string urlQueryString(const std::string& url) {
    // A '?' inside the fragment starts no query.
    size_t hash = url.find('#');
    size_t q = url.find('?');
    if (q == std::string::npos || q > hash)
        return {};
    return url.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
}

}  // namespace tuvo
