#include "player/base/ParsedIPAddress.h"

#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/base/ZarvelString.h"

namespace tuvo {

void ParsedIPAddress::clear() {
    std::memset(bytes_, 0, sizeof bytes_);
    kind_ = kNone;
}

bool ParsedIPAddress::parse(const char* text, Brackets brackets) {
    if (!text)
        return parse(nullptr, nullptr, brackets);
    return parse(text, text + std::strlen(text), brackets);
}

bool ParsedIPAddress::parse(const char* text, const char* end, Brackets brackets) {
    clear();
    if (!text || text == end)
        return false;
    if (parseIPv6(text, end, brackets)) {
        kind_ = kIPv6;
        return true;
    }
    clear();
    uint8_t v4[4];
    if (parseIPv4(text, end, v4)) {
        std::memcpy(bytes_, v4, 4);
        kind_ = kIPv4;
        return true;
    }
    clear();
    return false;
}

bool ParsedIPAddress::parseIPv4(const char* text, const char* end, uint8_t* out) {
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (p == end || *p < '0' || *p > '9')
            return false;
        uint32_t v = 0;
        while (p != end && *p >= '0' && *p <= '9') {
            v = v * 10 + uint32_t(*p - '0');
            if (v > 255)
                return false;
            ++p;
        }
        out[part] = uint8_t(v);
        if (part < 3) {
            if (p == end || *p != '.')
                return false;
            ++p;
        }
    }
    return p == end;
}

bool ParsedIPAddress::parseIPv6(const char* text, const char* end, Brackets brackets) {
    if (brackets == Brackets::Required) {
        if (end - text < 2 || text[0] != '[' || end[-1] != ']')
            return false;
        ++text;
        --end;
    } else if (end[-1] == ']') {
        return false;
    }
    if (text == end)
        return false;
    // The text splits at its one "::" (if any) into a head and a tail, each a
    // ':'-separated list of groups; the last group of the text may be an
    // IPv4 tail.
    const char* dc = nullptr;
    for (const char* p = text; p + 1 < end; ++p)
        if (p[0] == ':' && p[1] == ':') {
            if (dc)
                return false;  // a second double colon
            dc = p;
            ++p;
        }
    struct Part {
        const char* begin;
        const char* end;
    };
    auto split = [&](const char* b, const char* e, Part* parts, int* n) {
        *n = 0;
        if (b == e)
            return true;
        const char* start = b;
        for (const char* p = b;; ++p) {
            if (p == e || *p == ':') {
                if (p == start || *n >= 9)
                    return false;  // an empty group (a stray ':')
                parts[(*n)++] = {start, p};
                if (p == e)
                    return true;
                start = p + 1;
                if (start == e)
                    return false;  // a trailing ':'
            }
        }
    };
    Part head[9], tail[9];
    int nh = 0, nt = 0;
    if (!split(text, dc ? dc : end, head, &nh) || (dc && !split(dc + 2, end, tail, &nt)))
        return false;
    int tokens = nh + nt + (dc ? 1 : 0);
    if (tokens > 8)
        return false;
    uint8_t headBytes[16], tailBytes[16];
    int hb = 0, tb = 0;
    auto group = [&](const Part& g, uint8_t* out, int* at, bool last) {
        if (std::memchr(g.begin, '.', size_t(g.end - g.begin))) {
            if (!last || tokens == 1 || (&g == &head[0] && !dc))
                return false;
            if (*at + 4 > 16 || !parseIPv4(g.begin, g.end, out + *at))
                return false;
            *at += 4;
            return true;
        }
        if (g.end - g.begin > 4)
            return false;
        uint32_t v = 0;
        for (const char* d = g.begin; d != g.end; ++d) {
            int32_t h = hexValue(uint8_t(*d));
            if (h < 0)
                return false;
            v = v * 16 + uint32_t(h);
        }
        if (*at + 2 > 16)
            return false;
        out[(*at)++] = uint8_t(v >> 8);
        out[(*at)++] = uint8_t(v);
        return true;
    };
    for (int i = 0; i < nh; ++i)
        if (!group(head[i], headBytes, &hb, !dc && i == nh - 1))
            return false;
    for (int i = 0; i < nt; ++i)
        if (!group(tail[i], tailBytes, &tb, i == nt - 1))
            return false;
    int total = hb + tb + (dc ? 2 : 0);
    if (total > 16 || (!dc && total != 16))
        return false;
    std::memset(bytes_, 0, sizeof bytes_);
    std::memcpy(bytes_, headBytes, size_t(hb));
    std::memcpy(bytes_ + 16 - tb, tailBytes, size_t(tb));
    return true;
}

