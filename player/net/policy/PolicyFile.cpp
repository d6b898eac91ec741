/*
 * Turns URL and socket texts into one comparable form and decides, for a policy record, which
 * targets it covers and which requests its rules admit. A record first gets its location, from
 * which its covered prefix and master status are derived; covers() then compares targets with that
 * prefix, and allows() searches the rules read from the document. URL records also keep their
 * realm's masterPolicyFile pointer in step with their location and clear it when they are
 * destroyed. The tests work on plain text, so both sides must be normalized alike.
 */
#include "player/net/policy/PolicyFile.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedIPAddress.h"
#include "player/base/ParsedURL.h"
#include "player/net/policy/PolicyFileCache.h"
#include "player/net/policy/PolicySocket.h"

namespace tuvo {

namespace {

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    // An empty prefix matches nothing, so a record whose location was not set covers no target.
    return !prefix.empty() && text.size() >= prefix.size() &&
           strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The end of the authority of a URL text ("scheme://authority"): the
// first '/', '?' or '#' after "://", or the end.
size_t authorityEnd(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return std::string::npos;
    size_t at = url.find_first_of("/?#", scheme + 3);
    return at == std::string::npos ? url.size() : at;
}

}  // namespace

std::string canonicalPolicyUrl(const char* url) {
    ParsedURL parsed(url ? url : "", nullptr, ParsedURL::Resolve::No);
    // The default port and the spelling of an IP host are normalized because locations are later
    // compared as text. A null URL is read as an empty one.
    ZarvelString text = stripDefaultPort(parsed);
    canonicalizeIPLiteralHost(text);
    return text.c_str();
}

std::string policyDirectoryOf(const std::string& url) {
    size_t end = authorityEnd(url);
    std::string out;
    if (end == std::string::npos) {
        out = url;
    } else {
        size_t stop = url.find_first_of("?#", end);
        std::string path = url.substr(end, stop == std::string::npos ? std::string::npos : stop - end);
        size_t slash = path.rfind('/');
        out = url.substr(0, end) + (slash == std::string::npos ? "/" : path.substr(0, slash + 1));
    }
    ZarvelString text(out.c_str());
    canonicalizeIPLiteralHost(text);
    return text.c_str();
}

std::string policyLocationFor(const std::string& target, int32_t kind) {
    switch (kind) {
    case kPolicyUrlMaster: {
        size_t end = authorityEnd(target);
        return (end == std::string::npos ? target : target.substr(0, end)) + "/crossdomain.xml";
    }
    case kPolicySocketMaster: {
        SocketPolicyLocation location;
        // A target that is no valid socket location gives an empty string. Otherwise the scheme
        // and host are kept and the target's port is replaced by 843.
        if (!parseSocketPolicyLocation(target.c_str(), location))
            return std::string();
        return std::string(location.isTls ? "tlssocket://" : "xmlsocket://") + location.host + ":843";
    }
    case kPolicyHttpMaster: {
        ParsedURL parsed(target.c_str(), nullptr, ParsedURL::Resolve::No);
        // Just the host is carried over; the target's scheme, port and path are dropped.
        return std::string("http://") + parsed.host().c_str() + "/crossdomain.xml";
    }
    default:
        return target;
    }
}

// Accepts an optional run of leading space, one of the two socket schemes, a host and a required
// port, with nothing after it. out is written at the very end, so a failure leaves it unchanged.
bool parseSocketPolicyLocation(const char* text, SocketPolicyLocation& out) {
    if (!text)
        return false;
    bool tls = false;
    const char* rest = skipSpaceAndPrefixNoCase(text, "xmlsocket://");
    if (!rest) {
        rest = skipSpaceAndPrefixNoCase(text, "tlssocket://");
        tls = rest != nullptr;
    }
    if (!rest)
        return false;
    const char* hostEnd;
    // An IPv6 literal has colons of its own, so a bracketed host ends at "]" and not at the first
    // colon.
    if (*rest == '[') {
        hostEnd = std::strchr(rest, ']');
        if (!hostEnd)
            return false;
        hostEnd++;
    } else {
        hostEnd = rest + std::strcspn(rest, ":/");
    }
    if (hostEnd == rest || *hostEnd != ':')
        return false;
    const char* digits = hostEnd + 1;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    long port = 0;
    const char* p = digits;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Adding digits stops once the value reaches 100000, so a long run cannot overflow.
        // 4294967376 stops at 429496 and is refused below as over 65535, while p still moves past
        // the remaining digits.
        if (port < 100000)
            port = port * 10 + (*p - '0');
        p++;
    }
    if (*p != 0 || port < 1 || port > 65535)
        return false;
    std::string host(rest, size_t(hostEnd - rest));
    ParsedIPAddress literal;
    if (literal.parse(host.c_str(), ParsedIPAddress::Brackets::Required) ||
        literal.parse(host.c_str(), ParsedIPAddress::Brackets::Forbidden)) {
        host = literal.toText().c_str();
    } else if (!isPolicyHostPattern(host)) {
        return false;
    }
    out.host = host;
    out.port = int32_t(port);
    out.isTls = tls;
    return true;
}

PolicyFile::PolicyFile(PolicyFileCache* cache, PolicyRealm* realm, bool socketRecord)
    : isSocket(socketRecord), timeoutEnabled(false), cache_(cache), realm_(realm) {}

