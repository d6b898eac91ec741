#include "player/base/ParsedURL.h"

#include <cctype>
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/LegacyNumberFormat.h"
#include "player/base/ParsedIPAddress.h"
#include "player/base/PlatformFileSystem.h"
#include "player/base/PlatformText.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

HostPort splitHostPort(const char* text) {
    HostPort hp;
    const char* p = text;
    if (*p == '[') {
        const char* close = std::strchr(p, ']');
        if (!close) {
            hp.hostBegin = hp.hostEnd = text;
            return hp;  // rest null: an unclosed '['
        }
        p = close;
    }
    while (*p && *p != ':' && *p != '/')
        ++p;
    hp.hostBegin = text;
    hp.hostEnd = p;
    if (*p == ':') {
        ++p;
        int64_t v = 0;
        while (*p >= '0' && *p <= '9') {
            if (v < 0x7FFFFFFF)
                v = v * 10 + (*p - '0');
            ++p;
        }
        hp.port = int32_t(v > 0x7FFFFFFF ? 0x7FFFFFFF : v);
    }
    hp.rest = p;
    return hp;
}

namespace {

// Skips one or two '/'.
const char* skipSlashes(const char* p) {
    if (*p == '/')
        ++p;
    if (*p == '/')
        ++p;
    return p;
}

bool isSlashOrBackslash(char c) { return c == '/' || c == '\\'; }

}  // namespace

void ParsedURL::reset() {
    fullURL_.clear();
    host_.clear();
    hostNoUserInfo_.clear();
    path_.clear();
    port_ = portNoUserInfo_ = 80;
    kind_ = kFile;
    converted_ = false;
}

void ParsedURL::setResolved(const char* text, const ParsedURL* base, Resolve resolve) {
    reset();
    if (base)
        kind_ = base->kind_;
    if (base && resolve == Resolve::Yes)
        fullURL_ = resolveRelativeURL(base->text(), text ? text : "", base->isHierarchical());
    else
        fullURL_.assign(text ? text : "", -1);
    canonicalizeIPLiteralHost(fullURL_);
    parse();
}

void ParsedURL::setFromPathOrURL(const char* text, PathBytes bytes, QueryChars query) {
    reset();
    fullURL_ = pathToURLText(text ? text : "", bytes, query);
    parse();
}

