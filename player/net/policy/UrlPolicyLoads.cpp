// The loads of policy files: a URL policy file through the player's policy
// request service (judged by its redirects, Content-Type and meta-policy header,
// held back for its host's master when the host's meta-policy is not yet
// known), and the end of a socket policy load.
#include <strings.h>

#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/movie/PolicyFileStream.h"
#include "player/net/policy/PolicyFileCache.h"
#include "player/net/policy/PolicySocket.h"
#include "player/net/url/HttpHeaderBlock.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

namespace {

// Expects the bare type; loadURLPolicy has already cut off parameters and trailing blanks.
bool isPolicyContentType(const std::string& type) {
    return policyEqualsNoCase(type, "text/x-cross-domain-policy") || policyEqualsNoCase(type, "text/cross-domain-policy");
}

}  // namespace

void PolicyFileCache::startUrlLoad(PolicyFile* record) {
    // On a closing player the service answers from inside startLoad, so policyRequestEnded can run
    // before this returns.
    if (player_ && requests_)
        requests_->startLoad(record->url, this);
}

void PolicyFileCache::policyRequestEnded(const std::string& requestedUrl, const std::string& finalUrl, bool success,
                                         const char* text, const std::vector<ResponseHeader>& headers) {
    loadUrlPolicy(finalUrl.c_str(), requestedUrl.c_str(), success, text, headers);
}

// Differs from loadURLPolicy only by letter case in its name, and takes the URLs in the opposite
// order: final first here, requested first there.
void PolicyFileCache::loadUrlPolicy(const char* finalUrl, const char* url, bool success, const char* text,
                                    const std::vector<ResponseHeader>& headers) {
    // No headers at all become a null block, which loadURLPolicy treats as headers unknown for
    // HTTP and HTTPS, not as a missing Content-Type.
    if (headers.empty()) {
        loadURLPolicy(url, finalUrl, success, text, nullptr);
        return;
    }
    std::string lines;
    for (const ResponseHeader& h : headers)
        lines += h.name + ": " + h.value + "\r\n";
    HttpHeaderBlock block(lines.c_str(), HttpHeaderBlock::Mode::Copy);
    loadURLPolicy(url, finalUrl, success, text, &block);
}

