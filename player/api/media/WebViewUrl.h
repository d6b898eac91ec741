// The text a StageWebView hands its engine for a URL: as script wrote it
// when it is a well-formed URL, else escaped the way a browser's address
// bar would: the host in its ASCII form (idnaToASCII), the path, query and
// fragment percent-encoded (UTF-8), scheme, user and port as written.
#pragma once

#include <string>

namespace tuvo {

// The URL the engine is asked to load: file paths, "file:" and
// "javascript:" URLs as written; any other text as written when every
// character belongs in a URL, else escapeWebViewURL leaving '%' and '#'
// alone, and when that is still not well formed, leaving only '#'.
std::u16string webViewLoadText(const std::u16string& url);

// Escapes url: the part after "://" (or all of it) up to the first '/', '?'
// or '#' is the authority, whose host (after a user part ending in '@',
// before a port part from the first ':') becomes its ASCII form, or stays
// as written when it does not convert; from that character on everything
// outside the query characters and `keep` is percent-encoded.
std::u16string escapeWebViewURL(const std::u16string& url, const char* keep);

// Whether every character belongs in a URL (ASCII letters, digits,
// "-._~:/?#[]@!$&'()*+,;=", and '%' before two hex digits).
bool isWellFormedUrlText(const std::u16string& url);

}  // namespace tuvo
