#include "player/net/RemotingResponder.h"

#include <strings.h>

#include "player/core/CorePlayer.h"
#include "player/net/url/StreamAccessCheck.h"
#include "player/net/url/URLStreamCore.h"
#include "player/security/SecurityContext.h"

namespace tuvo {

namespace {

// The responses of a gateway are bounded: a larger one fails the call.
constexpr size_t kMaxResponse = 64u << 20;

}  // namespace

RemotingResponder::RemotingResponder(CorePlayer* player, std::shared_ptr<RemotingClientLink> link, const std::string& url,
                                 uint16_t version, SecurityContext* context)
    : player_(player), link_(std::move(link)), url_(url), version_(version), context_(context) {}

RemotingResponder::~RemotingResponder() {
    if (stepAdded_)
        if (PlayerNetState* state = existingNetStateOf(player_))
            state->removeStep(this);
}

void RemotingResponder::addHeader(const std::string& name, bool mustUnderstand, const std::vector<uint8_t>* value) {
    if (name.empty())
        return;
    for (auto it = headers_.begin(); it != headers_.end(); ++it) {
        if (strcasecmp(it->name.c_str(), name.c_str()) != 0)
            continue;
        if (!value) {
            headers_.erase(it);
        } else {
            *it = RemotingHeader{name, mustUnderstand, *value};
        }
        return;
    }
    if (value)
        headers_.push_back(RemotingHeader{name, mustUnderstand, *value});
}

void RemotingResponder::addCall(RemotingCall call) {
    if (call.target.empty())
        return;
    calls_.push_back(std::move(call));
    // The calls of this frame go out together at the next network step.
    if (!stepAdded_) {
        netStateOf(player_).addStep(this);
        stepAdded_ = true;
    }
}

void RemotingResponder::flush() {
    if (stepAdded_) {
        netStateOf(player_).removeStep(this);
        stepAdded_ = false;
    }
    if (calls_.empty())
        return;
    std::vector<uint8_t> body = remotingEnvelope(version_, headers_, calls_);
    calls_.clear();
    auto* loader = new RemotingLoader(player_, link_);
    StreamRequest request;
    request.url.setResolved(url_.c_str(), nullptr, ParsedURL::Resolve::No);
    request.body = body.data();
    request.bodyLength = uint32_t(body.size());
    request.method = "POST";
    request.headers = "Content-Type: application/x-amf\r\n";
    // The connection's httpIdleTimeout as it stands when the calls leave.
    if (RemotingClient* c = link_->client)
        request.idleTimeout = c->httpIdleTimeout() > 0 ? c->httpIdleTimeout() : 0;
    if (context_)
        request.securityContext = RequestSecurityContext{context_, kStreamRequestData};
    loader->startRequest(request);
    queueLoader(player_, loader);
}

// ---- the load ----

void RemotingLoader::startTransfer() {
    const std::optional<RequestSecurityContext>& sc = stream()->securityContext();
    if (released() || !sc || !sc->context) {
        URLLoaderCore::startTransfer();
        return;
    }
    // The envelope's content type is the player's own header, not one the
    // script added: only the URL is judged.
    UrlStream::Options options;
    options.realmKind = kStreamRealmExact;
    StreamAccessCheck::ask(stream(), sc->context, sc->context->effectiveUrl().text(), stream()->requestURL().text(),
                           options, accessAnswered);
}

void RemotingLoader::accessAnswered(URLStreamCore* stream, const char* url, bool allowed) {
    auto* loader = static_cast<RemotingLoader*>(stream->loader());
    if (!loader || loader->released())
        return;
    if (allowed) {
        stream->start();
        return;
    }
    loader->releaseStream();
    if (RemotingClient* c = loader->link_->client)
        c->remotingRefused(url);
}

void RemotingLoader::onResponseHeaders(const HttpHeaderBlock&, int32_t status) { status_ = status; }

void RemotingLoader::onData(const uint8_t* bytes, int64_t length) {
    if (released() || length <= 0)
        return;
    if (bytes_.size() + size_t(length) > kMaxResponse) {
        onError();
        return;
    }
    bytes_.insert(bytes_.end(), bytes, bytes + length);
}

void RemotingLoader::onComplete() {
    if (released())
        return;
    releaseStream();
    RemotingClient* c = link_->client;
    if (!c)
        return;
    if (status_ != 0 && status_ != 200)
        c->remotingFailed(status_);
    else
        c->readRemotingEnvelope(bytes_);
}

void RemotingLoader::onError() {
    if (inErrorHandler_ || released())
        return;
    inErrorHandler_ = true;
    releaseStream();
    if (RemotingClient* c = link_->client)
        if (!player_->isClosing())
            c->remotingFailed(status_);
    inErrorHandler_ = false;
}

}  // namespace tuvo