// Judges one finished URL load. The record is found by the requested URL and moved to the final
// one, the header facts are gathered, and the first refusal that applies sets the state.
// applyUrlMetaPolicy then gives the verdict, except for a record held back until its host's master
// is judged.
void PolicyFileCache::loadURLPolicy(const char* requestedUrl, const char* finalUrl, bool succeeded, const char* text,
                                    const HttpHeaderBlock* headers) {
    if (closing())
        return;
    std::string requested = canonicalPolicyUrl(requestedUrl);
    std::string final = canonicalPolicyUrl(finalUrl && *finalUrl ? finalUrl : requestedUrl);
    PolicyFile* record = nullptr;
    for (PolicyFile* r = head_; r && !record; r = r->next)
        if (!r->isSocket && policyEqualsNoCase(r->url, requested.c_str()))
            record = r;
    if (!record)
        return;
    if (!succeeded) {
        // Failure is logged only when some request waits for this file.
        if (!record->waiting.empty())
            logPolicyFileMessage(record->isExplicit ? kPolicyMessageError : kPolicyMessageWarning, kMsgNoPolicyFile,
                             {requested});
        record->state = kPolicyFailed;
        record->failedAt = now();
        // With the state not ready, this passes no verdict; it only wakes the waiting requests and
        // the dependents.
        applyUrlMetaPolicy(record);
        return;
    }
    // Both values are read before setLocation replaces them; the redirect and master tests below
    // need the old ones.
    std::string oldCovered = record->coveredLocation;
    bool wasMaster = record->isMaster;
    record->setLocation(final);
    bool nonAscii = hasNonAsciiBeforeQuery(final.c_str());
    bool sameDirectory = policyEqualsNoCase(oldCovered, record->coveredLocation.c_str());
    bool sameDomain = domainsMatch(final.c_str(), requested.c_str(), DomainMatching::Exact);
    bool unique = true;
    for (PolicyFile* r = head_; r; r = r->next)
        if (r != record && r->state != kPolicyDuplicate &&
            (r->url == requested || r->url == final || r->finalUrl == requested || r->finalUrl == final))
            unique = false;

    bool typeAcceptable = false;
    bool headersKnown = false;
    bool noneThisResponse = false;
    bool hasContentType = false;
    int32_t scheme = record->schemeKind();
    // Other schemes are not judged by response headers, so the type passes and the headers count
    // as known.
    if (scheme != kPolicySchemeHttp && scheme != kPolicySchemeHttps) {
        typeAcceptable = true;
        headersKnown = true;
    } else if (headers) {
        headersKnown = true;
        std::string type;
        if (headers->getValues("Content-Type", type)) {
            hasContentType = true;
            size_t semicolon = type.find(';');
            // "text/xml ; charset=utf-8" is cut to "text/xml " here, and the loop below removes
            // the blank.
            if (semicolon != std::string::npos)
                type.resize(semicolon);
            while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
                type.pop_back();
            record->contentType = type;
            // Any "text/" type will do at this point; the narrower policy types matter only in
            // applyUrlMetaPolicy. Without a Content-Type the flag stays false and the file is
            // refused.
            typeAcceptable = strncasecmp(type.c_str(), "text/", 5) == 0 || policyEqualsNoCase(type, "application/xml") ||
                             policyEqualsNoCase(type, "application/xhtml+xml");
        }
        std::string meta;
        // The second header name is read only when the first is absent.
        if (headers->getValues("X-Permitted-Cross-Domain-Policies", meta) ||
            headers->getValues("Permitted-Cross-Domain-Policies", meta))
            parseMetaPolicyHeader(*record, meta, noneThisResponse);
    } else {
        typeAcceptable = true;
    }
    PolicyRealm* realm = record->realm();
    if (!headersKnown) {
        reportNoHeadersOnce();
        // Applies to the whole realm and replaces what was known before, so later URL policy files
        // of this host are judged under "all" too.
        realm->url.kind = kMetaPolicyAll;
        realm->url.source = kMetaSourceNoHeaders;
    }
    // A redirect to another directory of the same domain only warns; leaving the domain is refused
    // below.
    if (sameDomain && !sameDirectory)
        logPolicyFileMessage(kPolicyMessageWarning, kMsgPolicyFileRedirect, {requested, final});

    // The order matters: only the first case that applies sets the state and logs. A duplicate
    // ends without a message, and the text is parsed only after the other checks have passed.
    if (nonAscii) {
        logPolicyFileMessage(kPolicyMessageError, kMsgPolicyNonAscii, {final});
        record->state = kPolicyRejected;
    } else if (!sameDomain) {
        logPolicyFileMessage(kPolicyMessageError, kMsgPolicyFileCrossDomain, {requested, final});
        record->state = kPolicyRejected;
    } else if (!unique) {
        record->state = kPolicyDuplicate;
    } else if (noneThisResponse) {
        logPolicyFileMessage(kPolicyMessageError, kMsgPolicyFileNoneThisResponse, {final});
        record->state = kPolicyRejected;
    } else if (typeAcceptable) {
        if (!parseCrossDomainPolicy(*record, text ? text : "")) {
            logPolicyFileMessage(kPolicyMessageError, kMsgBadPolicyFile, {final});
            record->state = kPolicyRejected;
        } else {
            record->state = kPolicyReady;
            // A file that was the master before or after its redirect is judged at once; only
            // other files may have to wait.
            if (realm->url.source == kMetaSourceUnset && !wasMaster && !record->isMaster) {
                // The host's meta-policy decides this file: its master must
                // be judged first.
                PolicyFile* master = realm->masterPolicyFile;
                if (!master) {
                    auto made = std::make_unique<PolicyFile>(this, realm, false);
                    made->setUrl(policyLocationFor(final, kPolicyUrlMaster));
                    made->useAlternateLoader = record->useAlternateLoader;
                    master = pushRecord(std::move(made));
                }
                // Waits only for a master still to be decided. If it has already failed or been
                // rejected, applyUrlMetaPolicy settles the unset meta-policy itself.
                if (master && (master->state == kPolicyNew || master->state == kPolicyLoading ||
                               master->state == kPolicyLoaded)) {
                    // Back to loading, so the parsed rules are not taken as ready yet. The early
                    // return leaves this record's requests waiting until the master's
                    // applyUrlMetaPolicy reaches its dependents.
                    record->state = kPolicyLoading;
                    master->dependents.push_back(record);
                    return;
                }
            }
        }
    } else {
        if (!hasContentType)
            logPolicyFileMessage(kPolicyMessageError, kMsgNoPolicyFileType, {final});
        else
            logPolicyFileMessage(kPolicyMessageError, kMsgBadPolicyFileType, {final, record->contentType});
        record->state = kPolicyRejected;
    }
    applyUrlMetaPolicy(record);
}

