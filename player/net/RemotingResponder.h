// The remote calls of a NetConnection connected to an HTTP gateway (AMF
// remoting): the calls and headers it collects, sent once per network
// step as one envelope in a POST (RemotingEnvelope.h), and the load that
// brings the response back to the connection, a RemotingClient (the
// script class's NetConnectionRemoting.cpp and the legacy class's
// LegacyNetConnection.cpp read and deliver it in their own values).
//
// Lifetimes: the connection owns the gateway; a load in flight belongs to
// its platform stream and reaches the connection only through the link
// while the connection lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/net/PlayerNetState.h"
#include "player/net/amf0/RemotingEnvelope.h"
#include "player/net/url/URLLoaderCore.h"

namespace tuvo {

class SecurityContext;

// The connection a gateway's answers go to.
class RemotingClient {
public:
    virtual ~RemotingClient() = default;
    // The idle limit of the requests (ms; 0: the loader's default).
    virtual double httpIdleTimeout() const = 0;
    // The gateway's answer (status 200, or none), its failure (the HTTP
    // status, 0 when none came), or a refusal of the caller's content to
    // read the gateway's URL (nothing was sent).
    virtual void readRemotingEnvelope(const std::vector<uint8_t>& bytes) = 0;
    virtual void remotingFailed(int32_t httpStatus) = 0;
    virtual void remotingRefused(const char* url) = 0;
};

// What went wrong with a call, as the HTTP layer saw it: the answer's
// status ("HTTP: Status 404"), or no answer at all ("HTTP: Failed", 0).
inline std::string remotingFailureText(int32_t httpStatus) {
    return httpStatus > 0 ? "HTTP: Status " + std::to_string(httpStatus) : "HTTP: Failed";
}

// What the loads in flight reach the connection through: the connection
// clears it when it goes.
struct RemotingClientLink {
    RemotingClient* client = nullptr;
};

class RemotingResponder final : private NetTickStep {
public:
    RemotingResponder(CorePlayer* player, std::shared_ptr<RemotingClientLink> link, const std::string& url,
                    uint16_t version, SecurityContext* context);
    ~RemotingResponder() override;
    RemotingResponder(const RemotingResponder&) = delete;
    RemotingResponder& operator=(const RemotingResponder&) = delete;

    uint16_t version() const { return version_; }
    const std::string& url() const { return url_; }
    // The context of the content that connected (null: the player's own).
    SecurityContext* context() const { return context_; }
    // Adds or replaces the header of that name (ignoring ASCII case);
    // without a value, removes it.
    void addHeader(const std::string& name, bool mustUnderstand, const std::vector<uint8_t>* value);
    void addCall(RemotingCall call);
    // Sends what was collected (the network step calls it).
    void flush();

private:
    void netTick() override { flush(); }

    CorePlayer* player_;
    std::shared_ptr<RemotingClientLink> link_;
    std::string url_;
    uint16_t version_;
    SecurityContext* context_;
    std::vector<RemotingHeader> headers_;
    std::vector<RemotingCall> calls_;
    bool stepAdded_ = false;
};

// One POST to the gateway: its response goes to the connection, or a
// failure (an HTTP error, no answer) as "NetConnection.Call.Failed".
class RemotingLoader final : public URLLoaderCore {
public:
    RemotingLoader(CorePlayer* player, std::shared_ptr<RemotingClientLink> link) : URLLoaderCore(player), link_(std::move(link)) {}

    bool beginLoad() override { return !released(); }
    // Content may call a gateway only where it may read: the cross-domain
    // decision (a policy file of the gateway's site, perhaps) comes first;
    // refused, nothing is sent and the connection hears "securityError".
    void startTransfer() override;
    void onResponseHeaders(const HttpHeaderBlock& headers, int32_t status) override;
    void onData(const uint8_t* bytes, int64_t length) override;
    void onComplete() override;
    void onError() override;

private:
    static void accessAnswered(URLStreamCore* stream, const char* url, bool allowed);

    std::shared_ptr<RemotingClientLink> link_;
    std::vector<uint8_t> bytes_;
    int32_t status_ = 0;
};

}  // namespace tuvo
