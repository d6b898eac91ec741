/*
 * Decides whether a policy entry admits a domain, a set of header names or a port, and parses the
 * attribute texts those decisions rest on. parsePortRanges yields the ranges that admitsPort
 * tests, and parseHeaderNameList yields the patterns that admitsHeaders compares, with a star
 * possible only at a pattern's end. The functions keep no state between calls, and a syntax error
 * refuses a whole attribute, not just the bad item.
 */
#include "player/net/policy/PolicyRules.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>

namespace tuvo {

namespace {

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

bool isHeaderNameChar(unsigned char c) {
    return (c >= '!' && c <= ')') || c == '+' || (c >= '-' && c <= '9') || (c >= ';' && c <= '~');
}

// A decimal port number of at least one digit; false when none.
bool readPort(const std::string& text, size_t& at, int64_t& out) {
    size_t start = at;
    int64_t n = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        // Stops adding digits once n reaches 1000000, so a long number cannot overflow:
        // "99999999999" ends as 9999999, still above 65535 and so out of range for the caller. The
        // remaining digits are consumed all the same.
        if (n < 1000000)
            n = n * 10 + (text[at] - '0');
        at++;
    }
    out = n;
    return at > start;
}

}  // namespace

bool PolicyEntry::admitsDomain(const std::string& requestingDomain) const {
    if (domain == "*")
        return true;
    if (requestingDomain == "*")
        return false;
    // "*.example.com" admits "example.com" and "a.example.com" but not "badexample.com", because
    // the dot is part of the compared suffix. A bare "*." is no wildcard and is compared literally
    // below.
    if (domain.size() > 2 && domain[0] == '*' && domain[1] == '.') {
        std::string suffix = domain.substr(2);
        return policyEqualsNoCase(requestingDomain, suffix) || endsWithNoCase(requestingDomain, "." + suffix);
    }
    return policyEqualsNoCase(requestingDomain, domain);
}

// An empty list of names is admitted even without patterns; any name at all needs a pattern that
// matches it.
bool PolicyEntry::admitsHeaders(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
        bool matched = false;
        for (const std::string& pattern : headerNames) {
            if (pattern == "*") {
                matched = true;
            } else if (!pattern.empty() && pattern.back() == '*') {
                // Compares only what precedes the star: "X-*" gives n = 2, so "x-foo" matches, and
                // so does "X-" itself.
                size_t n = pattern.size() - 1;
                matched = name.size() >= n && strncasecmp(name.data(), pattern.data(), n) == 0;
            } else {
                matched = policyEqualsNoCase(name, pattern);
            }
            if (matched)
                break;
        }
        if (!matched)
            return false;
    }
    return true;
}

bool PolicyEntry::admitsPort(int32_t port) const {
    for (const PortRange& r : portRanges)
        if (r.holds(port))
            return true;
    return false;
}

bool isPolicyHostPattern(const std::string& text) {
    if (text.empty() || text.front() == '.' || text.back() == '.' || text.front() == '[' || text.back() == ']')
        return false;
    bool letter = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':')
            return false;
        // The text is known not to end in a dot, so i + 1 stays inside it.
        if (c == '.' && text[i + 1] == '.')
            return false;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '-')
            letter = true;
    }
    return letter;
}

std::vector<PortRange> parsePortRanges(const std::string& text, bool privileged,
                                       std::vector<std::string>* dropped) {
    std::vector<PortRange> out;
    if (text == "*") {
        PortRange any;
        any.any = true;
        out.push_back(any);
        return out;
    }
    size_t at = 0;
    for (;;) {
        size_t start = at;
        int64_t low = 0, high = 0;
        if (!readPort(text, at, low))
            return {};
        high = low;
        if (at < text.size() && text[at] == '-') {
            at++;
            if (!readPort(text, at, high))
                return {};
        }
        // Copied before low is raised, so a dropped range is reported as the document wrote it.
        std::string written = text.substr(start, at - start);
        if (at < text.size() && text[at] != ',')
            return {};
        // A policy on an unprivileged port may not grant privileged ports:
        // a range that reaches above 1023 keeps its part from 1024 on.
        if (!privileged && low >= 1 && low <= 1023 && high >= 1024)
            low = 1024;
        // On an unprivileged policy "1000-2000" was raised to 1024-2000 and passes, while "80" is
        // dropped. "0-2000" is dropped too: a low of 0 is not raised.
        bool bad = low < 1 || low > 65535 || high < 1 || high > 65535 || high < low ||
                   (!privileged && (low < 1024 || high < 1024));
        if (bad) {
            if (dropped)
                dropped->push_back(written);
        } else {
            out.push_back(PortRange{false, int32_t(low), int32_t(high)});
        }
        if (at >= text.size())
            break;
        // After a trailing comma readPort finds no digit, so "2000," refuses the whole list, the
        // good range included.
        at++;
    }
    return out;
}

bool parseHeaderNameList(const std::string& text, std::vector<std::string>& out) {
    out.clear();
    if (text == "*") {
        out.push_back("*");
        return true;
    }
    size_t at = 0;
    for (;;) {
        size_t comma = text.find(',', at);
        std::string name = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // One trailing star is set aside: "X-*" has a body of 2. "X**" fails because the star left
        // in its body is no name character, and a lone "*" among other names fails with an empty
        // body.
        size_t body = !name.empty() && name.back() == '*' ? name.size() - 1 : name.size();
        if (body == 0)
            return false;
        for (size_t i = 0; i < body; ++i)
            if (!isHeaderNameChar(static_cast<unsigned char>(name[i])))
                return false;
        // On a later bad name the function returns false with the earlier names still in out.
        out.push_back(name);
        if (comma == std::string::npos)
            return true;
        at = comma + 1;
    }
}

}  // namespace tuvo
