/*
 * Decides cross-domain requests against a linked list of policy records and drives the loads that
 * fill those records. A request enters checkAccess and is answered from records that are ready,
 * parked on a record whose load is unfinished, or passed to the user-permission fallback.
 * serviceSocketPolicies moves records forward tick by tick: new ones start loading, slow socket
 * loads time out, and loaded ones become ready and send their parked requests through checkAccess
 * again. Records point into realms_, whose entries outlast them, and activeSockets_ limits how
 * many socket loads run together. Several steps can delete records or requests, so the order of
 * calls matters throughout.
 */
#include "player/net/policy/PolicyFileCache.h"
#include "player/core/PlatformFactory.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/base/PlatformFileSystem.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CoreSettings.h"
#include "player/net/policy/PolicySocket.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlClassification.h"

namespace tuvo {

namespace {

// The difference of two player-clock readings, taken modulo 2^31.
int64_t elapsedMs(double now, double then) { return (int64_t(now) - int64_t(then)) & 0x7FFFFFFF; }

}  // namespace

// Explicit socket locations time out too, later than the others: a
// location content named may answer slowly, but one that never answers
// must not park its requests for good.
constexpr int32_t kExplicitSocketPolicyTimeoutMs = 15000;

PolicyFileCache::PolicyFileCache(CorePlayer* player) : player_(player) {}

// The service is told to cancel first, while the records still exist. The realms are members and
// go after this body, so the records deleted by clear can still reach them to drop their master
// links.
PolicyFileCache::~PolicyFileCache() {
    if (requests_)
        requests_->cancelLoad(this);
    clear();
}

// A cache without a player does not count as closing, so records can still be linked to it.
bool PolicyFileCache::closing() const { return player_ && player_->isClosing(); }

double PolicyFileCache::now() const { return player_ ? player_->platform().currentTimeMs() : 0; }

void PolicyFileCache::clear() {
    // The head moves on before the delete, so the list does not lead to a record that is being
    // destroyed. The realms stay, along with the meta-policies and addresses they hold.
    while (PolicyFile* record = head_) {
        head_ = record->next;
        delete record;
    }
    explicitSocketLocations_.clear();
}

// Finds or makes the host's realm under a lower-cased key, so "Example.com" and "example.com"
// share one, while the name keeps the spelling of the first caller. The map holds pointers to
// realms, so a realm stays where it is as others are added and records can keep a raw pointer to
// it.
PolicyRealm* PolicyFileCache::realmFor(const std::string& host) {
    std::string key = host;
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char above 127 may have.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::unique_ptr<PolicyRealm>& realm = realms_[key];
    if (!realm) {
        realm = std::make_unique<PolicyRealm>();
        realm->name = host;
    }
    return realm.get();
}

PolicyFile* PolicyFileCache::pushRecord(std::unique_ptr<PolicyFile> record) {
    // Returning here lets the unique_ptr delete the record, together with any request parked on
    // it. Callers must therefore expect null and must not use either one afterwards.
    if (closing())
        return nullptr;
    PolicyFile* r = record.release();
    r->next = head_;
    head_ = r;
    return r;
}

// Walks the links rather than the records, so the head needs no special case. A record that is not
// in the list is left alone and not deleted.
void PolicyFileCache::destroyRecord(PolicyFile* record) {
    for (PolicyFile** slot = &head_; *slot; slot = &(*slot)->next) {
        if (*slot == record) {
            *slot = record->next;
            delete record;
            return;
        }
    }
}

void PolicyFileCache::logPolicyFileMessage(int32_t kind, int32_t id, std::vector<std::string> arguments) {
    PolicyMessage message{kind, id, std::move(arguments)};
    if (sink_)
        sink_(message);
    const CoreSettings* settings = player_ ? player_->settings() : nullptr;
    if (settings && settings->policyFileLog && player_->globals()) {
        std::string line = formatPolicyMessage(message) + "\n";
        writeLogFile(player_->globals()->fileService(), "policyfiles.txt", line.c_str(), LogWrite::Append);
    }
}

// The flag is set before the message goes out, so a sink that calls back into the cache cannot
// cause a second one.
void PolicyFileCache::reportNoHeadersOnce() {
    if (noHeadersReported_)
        return;
    noHeadersReported_ = true;
    logPolicyFileMessage(kPolicyMessageWarning, kMsgPolicyFileNoHeaders);
}

// Deleting an old failure is what allows a retry: the next request finds no record for the
// location and can create a new one. With a failure at 5000, a clock of 14999 keeps the record
// (9999 ms) and 15000 removes it (10000 ms).
void PolicyFileCache::expireFailedPolicies() {
    double t = now();
    for (PolicyFile** slot = &head_; *slot;) {
        PolicyFile* record = *slot;
        if (record->state == kPolicyFailed && elapsedMs(t, record->failedAt) >= kFailedPolicyExpiryMs) {
            *slot = record->next;
            delete record;
            // The slot already points at the following record after the unlink, so it must not be
            // advanced here.
            continue;
        }
        slot = &record->next;
    }
}

// The list is moved out first because checkAccess may park a request again or delete records while
// this loop runs. The record is not touched after that for the same reason.
void PolicyFileCache::resumeWaitingRequests(PolicyFile* record) {
    std::deque<UrlStream*> waiting = record->takeWaiting();
    for (UrlStream* request : waiting)
        checkAccess(request);
}

PolicyFile* PolicyFileCache::findOrCreateMasterSocketPolicy(const std::string& host, const SocketAddress& address,
                                                            bool isTls) {
    // A record without an address matches whatever address the request has; one with an address
    // must agree on the host part. Duplicates are passed over, so a request is not parked on one.
    for (PolicyFile* r = head_; r; r = r->next)
        if (r->isSocket && r->host == host && r->port == 843 && r->state != kPolicyDuplicate &&
            (!r->address.valid() || r->address.sameHostAs(address)))
            return r;
    auto record = std::make_unique<PolicyFile>(this, realmFor(host), true);
    record->setSocketLocation(std::string(isTls ? "tlssocket://" : "xmlsocket://") + host + ":843", host, 843,
                              address);
    // Being named explicitly gives the master the longer limit of 15000 ms instead of 3000 ms.
    for (const ExplicitSocketLocation& l : explicitSocketLocations_)
        if (l.host == host && l.port == 843)
            record->isExplicit = true;
    record->timeoutEnabled = true;
    return pushRecord(std::move(record));
}

// Turns the remembered locations of this host into records, one for each port and address not yet
// listed. It runs once the master's load has been settled, because the meta-policy in the realm
// decides whether the new records may load.
void PolicyFileCache::addExplicitSocketPolicies(const std::string& host, const SocketAddress& address,
                                                PolicyFile* master) {
    for (const ExplicitSocketLocation& l : explicitSocketLocations_) {
        if (l.host != host)
            continue;
        bool listed = false;
        for (PolicyFile* r = head_; r && !listed; r = r->next)
            listed = r->isSocket && r->host == host && r->port == l.port && r->address.sameHostAs(address);
        if (listed)
            continue;
        auto record = std::make_unique<PolicyFile>(this, realmFor(host), true);
        record->setSocketLocation(l.location, host, l.port, address);
        record->isExplicit = true;
        record->timeoutEnabled = true;
        PolicyFile* r = pushRecord(std::move(record));
        // Any kind but "all", the unset 0 included, rejects the record before it can load. It
        // stays in the list, so the next request finds it listed and the message is not repeated.
        if (r && master->realm()->socket.kind != kMetaPolicyAll) {
            logPolicyFileMessage(kPolicyMessageError, kMsgMetaPolicyReject,
                             {r->url, metaPolicyName(master->realm()->socket.kind)});
            r->state = kPolicyRejected;
        }
    }
}

// Runs again for the same request each time the record it waits on is settled. The firstCheck flag
// keeps the reason messages and the retry of failed sockets to the first pass. Once the request
// has been answered, parked or deleted, neither it nor q, which lives inside it, may be used here.
void PolicyFileCache::checkAccess(UrlStream* request) {
    PolicyQuestion& q = request->policy;
    bool firstCheck = q.firstCheck;
    q.firstCheck = false;
    std::string target = request->requestedUrl().c_str();
    std::string requester = request->requesterUrl().c_str();
    if (hasNonAsciiBeforeQuery(target.c_str())) {
        logPolicyFileMessage(kPolicyMessageError, kMsgTargetNonAscii, {target});
        return refuse(request);
    }
    if (q.needsData && firstCheck && !q.quiet)
        logPolicyFileMessage(kPolicyMessageOk, kMsgReasonData, {target, requester});
    if (q.needsHeaders) {
        // A header check without a header name has nothing to match against rules, so it is
        // refused and marked as a header denial.
        if (q.headerNames.empty() || q.headerNames.front().empty()) {
            q.headersDenied = true;
            return refuse(request);
        }
        if (firstCheck && !q.quiet)
            logPolicyFileMessage(kPolicyMessageOk, kMsgReasonHeaders, {target, requester});
    }
    // This comes before the list is searched, so a failure that is old enough does not count as a
    // known location below.
    expireFailedPolicies();

    SecurityContext* context = request->securityContext();
    std::string domain = context && context->sandboxType() == kSandboxLocalWithNetwork
                             ? std::string("*")
                             : std::string(securityDomainOfUrl(requester.c_str(), DomainMatching::Exact).c_str());
    bool requesterIsHttps = skipSpaceAndPrefixNoCase(requester.c_str(), "https:") != nullptr;

    SocketPolicyLocation socketTarget;
    bool isSocketRequest = parseSocketPolicyLocation(target.c_str(), socketTarget);
    PolicyRealm* realm;
    std::string defaultLocation;
    if (isSocketRequest) {
        const std::string& host = socketTarget.host;
        realm = realmFor(host);
        q.port = socketTarget.port;
        // The address the host's policy socket last reached is reused with the port of this
        // request: a cached address on port 843 becomes the same address on port 5000 for a
        // request to port 5000. An address the request already has is kept.
        if (!q.address.valid() && q.addressState == kAddressUnknown && realm->cachedAddress.valid()) {
            q.address = realm->cachedAddress.withPort(socketTarget.port);
            q.addressState = kAddressFromRealm;
        }
        // Limited to the first pass, since a resumed request would otherwise delete the fresh
        // failure and start the same load again. Failed records that have an address are kept.
        if (firstCheck && q.addressState == kAddressConnectFailed) {
            // The remembered address did not answer: the host's failed
            // socket policies are tried afresh.
            for (PolicyFile** slot = &head_; *slot;) {
                PolicyFile* r = *slot;
                if (r->isSocket && r->host == host && !r->address.valid() && r->state == kPolicyFailed) {
                    *slot = r->next;
                    delete r;
                    continue;
                }
                slot = &r->next;
            }
        }
        PolicyFile* master = findOrCreateMasterSocketPolicy(host, q.address, q.isTls);
        if (!master)
            return refuse(request);
        // Nothing else is decided for a socket until the master's load is settled, because its
        // meta-policy governs the other socket policies of the host.
        if (master->state == kPolicyNew || master->state == kPolicyLoading || master->state == kPolicyLoaded) {
            master->addWaiting(request);
            return;
        }
        // With the master settled, the next place to ask for a socket policy is the target's own
        // host and port.
        defaultLocation = target;
        addExplicitSocketPolicies(host, q.address, master);
    } else {
        realm = realmFor(securityDomainOfUrl(target.c_str(), DomainMatching::Exact).c_str());
        defaultLocation = policyLocationFor(target, kPolicyUrlMaster);
    }

    bool defaultKnown = false;
    bool consulted = false;
    bool grantData = false, grantHeaders = false;
    PolicyFile* pendingCover = nullptr;
    for (PolicyFile* r = head_; r; r = r->next) {
        // One host name may stand for several addresses, so a socket policy counts just for the
        // address it was loaded from.
        if (isSocketRequest && r->isSocket && r->address.valid() && !r->address.sameHostAs(q.address))
            continue;
        // A record in any state makes the default location known, a failed or rejected one too,
        // and that prevents a second load of it. Both URLs are compared because a redirect may
        // have changed the final one.
        if (policyEqualsNoCase(r->url, defaultLocation) || policyEqualsNoCase(r->finalUrl, defaultLocation))
            defaultKnown = true;
        if (!r->covers(target.c_str()))
            continue;
        if (r->state == kPolicyNew || r->state == kPolicyLoading || r->state == kPolicyLoaded)
            pendingCover = r;
        if (r->state != kPolicyReady)
            continue;
        consulted = true;
        if (isSocketRequest && r->isSocket) {
            grantData = r->allows(kPolicyAccessRules, domain, !requesterIsHttps, nullptr, socketTarget.port);
        } else {
            // Grants add up over the records: one file may allow the data and a later one the
            // headers. A grant already made is not asked for again.
            if (q.needsData && !grantData)
                grantData = r->allows(kPolicyAccessRules, domain, !requesterIsHttps, nullptr, 0);
            if (q.needsHeaders && !grantHeaders)
                grantHeaders = r->allows(kPolicyHeaderRules, domain, !requesterIsHttps, &q.headerNames, 0);
        }
        if ((!q.needsData || grantData) && (!q.needsHeaders || grantHeaders)) {
            if (q.isTls && !skipSpaceAndPrefixNoCase(r->finalUrl.c_str(), "tlssocket://")) {
                logPolicyFileMessage(kPolicyMessageError, kMsgRequestDenied, {target, requester});
                return refuse(request);
            }
            if (!q.quiet)
                logPolicyFileMessage(kPolicyMessageOk, kMsgRequestAllowed, {target, requester, r->finalUrl});
            request->allow();
            return;
        }
    }

    // Nothing granted it: when the data was granted, the headers were not.
    q.headersDenied = q.needsHeaders && !grantHeaders && (!q.needsData || grantData);
    // A synchronous request cannot wait. It is refused when the default location is known and no
    // covering load is unfinished; otherwise the answer is "pending".
    if (q.synchronous) {
        if (defaultKnown && !pendingCover) {
            logPolicyFileMessage(kPolicyMessageError, kMsgRequestDenied, {target, requester});
            return refuse(request);
        }
        // Not known without a load, which a probe never starts.
        q.syncResult = kPolicyPending;
        // The request is about to be deleted, so the caller learns the result through this cell,
        // which must be filled first.
        if (const auto& cell = request->resultCell())
            *cell = kPolicyPending;
        delete request;
        return;
    }
    if (pendingCover) {
        pendingCover->addWaiting(request);
        return;
    }
    auto socketFallback = [&] {
        if (!q.address.valid()) {
            logPolicyFileMessage(kPolicyMessageError, kMsgSocketUnavailable, {target, requester});
            return refuse(request);
        }
        // Reached when no policy granted the socket. A requester from example.com asking for
        // example.com on port 5000 is refused here with a message of its own, while port 80 goes
        // on to the general fallback.
        if (socketTarget.port >= 1024 && policyEqualsNoCase(domain, socketTarget.host)) {
            std::string effective = context ? context->effectiveUrl().text() : requester;
            logPolicyFileMessage(kPolicyMessageError, kMsgSocketSameDomainHighPort, {effective});
            return refuse(request);
        }
        fallback(request, consulted, target, requester);
    };
    if (!defaultKnown) {
        // An unset meta-policy works differently for the two kinds: a socket load at the target
        // needs an explicit "all", whereas a URL load goes ahead unless the kind is "none".
        if (isSocketRequest && realm->socket.kind != kMetaPolicyAll)
            return socketFallback();
        if (!isSocketRequest && realm->url.kind == kMetaPolicyNone)
            return fallback(request, consulted, target, requester);
        std::unique_ptr<PolicyFile> record;
        if (isSocketRequest) {
            record = std::make_unique<PolicyFile>(this, realm, true);
            record->setSocketLocation(defaultLocation, socketTarget.host, socketTarget.port, q.address);
            record->timeoutEnabled = true;
        } else {
            record = std::make_unique<PolicyFile>(this, realm, false);
            record->setUrl(canonicalPolicyUrl(defaultLocation.c_str()));
            record->useAlternateLoader = q.useAlternateLoader;
        }
        // The request is attached before ownership moves to the list, since the local pointer is
        // empty after the push.
        record->addWaiting(request);
        // While the player closes the record (and the request with it) goes
        // at once.
        pushRecord(std::move(record));
        return;
    }
    if (!isSocketRequest)
        return fallback(request, consulted, target, requester);
    socketFallback();
}

void PolicyFileCache::fallback(UrlStream* request, bool consulted, const std::string& target,
                               const std::string& requester) {
    // Rules that were read and did not grant the request are final. The user-permission path is
    // open just to requests for which no ready record was found.
    if (consulted) {
        logPolicyFileMessage(kPolicyMessageError, kMsgRequestDenied, {target, requester});
        return refuse(request);
    }
    // No refuse follows, because the permission path answers the request itself. The message uses
    // the separate strings, as the request may be gone by now.
    if (!userPermissionAccess(request))
        logPolicyFileMessage(kPolicyMessageError, kMsgRequestDenied, {target, requester});
}

// True means that the text was not empty, not that a policy was found or even requested. A socket
// location is just remembered until a request for its host arrives.
bool PolicyFileCache::loadPolicyFile(const char* url, SecurityContext* requester) {
    if (!url || !*url)
        return false;
    SocketPolicyLocation location;
    if (parseSocketPolicyLocation(url, location)) {
        addExplicitSocketLocation(location.host, location.port, location.isTls);
        return true;
    }
    addExplicitUrlPolicy(url, requester);
    return true;
}

void PolicyFileCache::addExplicitSocketLocation(const std::string& host, int32_t port, bool isTls) {
    for (const ExplicitSocketLocation& l : explicitSocketLocations_)
        if (policyEqualsNoCase(l.host, host))
            return;
    ExplicitSocketLocation l;
    // The text is rebuilt from the parsed parts, and its scheme matters later: startLoad reads it
    // to choose TLS or plain transport.
    l.location = std::string(isTls ? "tlssocket://" : "xmlsocket://") + host + ":" + std::to_string(port);
    l.host = host;
    l.port = port;
    explicitSocketLocations_.insert(explicitSocketLocations_.begin(), l);
}

// Comparing canonical URLs makes a URL with an explicit default port match the record of the same
// URL without it.
void PolicyFileCache::addExplicitUrlPolicy(const char* url, SecurityContext* requester) {
    std::string canonical = canonicalPolicyUrl(url);
    for (PolicyFile* r = head_; r; r = r->next)
        if (r->url == canonical || r->finalUrl == canonical)
            return;
    const char* c = canonical.c_str();
    bool network = skipSpaceAndPrefixNoCase(c, "http://") || skipSpaceAndPrefixNoCase(c, "https://") ||
                   skipSpaceAndPrefixNoCase(c, "ftp://") || skipSpaceAndPrefixNoCase(c, "rtmp://");
    // The load has to pass the navigation check on behalf of the content that named it. If that
    // fails, or there is no player, the URL is dropped without a message.
    if (!network || !player_ ||
        player_->security().checkUrlNavigation(c, requester, kNavigateData, UserGesture::NotNeeded) !=
            kNavigationAllowed)
        return;
    auto record =
        std::make_unique<PolicyFile>(this, realmFor(securityDomainOfUrl(c, DomainMatching::Exact).c_str()), false);
    record->setUrl(canonical);
    record->isExplicit = true;
    pushRecord(std::move(record));
}

// Handles URL and socket records alike, despite the name, and moves each by at most one step per
// tick. Records linked during the walk wait for the next tick.
void PolicyFileCache::serviceSocketPolicies() {
    if (closing())
        return;
    // A snapshot: a step may link records (at the head) or destroy them.
    std::vector<PolicyFile*> records;
    for (PolicyFile* r = head_; r; r = r->next)
        records.push_back(r);
    // Compares pointers without following them, so it can be asked about a record that an earlier
    // step has deleted.
    auto linked = [&](PolicyFile* record) {
        for (PolicyFile* r = head_; r; r = r->next)
            if (r == record)
                return true;
        return false;
    };
    for (PolicyFile* record : records) {
        if (!linked(record))
            continue;
        switch (record->state) {
        case kPolicyNew:
            startLoad(record);
            break;
        case kPolicyLoading:
            if (record->isSocket && record->timeoutEnabled && record->socket &&
                elapsedMs(now(), record->startTime) >=
                    (record->isExplicit ? kExplicitSocketPolicyTimeoutMs : kSocketPolicyTimeoutMs)) {
                // The mark is set and the message built before timeOut, which may end the load and
                // take the record with it.
                record->timedOut = true;
                logPolicyFileMessage(kPolicyMessageWarning, kMsgSocketPolicyTimeout, {record->url});
                record->socket->timeOut();
            }
            break;
        case kPolicyLoaded:
            // The state must change before the requests resume. checkAccess treats a loaded record
            // as unfinished and would park them on it again.
            record->state = kPolicyReady;
            resumeWaitingRequests(record);
            break;
        default:
            break;
        }
    }
}

void PolicyFileCache::startLoad(PolicyFile* record) {
    record->state = kPolicyLoading;
    if (!record->isSocket) {
        startUrlLoad(record);
        return;
    }
    // Two loads are already running, so the record goes back to new and is tried again next tick.
    if (activeSockets_ >= kMaxSocketLoads) {
        record->state = kPolicyNew;
        return;
    }
    SocketTransport transport = skipSpaceAndPrefixNoCase(record->url.c_str(), "tlssocket://") ? SocketTransport::Tls
                                                                                                : SocketTransport::Plain;
    auto* socket = new PolicySocket(player_, this, record, transport);
    // The link, the count and the start time are in place before connecting, so a connection that
    // ends at once finds them set.
    record->socket = socket;
    activeSockets_++;
    if (record->timeoutEnabled)
        record->startTime = now();
    // When the address is known the policy is fetched from that very address rather than from a
    // new lookup of the name.
    bool started = record->address.valid()
                       ? socket->connectToAddress(record->address, record->host.c_str(), record->port, false)
                       : socket->connectByName(record->host.c_str(), record->port, false);
    // A connection that cannot even start is passed to the socket's own result handler. This comes
    // last because the record may not survive it.
    if (!started)
        socket->onConnectResult(true);
}

}  // namespace tuvo