void ParsedURL::parse() {
    host_.assign(nullptr, 0);
    path_.assign(nullptr, 0);
    port_ = portNoUserInfo_ = 80;
    if (!fullURL_.hasBuffer())
        fullURL_.assign(nullptr, 0);
    const char* s = fullURL_.c_str();
    bool blob = false;
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* w : {"pcast:", "feed:", "jar:", "mhtml:", "blob:"})
            if (const char* r = skipSpaceAndPrefixNoCase(s, w)) {
                if (w[0] == 'b')
                    blob = true;
                s = r;
                stripped = true;
            }
    }
    if (const char* r = skipSpaceAndPrefixNoCase(s, "file://")) {
        kind_ = kFile;
        const char* pathStart = r;
        if (*r == '[') {
            const char* close = std::strchr(r, ']');
            pathStart = close && close[1] == '/' ? close + 1 : r;
        } else {
            const char* p = r;
            while (*p && *p != '/' && *p != ':' && *p != '\\' && *p != '|')
                ++p;
            pathStart = *p == '/' ? p : r;
        }
        if (pathStart[0] == '/' && pathStart[1] != '/')
            ++pathStart;
        bool firstBar = true;
        for (const char* p = pathStart; *p;) {
            uint8_t c = uint8_t(*p);
            if (isDoubleByteLeadByte(c) && uint8_t(p[1]) >= '@') {
                path_.appendBytes(p, 2);
                p += 2;
                continue;
            }
            if (c == '|' && firstBar) {
                firstBar = false;
                path_.appendChar(':');
            } else if (c == '%') {
                uint8_t byte;
                if (decodeHexPair(p + 1, &byte) != 2)
                    break;
                path_.appendChar(char(byte));
                p += 3;
                continue;
            } else if (c == '/') {
                path_.appendChar(':');
            } else {
                path_.appendChar(char(c));
            }
            ++p;
        }
        return;
    }
    const char* t = s;
    while (*t == ' ' || *t == '\t' || *t == '\r' || *t == '\n')
        ++t;
    const char* rest = nullptr;
    bool network = true;
    if ((rest = skipPrefixNoCase(t, "http:")) || (blob && (rest = skipPrefixNoCase(t, "http%3a")))) {
        kind_ = kHttp;
        rest = skipSlashes(rest);
    } else if ((rest = skipPrefixNoCase(t, "https:")) || (blob && (rest = skipPrefixNoCase(t, "https%3a")))) {
        kind_ = kHttp;
        port_ = portNoUserInfo_ = 443;
        rest = skipSlashes(rest);
    } else if ((rest = skipPrefixNoCase(t, "rtmp:")) || (rest = skipPrefixNoCase(t, "rtmpt:")) ||
               (rest = skipPrefixNoCase(t, "rtmps:")) || (rest = skipPrefixNoCase(t, "rtmfp:"))) {
        kind_ = kRtmp;
        port_ = portNoUserInfo_ = -1;
        rest = skipSlashes(rest);
    } else if ((rest = skipPrefixNoCase(t, "app:/")) || (rest = skipPrefixNoCase(t, "app-storage:/"))) {
        kind_ = (t[3] == ':') ? kApp : kAppStorage;
        port_ = -1;
        if (*rest != '/') {
            host_.assign(nullptr, 0);
            path_.assign(rest, -1);
            return;
        }
        ++rest;
        // app://host/...: "localhost" names the bundle itself; any other
        // host is read as the first segment of the path.
        HostPort hp = splitHostPort(rest);
        const char* after = hp.rest ? hp.rest : rest;
        if (*after == '/')
            ++after;
        size_t hostLength = size_t(hp.hostEnd - hp.hostBegin);
        if (hostLength && !(hostLength == 9 && compareNoCaseAsciiN(hp.hostBegin, "localhost", 9) == 0))
            path_.assign(rest, -1);
        else
            path_.assign(after, -1);
        host_.assign(nullptr, 0);
        return;
    } else if ((rest = skipPrefixNoCase(t, "ad://"))) {
        kind_ = kAd;
        port_ = -1;
    } else if ((rest = skipPrefixNoCase(t, "ftp:"))) {
        kind_ = kFtp;
        rest = skipSlashes(rest);
    } else if ((rest = skipPrefixNoCase(t, "ws://"))) {
        kind_ = kWebSocket;
    } else if ((rest = skipPrefixNoCase(t, "wss://"))) {
        kind_ = kWebSocket;
        port_ = portNoUserInfo_ = 443;
    } else {
        network = false;
        path_.assign(s, -1);
    }
    if (network) {
        if (kind_ == kHttp || kind_ == kFtp) {
            const char* hostText = rest;
            const char* at = std::strchr(rest, '@');
            const char* slash = std::strchr(rest, '/');
            const char* hash = std::strchr(rest, '#');
            const char* query = std::strchr(rest, '?');
            if (at && at[1] && (!slash || at < slash) && (!hash || at < hash) && (!query || at < query))
                hostText = at + 1;
            HostPort hp = splitHostPort(hostText);
            hostNoUserInfo_.assign(hp.hostBegin, int32_t(hp.hostEnd - hp.hostBegin));
            portNoUserInfo_ = hp.port;
        } else if (kind_ == kRtmp) {
            portNoUserInfo_ = -1;
        } else if (kind_ == kWebSocket) {
            portNoUserInfo_ = port_ == 443 ? 443 : 80;
        }
        HostPort hp = splitHostPort(rest);
        host_.assign(hp.hostBegin, int32_t(hp.hostEnd - hp.hostBegin));
        if (hp.port != -1)
            port_ = hp.port;
        path_.assign(hp.rest ? hp.rest : rest, -1);
    }
    // Network shares: //server/... or \\server\... outside http.
    const char* p = path_.c_str();
    if (kind_ != kHttp && isSlashOrBackslash(p[0]) && isSlashOrBackslash(p[1])) {
        const char* q = p;
        while (isSlashOrBackslash(*q))
            ++q;
        const char* segment = q;
        while (*q && !isSlashOrBackslash(*q))
            ++q;
        bool nonDot = false, hasDot = false, allDigits = segment != q;
        for (const char* c = segment; c != q; ++c) {
            if (*c != '.')
                nonDot = true;
            if (*c == '.')
                hasDot = true;
            if (*c < '0' || *c > '9')
                allDigits = false;
        }
        if (nonDot && (hasDot || allDigits)) {
            ParsedIPAddress address;
            bool privateAddress = address.parse(segment, q, ParsedIPAddress::Brackets::Required) &&
                                  address.isPrivateOrLinkLocal();
            if (!privateAddress) {
                kind_ = kNetworkPath;
                ZarvelString host(segment, int32_t(q - segment));
                ZarvelString tail(q);
                host_ = std::move(host);
                path_ = std::move(tail);
            }
        }
    }
}

