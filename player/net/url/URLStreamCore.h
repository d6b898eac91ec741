// URLStreamCore: one URL request in flight (URLs, method, headers, body,
// target, response status and headers), and URLStreamClient, through which
// it reports to its loader (URLLoaderCore.h). Every URL load of a player is
// such a pair: the loader decides what the bytes become, the stream is the
// request. The platform derives the concrete stream and moves the bytes
// (local files itself, network URLs over its HTTP library, on threads of
// its own that come back through asynchronous messages); the report*
// operations here, called on the main thread, turn what the transfer saw
// into the client's callbacks in the order loaders rely on.
//
// Lifetime: the stream is a registry object (released by its loader once
// the load ends, deleted by a sweep once the platform side has finished as
// well); its destructor deletes its loader. It lives outside the collected
// heap as a conservatively scanned root, so the collected objects it names
// (target, requester, security context) stay alive while it does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/base/ParsedURL.h"
#include "player/core/NetworkASyncObject.h"
#include "player/net/url/HttpHeaderBlock.h"
#include "vm/core/ScriptValue.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class CorePlayer;
class ScriptObject;
class SecurityContext;
class SwfMovie;
class URLLoaderCore;

// The request kinds: 1 data loads of URLLoader and URLStream, 2 movie loads,
// 3 and 4 the player's other loads. Kinds 2 and 3 get the movie sandbox
// checks of the final URL, kinds 1 and 4 an asynchronous cross-domain check.
enum StreamRequestKind : int32_t {
    kStreamRequestData = 1,
    kStreamRequestMovie = 2,
    kStreamRequestPlayerMovie = 3,
    kStreamRequestPlayerData = 4,
};

// Who asked, and for what kind of load.
struct RequestSecurityContext {
    SecurityContext* context = nullptr;
    int32_t kind = 0;
};

// The request switches, one byte each, in the order of the 64-bit request
// word (least significant byte first).
struct StreamOptions {
    bool manageCookies = true;
    bool followRedirects = true;
    bool useCache = true;
    bool cacheResponse = false;
    bool authenticate = true;
    bool startImmediately = false;
    bool httpAllPermitted = false;

    static StreamOptions fromWord(uint64_t word);
    uint64_t word() const;
};

// What a loader hands to setRequest.
struct StreamRequest {
    ParsedURL url;
    const uint8_t* body = nullptr;
    uint32_t bodyLength = 0;
    const char* headers = nullptr;  // HttpHeaderBlock text, or null
    // The load target: an object (held as targetRef), or a plain value (a
    // level number or a target path).
    ScriptValue target = 0;
    bool targetIsObject = false;
    int32_t kindFlags = 0;
    double idleTimeout = 0;  // ms; 0 the platform's default
    std::optional<RequestSecurityContext> securityContext;
    const char* reportedURL = nullptr;
    int32_t requesterSwfVersion = 0;
    ScriptObject* requester = nullptr;
    const char* method = nullptr;  // null: from the body
    const char* userAgent = nullptr;
    StreamOptions options;
};

// What a loader answers about a server certificate that failed the checks:
// the platform's default (refused), refused, or accepted for the retry.
enum CertificateTrust : int32_t {
    kCertificateTrustDefault = 0,
    kCertificateTrustRejected = 1,
    kCertificateTrustAccepted = 2,
};

// The loader's side of a stream (URLLoaderCore implements it).
class URLStreamClient {
public:
    virtual ~URLStreamClient() = default;
    virtual CorePlayer* player() = 0;
    virtual void createTarget() = 0;
    virtual void onDataEvent(const char* text) = 0;
    virtual SwfMovie* targetMovie() = 0;
    virtual bool survivesReset() = 0;
    virtual bool beginLoad() = 0;
    virtual void onResponseHeaders(const HttpHeaderBlock& headers, int32_t status) = 0;
    virtual void onOpen(int64_t expectedLength) = 0;
    // Whether the load may go on.
    virtual bool onFinalURL(const char* text) = 0;
    virtual void onData(const uint8_t* bytes, int64_t length) = 0;
    virtual void onComplete() = 0;
    // Also every cancel.
    virtual void onError() = 0;
    // The target refused the custom headers of the request (url: where it
    // was going); the load ends. By default as any refusal: cancelled.
    virtual void onHeadersDenied(const char* url) {
        (void)url;
        onError();
    }
    virtual void releaseLoadRecord() = 0;
    // Deletes the loader (the stream's destructor calls it last).
    virtual void release() = 0;
    // The loader behind this client (null for clients that are no loader).
    virtual URLLoaderCore* loader() { return nullptr; }
    // Where a redirect to target (already resolved against the request URL)
    // goes by the loader's own rules; empty refuses it (the load fails).
    virtual std::string redirectTarget(const char* target) { return target; }
    // The server's certificate failed the checks (message: why): whether
    // the load may trust it anyway (CertificateTrust). Only a load whose
    // content was asked decides; by default the certificate is refused.
    virtual int32_t askCertificateTrust(const char* message) {
        (void)message;
        return kCertificateTrustDefault;
    }
};

class URLStreamCore : public RootRegion, public NetworkASyncObject {
public:
    URLStreamCore(CorePlayer* player, URLStreamClient* client);
    ~URLStreamCore() override;

