// Whether a listener takes a LocalConnection call: the sender's domain is
// put to the listener's "allowDomain" (or, for a call from plain http to
// https content of exact realms, "allowInsecureDomain"), and the sandbox
// types of both sides decide with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tuvo {

struct LocalConnectionHeader;

// What the check needs of the listener.
struct LocalConnectionListenerFacts {
    int32_t sandboxType = 0;
    bool exactRealms = false;
    std::string url;
    int32_t swfVersion = 0;
    std::string exactDomain;
    std::string legacyDomain;
};

// The listener's answer to an allow method: no such method, false, true.
enum class AllowAnswer { NoMethod, No, Yes };

struct DomainDecision {
    bool allowed = false;
    // A refusal between local and remote content the player reports.
    bool report = false;
};

// ask(method, domain) asks the listener; legacyDomainOf(url) is the legacy
// security domain of a URL.
DomainDecision checkLocalConnectionDomain(const LocalConnectionHeader& header, const LocalConnectionListenerFacts& listener,
                                          const std::function<AllowAnswer(const char*, const std::string&)>& ask,
                                          const std::function<std::string(const std::string&)>& legacyDomainOf);

// Whether a URL begins with "https:" (white space skipped, ASCII case
// ignored).
bool isHttpsUrl(const std::string& url);

}  // namespace tuvo