bool ParsedURL::isHierarchical() const {
    if (kind_ == kFile) {
        const char* t = fullURL_.c_str();
        if (skipPrefixNoCase(t, "file://"))
            return true;
        if (std::isalpha(uint8_t(t[0])) && (t[1] == ':' || t[1] == '|'))
            return true;
        return t[0] == '\\' && t[1] == '\\';
    }
    return host_.length() > 0;
}

ZarvelString ParsedURL::requestText() const {
    const char* b = fullURL_.c_str();
    const char* e = b + fullURL_.length();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (b < e && blank(*b))
        ++b;
    while (e > b && blank(e[-1]))
        --e;
    ZarvelString out;
    out.assign(nullptr, 0);
    for (const char* p = b; p < e; ++p) {
        if (*p == ' ')
            out.append("%20");
        else
            out.appendChar(*p);
    }
    return out;
}

ZarvelString resolveRelativeURL(const char* base, const char* ref, bool hierarchical) {
    ZarvelString out;
    size_t nb = std::strlen(base), nr = std::strlen(ref);
    if (uint64_t(nb) + nr + 2 > 0x7FFFFFFEu)
        abortOnTooLargeAllocation();
    // A network-path reference takes the base's scheme.
    if (isSlashOrBackslash(ref[0]) && isSlashOrBackslash(ref[1]) && nb && !skipPrefixNoCase(base, "file:")) {
        const char* p = base;
        while (std::isalnum(uint8_t(*p)) || *p == '+' || *p == '-' || *p == '.')
            ++p;
        if (*p == ':' && p > base) {
            out.assign(base, int32_t(p - base + 1));
            out.append(ref);
            return out;
        }
    }
    if (ref[0] == '\\' && ref[1] == '\\') {
        out.assign(ref, -1);
        return out;
    }
    for (const char* p = ref; *p && *p != '/' && *p != '?'; ++p)
        if (*p == ':') {
            out.assign(ref, -1);  // absolute
            return out;
        }
    ZarvelString copy(base);
    int32_t pathStart = 0;
    bool authority = false;
    if (const char* slashes = std::strstr(copy.c_str(), "//")) {
        authority = true;
        const char* firstSlash = std::strchr(slashes + 2, '/');
        if (!firstSlash) {
            copy.appendChar('/');
            firstSlash = copy.c_str() + copy.length() - 1;
        }
        pathStart = int32_t(firstSlash - copy.c_str()) + 1;
    }
    if (ref[0] == '/') {
        copy.truncate(pathStart);
        out = std::move(copy);
        out.append(authority ? ref + 1 : ref);
        return out;
    }
    if (const char* q = std::strchr(copy.c_str(), '?'))
        copy.truncate(int32_t(q - copy.c_str()));
    const char* r = ref;
    if (hierarchical) {
        const char* last = std::strrchr(copy.c_str() + pathStart, '/');
        copy.truncate(last ? int32_t(last - copy.c_str()) + 1 : pathStart);
        while (r[0] == '.' && r[1] == '.' && r[2] == '/') {
            r += 3;
            int32_t end = copy.length();
            if (end > pathStart && copy[end - 1] == '/')
                --end;
            while (end > pathStart && copy[end - 1] != '/')
                --end;
            copy.truncate(end < pathStart ? pathStart : end);
        }
    } else if (copy.length() && *r && copy[copy.length() - 1] != '/' && r[std::strlen(r) - 1] != '/') {
        copy.appendChar('/');
    }
    out = std::move(copy);
    out.append(r);
    return out;
}

