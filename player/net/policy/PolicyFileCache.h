// PolicyFileCache: the registry of the cross-domain policy files one
// player knows, URL and socket ones alike, and of the socket policy
// locations content has named, and the decision every cross-domain
// request of the player passes: may the requesting content read data from
// a URL, send custom headers to it, or open a socket to a host and port?
// A request the files cannot decide yet waits on the record that will;
// each request is answered exactly once (UrlStream::complete, or the
// user-permission fallback).
//
// The player's stream-access decision hands requests to checkAccess (the
// PolicyFileChecker interface); the per-tick step starts loads (at most
// two socket loads at a time, newest first) and times socket loads out;
// URL loads go through the player's PolicyRequestService and end in
// loadURLPolicy, socket loads in finishSocketPolicy. Main thread only: the
// cache takes no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/moviemodel/PlayerMovieState.h"
#include "player/net/policy/PolicyFile.h"
#include "player/net/policy/PolicyMessages.h"
#include "player/net/policy/PolicyRequestService.h"
#include "player/security/UrlStream.h"

namespace tuvo {

class CorePlayer;
class HttpHeaderBlock;
class SecurityContext;

class PolicyFileCache final : public PolicyFileChecker, public PolicyLoadReceiver, private PolicyRequestHandler {
public:
    // A socket policy that has not arrived after this long fails.
    static constexpr int32_t kSocketPolicyTimeoutMs = 3000;
    // A failed record is tried again for a new request only after this
    // long.
    static constexpr int32_t kFailedPolicyExpiryMs = 10000;
    static constexpr int32_t kMaxSocketLoads = 2;

    explicit PolicyFileCache(CorePlayer* player);
    ~PolicyFileCache() override;
    PolicyFileCache(const PolicyFileCache&) = delete;
    PolicyFileCache& operator=(const PolicyFileCache&) = delete;

    CorePlayer* player() const { return player_; }
    // The service that loads URL policy files for the cache (none: the
    // cache starts no URL load).
    void setRequestService(PolicyRequestService* service) { requests_ = service; }

    // ---- PolicyFileChecker ----
    void checkAccess(UrlStream* request) override;
    bool loadPolicyFile(const char* url, SecurityContext* requester) override;

    // ---- PolicyLoadReceiver: the end of a URL policy load ----
    void loadUrlPolicy(const char* finalUrl, const char* url, bool success, const char* text,
                       const std::vector<ResponseHeader>& headers) override;
    // The same with the response header block (none: not known).
    void loadURLPolicy(const char* requestedUrl, const char* finalUrl, bool succeeded, const char* text,
                       const HttpHeaderBlock* headers);

    // The per-tick step.
    void serviceSocketPolicies();
    // A socket policy load ended (a failure when text is null).
    void finishSocketPolicy(PolicyFile* record, bool succeeded, const char* text);
    // The connection of a record's policy socket reached its peer.
    void noteSocketAddress(PolicyFile* record);

    void addExplicitSocketLocation(const std::string& host, int32_t port, bool isTls);
    void addExplicitUrlPolicy(const char* url, SecurityContext* requester);
    void resumeWaitingRequests(PolicyFile* record);
    void expireFailedPolicies();
    void applyUrlMetaPolicy(PolicyFile* record);

    // Deletes every record (their waiting requests unanswered) and every
    // location.
    void clear();

    // ---- records and realms ----
    PolicyFile* policyFiles() const { return head_; }
    // Links a new record at the head; while the player closes it is
    // deleted at once instead (null then).
    PolicyFile* pushRecord(std::unique_ptr<PolicyFile> record);
    PolicyRealm* realmFor(const std::string& host);
    int32_t activePolicySockets() const { return activeSockets_; }
    void socketLoadEnded() {
        if (activeSockets_ > 0)
            activeSockets_--;
    }
    double now() const;

    // ---- messages ----
    void logPolicyFileMessage(int32_t kind, int32_t id, std::vector<std::string> arguments = {});
    // Where the messages go besides the policy-file log (a test, a
    // debugger); none by default.
    void setMessageSink(std::function<void(const PolicyMessage&)> sink) { sink_ = std::move(sink); }
    // Message 63 once per cache.
    void reportNoHeadersOnce();

private:
    struct ExplicitSocketLocation {
        std::string location;
        std::string host;
        int32_t port = 0;
    };
    PolicyFile* findOrCreateMasterSocketPolicy(const std::string& host, const SocketAddress& address, bool isTls);
    void addExplicitSocketPolicies(const std::string& host, const SocketAddress& address, PolicyFile* master);
    void startLoad(PolicyFile* record);
    void startUrlLoad(PolicyFile* record);
    void fallback(UrlStream* request, bool consulted, const std::string& target, const std::string& requester);
    void refuse(UrlStream* request) { request->refuse(); }
    void destroyRecord(PolicyFile* record);
    bool closing() const;
    void policyRequestEnded(const std::string& requestedUrl, const std::string& finalUrl, bool success,
                            const char* text, const std::vector<ResponseHeader>& headers) override;

    CorePlayer* player_;
    PolicyRequestService* requests_ = nullptr;
    PolicyFile* head_ = nullptr;
    std::vector<ExplicitSocketLocation> explicitSocketLocations_;  // newest first
    int32_t activeSockets_ = 0;
    bool noHeadersReported_ = false;
    std::map<std::string, std::unique_ptr<PolicyRealm>> realms_;
    std::function<void(const PolicyMessage&)> sink_;
};

// The document reader (PolicyDocument.cpp): reads a zero-terminated
// document into the record's rules; true when it is valid (an invalid one
// leaves both lists empty).
bool parseCrossDomainPolicy(PolicyFile& file, const char* text);
// The early test of a socket policy reader: false once the text read so
// far cannot be a cross-domain-policy document.
bool startsWithPolicyRoot(const char* text, size_t length);
// A site-control value.
void parseMetaPolicy(PolicyFile& file, const std::string* value);
// An X-Permitted-Cross-Domain-Policies header value.
void parseMetaPolicyHeader(PolicyFile& file, const std::string& value, bool& noneThisResponse);
// Applies a to-ports / headers / domain rule; false when refused.
bool acceptPolicyEntry(PolicyFile& file, int32_t which, const std::string* domain, const std::string* secure,
                       const std::string* headers, const std::string* toPorts);

// The player's policy-file cache, made on first use (and installed as its
// policy-file checker and the movies' policy-load receiver).
PolicyFileCache& policyFileCacheOf(CorePlayer* player);

}  // namespace tuvo