bool ParsedIPAddress::isLoopback() const {
    if (kind_ == kIPv4)
        return bytes_[0] == 127 && bytes_[1] == 0 && bytes_[2] == 0 && bytes_[3] == 1;
    if (kind_ == kIPv6) {
        for (int i = 0; i < 15; ++i)
            if (bytes_[i])
                return false;
        return bytes_[15] == 1;
    }
    return false;
}

bool ParsedIPAddress::isUnspecified() const {
    if (kind_ == kNone)
        return false;
    int n = kind_ == kIPv4 ? 4 : 16;
    for (int i = 0; i < n; ++i)
        if (bytes_[i])
            return false;
    return true;
}

bool ParsedIPAddress::isIPv4Compatible() const {
    if (kind_ != kIPv6 || isLoopback() || isUnspecified())
        return false;
    for (int i = 0; i < 12; ++i)
        if (bytes_[i])
            return false;
    return true;
}

bool ParsedIPAddress::isLinkLocal() const {
    if (kind_ == kIPv4)
        return bytes_[0] == 169 && bytes_[1] == 254;
    if (kind_ == kIPv6)
        return bytes_[0] == 0xfe && (bytes_[1] & 0xc0) == 0x80;
    return false;
}

bool ParsedIPAddress::isPrivateOrLinkLocal() const {
    if (isLinkLocal())
        return true;
    if (kind_ == kIPv4)
        return bytes_[0] == 10 || (bytes_[0] == 172 && (bytes_[1] & 0xf0) == 16) ||
               (bytes_[0] == 192 && bytes_[1] == 168);
    if (kind_ == kIPv6)
        return bytes_[0] == 0xfe && (bytes_[1] & 0xc0) == 0xc0;
    return false;
}

ZarvelString ParsedIPAddress::toText() const {
    ZarvelString s;
    s.assign(nullptr, 0);
    auto dotted = [&](const uint8_t* b) {
        for (int i = 0; i < 4; ++i) {
            if (i)
                s.appendChar('.');
            s.appendInteger(b[i], 10);
        }
    };
    if (kind_ == kIPv4) {
        dotted(bytes_);
    } else if (kind_ == kIPv6) {
        s.appendChar('[');
        bool zeroTen = true;
        for (int i = 0; i < 10; ++i)
            if (bytes_[i])
                zeroTen = false;
        if (isUnspecified()) {
            s.append("::");
        } else if (isLoopback()) {
            s.append("::1");
        } else if (zeroTen && bytes_[10] == 0xff && bytes_[11] == 0xff) {
            s.append("::ffff:");
            dotted(bytes_ + 12);
        } else if (isIPv4Compatible()) {
            s.append("::");
            dotted(bytes_ + 12);
        } else {
            for (int g = 0; g < 8; ++g) {
                if (g)
                    s.appendChar(':');
                s.appendInteger((bytes_[2 * g] << 8) | bytes_[2 * g + 1], 16);
            }
        }
        s.appendChar(']');
    }
    return s;
}

bool canonicalizeIPLiteralHost(ZarvelString& fullURL) {
    static const char* const kSchemes[] = {"http://", "https://", "ftp://", "xmlsocket://"};
    const char* text = fullURL.c_str();
    const char* rest = nullptr;
    const char* scheme = nullptr;
    for (const char* s : kSchemes)
        if ((rest = skipSpaceAndPrefixNoCase(text, s))) {
            scheme = s;
            break;
        }
    if (!rest)
        return false;
    HostPort hp = splitHostPort(rest);
    if (!hp.rest && hp.hostBegin == hp.hostEnd)
        return false;  // a '[' without ']'
    ParsedIPAddress address;
    if (!address.parse(hp.hostBegin, hp.hostEnd, ParsedIPAddress::Brackets::Required))
        return false;
    ZarvelString rebuilt;
    rebuilt.assign(scheme, -1);
    rebuilt.append(address.toText());
    if (hp.port >= 0 && hp.port < 65536) {
        rebuilt.appendChar(':');
        rebuilt.appendInteger(hp.port, 10);
    }
    if (hp.rest)
        rebuilt.append(hp.rest);
    fullURL = std::move(rebuilt);
    return true;
}

bool hostToHttpURL(ZarvelString& host) {
    const char* text = host.c_str();
    const char* colon = std::strchr(text, ':');
    const char* bracket = std::strchr(text, '[');
    if (colon && (!bracket || bracket > colon))
        return false;
    ParsedIPAddress address;
    ZarvelString out;
    out.assign("http://", -1);
    if (address.parse(text, ParsedIPAddress::Brackets::Required) ||
        address.parse(text, ParsedIPAddress::Brackets::Forbidden))
        out.append(address.toText());
    else
        out.append(text);
    host = std::move(out);
    return true;
}

}  // namespace tuvo