ZarvelString pathToURLText(const char* text, PathBytes bytes, QueryChars query) {
    bool multiByte = bytes == PathBytes::MultiByte;
    bool keepQueryChars = query == QueryChars::Keep;
    static const char* const kUnchanged[] = {"app:/",  "http://", "https://", "ftp://",        "file://",
                                             "mk:@MSITStore:", "Ms-its:", "mhtml:", "wmhtml:", "vnd.ms.wmhtml:",
                                             "etc:",   "ms-help:", "hcp:",    "msencdata:"};
    ZarvelString out;
    for (const char* prefix : kUnchanged)
        if (skipPrefixNoCase(text, prefix)) {
            out.assign(text, -1);
            return out;
        }
    if (!std::strchr(text, ':') && text[0] != '\\') {
        out.assign("file://", -1);
        out.append(text);
        return out;
    }
    out.assign("file:///", -1);
    const char* p = text;
    if (p[0] == '\\' && p[1] == '\\') {
        const char* server = p + 2;
        const char* e = server;
        while (*e && *e != '/' && *e != '\\')
            ++e;
        if (*server == '[' && e > server && e[-1] == ']') {
            out.appendBytes(server, int32_t(e - server));
            p = e;
        } else {
            p = text + 1;
        }
    }
    while (*p) {
        uint8_t c = uint8_t(*p);
        if (multiByte && c >= 0xC0) {
            int32_t n = utf8SequenceLength(c);
            int32_t k = 0;
            while (k < n && p[k])
                ++k;
            out.appendBytes(p, k);
            p += k;
            continue;
        }
        if (!multiByte && isDoubleByteLeadByte(c) && uint8_t(p[1]) > '?') {
            out.appendBytes(p, 2);
            p += 2;
            continue;
        }
        if (c == ':')
            out.appendChar('/');
        else if (std::isalnum(c) || c == '.' || c >= 0x80 || (keepQueryChars && (c == '%' || c == '=' || c == '?')))
            out.appendChar(char(c));
        else {
            char e[3] = {'%', hexDigit(c >> 4), hexDigit(c & 15)};
            out.appendBytes(e, 3);
        }
        ++p;
    }
    return out;
}

bool urlToFilePath(PlatformFileSystem* fileSystem, const char* text, ZarvelString& out, PathCase pathCase,
                   PercentEscapes escapes) {
    bool lowerCase = pathCase == PathCase::Lower;
    bool percentDecode = escapes == PercentEscapes::Decode;
    if (!text || !*text)
        return false;
    ZarvelString url(text);
    if (lowerCase)
        url.toLowerAscii();
    if (const char* r = skipPrefixNoCase(url.c_str(), "file://")) {
        const char* slash = std::strchr(r, '/');
        ZarvelString path;
        path.assign(nullptr, 0);
        for (const char* p = slash ? slash : r + std::strlen(r); *p; ++p) {
            uint8_t byte;
            if (percentDecode && *p == '%' && decodeHexPair(p + 1, &byte) == 2) {
                path.appendChar(char(byte));
                p += 2;
            } else {
                path.appendChar(*p);
            }
        }
        out = std::move(path);
    } else {
        if (!fileSystem || !fileSystem->urlToNativePath(url.c_str(), out))
            return false;
        if (lowerCase)
            out.toLowerAscii();
    }
    if (out.length() > 1 && out[out.length() - 1] == '/')
        out.truncate(out.length() - 1);
    return true;
}

ZarvelString stripDefaultPort(const ParsedURL& url) {
    const char* t = url.text();
    ZarvelString out;
    bool http = skipPrefixNoCase(t, "http:") && url.port() == 80 && std::strstr(t, ":80");
    bool https = skipPrefixNoCase(t, "https:") && url.port() == 443 && std::strstr(t, ":443");
    if (http || https) {
        out.assign(http ? "http://" : "https://", -1);
        out.append(url.host());
        out.append(url.path());
    } else {
        out.assign(t, -1);
    }
    return out;
}