    // Stores the request. The method rule: no method gives "POST" when the
    // body has bytes, else "GET"; "GET" drops the body; "POST" with an
    // empty body becomes "GET" for content below version 8 (the body kept);
    // any other method keeps the body.
    void setRequest(const StreamRequest& request);
    void setCredentials(const char* user, const char* password);
    void setContentTypeGiven(bool given) { contentTypeGiven_ = given; }

    // ---- the platform's half ----
    // Starts the transfer (the player's loader queue calls it).
    virtual void start() = 0;
    // Re-issues the request after a redirect (Follow), or gives it up.
    enum class Redirect : uint8_t { GiveUp, Follow };
    virtual void restartAfterRedirect(Redirect redirect) = 0;

    // The owner cancels: through the client's onError.
    virtual void abort();

    // What the registry finds by id is a URL stream when asyncObjectAs<URLStreamCore> says so.
    static constexpr char kKindTag = 0;
    const void* kindTag() const override { return &kKindTag; }
    bool tickWaitsForWorker() override { return true; }
    void cancelLoad() override;
    void abortForClosingPlayer() override { abort(); }
    const void* loadTarget() override;
    bool survivesReset() override;
    void ownerGone() override;

    // ---- reports of the transfer (main thread) ----
    // Ignored, like every report, once the owner released the stream.
    // The final URL of the load; false when the loader refused it.
    bool setFinalURL(const char* text);
    bool beginLoad();
    void reportOpen(int64_t expectedLength);
    void setResponseHeaders(const char* text, int32_t status);
    void reportData(const uint8_t* bytes, int64_t length);
    void reportComplete();
    void reportError();
    // A network response's head, in the order loaders rely on: opened
    // (when the status is below 400, or the content is of version 10 or
    // later), the headers, the status, the final URL. False when the load
    // stops there.
    bool reportResponse(int32_t status, const char* headers, const char* responseURL, int64_t expectedLength);
    // A block of a network response's body: delivered for a success status,
    // or to content of version 10 or later.
    void reportBody(const uint8_t* bytes, int64_t length);
    // The end of a network transfer: complete for a success status, else an
    // error (so is a transfer that failed).
    void reportEnd(bool transferOk);
    // A redirect status: adjusts method and body (false: the request is
    // kept as it stands, which only a POST with 307 and methods other than
    // GET, HEAD and POST do).
    bool adjustForRedirect(int32_t status);
    // The redirect to url: followed at once when the player allows it,
    // after a cross-domain check of the request's headers otherwise.
    void onRedirect(const char* url);
    // The cross-domain check of a redirect to url answered.
    void redirectChecked(const char* url, bool allowed);
    // The client's answer about a certificate that failed the checks; the
    // default (refused) once the owner released the stream.
    int32_t askCertificateTrust(const char* message);
    bool isSuccessStatus() const { return status_ == 0 || (status_ >= 200 && status_ <= 299); }
    void dropBody() { body_.clear(); }

    // ---- what the platform reads ----
    CorePlayer* player() const { return player_; }
    URLStreamClient* client() const { return client_; }
    URLLoaderCore* loader() const { return client_ ? client_->loader() : nullptr; }
    const ParsedURL& requestURL() const { return requestURL_; }
    const ParsedURL& finalURL() const { return finalURL_; }
    const std::vector<uint8_t>& body() const { return body_; }
    const HttpHeaderBlock& requestHeaders() const { return requestHeaders_; }
    const HttpHeaderBlock& responseHeaders() const { return responseHeaders_; }
    const std::string& method() const { return method_; }
    const std::string& userAgent() const { return userAgent_; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    const StreamOptions& options() const { return options_; }
    double idleTimeout() const { return idleTimeout_; }
    int32_t status() const { return status_; }
    int32_t kindFlags() const { return kindFlags_; }
    int32_t requesterSwfVersion() const { return requesterSwfVersion_; }
    const std::optional<RequestSecurityContext>& securityContext() const { return securityContext_; }
    ScriptValue targetValue() const { return targetValue_; }
    ScriptObject* targetObject() const { return targetRef_; }
    ScriptObject* requester() const { return requester_; }
    bool requestSet() const { return requestSet_; }
    bool contentTypeGiven() const { return contentTypeGiven_; }

private:
    friend class URLLoaderCore;
    void detachClient();

    CorePlayer* player_;
    URLStreamClient* client_;
    ParsedURL requestURL_;
    ParsedURL finalURL_;
    std::vector<uint8_t> body_;
    HttpHeaderBlock requestHeaders_;
    HttpHeaderBlock responseHeaders_;
    ScriptValue targetValue_ = 0;
    ScriptObject* targetRef_ = nullptr;
    ScriptObject* requester_ = nullptr;
    int32_t kindFlags_ = 0;
    int32_t status_ = 0;
    int32_t requesterSwfVersion_ = 0;
    std::optional<RequestSecurityContext> securityContext_;
    std::string method_;
    std::string userAgent_;
    std::string user_;
    std::string password_;
    StreamOptions options_;
    double idleTimeout_ = 0;
    bool requestSet_ = false;
    bool contentTypeGiven_ = false;
};

// The platform's stream for a loader: installed once by the platform layer
// (tests may install their own).
using URLStreamFactory = URLStreamCore* (*)(CorePlayer* player, URLStreamClient* client);
void setPlatformURLStreamFactory(URLStreamFactory factory);
URLStreamCore* createPlatformURLStream(CorePlayer* player, URLStreamClient* client);

}  // namespace tuvo
