// Pure operations on URL texts shared by the URL actions, the sandbox and
// URL rules, the policy files and the URL loader: the security domain of a
// URL, the scheme tests, same-window names, restricted ports, internet
// shortcut files and URL comparison after normalisation. Prefix tests skip
// leading white space and ignore ASCII case.
#pragma once

#include <cstdint>

#include "player/base/ZarvelString.h"

namespace tuvo {

// How host names form security domains: Exact keeps the whole host; Legacy
// (old content only) drops the first label of a host with at least two
// dots besides trailing dots.
enum class DomainMatching { Exact, Legacy };

// The host-based security domain of a URL (an IP literal in canonical
// text); a URL of another kind is its own text.
ZarvelString securityDomainOfUrl(const char* url, DomainMatching matching);
// http://, https://, ftp:// and rtmp:// (the network-scheme table).
bool isNetworkSchemeUrl(const char* url);
// True when the URL would run script rather than load a resource.
bool isScriptingUrl(const char* url);
// "asfunction:" (a call of a legacy script function, never a load) after
// leading white space, in any letter case.
bool isAsfunctionUrl(const char* url);
// The empty name, "_self", "_parent" and "_top"; false for null.
bool isSameWindowTarget(const char* windowName);
// False for the restricted ports of http and ftp (kind 0 and 1).
bool isPortAllowed(int32_t port, int32_t urlKind);
// The path (to its first '#', '?' or end) ends in ".url", any case.
bool endsWithDotUrl(const char* path);
ZarvelString normalizeUrlForCompare(const char* url);
bool urlsDifferAfterUnescape(const char* a, const char* b);
// The URL's scheme with its colon when every character before the first
// colon is a letter, "+" or "-"; "http:" otherwise (also without a colon).
ZarvelString schemeOf(const char* url);
// Whether the text begins with a scheme: a letter, then letters, digits,
// "+", "." or "-", then ':' (at least two characters, so that a drive letter
// is no scheme).
bool urlHasScheme(const char* url);

}  // namespace tuvo