bool climbsAboveRoot(const char* path, ClimbCheck check) {
    bool strict = check == ClimbCheck::Strict;
    if (!path)
        return false;
    int32_t counted = 0;
    const char* p = path;
    while (*p && !(strict && *p == '?')) {
        // One segment: count its dots and other characters.
        int32_t dots = 0, others = 0;
        while (*p && !(strict && *p == '?')) {
            if (*p == '/' || *p == '\\') {
                ++p;
                break;
            }
            if (p[0] == '%' && (p[1] == '2') && (p[2] == 'f' || p[2] == 'F')) {
                p += 3;
                break;
            }
            if (p[0] == '%' && (p[1] == '5') && (p[2] == 'c' || p[2] == 'C')) {
                p += 3;
                break;
            }
            if (const char* r = skipPrefixNoCase(p, "%2e")) {
                ++dots;
                p = r;
            } else if (const char* r2 = skipPrefixNoCase(p, "%u002e")) {
                ++dots;
                p = r2;
            } else if (const char* r3 = skipPrefixNoCase(p, "%c0%ae")) {
                ++dots;
                p = r3;
            } else if (*p == '.') {
                ++dots;
                ++p;
            } else {
                ++others;
                ++p;
            }
        }
        if (others == 0 && dots == 2) {
            if (strict || counted < 2)
                return true;
            --counted;
        } else if (others > 0 || dots > 1) {
            ++counted;
        }
    }
    return false;
}

bool collapseDotDotSegments(const char* text, ZarvelString& out) {
    const char* scheme = std::strstr(text, "://");
    if (!scheme) {
        out.assign(text, -1);
        return true;
    }
    const char* start = scheme + 3;
    const char* query = std::strchr(start, '?');
    const char* end = query ? query : start + std::strlen(start);
    const char* segs[99];
    int32_t lens[99];
    int32_t n = 0;
    const char* p = start;
    while (p <= end && n < 99) {
        const char* q = p;
        while (q < end && *q != '/')
            ++q;
        bool dotdot = (q - p == 2 && p[0] == '.' && p[1] == '.') ||
                      (q - p == 6 && compareNoCaseAsciiN(p, "%2e%2e", 6) == 0);
        if (dotdot) {
            if (n <= 1)
                return false;  // would remove the authority
            --n;
        } else {
            segs[n] = p;
            lens[n] = int32_t(q - p);
            ++n;
        }
        if (q >= end)
            break;
        p = q + 1;
    }
    out.assign(text, int32_t(start - text));
    for (int32_t i = 0; i < n; ++i) {
        if (i)
            out.appendChar('/');
        out.appendBytes(segs[i], lens[i]);
    }
    if (query)
        out.append(query);
    return true;
}

ZarvelString decodeDotAndSlash(const char* text) {
    ZarvelString out;
    out.assign(nullptr, 0);
    for (const char* p = text; *p; ++p) {
        if (p[0] == '%' && p[1] == '2' && (p[2] == 'e' || p[2] == 'E')) {
            out.appendChar('.');
            p += 2;
        } else if (p[0] == '%' && p[1] == '2' && (p[2] == 'f' || p[2] == 'F')) {
            out.appendChar('/');
            p += 2;
        } else {
            out.appendChar(*p);
        }
    }
    return out;
}

bool hasNonAsciiBeforeQuery(const char* text) {
    for (const char* p = text; *p && *p != '?'; ++p)
        if (uint8_t(*p) >= 0x80)
            return true;
    return false;
}

bool ParsedURL::originWithSlash(ParsedURL& out) const {
    if (kind_ != kHttp)
        return false;
    const char* start = text();
    const char* p = start;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9'))
        ++p;
    if (p == start || std::strncmp(p, "://", 3) != 0)
        return false;
    p += 3;
    const char* authority = p;
    while (*p && *p != '/' && *p != '?' && *p != '#')
        ++p;
    if (p == authority)
        return false;
    ZarvelString origin(start, int32_t(p - start));
    origin.appendChar('/');
    out.setResolved(origin.c_str(), nullptr, Resolve::No);
    return true;
}

}  // namespace tuvo
