/*
 * Decides a call in two stages, from the message's head and the listener's facts. The listener is
 * asked first through the ask callback: its No is final, while its Yes can still be overruled by
 * the two sandbox types. Without an allow method the sandbox types decide, and between two remote
 * sides the listener's own domain must equal the sender's.
 */
#include "player/net/localconnection/LocalConnectionDomainCheck.h"

#include "player/base/CStringHelpers.h"
#include "player/net/localconnection/LocalConnectionHeader.h"
#include "player/net/localconnection/LocalMailboxBlock.h"

namespace tuvo {

namespace {

constexpr int32_t kSenderRemote = 0;
constexpr int32_t kSenderLocalWithFile = 1;
constexpr int32_t kSenderLocalWithNetwork = 2;
constexpr int32_t kSenderLocalTrusted = 3;
constexpr int32_t kSenderApplication = 5;

}  // namespace

bool isHttpsUrl(const std::string& url) { return skipSpaceAndPrefixNoCase(url.c_str(), "https:") != nullptr; }

DomainDecision checkLocalConnectionDomain(const LocalConnectionHeader& h, const LocalConnectionListenerFacts& l,
                                          const std::function<AllowAnswer(const char*, const std::string&)>& ask,
                                          const std::function<std::string(const std::string&)>& legacyDomainOf) {
    DomainDecision refused;
    // A domain beginning "app#" outranks the sandbox type stated in the head.
    int32_t senderType = h.senderDomain.compare(0, 4, "app#") == 0 ? kSenderApplication : h.senderSandboxType;
    std::string domain = h.senderDomain;
    bool exact = h.exactRealms || l.exactRealms;
    bool insecure = false;
    const char* method = "allowDomain";
    if (exact) {
        // A "localhost" sender without https counts as insecure to an https listener of SWF 8, but
        // not to one of SWF 7.
        insecure = isHttpsUrl(l.url) && !h.overHttps && (l.swfVersion > 7 || domain != "localhost");
        if (insecure && l.exactRealms)
            method = "allowInsecureDomain";
    } else if (h.version >= 7 && domain != "localhost") {
        // Heads from version 7 up carry the exact domain, so legacy realms reduce it first; a
        // version 6 head holds the legacy domain already.
        domain = legacyDomainOf("http://" + domain);
    }

    AllowAnswer answer = ask(method, domain);
    if (answer == AllowAnswer::No)
        return refused;
    if (answer == AllowAnswer::Yes) {
        // Heads below version 8 state no sandbox type, so nothing is weighed against the Yes.
        if (h.version < 8)
            return {true, false};
        if ((senderType == kSenderLocalWithFile && l.sandboxType == kSenderLocalWithNetwork) ||
            (senderType == kSenderLocalWithNetwork && l.sandboxType == kSenderLocalWithFile))
            return refused;
        if ((senderType == kSenderLocalWithFile && l.sandboxType == kSenderRemote) ||
            (senderType == kSenderRemote && l.sandboxType == kSenderLocalWithFile))
            return {false, true};
        return {true, false};
    }

    // No allow method: the sandboxes decide.
    if (h.version < 8) {
        if (domain == "localhost")
            return {true, false};
        senderType = kSenderRemote;
    }
    // A version 6 head holds a legacy domain, which cannot be compared with an exact one.
    if (insecure || (exact && h.version == 6))
        return refused;
    if (senderType == kSenderLocalTrusted && h.version >= 8)
        return {true, false};
    if (senderType != l.sandboxType)
        return refused;
    if (senderType != kSenderRemote)
        return {true, false};
    const std::string& own = exact ? l.exactDomain : l.legacyDomain;
    return {equalsIgnoringAsciiCase(own, domain), false};
}

}  // namespace tuvo
