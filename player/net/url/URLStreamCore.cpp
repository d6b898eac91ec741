/*
 * Links a platform transfer to its client: the report methods pass the response, body and end of a
 * load on to client_, and setRequest holds what is to be sent. A redirect enters at onRedirect,
 * which restarts the transfer, gives it up, or waits for redirectChecked to bring the answer of a
 * cross-domain check. A client callback can release the owner or detach the client, so the
 * forwarding methods test both before they call, and the longer ones test the owner again between
 * calls.
 */
#include "player/net/url/URLStreamCore.h"

#include <cstring>
#include <initializer_list>

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/net/url/StreamAccessCheck.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlStream.h"

namespace tuvo {

namespace {

// While this is null, createPlatformURLStream hands out a NullURLStream, so callers get a stream
// either way.
URLStreamFactory gFactory = nullptr;

// Without a platform the stream fails when it starts (a player built
// without one, or a test that installs none).
class NullURLStream final : public URLStreamCore {
public:
    using URLStreamCore::URLStreamCore;
    void start() override { reportError(); }
    void restartAfterRedirect(Redirect) override {}
};

// Same scheme, host and port: a redirect there needs no further check.
bool sameOrigin(const ParsedURL& a, const ParsedURL& b) {
    // Files and the kinds from kApp upwards never count as the same origin, not even when both
    // URLs are equal.
    if (a.kind() != b.kind() || a.kind() == ParsedURL::kFile || a.kind() >= ParsedURL::kApp)
        return false;
    const char* ca = std::strchr(a.text(), ':');
    const char* cb = std::strchr(b.text(), ':');
    // The scheme is compared up to its colon, ignoring case. "http" and "https" already differ in
    // the colon's position, 4 against 5.
    if (!ca || !cb || ca - a.text() != cb - b.text() ||
        compareNoCaseAsciiN(a.text(), b.text(), size_t(ca - a.text())) != 0)
        return false;
    return equalsNoCaseAscii(a.hostKey().c_str(), b.hostKey().c_str()) && a.effectivePort() == b.effectivePort();
}

// The cross-domain check of a redirect target answered.
void redirectAnswered(URLStreamCore* stream, const char* url, bool allowed) { stream->redirectChecked(url, allowed); }

}  // namespace

StreamOptions StreamOptions::fromWord(uint64_t word) {
    StreamOptions o;
    // The order of this list is the layout of the word, one byte per switch, and must stay the
    // same as in word(). useCache is third, so it sits at bit 16 and gives 0x10000 when it alone
    // is set. On reading, any nonzero byte counts as on.
    bool* fields[] = {&o.manageCookies, &o.followRedirects, &o.useCache,        &o.cacheResponse,
                      &o.authenticate,  &o.startImmediately, &o.httpAllPermitted};
    for (size_t i = 0; i < std::size(fields); i++)
        *fields[i] = ((word >> (8 * i)) & 0xff) != 0;
    return o;
}

uint64_t StreamOptions::word() const {
    // A loop over the switches themselves: GCC 12 at -O1 with the
    // undefined-behaviour sanitizer folds a loop over a bool array copy of
    // them to 0.
    uint64_t w = 0;
    int shift = 0;
    for (bool on : {manageCookies, followRedirects, useCache, cacheResponse, authenticate, startImmediately,
                    httpAllPermitted}) {
        w |= uint64_t(on) << shift;
        shift += 8;
    }
    return w;
}

void setPlatformURLStreamFactory(URLStreamFactory factory) { gFactory = factory; }

URLStreamCore* createPlatformURLStream(CorePlayer* player, URLStreamClient* client) {
    if (gFactory)
        return gFactory(player, client);
    return new NullURLStream(player, client);
}

URLStreamCore::URLStreamCore(CorePlayer* player, URLStreamClient* client)
    : RootRegion(player->collector()), NetworkASyncObject(player), player_(player), client_(client) {
    networkRegistry().adopt(this);
}

URLStreamCore::~URLStreamCore() {
    // The stream leaves the registry before the client is released, so nothing run by that release
    // can find a half-destroyed stream there.
    networkRegistry().remove(this);
    detachClient();
}

void URLStreamCore::detachClient() {
    // The pointer is cleared before the client is called, so a nested or second call, such as the
    // destructor's, finds null and releases nothing twice. release comes last because the client
    // may be gone after it.
    URLStreamClient* c = client_;
    client_ = nullptr;
    targetRef_ = nullptr;
    requester_ = nullptr;
    if (c) {
        c->releaseLoadRecord();
        c->release();
    }
}

void URLStreamCore::cancelLoad() {
    if (URLLoaderCore* l = loader())
        l->cancel();
}

const void* URLStreamCore::loadTarget() {
    URLLoaderCore* l = loader();
    return l ? l->targetMovie() : nullptr;
}

bool URLStreamCore::survivesReset() {
    URLLoaderCore* l = loader();
    // A stream without a loader counts as surviving.
    return !l || l->survivesReset();
}

void URLStreamCore::ownerGone() {
    // The roots leave the dying collector now; the loader goes with the
    // stream later.
    RootRegion::detach();
    if (URLLoaderCore* l = loader())
        l->RootRegion::detach();
    targetRef_ = nullptr;
    requester_ = nullptr;
    securityContext_.reset();
}

void URLStreamCore::setRequest(const StreamRequest& r) {
    requestURL_ = r.url;
    // Until a response reports something else, the final URL is the requested one.
    finalURL_ = r.url;
    requester_ = r.requester;
    // The body as given: its bytes, or a NUL-terminated text when no length
    // came with it.
    auto copyBody = [&] {
        if (r.bodyLength)
            body_.assign(r.body, r.body + r.bodyLength);
        else if (r.body)
            body_.assign(r.body, r.body + std::strlen(reinterpret_cast<const char*>(r.body)));
        else
            body_.clear();
    };
    // Without a method the body's length decides: a counted body makes a POST, anything else a
    // GET. GET and POST are stored in capitals whatever their spelling, while other methods keep
    // theirs.
    if (!r.method) {
        copyBody();
        method_ = r.bodyLength ? "POST" : "GET";
    } else if (equalsNoCaseAscii(r.method, "GET")) {
        body_.clear();
        method_ = "GET";
    } else if (equalsNoCaseAscii(r.method, "POST")) {
        copyBody();
        // Before SWF version 8 a POST without a body length goes out as GET: version 7 with length
        // 0 gives "GET", version 8 gives "POST".
        method_ = player_->runningSwfVersion() >= 8 || r.bodyLength ? "POST" : "GET";
    } else {
        copyBody();
        method_ = r.method;
    }
    requestHeaders_ = HttpHeaderBlock(r.headers, HttpHeaderBlock::Mode::Copy);
    userAgent_ = r.userAgent ? r.userAgent : "";
    options_ = r.options;
    idleTimeout_ = r.idleTimeout;
    if (r.targetIsObject) {
        // target carries either an object's address or a plain number, and targetIsObject tells
        // which. The object goes into a reference field and not into the number.
        targetRef_ = reinterpret_cast<ScriptObject*>(static_cast<uintptr_t>(r.target));
        targetValue_ = 0;
    } else {
        targetValue_ = r.target;
    }
    kindFlags_ = r.kindFlags;
    requesterSwfVersion_ = r.requesterSwfVersion;
    securityContext_ = r.securityContext;
    requestSet_ = true;
}

void URLStreamCore::setCredentials(const char* user, const char* password) {
    user_ = user ? user : "";
    password_ = password ? password : "";
}

void URLStreamCore::abort() {
    // Only tells the client; nothing here stops a transfer.
    if (client_ && !ownerReleased())
        client_->onError();
}

bool URLStreamCore::setFinalURL(const char* text) {
    // Recorded even when no client is left to hear of it; the result is then false.
    finalURL_ = ParsedURL(text, nullptr, ParsedURL::Resolve::No);
    if (ownerReleased() || !client_)
        return false;
    return client_->onFinalURL(text);
}

bool URLStreamCore::beginLoad() { return !ownerReleased() && client_ && client_->beginLoad(); }

void URLStreamCore::reportOpen(int64_t expectedLength) {
    if (!ownerReleased() && client_)
        client_->onOpen(expectedLength);
}

void URLStreamCore::setResponseHeaders(const char* text, int32_t status) {
    responseHeaders_ = HttpHeaderBlock(text, HttpHeaderBlock::Mode::Copy);
    if (!ownerReleased() && client_)
        client_->onResponseHeaders(responseHeaders_, status);
}

void URLStreamCore::reportData(const uint8_t* bytes, int64_t length) {
    if (!ownerReleased() && client_)
        client_->onData(bytes, length);
}

void URLStreamCore::reportComplete() {
    if (!ownerReleased() && client_)
        client_->onComplete();
}

void URLStreamCore::reportError() {
    if (!ownerReleased() && client_)
        client_->onError();
}

bool URLStreamCore::reportResponse(int32_t status, const char* headers, const char* responseURL,
                                   int64_t expectedLength) {
    if (ownerReleased())
        return false;
    // For a requester up to SWF version 9, a status of 400 or more is not announced as open,
    // though its headers are still delivered. With a 404, version 9 skips onOpen and version 10
    // gets it.
    if (status < 400 || requesterSwfVersion_ > 9)
        reportOpen(expectedLength);
    if (headers && *headers && !ownerReleased())
        setResponseHeaders(headers, status);
    status_ = status;
    // The client has just been called and may have released the owner, so this is tested again
    // before the final URL is reported.
    if (ownerReleased())
        return false;
    // When the platform names no response URL, the request's URL stands in. onRedirect moves that
    // one along, so it is the last target followed.
    return setFinalURL(responseURL && *responseURL ? responseURL : requestURL_.text());
}

void URLStreamCore::reportBody(const uint8_t* bytes, int64_t length) {
    // Up to version 9 the body of a failed response is withheld, in line with the missing open
    // event.
    if (isSuccessStatus() || requesterSwfVersion_ > 9)
        reportData(bytes, length);
}

void URLStreamCore::reportEnd(bool transferOk) {
    // A transfer that ran to its end still counts as an error when the status is no success, as
    // with a 404 page.
    if (transferOk && isSuccessStatus())
        reportComplete();
    else
        reportError();
}

// Tells whether a redirect may be followed and adapts the request to it. A POST answered with 302
// goes on as a GET without its body, while 307 is refused with nothing changed. HEAD stays HEAD,
// and other methods such as PUT are refused.
bool URLStreamCore::adjustForRedirect(int32_t status) {
    if (equalsNoCaseAscii(method_.c_str(), "POST")) {
        if (status == 307)
            return false;
        method_ = "GET";
        body_.clear();
        return true;
    }
    if (equalsNoCaseAscii(method_.c_str(), "GET") || equalsNoCaseAscii(method_.c_str(), "HEAD")) {
        body_.clear();
        return true;
    }
    return false;
}

void URLStreamCore::onRedirect(const char* url) {
    if (ownerReleased() || !client_)
        return;
    // A relative target is resolved against the URL of the current hop, not that of the first
    // request.
    ParsedURL resolved(url, &requestURL_, ParsedURL::Resolve::Yes);
    std::string chosen = client_->redirectTarget(resolved.text());
    // An empty answer is the client's refusal. The owner is tested too, because asking the client
    // may have released it, and once more after the restart call.
    if (chosen.empty() || ownerReleased()) {
        restartAfterRedirect(Redirect::GiveUp);
        if (!ownerReleased())
            client_->onError();
        return;
    }
    ParsedURL target(chosen.c_str(), nullptr, ParsedURL::Resolve::No);
    if (sameOrigin(requestURL_, target)) {
        // Set before the restart, so that the next relative redirect resolves against the new
        // address.
        requestURL_ = target;
        restartAfterRedirect(Redirect::Follow);
        return;
    }
    if (securityContext_ && securityContext_->context && requestHeaders_.hasHeaders()) {
        UrlStream::Options options;
        options.realmKind = kStreamRealmExact;
        SecurityContext* requester = securityContext_->context;
        // The transfer stays undecided until the answer arrives through redirectAnswered in
        // redirectChecked. The request headers go along because the check has to cover them too.
        StreamAccessCheck::ask(this, requester, requester->effectiveUrl().text(), target.text(), options,
                               redirectAnswered, &requestHeaders_);
        return;
    }
    restartAfterRedirect(Redirect::GiveUp);
    client_->onError();
}

int32_t URLStreamCore::askCertificateTrust(const char* message) {
    if (ownerReleased() || !client_)
        return kCertificateTrustDefault;
    return client_->askCertificateTrust(message);
}

void URLStreamCore::redirectChecked(const char* url, bool allowed) {
    // The owner or client may have gone while the check was running; the answer is then dropped.
    if (ownerReleased() || !client_)
        return;
    if (allowed) {
        requestURL_ = ParsedURL(url, nullptr, ParsedURL::Resolve::No);
        restartAfterRedirect(Redirect::Follow);
        return;
    }
    restartAfterRedirect(Redirect::GiveUp);
    client_->onError();
}

}  // namespace tuvo
