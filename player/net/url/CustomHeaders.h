// Custom HTTP request headers from script: the check of names and values
// before any of them reaches the network, and the composition of the header
// text that travels with a request (the content type on the first line, one
// "Name: value" line for each accepted header after it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "player/base/ZarvelString.h"

namespace tuvo {

class Toplevel;

// The headers a script gave, as alternating names and values. An entry that
// was no string in script is empty (std::nullopt); its pair is skipped.
using CustomHeaderList = std::vector<std::optional<std::string>>;

// A caller's own rule for header names (it replaces the list of names the
// runtime controls itself, all but the framing names, which stay refused).
// The name handed over is the checked copy, with every '_' written as '-'.
class HeaderNameFilter {
public:
    virtual ~HeaderNameFilter() = default;
    // True when a header of this name is refused.
    virtual bool refusesName(const char* name) = 0;
};

// The content type a request has unless it names one.
constexpr const char* kDefaultRequestContentType = "application/x-www-form-urlencoded";

// Whether a header name is one that scripts may not set (the runtime sets
// it, or it would change how the request travels): compared without regard
// to case, "Sec-" names included. name is the checked copy.
bool isForbiddenHeaderName(const char* name);

// Whether a header name frames the request or its connection on the wire:
// the body's length and transfer coding, the connection and its upgrades,
// the host, what a proxy reads. The network stack sets these from the
// request as it is sent (a body after a script's "Content-Length: 0" would
// travel as a second request), so no caller's filter admits them. Compared
// without regard to case, '_' read as '-'.
bool isFramingHeaderName(const char* name);

// The header text: the content type (contentType when it is non-empty, a
// "Content-Type" pair of the list, else the default), then "\r\n", a name,
// ": " and a value for every accepted pair, without a final line break.
// A pair named twice (case ignored) is sent once, under its first spelling
// with its last value; headers come out in the reverse order of their first
// appearance. With an errorScope an offending name, value or content type
// raises ArgumentError 2096 naming it; without one the pair is dropped (a bad
// content type leaves the default). contentTypeGiven, when given, is set when
// the content type came from the caller or from the list (it is not cleared).
ZarvelString filterCustomHeaders(const char* contentType, const CustomHeaderList& pairs, Toplevel* errorScope,
                                 HeaderNameFilter* nameFilter, bool* contentTypeGiven);

}  // namespace tuvo