// Gives a ready record its verdict under the host's meta-policy, then wakes whatever waits on it.
// A record in any other state goes straight to the waking.
void PolicyFileCache::applyUrlMetaPolicy(PolicyFile* record) {
    if (record->state == kPolicyReady) {
        PolicyRealm* realm = record->realm();
        MetaPolicy& pair = realm->url;
        bool accepted;
        // An unset meta-policy is chosen by the first file judged and then holds for the realm. If
        // that file is "text/x-cross-domain-policy", the kind becomes by-content-type, and a later
        // "text/xml" file is rejected, even the master. If a "text/xml" file comes first, the kind
        // becomes master-only.
        if (pair.source != kMetaSourceUnset) {
            switch (pair.kind) {
            case kMetaPolicyAll:
                accepted = true;
                break;
            case kMetaPolicyByContentType:
                accepted = isPolicyContentType(record->contentType);
                break;
            case kMetaPolicyByFtpFilename: {
                const std::string& u = record->finalUrl.empty() ? record->url : record->finalUrl;
                size_t slash = u.rfind('/');
                // The slash is part of the comparison: "/a/crossdomain.xml" passes in any
                // directory, "/mycrossdomain.xml" does not.
                accepted = slash != std::string::npos && policyEqualsNoCase(u.substr(slash), "/crossdomain.xml");
                break;
            }
            case kMetaPolicyMasterOnly:
                accepted = record->isMaster;
                break;
            default:
                // Covers "none" and any code not listed above: nothing is accepted.
                accepted = false;
            }
        } else if (isPolicyContentType(record->contentType)) {
            logPolicyFileMessage(kPolicyMessageWarning, kMsgMetaPolicyImplicit, {realm->name, record->finalUrl});
            pair.kind = kMetaPolicyByContentType;
            pair.source = kMetaSourceImplied;
            accepted = true;
        } else {
            logPolicyFileMessage(kPolicyMessageWarning, kMsgMetaPolicyDefault, {realm->name});
            pair.kind = kMetaPolicyMasterOnly;
            pair.source = kMetaSourceDefaulted;
            accepted = record->isMaster;
        }
        if (accepted) {
            logPolicyFileMessage(kPolicyMessageOk, kMsgGoodPolicyFile, {record->finalUrl});
        } else {
            record->state = kPolicyRejected;
            // A master rejected by its own "none" is logged only if it also carried rules, which
            // that "none" cancels. Other rejections name the meta-policy that caused them.
            if (record->isMaster && pair.kind == kMetaPolicyNone && pair.source == kMetaSourceMasterFile) {
                if (!record->accessRules.empty() || !record->headerRules.empty())
                    logPolicyFileMessage(kPolicyMessageError, kMsgMasterSelfInvalidated, {record->finalUrl});
            } else {
                logPolicyFileMessage(kPolicyMessageError, kMsgMetaPolicyReject,
                                 {record->finalUrl, metaPolicyName(pair.kind)});
            }
        }
    }
    resumeWaitingRequests(record);
    std::vector<PolicyFile*> dependents;
    // Emptied into a local list first, so the loop does not depend on the record's own list and no
    // dependent is judged twice from it.
    dependents.swap(record->dependents);
    for (PolicyFile* dependent : dependents) {
        // Dependents had parsed well before they were held, so they return to ready for their
        // verdict. If the master failed and left the meta-policy unset, the first dependent
        // settles it for those after it.
        dependent->state = kPolicyReady;
        applyUrlMetaPolicy(dependent);
    }
}

