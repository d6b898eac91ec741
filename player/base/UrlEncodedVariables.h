// URL-encoded variables: the "name=value&name=value" text of a movie URL's
// query string, of the host's movie variables and of a variables load,
// split into pairs and decoded the way content sees them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tuvo {

struct UrlVariable {
    std::string name;
    std::string value;
};

// Appends the one URL-decoded character at p (p < end) to out and returns
// the position after it: '+' is a blank, "%XX" the byte XX (a '%' without
// two hex digits stands for itself), any other byte itself (so multi-byte
// sequences pass as they are).
const char* decodeUrlChar(const char* p, const char* end, std::string& out);

// The pairs of text in order, each name and value decoded: pieces are
// separated by '&'; a piece's name runs to its first '=' (a piece without
// one is a name with the empty value); empty pieces are skipped. Decoded
// bytes are UTF-8 from SWF 6 on; older content's are Latin-1 and come out
// as UTF-8.
std::vector<UrlVariable> parseUrlEncodedVariables(const char* text, size_t length, int swfVersion);

// The query string of a URL: from the first '?' up to '#' or the end
// (empty without a '?' before any '#').
std::string urlQueryString(const std::string& url);

}  // namespace tuvo
