#include "player/security/UrlClassification.h"

#include <cctype>
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedIPAddress.h"
#include "player/base/ParsedURL.h"
#include "player/base/PlatformText.h"

namespace tuvo {

namespace {

const char* const kNetworkSchemes[] = {"http://", "https://", "ftp://", "rtmp://"};

// The legacy super-domain of a host: the host without its first label when
// it holds at least two dots besides its trailing ones; a '%' keeps it whole.
ZarvelString legacyDomainOfHost(const ZarvelString& host) {
    const char* h = host.c_str();
    int32_t n = host.length();
    int32_t trailing = 0;
    while (trailing < n && h[n - 1 - trailing] == '.')
        ++trailing;
    if (trailing == n)
        trailing = n;  // a host of dots only counts all of them
    int32_t dots = 0;
    for (int32_t i = n - 1; i >= 0; --i) {
        if (h[i] == '%')
            return host;
        if (h[i] == '.')
            ++dots;
    }
    if (dots - trailing >= 2) {
        const char* first = std::strchr(h, '.');
        return ZarvelString(first + 1);
    }
    return host;
}

ZarvelString domainOfNetworkUrl(const char* url, DomainMatching matching) {
    ParsedURL parsed(url, nullptr, ParsedURL::Resolve::No);
    ZarvelString host = parsed.host();
    ParsedIPAddress address;
    if (address.parse(host.c_str(), ParsedIPAddress::Brackets::Required) ||
        address.parse(host.c_str(), ParsedIPAddress::Brackets::Forbidden))
        return address.toText();
    if (matching == DomainMatching::Exact)
        return host;
    return legacyDomainOfHost(host);
}

}  // namespace

ZarvelString securityDomainOfUrl(const char* url, DomainMatching matching) {
    if (!url)
        return ZarvelString();
    if (isNetworkSchemeUrl(url))
        return domainOfNetworkUrl(url, matching);
    if (const char* rest = skipSpaceAndPrefixNoCase(url, "xmlsocket://")) {
        ZarvelString http;
        http.format("http://%s/", rest);
        return domainOfNetworkUrl(http.c_str(), matching);
    }
    ParsedURL parsed(url, nullptr, ParsedURL::Resolve::No);
    if (parsed.kind() == ParsedURL::kNetworkPath) {
        ZarvelString http;
        http.format("http://%s/", parsed.host().c_str());
        return domainOfNetworkUrl(http.c_str(), matching);
    }
    return ZarvelString(url);
}

bool isNetworkSchemeUrl(const char* url) {
    for (const char* s : kNetworkSchemes)
        if (skipSpaceAndPrefixNoCase(url, s))
            return true;
    return false;
}

bool isAsfunctionUrl(const char* url) {
    while (*url == ' ' || *url == '\t' || *url == '\r' || *url == '\n')
        ++url;
    return skipPrefixNoCase(url, "asfunction:") != nullptr;
}

bool isScriptingUrl(const char* url) {
    if (!url)
        return false;
    const char* p = url;
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* w : {"pcast:", "feed:", "jar:", "mhtml:", "blob:"})
            if (const char* r = skipSpaceAndPrefixNoCase(p, w)) {
                p = r;
                stripped = true;
            }
    }
    const char* colon = std::strchr(p, ':');
    if (!colon)
        return false;
    // The scheme reduced to its letters and digits, so that embedded blanks
    // or control characters cannot hide it.
    ZarvelString scheme;
    scheme.assign(nullptr, 0);
    for (const char* c = p; c < colon; ++c)
        if (std::isalnum(uint8_t(*c)))
            scheme.appendChar(*c);
    int32_t n = scheme.length();
    if (n >= 6 && compareNoCaseAsciiN(scheme.c_str() + n - 6, "script", 6) == 0)
        return true;
    return skipPrefixNoCase(scheme.c_str(), "data") || skipPrefixNoCase(scheme.c_str(), "fscommand");
}