// Turns the outcome of a PolicySocket exchange into the record's state. Each path past the closing
// test calls socketLoadEnded once.
void PolicyFileCache::finishSocketPolicy(PolicyFile* record, bool succeeded, const char* text) {
    if (closing())
        return;
    PolicyRealm* realm = record->realm();
    // noteSocketAddress found another record for the same host, port and address, so this answer
    // is not parsed and its requests are just resumed.
    if (record->state == kPolicyDuplicate) {
        resumeWaitingRequests(record);
        socketLoadEnded();
        return;
    }
    bool valid = false;
    if (succeeded) {
        bool parsed = parseCrossDomainPolicy(*record, text ? text : "");
        // Tested after the parse, so a meta-policy set while parsing is kept and only an unset one
        // becomes "all".
        if (realm->socket.source == kMetaSourceUnset) {
            realm->socket.kind = kMetaPolicyAll;
            realm->socket.source = kMetaSourceDefaulted;
        }
        // Comes before the test of parsed: a master under "none" is rejected even when its
        // document is well formed.
        if (record->isMaster && realm->socket.kind == kMetaPolicyNone) {
            record->state = kPolicyRejected;
            if (!record->accessRules.empty())
                logPolicyFileMessage(kPolicyMessageError, kMsgMasterSelfInvalidated, {record->url});
        } else if (parsed) {
            logPolicyFileMessage(kPolicyMessageOk, kMsgGoodPolicyFile, {record->url});
            valid = true;
        } else {
            logPolicyFileMessage(record->isExplicit ? kPolicyMessageError : kPolicyMessageWarning, kMsgBadPolicyFile,
                             {record->url});
            record->state = kPolicyRejected;
        }
    } else if (record->timedOut) {
        // Tested ahead of failureKind and logged nowhere in this branch. failedAt is set only
        // together with kPolicyFailed, not for a rejected record.
        record->state = kPolicyFailed;
        record->failedAt = now();
    } else if (record->failureKind == kPolicyFailureNotPolicy) {
        logPolicyFileMessage(record->isExplicit ? kPolicyMessageError : kPolicyMessageWarning, kMsgBadPolicyFile,
                         {record->url});
        record->state = kPolicyRejected;
    } else if (record->failureKind == kPolicyFailureTooBig) {
        logPolicyFileMessage(kPolicyMessageError, kMsgPolicyFileTooBig, {record->url});
        record->state = kPolicyRejected;
    } else {
        record->state = kPolicyFailed;
        record->failedAt = now();
        // An unreachable policy server is logged only for an explicit record; for others the
        // failure is silent.
        if (record->isExplicit)
            logPolicyFileMessage(kPolicyMessageError, kMsgNoPolicyFile, {record->url});
    }
    // Reached with the source unset only after a failure, since the success path has filled it in.
    // A failed load thus also leaves the host's socket meta-policy at "all".
    if (realm->socket.source == kMetaSourceUnset) {
        realm->socket.kind = kMetaPolicyAll;
        realm->socket.source = kMetaSourceDefaulted;
    }
    socketLoadEnded();
    if (valid) {
        // The next tick makes it ready and wakes its requests.
        record->state = kPolicyLoaded;
        return;
    }
    resumeWaitingRequests(record);
}

// Called by PolicySocket once connected, before the request goes out. Only the first valid peer
// address is taken; later calls leave the record as it is.
void PolicyFileCache::noteSocketAddress(PolicyFile* record) {
    if (!record->isSocket || !record->socket || record->state != kPolicyLoading || record->address.valid())
        return;
    PolicyRealm* realm = record->realm();
    SocketAddress peer = record->socket->remoteAddressRecord();
    if (!peer.valid())
        return;
    record->address = peer;
    for (UrlStream* request : record->waiting) {
        // Each request keeps its own port: with the policy fetched from port 900, a request for
        // port 5000 gets the same host address with 5000.
        request->policy.address = peer.withPort(request->policy.port);
        request->policy.addressState = kAddressFromPolicySocket;
    }
    if (!realm->cachedAddress.sameHostAs(peer) || !realm->cachedAddress.valid()) {
        // The host answers at another address: what its policies said about
        // sockets is learned afresh.
        realm->cachedAddress = peer;
        // Happens before the answer is parsed, so that document can fill the pair anew. The
        // realm's URL meta-policy stays as it was.
        realm->socket = MetaPolicy();
    }
    for (PolicyFile* r = head_; r; r = r->next)
        if (r != record && r->isSocket && r->host == record->host && r->port == record->port &&
            r->address.valid() && r->address == peer) {
            // The exchange goes on, but finishSocketPolicy will leave its answer unread.
            record->state = kPolicyDuplicate;
            break;
        }
}

}  // namespace tuvo
