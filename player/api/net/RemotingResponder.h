// The remote calls of a NetConnection connected to an HTTP gateway (AMF
// remoting): the calls and headers it collects, sent once per network
// step as one envelope in a POST (RemotingEnvelope.h), and the load that
// brings the response back to the connection (NetConnectionRemoting.cpp
// reads and delivers it).
//
// Lifetimes: the connection owns the gateway; a load in flight belongs to
// its platform stream and reaches the connection only through the link
// while the connection lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/api/net/NetConnectionLink.h"
#include "player/net/PlayerNetState.h"
#include "player/net/amf0/RemotingEnvelope.h"
#include "player/net/url/URLLoaderCore.h"

namespace tuvo {

class SecurityContext;

class RemotingResponder final : private NetTickStep {
public:
    RemotingResponder(CorePlayer* player, std::shared_ptr<NetConnectionLink> link, const std::string& url,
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
    std::shared_ptr<NetConnectionLink> link_;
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
    RemotingLoader(CorePlayer* player, std::shared_ptr<NetConnectionLink> link) : URLLoaderCore(player), link_(std::move(link)) {}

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

    std::shared_ptr<NetConnectionLink> link_;
    std::vector<uint8_t> bytes_;
    int32_t status_ = 0;
};

}  // namespace tuvo
