// IP address literals: IPv4 and IPv6 recognised by the player itself,
// classified, and written back in one canonical text so that two spellings
// of an address compare equal in security decisions and policy lookups.
#pragma once

#include <cstdint>

namespace tuvo {

class ParsedURL;
class ZarvelString;

class ParsedIPAddress {
public:
    enum Kind : int32_t {
        kIPv4 = 1,
        kIPv6 = 2,
        kNone = 3,
    };
    // Whether an IPv6 literal must be enclosed in brackets.
    enum class Brackets { Required, Forbidden };

    void clear();
    // IPv6 first, then IPv4; false (and cleared) when the text is neither.
    bool parse(const char* text, Brackets brackets);
    bool parse(const char* text, const char* end, Brackets brackets);

    Kind kind() const { return kind_; }
    const uint8_t* bytes() const { return bytes_; }
    bool isLoopback() const;
    bool isUnspecified() const;
    bool isIPv4Compatible() const;
    bool isLinkLocal() const;
    bool isPrivateOrLinkLocal() const;
    // Dotted decimal; IPv6 always in brackets, without zero compression
    // except the special forms (::, ::1, ::ffff:a.b.c.d, ::a.b.c.d).
    ZarvelString toText() const;

private:
    bool parseIPv4(const char* text, const char* end, uint8_t* out);
    bool parseIPv6(const char* text, const char* end, Brackets brackets);

    uint8_t bytes_[16] = {};
    Kind kind_ = kNone;
};

// Rewrites the host of an http, https, ftp or xmlsocket URL text that is an
// IP literal into its canonical text; false (text unchanged) otherwise.
bool canonicalizeIPLiteralHost(ZarvelString& fullURL);

// "http://" followed by the canonical host (an IP literal) or the host as
// it is; a host text with a ':' not behind a '[' is left alone. Returns
// whether it replaced the text.
bool hostToHttpURL(ZarvelString& host);

}  // namespace tuvo
