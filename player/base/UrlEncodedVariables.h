// URL-encoded variables: the "name=value&name=value" text of a movie URL's
// query string, of the host's movie variables and of a variables load,
// split into pairs and decoded the way content sees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

struct UrlVariable {
    std::string name;
    std::string value;
};

// How a list is decoded.
struct UrlDecodeOptions {
    // The SWF version of the content the variables are for: from 6 on
    // decoded bytes are UTF-8 (older content's are Latin-1, given out as
    // UTF-8), and above 8 an escaped NUL stays escaped.
    int32_t swfVersion = 6;
    // Decoded bytes are in the system code page, not UTF-8 (SWF 6 on).
    bool useCodepage = false;
    // Look for "useCodepage=true" in the text only when it has escapes.
    bool searchOnlyEscaped = false;
    // Escaped '%', '&', '+' and '=' stay escaped and '+' stays '+'.
    bool keepEscapes = false;
    // A '#' ends the list.
    bool stopAtHash = false;
    // An escaped NUL stays escaped whatever the version.
    bool keepNul = false;
    // A run of escapes is one run of code-page bytes, converted to UTF-8
    // together.
    bool collectMultibyte = false;
};

// Appends the decoded character at p (p < end) to out and returns the
// position after it. '+' is a blank. "%XX" (either case) is the byte XX; a
// '%' with fewer than two hex digits is dropped with the characters it
// examined (never past end). From SWF 6 on without the code page a UTF-8
// lead byte is copied with its continuation bytes. Any other byte is
// itself.
const char* decodeUrlChar(const char* p, const char* end, std::string& out, const UrlDecodeOptions& options);
inline const char* decodeUrlChar(const char* p, const char* end, std::string& out) {
    return decodeUrlChar(p, end, out, UrlDecodeOptions{});
}

// Whether a "useCodepage=true" (ASCII case ignored) in the text switches
// its list to the code page (see UrlDecodeOptions::searchOnlyEscaped).
bool asksForCodepage(const char* text, size_t length, const UrlDecodeOptions& options);
// Whether the text carries a "clicktag" variable (ASCII case ignored): at
// its start, or right after '&' or ';'.
bool mentionsClickTag(const char* text, size_t length);

// The pairs of text in order, each name and value decoded to UTF-8: pieces
// are separated by '&' (and end at a '#' with stopAtHash); a piece's name
// runs to its first '=' (a piece without one is a name with the empty
// value); a piece whose decoded name is empty is skipped. A
// "useCodepage=true" in the text switches on the code page for the whole
// list (asksForCodepage).
std::vector<UrlVariable> parseUrlEncodedVariables(const char* text, size_t length, UrlDecodeOptions options);
inline std::vector<UrlVariable> parseUrlEncodedVariables(const char* text, size_t length, int32_t swfVersion) {
    UrlDecodeOptions options;
    options.swfVersion = swfVersion;
    return parseUrlEncodedVariables(text, length, options);
}

// The query string of a URL: from the first '?' up to '#' or the end
// (empty without a '?' before any '#').
std::string urlQueryString(const std::string& url);

}  // namespace tuvo