PolicyFile::~PolicyFile() {
    // The realm may already point to another master record, which must be left in place.
    if (realm_ && realm_->masterPolicyFile == this)
        realm_->masterPolicyFile = nullptr;
    // Requests still waiting are deleted unanswered.
    for (UrlStream* request : waiting)
        delete request;
    waiting.clear();
    releaseSocket();
}

void PolicyFile::releaseSocket() {
    if (PolicySocket* s = socket) {
        // The member is cleared before detach(), so a call back into this method finds no socket
        // and does nothing.
        socket = nullptr;
        s->detach();
    }
}

// The caller becomes the owner of the requests. The swap leaves the queue empty, so the destructor
// does not delete them as well.
std::deque<UrlStream*> PolicyFile::takeWaiting() {
    std::deque<UrlStream*> out;
    out.swap(waiting);
    return out;
}

void PolicyFile::setUrl(const std::string& canonicalUrl) {
    url = canonicalUrl;
    setLocation(canonicalUrl);
    // This must follow setLocation(), which fills finalUrl. Left empty, it shows that no final
    // location is known yet, and url is used in its place.
    finalUrl.clear();
}

void PolicyFile::setLocation(const std::string& finalLocation) {
    finalUrl = finalLocation;
    coveredLocation = policyDirectoryOf(finalLocation);
    isMaster = finalLocation == policyLocationFor(finalLocation, kPolicyUrlMaster);
    if (!realm_)
        return;
    if (isMaster)
        realm_->masterPolicyFile = this;
    else if (realm_->masterPolicyFile == this)
        realm_->masterPolicyFile = nullptr;
}

void PolicyFile::setSocketLocation(const std::string& location, const std::string& socketHost, int32_t socketPort,
                                   const SocketAddress& socketAddress) {
    url = finalUrl = location;
    host = socketHost;
    port = socketPort;
    address = socketAddress.valid() ? socketAddress.withPort(socketPort) : SocketAddress();
    // Both schemes are covered whichever one the policy came over. The texts end with the host,
    // with no port or slash, which is why covers() checks the character after them.
    coveredLocation = "xmlsocket://" + socketHost;
    tlsLocation = "tlssocket://" + socketHost;
    isMaster = socketPort == 843;
}

int32_t PolicyFile::schemeKind() const {
    if (isSocket)
        return kPolicySchemeSocket;
    // The final location takes precedence, so a policy redirected from http to https is judged as
    // HTTPS.
    const char* u = !finalUrl.empty() ? finalUrl.c_str() : url.c_str();
    if (skipSpaceAndPrefixNoCase(u, "http:"))
        return kPolicySchemeHttp;
    if (skipSpaceAndPrefixNoCase(u, "https:"))
        return kPolicySchemeHttps;
    if (skipSpaceAndPrefixNoCase(u, "ftp:"))
        return kPolicySchemeFtp;
    return kPolicySchemeOther;
}

bool PolicyFile::covers(const char* target) const {
    // Encoded dots and slashes are decoded before ".." segments are collapsed, so that encoded
    // segments are collapsed too and the prefix test sees the directory really meant. A path that
    // cannot be collapsed is not covered.
    ZarvelString decoded = decodeDotAndSlash(target ? target : "");
    ZarvelString collapsed;
    if (!collapseDotDotSegments(decoded.c_str(), collapsed))
        return false;
    ParsedURL parsed(collapsed.c_str(), nullptr, ParsedURL::Resolve::No);
    ZarvelString text = stripDefaultPort(parsed);
    text.appendChar('/');
    canonicalizeIPLiteralHost(text);
    std::string t = text.c_str();
    // A socket record covers its host only: the host must end where the
    // record's text does (a port or a path follows), so that the policy of
    // a.com does not cover a.com.example.org.
    auto coveredBy = [&](const std::string& location) {
        if (!startsWithNoCase(t, location))
            return false;
        if (!isSocket)
            return true;
        char after = t.size() > location.size() ? t[location.size()] : 0;
        return after == ':' || after == '/';
    };
    return coveredBy(coveredLocation) || (!tlsLocation.empty() && coveredBy(tlsLocation));
}

bool PolicyFile::allows(int32_t which, const std::string& requestingDomain, bool insecureRequester,
                        const std::vector<std::string>* headerNames, int32_t requestPort) const {
    // Port 0 means the request names no port. A request with a port needs a socket policy, and a
    // port below 1024 needs one that was itself served from below 1024.
    if (requestPort) {
        if (!isSocket)
            return false;
        if (requestPort < 1024 && port >= 1024)
            return false;
    }
    const std::vector<PolicyEntry>& rules = which == kPolicyHeaderRules ? headerRules : accessRules;
    // One single rule must meet all the conditions; two rules that each meet a part do not add up.
    // With no rules, or none that fits, the request is refused.
    for (const PolicyEntry& rule : rules) {
        if (insecureRequester && !rule.allowInsecure)
            continue;
        if (requestPort && !rule.admitsPort(requestPort))
            continue;
        if (headerNames && !rule.admitsHeaders(*headerNames))
            continue;
        if (rule.admitsDomain(requestingDomain))
            return true;
    }
    return false;
}

}  // namespace tuvo
