#include "player/base/UrlEncodedVariables.h"

#include <cstring>

#include "player/base/CStringHelpers.h"

namespace tuvo {

namespace {

std::string decodePiece(const char* p, const char* end, int swfVersion) {
    std::string bytes;
    while (p < end)
        p = decodeUrlChar(p, end, bytes);
    if (swfVersion >= 6)
        return bytes;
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

}  // namespace

const char* decodeUrlChar(const char* p, const char* end, std::string& out) {
    if (*p == '+') {
        out += ' ';
        return p + 1;
    }
    if (*p == '%' && end - p >= 3) {
        int32_t hi = hexValue(uint8_t(p[1])), lo = hexValue(uint8_t(p[2]));
        if (hi >= 0 && lo >= 0) {
            out += char(hi << 4 | lo);
            return p + 3;
        }
    }
    out += *p;
    return p + 1;
}

std::vector<UrlVariable> parseUrlEncodedVariables(const char* text, size_t length, int swfVersion) {
    std::vector<UrlVariable> out;
    const char* p = text;
    const char* end = text ? text + length : text;
    while (p && p < end) {
        const char* pieceEnd = static_cast<const char*>(std::memchr(p, '&', size_t(end - p)));
        if (!pieceEnd)
            pieceEnd = end;
        if (pieceEnd > p) {
            const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(pieceEnd - p)));
            const char* nameEnd = eq ? eq : pieceEnd;
            out.push_back({decodePiece(p, nameEnd, swfVersion),
                           eq ? decodePiece(eq + 1, pieceEnd, swfVersion) : std::string()});
        }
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