bool isSameWindowTarget(const char* windowName) {
    if (!windowName)
        return false;
    return !*windowName || equalsNoCaseAscii(windowName, "_self") || equalsNoCaseAscii(windowName, "_parent") ||
           equalsNoCaseAscii(windowName, "_top");
}

bool isPortAllowed(int32_t port, int32_t urlKind) {
    static const int32_t kRestricted[] = {1,   7,   9,   11,  13,  15,  17,  19,  20,  21,  22,  23,  25,  37,  42,
                                          43,  53,  77,  79,  87,  95,  101, 102, 103, 104, 109, 110, 111, 113, 115,
                                          117, 119, 123, 135, 139, 143, 179, 389, 465, 512, 513, 514, 515, 526, 530,
                                          531, 532, 540, 556, 563, 587, 601, 636, 993, 995, 2049, 4045, 6000};
    static_assert(sizeof kRestricted / sizeof kRestricted[0] == 58);
    if (urlKind != ParsedURL::kHttp && urlKind != ParsedURL::kFtp)
        return true;
    if (urlKind == ParsedURL::kFtp && (port == 20 || port == 21))
        return true;
    for (int32_t p : kRestricted)
        if (p == port)
            return false;
    return true;
}

bool endsWithDotUrl(const char* path) {
    if (!path)
        return false;
    size_t n = std::strcspn(path, "#?");
    return n >= 4 && compareNoCaseAsciiN(path + n - 4, ".url", 4) == 0;
}

ZarvelString normalizeUrlForCompare(const char* url) {
    ZarvelString out;
    out.assign(nullptr, 0);
    if (!url)
        return out;
    for (const char* p = url; *p;) {
        uint8_t byte;
        if (*p == '%' && decodeHexPair(p + 1, &byte) == 2) {
            out.appendChar(char(byte));
            p += 3;
        } else if (*p == '+') {
            out.appendChar(' ');
            ++p;
        } else {
            int32_t n = uint8_t(*p) >= 0xC0 ? utf8SequenceLength(uint8_t(*p)) : 1;
            int32_t k = 0;
            while (k < (n ? n : 1) && p[k])
                ++k;
            out.appendBytes(p, k);
            p += k;
        }
    }
    if (out.length() && out[out.length() - 1] == '/')
        out.truncate(out.length() - 1);
    ParsedURL parsed(out.c_str(), nullptr, ParsedURL::Resolve::No);
    const char* t = out.c_str();
    bool http = skipPrefixNoCase(t, "http:") && parsed.port() == 80 && std::strstr(t, ":80");
    bool https = skipPrefixNoCase(t, "https:") && parsed.port() == 443 && std::strstr(t, ":443");
    if (http || https) {
        ZarvelString rebuilt(http ? "http://" : "https://");
        rebuilt.append(parsed.host());
        rebuilt.append(parsed.path());
        return rebuilt;
    }
    return out;
}

bool urlsDifferAfterUnescape(const char* a, const char* b) {
    ZarvelString x = normalizeUrlForCompare(a), y = normalizeUrlForCompare(b);
    return !equalsNoCaseAscii(x.c_str(), y.c_str());
}

ZarvelString schemeOf(const char* url) {
    const char* colon = url ? std::strchr(url, ':') : nullptr;
    if (!colon || colon == url)
        return ZarvelString("http:");
    for (const char* p = url; p < colon; ++p)
        if (!std::isalpha(uint8_t(*p)) && *p != '+' && *p != '-')
            return ZarvelString("http:");
    return ZarvelString(url, int32_t(colon - url + 1));
}

bool urlHasScheme(const char* url) {
    if (!url || !std::isalpha(uint8_t(url[0])))
        return false;
    const char* p = url + 1;
    while (std::isalnum(uint8_t(*p)) || *p == '+' || *p == '.' || *p == '-')
        ++p;
    return *p == ':' && p - url >= 2;
}

}  // namespace tuvo
