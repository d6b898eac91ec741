// The rules of a cross-domain policy document: one PolicyEntry per
// allow-access-from or allow-http-request-headers-from element, with the
// domain it admits, whether content not loaded over HTTPS may use it, the
// header-name patterns (header rules) and the port ranges (socket policy
// files). The parsers of the attributes live here too.
#pragma once

#include <strings.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

// The policy code compares locations, hosts and keywords without ASCII
// case.
inline bool policyEqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

struct PortRange {
    bool any = false;  // "*"
    int32_t low = 0;   // inclusive
    int32_t high = 0;  // inclusive

    bool holds(int32_t port) const { return any || (port >= low && port <= high); }
};

struct PolicyEntry {
    // "*", "*." and a host pattern, a host pattern, or the canonical text of
    // an IP address.
    std::string domain;
    bool allowInsecure = true;
    std::vector<std::string> headerNames;  // header rules: patterns, possibly ending in '*'
    std::vector<PortRange> portRanges;     // socket policy files

    // Whether the rule's domain admits a requesting domain ("*" for
    // local-with-network content, which only a "*" rule admits); ASCII
    // case ignored.
    bool admitsDomain(const std::string& requestingDomain) const;
    // Whether every requested name matches one of the patterns.
    bool admitsHeaders(const std::vector<std::string>& names) const;
    bool admitsPort(int32_t port) const;
};

// At least one ASCII letter or '-', no empty label, no ':', no '[' first
// and no ']' last.
bool isPolicyHostPattern(const std::string& text);

// A to-ports attribute. Dropped ranges (with their text) are reported to
// dropped; the result is empty (the rule refused) when the text does not
// parse or nothing is left. privileged: the policy itself is served from a
// port below 1024.
std::vector<PortRange> parsePortRanges(const std::string& text, bool privileged,
                                       std::vector<std::string>* dropped);

// A headers attribute: comma-separated names without blanks, each of the
// token characters (no blank, '*', ',' or ':'), optionally ending in one
// '*'; "*" alone is one pattern. False when any name is empty or bad.
bool parseHeaderNameList(const std::string& text, std::vector<std::string>& out);

}  // namespace tuvo
