// UrlStream: the player's per-load stream as the access decision sees it.
// It carries the question "may this content read data from that URL" and
// receives the answer through its completion, at once or later (when a
// cross-domain policy file must be fetched first). The URL loading code
// derives its streams from it and keeps their per-load state beside these
// fields.
//
// A stream lives outside the collected heap (FixedMalloc, through
// RootRegion's operator new) and is a conservatively scanned root of its
// player's collector, so its security context stays alive while it waits.
// A completed stream deletes itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/port/SocketAddress.h"
#include "player/base/ZarvelString.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class CorePlayer;
class SecurityContext;
class SecurityRealm;

// Which realm of the requesting context the stream is judged for.
enum StreamRealmKind : int32_t {
    kStreamRealmNone = 0,
    kStreamRealmExact = 1,
    kStreamRealmLegacy = 2,
};

// How a socket request's address was found: not yet (0); a connect to the
// host's remembered address failed (1, the policy files are asked again);
// taken from the host's remembered address (2); learned by the host's
// policy socket (3).
enum SocketAddressState : int32_t {
    kAddressUnknown = 0,
    kAddressConnectFailed = 1,
    kAddressFromRealm = 2,
    kAddressFromPolicySocket = 3,
};

// What the policy files are asked about a stream, and what they learn for
// it.
struct PolicyQuestion {
    bool needsData = true;
    bool needsHeaders = false;
    std::vector<std::string> headerNames;  // the custom headers to be sent
    // Set by a refusal when the data could be read but the headers may not
    // be sent (the requester reports a header refusal, not a read one).
    bool headersDenied = false;
    bool firstCheck = true;                // cleared by the first check
    bool quiet = false;                    // no grant or reason messages
    bool useAlternateLoader = false;
    bool isTls = false;                    // a TLS socket's request
    // A probe that may not start a load: it answers kPolicyPending in its
    // result instead of waiting.
    bool synchronous = false;
    int32_t syncResult = 0;
    SocketAddress address;                 // the socket's peer, when known
    int32_t addressState = kAddressUnknown;
    int32_t port = 0;
};

// Answers a synchronous check leaves in its result cell.
enum PolicyQueryResult : int32_t {
    kPolicyUnanswered = 0,
    kPolicyAllowed = 1,
    kPolicyPending = 3,
    kPolicyRefused = 4,
};

class UrlStream : public RootRegion {
public:
    using Completion = void (*)(UrlStream* stream, bool allowed);

    struct Options {
        int32_t realmKind = kStreamRealmNone;
        uint8_t policyFlags[2] = {0, 0};  // options of the policy-file check
        bool userPromptAllowed = false;
    };

    UrlStream(CorePlayer* player, SecurityContext* context, Completion completion, const char* requesterUrl,
              const char* requestedUrl, const char* contextUrl, const char* reportUrl, const Options& options);
    ~UrlStream() override;

    // The answer. Unless the player is closing: a refusal is reported to a
    // connected debugger (reportUrl and contextUrl), then the completion
    // runs. The stream is deleted afterwards.
    void allow();
    void refuse();
    // The answer when it is computed: allowed or refused.
    void complete(bool allowed);

    CorePlayer* player() const { return player_; }
    SecurityContext* securityContext() const { return context_; }
    const ZarvelString& requesterUrl() const { return requesterUrl_; }
    const ZarvelString& requestedUrl() const { return requestedUrl_; }
    void setRequestedUrl(const char* url) { requestedUrl_.assign(url, -1); }
    const ZarvelString& contextUrl() const { return contextUrl_; }
    const ZarvelString& reportUrl() const { return reportUrl_; }
    int32_t realmKind() const { return options_.realmKind; }
    const uint8_t* policyFlags() const { return options_.policyFlags; }
    bool userPromptAllowed() const { return options_.userPromptAllowed; }

    // Synchronous checks: where the completion writes its answer. The cell
    // is shared with the caller, so a stream that is answered only after the
    // caller returned writes into memory that is still there.
    const std::shared_ptr<int32_t>& resultCell() const { return resultCell_; }
    void setResultCell(std::shared_ptr<int32_t> cell) { resultCell_ = std::move(cell); }

    // Link of a realm's list of streams waiting for the user.
    UrlStream* waitingNext = nullptr;
    // The policy files' side of the request.
    PolicyQuestion policy;

private:
    enum class Answer : uint8_t { Refused, Allowed };
    void answer(Answer answer);

    CorePlayer* player_;
    SecurityContext* context_;
    Completion completion_;
    ZarvelString requesterUrl_;
    ZarvelString requestedUrl_;
    ZarvelString contextUrl_;
    ZarvelString reportUrl_;
    Options options_;
    std::shared_ptr<int32_t> resultCell_;
};

// Whether the requesting content may read the stream's data: the answer
// reaches the stream's completion, at once or later.
void resolveStreamAccess(UrlStream* stream);
// The user-permission path for streams no policy file admitted. The stream
// is answered (true), or deleted unanswered because the player is closing
// (false).
bool userPermissionAccess(UrlStream* stream);

// Where the decision goes when the requester's and the URL's domains differ:
// the player's cross-domain policy files. The networking code implements it;
// without one no policy file admits anything and the user-permission path
// decides.
class PolicyFileChecker {
public:
    virtual ~PolicyFileChecker() = default;
    // Decides the stream (through complete() or userPermissionAccess), now
    // or once the policy files it needs have loaded.
    virtual void checkAccess(UrlStream* stream) = 0;
    // A policy file content names (Security.loadPolicyFile); true when it
    // was taken on.
    virtual bool loadPolicyFile(const char* url, SecurityContext* requester) = 0;
};

}  // namespace tuvo
