/*
 * Turns a security context into the plain values that the message head, the domain check and the
 * mailbox work with. The other functions take their domains from localConnectionDomainOf, so local
 * content appears as "localhost" throughout. A null context is accepted and gives empty or default
 * values, and a denial without a listener's context is not reported.
 */
#include "player/net/localconnection/LocalConnectionParties.h"

#include "player/net/localconnection/LocalMailboxBlock.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

namespace {

// Installed application content and its storage count as local, just like file URLs.
bool isLocalContentUrl(const ParsedURL& url) {
    return url.kind() == ParsedURL::kFile || url.kind() == ParsedURL::kApp || url.kind() == ParsedURL::kAppStorage;
}

constexpr const char* kReservedMethods[] = {"connect", "send", "close", "domain", "allowDomain", "allowInsecureDomain",
                                            "onStatus"};

}  // namespace

std::string localConnectionDomainOf(SecurityContext* context, DomainMatching matching) {
    if (!context)
        return std::string();
    const ParsedURL& url = context->effectiveUrl();
    if (isLocalContentUrl(url))
        return "localhost";
    return securityDomainOfUrl(url.fullURL().c_str(), matching).c_str();
}

// The null test guards usesExactRealm; without a context the legacy branch is taken and gives an
// empty domain.
std::string localConnectionOwnDomain(SecurityContext* context) {
    return localConnectionDomainOf(context, context && context->usesExactRealm() ? DomainMatching::Exact
                                                                                  : DomainMatching::Legacy);
}

LocalConnectionSender localConnectionSenderOf(SecurityContext* context) {
    LocalConnectionSender s;
    if (!context)
        return s;
    s.legacyDomain = localConnectionDomainOf(context, DomainMatching::Legacy);
    s.exactDomain = localConnectionDomainOf(context, DomainMatching::Exact);
    s.exactRealms = context->usesExactRealm();
    s.overHttps = isHttpsUrl(context->effectiveUrl().fullURL().c_str());
    s.sandboxType = context->sandboxType();
    s.swfVersion = context->swfVersion();
    // Other senders leave the path empty, so no file path is taken from content outside this
    // sandbox.
    if (s.sandboxType == kSandboxLocalWithFile)
        s.filePath = context->effectiveUrl().path().c_str();
    return s;
}

// Both domains are filled in because the choice between them also depends on the sender: exact
// realms on either side make the check use the exact one.
LocalConnectionListenerFacts localConnectionListenerOf(SecurityContext* context) {
    LocalConnectionListenerFacts facts;
    if (!context)
        return facts;
    facts.sandboxType = context->sandboxType();
    facts.exactRealms = context->usesExactRealm();
    facts.url = context->effectiveUrl().fullURL().c_str();
    facts.swfVersion = context->swfVersion();
    facts.exactDomain = localConnectionDomainOf(context, DomainMatching::Exact);
    facts.legacyDomain = localConnectionDomainOf(context, DomainMatching::Legacy);
    return facts;
}

// With the legacy domain example.com, "chat" becomes "example.com:chat", and in local content
// "localhost:chat"; "_chat" and "other.com:chat" stay as they are. Callers must expect an empty
// result when there is no domain.
std::string localConnectionFullName(const std::string& name, SecurityContext* context) {
    if (name.find(':') != std::string::npos || (!name.empty() && name[0] == '_'))
        return name;
    std::string domain = localConnectionDomainOf(context, DomainMatching::Legacy);
    return domain.empty() ? std::string() : domain + ":" + name;
}

void reportLocalConnectionDenial(SecurityContext* listener, const LocalConnectionHeader& header) {
    if (!listener)
        return;
    std::string sender =
        header.senderSandboxType == kSandboxLocalWithFile ? header.filePath : "http://" + header.senderDomain;
    listener->table()->reportViolation(kViolationCrossDomain, listener->effectiveUrl().fullURL().c_str(),
                                       sender.c_str());
}

bool isReservedLocalConnectionMethod(const std::string& method) {
    for (const char* reserved : kReservedMethods)
        if (equalsIgnoringAsciiCase(method, reserved))
            return true;
    return false;
}

}  // namespace tuvo
