/*
 * Turns the URL text of a script into the text a web view loads, keeping no state between calls.
 * webViewLoadText returns early for text that may stay as it is; otherwise it has escapeWebViewURL
 * rebuild the URL, at most twice, the second time encoding '%' as well. isWellFormedUrlText judges
 * both the input and the first result.
 */
#include "player/api/media/WebViewUrl.h"

#include <cctype>
#include <cstring>

#include "player/net/IdnaHost.h"
#include "vm/core/UtfConversions.h"

namespace tuvo {

namespace {

// The range test comes first because the cast keeps only the low byte: U+0141 would otherwise pass
// as 'A'.
bool isHex(char16_t c) { return c < 0x80 && std::isxdigit(static_cast<unsigned char>(c)); }

bool isUrlCharacter(char16_t c) {
    return c < 0x80 && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~:/?#[]@!$&'()*+,;=", int(c)));
}

// What a query may hold unescaped.
bool isQueryCharacter(char16_t c) {
    // Zero is excluded because strchr would match it against the string's terminator.
    return c < 0x80 && c != 0 && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!$&'()*+,-./:;=?@_~", int(c)));
}

// Each UTF-8 byte becomes one escape: U+00E9 is the bytes C3 A9 and is written as %C3%A9.
void appendPercentEncoded(std::u16string& out, uint32_t codePoint) {
    uint8_t bytes[6];
    int n = encodeUtf8(codePoint, bytes);
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < n; ++i) {
        out.push_back(u'%');
        out.push_back(char16_t(kDigits[bytes[i] >> 4]));
        out.push_back(char16_t(kDigits[bytes[i] & 15]));
    }
}

std::u16string percentEncoded(const std::u16string& text, const char* keep) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // Neither '%' nor '#' is a query character, so they survive only through keep. Without '%'
        // in it, an existing %20 turns into %2520.
        if (isQueryCharacter(c) || (c < 0x80 && c != 0 && std::strchr(keep, int(c)))) {
            out.push_back(c);
            continue;
        }
        uint32_t codePoint = c;
        // A surrogate pair is joined and its second half skipped by the ++i: D83D DE00 gives
        // 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            codePoint = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            codePoint = 0xFFFD;  // a lone surrogate has no UTF-8
        appendPercentEncoded(out, codePoint);
    }
    return out;
}

std::u16string lowerAscii(const std::u16string& text) {
    std::u16string out = text;
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return out;
}

// The scheme: the text before the first ':' when it reads as one.
std::u16string schemeOf(const std::u16string& url) {
    size_t colon = url.find(u':');
    // The colon must lie at index 1 to 31 and the text must begin with an ASCII letter; otherwise
    // there is no scheme.
    if (colon == std::u16string::npos || colon == 0 || colon >= 32 || url[0] >= 0x80 ||
        !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    for (size_t i = 1; i < colon; ++i) {
        char16_t c = url[i];
        if (c >= 0x80 || (!std::isalnum(static_cast<unsigned char>(c)) && c != u'+' && c != u'-' && c != u'.'))
            return {};
    }
    return lowerAscii(url.substr(0, colon));
}

}  // namespace

bool isWellFormedUrlText(const std::u16string& url) {
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == u'%') {
            // Both digits must lie inside the text: "%41" passes, "%4" does not.
            if (i + 2 >= url.size() || !isHex(url[i + 1]) || !isHex(url[i + 2]))
                return false;
            i += 2;
        } else if (!isUrlCharacter(url[i])) {
            return false;
        }
    }
    return true;
}

std::u16string escapeWebViewURL(const std::u16string& url, const char* keep) {
    size_t schemeEnd = url.find(u"://");
    size_t authorityStart = schemeEnd == std::u16string::npos ? 0 : schemeEnd + 3;
    std::u16string scheme = url.substr(0, authorityStart);
    // The delimiter found here belongs to the tail, so without a path the tail is empty or starts
    // with '?' or '#'.
    size_t tailStart = url.find_first_of(u"/?#", authorityStart);
    if (tailStart == std::u16string::npos)
        tailStart = url.size();
    std::u16string authority = url.substr(authorityStart, tailStart - authorityStart);
    std::u16string tail = percentEncoded(url.substr(tailStart), keep);
    size_t at = authority.find(u'@');
    size_t hostStart = at == std::u16string::npos ? 0 : at + 1;
    size_t portStart = authority.find(u':', hostStart);
    if (portStart == std::u16string::npos)
        portStart = authority.size();
    std::u16string host = authority.substr(hostStart, portStart - hostStart);
    if (!host.empty()) {
        char ascii[kIdnaOutputBytes];
        // length goes in as the buffer's capacity and comes back as the number of characters
        // written.
        int32_t length = kIdnaOutputBytes, error = 0;
        if (idnaToASCII(host.data(), int32_t(host.size()), ascii, &length, &error) == kIdnaOk)
            host.assign(ascii, ascii + length);
    }
    return scheme + authority.substr(0, hostStart) + host + authority.substr(portStart) + tail;
}

std::u16string webViewLoadText(const std::u16string& url) {
    if (url.empty() || url[0] == u'/')
        return url;
    std::u16string scheme = schemeOf(url);
    if (scheme == u"file" || scheme == u"javascript" || isWellFormedUrlText(url))
        return url;
    // Keeping '%' preserves escapes already there: "x/a b%20c" becomes "x/a%20b%20c". For "x/50%
    // off" it gives "x/50%%20off", which is not well formed, so the last step yields
    // "x/50%25%20off".
    std::u16string escaped = escapeWebViewURL(url, "%#");
    if (isWellFormedUrlText(escaped))
        return escaped;
    return escapeWebViewURL(url, "#");
}

}  // namespace tuvo
