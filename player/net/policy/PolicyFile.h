// PolicyFile: one policy location a player knows, a URL policy file
// (fetched over HTTP, HTTPS or FTP) or a socket policy file (fetched over
// a plain or TLS socket), with the state of its load, the requests that
// wait for it and the rules it grants. PolicyRealm is the per-host state
// the records of a host share: its meta-policies (one for URL policy
// files, one for socket policy files, each with where it came from), the
// address the host's policy socket last reached, and its URL master.
//
// Records live outside the collected heap, owned by the player's
// PolicyFileCache (newest first); the requests they hold are roots of
// their own (UrlStream).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/linux/port/SocketAddress.h"
#include "player/net/policy/PolicyRules.h"

namespace tuvo {

class PolicyFileCache;
class PolicySocket;
class UrlStream;

enum PolicyFileState : int32_t {
    kPolicyNew = 0,
    kPolicyLoading = 1,
    kPolicyFailed = 2,
    kPolicyRejected = 3,
    kPolicyDuplicate = 4,
    kPolicyLoaded = 5,
    kPolicyReady = 6,
};

enum MetaPolicyKind : int32_t {
    kMetaPolicyAll = 1,
    kMetaPolicyByContentType = 2,
    kMetaPolicyByFtpFilename = 3,
    kMetaPolicyMasterOnly = 4,
    kMetaPolicyNone = 5,
};

enum MetaPolicySource : int32_t {
    kMetaSourceUnset = 0,
    kMetaSourceNoHeaders = 1,
    kMetaSourceDefaulted = 2,
    kMetaSourceImplied = 3,
    kMetaSourceHeader = 4,
    kMetaSourceMasterFile = 5,
};

// PolicyFile::schemeKind.
enum PolicyScheme : int32_t {
    kPolicySchemeOther = 0,
    kPolicySchemeHttp = 1,
    kPolicySchemeHttps = 2,
    kPolicySchemeFtp = 3,
    kPolicySchemeSocket = 4,
};

// Why a socket policy load failed besides the connection.
enum PolicyFailure : int32_t {
    kPolicyFailureNone = 0,
    kPolicyFailureTooBig = 1,
    kPolicyFailureNotPolicy = 2,
};

// Which rules PolicyFile::allows consults.
enum PolicyRuleList : int32_t {
    kPolicyAccessRules = 0,
    kPolicyHeaderRules = 1,
};

struct MetaPolicy {
    int32_t kind = 0;
    int32_t source = kMetaSourceUnset;
};

class PolicyFile;

struct PolicyRealm {
    std::string name;  // the host
    MetaPolicy url;
    MetaPolicy socket;
    SocketAddress cachedAddress;
    PolicyFile* masterPolicyFile = nullptr;
};

class PolicyFile {
public:
    PolicyFile(PolicyFileCache* cache, PolicyRealm* realm, bool isSocket);
    // Deletes the requests still waiting (unanswered), releases the socket
    // that loads the record and clears the realm's master link to it.
    ~PolicyFile();
    PolicyFile(const PolicyFile&) = delete;
    PolicyFile& operator=(const PolicyFile&) = delete;

    PolicyFileCache* cache() const { return cache_; }
    PolicyRealm* realm() const { return realm_; }

    // Sets the URL of a URL record (canonical) and computes what it covers.
    void setUrl(const std::string& canonicalUrl);
    // The URL after redirects: recomputes isMaster and coveredLocation and
    // keeps the realm's master link in step.
    void setLocation(const std::string& finalLocation);
    // Sets up a socket record: its location text, host, port and address.
    void setSocketLocation(const std::string& location, const std::string& host, int32_t port,
                           const SocketAddress& address);

    int32_t schemeKind() const;
    // Whether the record's location covers the target (its directory, or
    // its socket host).
    bool covers(const char* target) const;
    bool allows(int32_t which, const std::string& requestingDomain, bool insecureRequester,
                const std::vector<std::string>* headerNames, int32_t port) const;
    // Whether the record's address is that of a local host (loopback or
    // link-local).
    bool isLocalAddress() const { return address.isLoopbackOrLinkLocal(); }
    // Appends one request to the waiting list (in arrival order).
    void addWaiting(UrlStream* request) { waiting.push_back(request); }
    // Takes the waiting list.
    std::deque<UrlStream*> takeWaiting();
    // Detaches the socket that loads the record (both links cut).
    void releaseSocket();

    PolicyFile* next = nullptr;  // the cache's list, newest first

    std::string coveredLocation;
    std::string tlsLocation;
    std::string url;
    std::string finalUrl;
    std::string contentType;
    bool isMaster = false;
    bool isExplicit = false;
    bool isSocket = false;
    std::string host;
    SocketAddress address;
    int32_t port = 0;
    PolicySocket* socket = nullptr;
    int32_t failureKind = kPolicyFailureNone;
    bool timeoutEnabled = false;
    double startTime = 0;
    bool timedOut = false;
    bool useAlternateLoader = false;
    int32_t state = kPolicyNew;
    double failedAt = 0;
    std::deque<UrlStream*> waiting;
    std::vector<PolicyFile*> dependents;
    std::vector<PolicyEntry> accessRules;
    std::vector<PolicyEntry> headerRules;

private:
    PolicyFileCache* cache_;
    PolicyRealm* realm_;
};

// Where a policy for a target is asked for: 0 the URL master
// ("/crossdomain.xml" at the target's root), 1 the socket master (port 843
// of the host), 2 the target itself, 3 the host's HTTP master.
enum PolicyLocationKind : int32_t {
    kPolicyUrlMaster = 0,
    kPolicySocketMaster = 1,
    kPolicyTarget = 2,
    kPolicyHttpMaster = 3,
};
std::string policyLocationFor(const std::string& target, int32_t kind);

// A socket location: "xmlsocket://" or "tlssocket://" (blanks and case
// ignored), a host (an IP literal in its canonical text, anything else a
// policy host pattern) and a port of 1 to 65535 with nothing after it.
struct SocketPolicyLocation {
    std::string host;
    int32_t port = 0;
    bool isTls = false;
};
bool parseSocketPolicyLocation(const char* text, SocketPolicyLocation& out);

// The directory a URL policy file covers: its URL to the last '/' of its
// path (before '?' or '#'), the authority and "/" when it has no path,
// with an IP literal host canonicalized.
std::string policyDirectoryOf(const std::string& url);
// A URL canonicalized as the records keep them: its default port dropped
// and an IP literal host rewritten.
std::string canonicalPolicyUrl(const char* url);

}  // namespace tuvo
