/*
 * Carries one connection over RTMFP flows, to a server and directly to peers, and hands what
 * arrives to a listener on the main thread. Main-thread methods own the channels, the held
 * messages and the listener. The network thread owns the flows, the peer links and the sync
 * points. Work crosses to the network thread through the host's callbacks, and comes back as
 * AsyncMessage objects whose deliver calls the matching deliver method here. Only the flow
 * statistics are read and written from both sides, under their own lock. Messages for the server
 * wait until connectAnswered, except the connect itself, which open sends.
 */
#include "player/net/transport/rtmfp/RtmfpConnection.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/PlatformFactory.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/media/MediaMessage.h"
#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpNetworkHost.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"
#include "player/net/transport/rtmfp/RtmfpGroupService.h"
#include "player/net/transport/rtmp/RtmpConnection.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"

namespace tuvo {

namespace {

// Message kinds, each a flow of its own per stream.
enum : int { kFlowKindAudio = 0, kFlowKindVideo = 1, kFlowKindData = 2, kFlowKindType23 = 3 };
// The most server addresses of each family a connect tries.
constexpr size_t kMaxServerAddresses = 6;
// Send buffers: media flows hold back at this many queued bytes, data
// flows never (their messages are never abandoned).
constexpr uint32_t kMediaBufferLimit = 0x20000;
constexpr uint32_t kDataBufferLimit = 0xffffffff;

// Every type not named here falls to the data kind, commands and user control included, so an
// unfamiliar type gets the flow with the unlimited send buffer.
int flowKindOf(uint8_t type) {
    if (type == kRtmpAudio)
        return kFlowKindAudio;
    if (type == kRtmpVideo)
        return kFlowKindVideo;
    if (type == 23)
        return kFlowKindType23;
    return kFlowKindData;
}

// The connection's own flow (commands, the server's answers) goes before
// any stream's.
constexpr int kConnectionFlowPriority = 7;

// A stream's flow of the message kind.
int flowPriorityOf(int kind) {
    // A larger number goes first: audio 6, data 5, video 4, type 23 last at 3. All must stay below
    // kConnectionFlowPriority, or a stream could overtake the connection's own commands.
    switch (kind) {
    case kFlowKindAudio:
        return 6;
    case kFlowKindVideo:
        return 4;
    case kFlowKindType23:
        return 3;
    default:
        return 5;
    }
}

// A stream's flow of one message kind: "TC" metadata with the stream id,
// the kind's priority and send buffer.
RtmfpFlowRequest streamFlowRequest(uint32_t streamId, int kind, RtmfpFlowHandler* handler) {
    // Addresses and discriminator stay unset here. A return flow needs neither, as it goes in the
    // session of the flow it answers; peerFlowFor fills them in when it opens a flow of its own.
    RtmfpFlowRequest request;
    RtmfpFlowMetadata metadata;
    metadata.hasStreamId = true;
    metadata.number = streamId;
    metadata.encode(request.metadata);
    request.priority = flowPriorityOf(kind);
    request.sendBufferLimit = kind == kFlowKindData ? kDataBufferLimit : kMediaBufferLimit;
    request.handler = handler;
    return request;
}

// The step through int64_t makes the narrowing a plain wrap modulo 2^32. Without a player the
// clock reads 0, so timestamps then go out unshifted.
uint32_t rtmfpClockOf(CorePlayer* player) { return player ? uint32_t(int64_t(player->platform().currentTimeMs())) : 0; }

uint32_t clampKeepalivePeriod(uint32_t ms) {
    return std::clamp(ms, RtmfpConnection::kKeepaliveMinMs, RtmfpConnection::kKeepaliveMaxMs);
}

// The session's nonces in hex: this end's, or the far end's.
enum class NonceEnd : uint8_t { Near, Far };
std::string sessionNonceText(const RtmfpSendFlow& flow, NonceEnd end) {
    // Empty text stands for a session that does not exist yet or has no crypto; callers get no
    // other sign of it.
    RtmfpSessionCrypto* crypto = flow.session() ? flow.session()->crypto() : nullptr;
    if (!crypto)
        return std::string();
    return rtmfpHex(end == NonceEnd::Near ? crypto->nearNonce() : crypto->farNonce());
}

// Loopback and link-local addresses are of no use to a peer elsewhere.
bool addressWorthTelling(const RtmfpSocketAddress& a) {
    const uint8_t* b = a.addressBytes();
    if (!a.isV6())
        return b[0] != 127 && !(b[0] == 169 && b[1] == 254);
    static const uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // The mask keeps the top two bits of the second byte, so the whole link-local range fe80 to
    // febf is matched: for fe9a, 0x9a & 0xc0 is 0x80 and the address is left out.
    return std::memcmp(b, loopback, 16) != 0 && !(b[0] == 0xfe && (b[1] & 0xc0) == 0x80);
}

// Writes an AMF0 string: marker 2, a 16-bit big-endian length, then the bytes without a
// terminator. "setPeerInfo" has 11 characters, so it starts 02 00 0b. The length field holds at
// most 65535, which the command name and address texts stay far below.
void pushPeerInfoString(std::vector<uint8_t>& out, const std::string& s) {
    out.push_back(2);
    out.push_back(uint8_t(s.size() >> 8));
    out.push_back(uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// Carries a message from the network thread to the main thread and owns it on the way. deliver
// moves the message out, so it can run once only; if it never runs, the message is freed with this
// object. The target must be an RtmfpConnection, since the cast is unchecked.
class RtmfpMessageDelivery final : public AsyncMessage {
public:
    explicit RtmfpMessageDelivery(std::unique_ptr<MediaMessage> message) : AsyncMessage(0), message_(std::move(message)) {}
    void deliver(NetworkASyncObject* target) override {
        static_cast<RtmfpConnection*>(target)->deliverMessage(std::move(message_));
    }

private:
    std::unique_ptr<MediaMessage> message_;
};

class RtmfpSessionOpenDelivery final : public AsyncMessage {
public:
    RtmfpSessionOpenDelivery(std::string farId, std::string nearNonce, std::string farNonce)
        : AsyncMessage(0), farId_(std::move(farId)), nearNonce_(std::move(nearNonce)), farNonce_(std::move(farNonce)) {}
    void deliver(NetworkASyncObject* target) override {
        static_cast<RtmfpConnection*>(target)->deliverSessionOpen(farId_, nearNonce_, farNonce_);
    }

private:
    std::string farId_, nearNonce_, farNonce_;
};

// Reports the end of the connection to deliverClosed. The cause defaults to SessionEnded, which
// the network-side failures use; endForRequester is the one that passes another.
class RtmfpClosedDelivery final : public AsyncMessage {
public:
    using CloseCause = RtmfpConnection::CloseCause;
    explicit RtmfpClosedDelivery(std::string why, CloseCause cause = CloseCause::SessionEnded)
        : AsyncMessage(0), why_(std::move(why)), cause_(cause) {}
    void deliver(NetworkASyncObject* target) override {
        static_cast<RtmfpConnection*>(target)->deliverClosed(why_, cause_);
    }

private:
    std::string why_;
    CloseCause cause_;
};

class RtmfpPeerChannelDelivery final : public AsyncMessage {
public:
    RtmfpPeerChannelDelivery(uint32_t peer, uint32_t streamId, std::string peerId)
        : AsyncMessage(0), peer_(peer), streamId_(streamId), peerId_(std::move(peerId)) {}
    void deliver(NetworkASyncObject* target) override {
        static_cast<RtmfpConnection*>(target)->deliverPeerChannel(peer_, streamId_, peerId_);
    }

private:
    uint32_t peer_, streamId_;
    std::string peerId_;
};

class RtmfpPeerMessageDelivery final : public AsyncMessage {
public:
    RtmfpPeerMessageDelivery(uint32_t peer, std::unique_ptr<MediaMessage> message)
        : AsyncMessage(0), peer_(peer), message_(std::move(message)) {}
    void deliver(NetworkASyncObject* target) override {
        static_cast<RtmfpConnection*>(target)->deliverPeerMessage(peer_, std::move(message_));
    }

private:
    uint32_t peer_;
    std::unique_ptr<MediaMessage> message_;
};

class RtmfpGroupEventDelivery final : public AsyncMessage {
public:
    RtmfpGroupEventDelivery(uint32_t handle, RtmfpGroupEvent event)
        : AsyncMessage(0), handle_(handle), event_(std::move(event)) {}
    void deliver(NetworkASyncObject* target) override {
        static_cast<RtmfpConnection*>(target)->deliverGroupEvent(handle_, event_);
    }

private:
    uint32_t handle_;
    RtmfpGroupEvent event_;
};

class RtmfpServerlessDelivery final : public AsyncMessage {
public:
    RtmfpServerlessDelivery() : AsyncMessage(0) {}
    void deliver(NetworkASyncObject* target) override { static_cast<RtmfpConnection*>(target)->deliverServerless(); }
};

}  // namespace

// The clock at construction becomes the zero point of outgoing timestamps, which netWrite
// subtracts from each message. Adopting into the registry is paired with the removal in the
// destructor.
RtmfpConnection::RtmfpConnection(CorePlayer* player, RtmpConnectionListener* listener)
    : NetworkASyncObject(player), listener_(listener), timestampBase_(rtmfpClockOf(player)) {
    networkRegistry().adopt(this);
}

RtmfpConnection::~RtmfpConnection() {
    // stopHost does nothing when the connection was already stopped, and otherwise starts the
    // closer thread. Joining it before host_ is reset matters, because that thread works through a
    // raw pointer to the host.
    stopHost();
    if (closer_.joinable())
        closer_.join();
    // The host goes before the handler it calls, and before the groups
    // its instance reported to.
    host_.reset();
    groups_.reset();
    networkRegistry().remove(this);
}

bool RtmfpConnection::open(const std::string& host, int32_t port, const std::string& uri,
                           std::unique_ptr<MediaMessage> connect) {
    // A second call changes nothing and still reports success; the connect message it was given is
    // freed unsent.
    if (host_)
        return true;
    serverless_ = strcasecmp(uri.c_str(), "rtmfp:") == 0;
    RtmfpNetworkHost::Options options;
    options.threadName = "NetConnection";
    host_ = RtmfpNetworkHost::start(*this, options);
    if (!host_)
        return false;
    // Paired with the setWorkerFinished(true) that stopHost's closer thread sets once the host has
    // stopped.
    setWorkerFinished(false);
    nearId_ = host_->nearId();
    // The groups report from the network thread, so their events go through postToMain. The second
    // callback reads serverRecvFlow_ at the time of the call, because the server's flow arrives
    // long after this point.
    groups_ = std::make_unique<RtmfpGroupService>(
        *host_, [this](uint32_t handle, RtmfpGroupEvent event) { postToMain(new RtmfpGroupEventDelivery(handle, std::move(event))); },
        [this] { return serverRecvFlow_; });
    host_->runOnNetworkThread([](RtmfpInstance& instance) {
        // Peers are given up sooner than the server; sessions are kept
        // alive well inside the NAT bindings' lifetimes.
        instance.setUnresponsiveTimeout(45000);
        instance.setKeepaliveInterval(20000);
    });
    // Without a server there is no connect to send: the message is dropped and the listener is
    // told through the queue, not from inside open.
    if (serverless_) {
        postToMain(new RtmfpServerlessDelivery());
        return true;
    }
    // The message moves to the network thread whole: it is read and freed
    // there only.
    std::shared_ptr<MediaMessage> command(std::move(connect));
    host_->postCallback([this, host, port, uri, command = std::move(command)](RtmfpInstance&) {
        // The order is needed: netSend finds the connection's flow in flows_, where
        // startServerFlow puts it. If that flow did not open, the command finds no entry and is
        // dropped.
        startServerFlow(host, port, uri);
        if (command)
            netSend(*command);
    });
    return true;
}

// Takes ownership of the message in either case: it is deleted here once posts have stopped, or
// else passed on to the owner's queue.
void RtmfpConnection::postToMain(AsyncMessage* message) {
    // Under the lock a release cannot come between the check and the post:
    // once the owner let go (and the registry may forget the player),
    // nothing more is posted.
    std::lock_guard<std::mutex> hold(postLock_);
    if (postsStopped_) {
        delete message;
        return;
    }
    postToOwner(message);
}

void RtmfpConnection::stopPosts() {
    std::lock_guard<std::mutex> hold(postLock_);
    postsStopped_ = true;
}

// ---- main thread ----

NetTransportChannel* RtmfpConnection::openChannel() {
    if (!host_ || closing_)
        return nullptr;
    // The caller keeps the element's address as its handle, so channels_ must be a container whose
    // elements stay in place while others are added or erased.
    channels_.emplace_back();
    return &channels_.back();
}

// Opens nothing on the network yet: it records the peer's discriminator under a new link number,
// and peerFlowFor opens a flow when the first message of a kind is sent. Returns null when the id
// is not valid hex for a peer id, or the connection is not running.
NetTransportChannel* RtmfpConnection::openPeerChannel(const std::string& peerId) {
    RtmfpEndpointDiscriminator discriminator;
    if (!host_ || closing_ || !discriminator.setPeerIdFromHex(peerId))
        return nullptr;
    channels_.emplace_back();
    Channel& channel = channels_.back();
    // The kOwnPeerLink bit keeps the numbers given out here on the main thread apart from those
    // onIncomingFlow counts up on the network thread, so the two need no shared counter.
    channel.peer = kOwnPeerLink | nextOwnPeerLink_++;
    uint32_t peer = channel.peer;
    RtmfpBytes encoded = discriminator.encode();
    // Posted before any message of this channel can be, so the link is in peers_ by the time
    // post's callback looks it up.
    host_->postCallback([this, peer, encoded](RtmfpInstance&) { peers_[peer].discriminator = encoded; });
    return &channel;
}

void RtmfpConnection::closeChannel(NetTransportChannel* channel) {
    for (auto it = channels_.begin(); it != channels_.end(); ++it) {
        if (&*it != channel)
            continue;
        // Copied out first, since the erase below destroys the channel while the network thread
        // still needs both numbers.
        uint32_t streamId = it->streamId, peer = it->peer;
        if (it->group != 0 && groups_)
            groups_->groupClose(it->group);
        bool group = it->group != 0;
        channels_.erase(it);
        if (group)
            return;
        // A channel with neither number has nothing open on the network. Passing 0 and 0 on would
        // make netCloseStream match stream 0 of the server, which is the connection's own flow,
        // and close it.
        if ((streamId != 0 || peer != 0) && host_ && !closing_)
            host_->postCallback([this, streamId, peer](RtmfpInstance&) { netCloseStream(streamId, peer); });
        return;
    }
}

// Picks one of three routes: a group channel goes to the group service, a peer channel straight to
// its link, and the rest, a null channel included, to the server. Only the server's route waits
// for the connect to be answered, so peer traffic is never held up by it.
void RtmfpConnection::sendMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) {
    if (!message || !host_ || closing_)
        return;
    uint32_t peer = 0;
    if (channel) {
        auto* c = static_cast<Channel*>(channel);
        // The channel learns its stream id from what is sent on it; closeChannel and
        // flowStatistics need it later. Messages with id 0 leave the last one standing.
        if (message->streamId() != 0)
            c->streamId = message->streamId();
        if (c->group != 0) {
            if (groups_)
                sendGroupMessage(*c, *message);
            return;
        }
        peer = c->peer;
    }
    std::shared_ptr<MediaMessage> shared(std::move(message));
    if (peer != 0) {
        post(std::move(shared), peer);
        return;
    }
    // Held in the order of sending and posted by connectAnswered; stopHost discards them if the
    // answer never comes.
    if (!answered_ && !serverless_) {
        held_.push_back(std::move(shared));
        return;
    }
    post(std::move(shared), 0);
}

void RtmfpConnection::post(std::shared_ptr<MediaMessage> message, uint32_t peer) {
    // Moved in: the network thread holds the only reference.
    host_->postCallback([this, message = std::move(message), peer](RtmfpInstance&) {
        if (peer == 0) {
            netSend(*message);
            return;
        }
        // Looked up only when the callback runs, since the link may have been closed after the
        // message was posted. In that case the message is dropped.
        auto link = peers_.find(peer);
        if (link == peers_.end())
            return;
        // Noted before the flow is looked up, so that a Stream Sync goes out ahead of the message
        // and counts only flows that were open before it, not the one this message may open.
        noteMessageClass(link->second.flows, peer, message->streamId(), message->type());
        SendFlow* flow = peerFlowFor(link->second, message->streamId(), flowKindOf(message->type()));
        if (flow)
            netWrite(*flow, *message, peer);
    });
}

void RtmfpConnection::connectAnswered() {
    if (answered_ || !host_ || closing_)
        return;
    // Set before the listener is called, because sendPeerInfo does nothing until it is set. It
    // also makes the flush below happen once.
    answered_ = true;
    // The connection is up: the server is to learn where peers may reach
    // us (the owner's next drain of its reports asks for it).
    if (listener_ && peerSessionConnected())
        listener_->rtmpPeerInfoDue();
    std::vector<std::shared_ptr<MediaMessage>> held;
    held.swap(held_);
    for (std::shared_ptr<MediaMessage>& m : held)
        post(std::move(m), 0);
}

void RtmfpConnection::sendPeerInfo() {
    if (!host_ || closing_ || !answered_)
        return;
    // The command is built on the network thread and sent as an AMF0 command message on the
    // server's route, so it takes its place behind what was posted before it.
    host_->postCallback([this](RtmfpInstance&) {
        std::vector<uint8_t> command = peerInfoCommand();
        MediaMessage m(kRtmpCommandAmf0, uint32_t(command.size()));
        m.append(command.data(), command.size());
        netSend(m);
    });
}

void RtmfpConnection::serverAddressChanged() {
    // Where peers reach us is told again.
    if (listener_ && peerSessionConnected())
        listener_->rtmpPeerInfoPending();
}

void RtmfpConnection::disconnect() {
    // Cleared first, so nothing still queued reaches a listener that asked to be cut off. Unlike
    // close, this does not call rtmpDetached.
    listener_ = nullptr;
    stopHost();
    if (!ownerReleased())
        releaseFromOwner();
}

void RtmfpConnection::close() {
    // Posts stop before anything else, so the network thread can queue nothing for an owner that
    // is going away. The listener is cleared before it is called, so a call back into this object
    // finds none.
    stopPosts();
    if (RtmpConnectionListener* l = listener_) {
        listener_ = nullptr;
        l->rtmpDetached();
    }
    stopHost();
}

void RtmfpConnection::endForRequester() {
    // Goes through the queue like the network's own reports, and its cause makes deliverClosed end
    // the connection with rtmpClosed even when the connect was never answered.
    postToMain(new RtmfpClosedDelivery("the content that connected went", CloseCause::RequesterWent));
}

// Starts the shutdown once; closing_ is never cleared again, so the connection cannot be reopened.
// With no host there is nothing to wait for, and the worker counts as finished at once.
void RtmfpConnection::stopHost() {
    if (closing_)
        return;
    closing_ = true;
    held_.clear();
    if (!host_) {
        setWorkerFinished(true);
        return;
    }
    RtmfpNetworkHost* host = host_.get();
    // The groups leave while the sessions still carry their closing.
    if (groups_)
        host->runOnNetworkThread([this](RtmfpInstance&) { groups_->closeAll(); });
    // The host is given its grace period on a thread of its own, so the caller does not wait for
    // it. host_ itself stays in place until the destructor has joined this thread.
    closer_ = std::thread([this, host] {
        host->stop(kCloseGraceMs);
        setWorkerFinished(true);
    });
}

void RtmfpConnection::deliverMessage(std::unique_ptr<MediaMessage> message) {
    RtmpConnectionListener* l = listener_;
    if (!l || closing_)
        return;
    // User control carries a 16-bit event and mostly a 32-bit stream id. A payload of 00 03 00 00
    // 00 05 gives event 3 and stream 5; with 2 to 5 bytes the stream is given as 0, and with fewer
    // than 2 the message is dropped.
    if (message->type() == kRtmpUserControl) {
        if (message->length() < 2)
            return;
        const uint8_t* b = message->payload();
        uint16_t event = uint16_t(b[0] << 8 | b[1]);
        uint32_t streamId = message->length() >= 6 ? readBigEndian32(b + 2) : 0;
        l->rtmpUserControl(event, streamId, *message);
        return;
    }
    l->rtmpMessage(std::move(message));
}

void RtmfpConnection::deliverPeerChannel(uint32_t peer, uint32_t streamId, const std::string& peerId) {
    RtmpConnectionListener* l = listener_;
    if (!l || closing_)
        return;
    // The link already exists on the network side; this gives it a channel on the main side.
    // deliverPeerMessage finds the channel by the link number, so it has to be in the list before
    // the peer's messages are delivered.
    channels_.emplace_back();
    Channel& channel = channels_.back();
    channel.peer = peer;
    channel.streamId = streamId;
    l->rtmpPeerChannel(&channel, streamId, peerId);
}

void RtmfpConnection::deliverPeerMessage(uint32_t peer, std::unique_ptr<MediaMessage> message) {
    RtmpConnectionListener* l = listener_;
    if (!l || closing_)
        return;
    for (Channel& channel : channels_)
        if (channel.peer == peer) {
            // The loop must end here: the message has been moved away, and the listener may close
            // the channel, which changes the list being walked. A message whose link has no
            // channel any more is freed unheard.
            l->rtmpPeerMessage(&channel, std::move(message));
            return;
        }
}

void RtmfpConnection::deliverGroupEvent(uint32_t handle, const RtmfpGroupEvent& event) {
    if (!closing_ && groups_)
        groups_->deliver(handle, event);
}

void RtmfpConnection::deliverSessionOpen(const std::string& farId, const std::string& nearNonce,
                                         const std::string& farNonce) {
    // Unlike the other deliver methods this calls no one, so it needs no check for a listener.
    // reached_ is later passed to rtmpClosed, to tell a connection that was up from one that never
    // was.
    reached_ = true;
    sessionUp_ = true;
    farId_ = farId;
    nearNonce_ = nearNonce;
    farNonce_ = farNonce;
}

void RtmfpConnection::deliverServerless() {
    if (RtmpConnectionListener* l = listener_; l && !closing_)
        l->rtmpServerless();
}

void RtmfpConnection::deliverClosed(const std::string& why, CloseCause cause) {
    RtmpConnectionListener* l = listener_;
    if (!l || closing_ || sessionLost_)
        return;
    // Only the first loss counts. If the server's session ends and the requester goes as well, the
    // second report stops at the check above.
    sessionLost_ = true;
    // A session that ended before the server answered the connect failed:
    // the owner hears it at its next drain and lets the transport go.
    if (cause == CloseCause::SessionEnded && !answered_ && !serverless_) {
        l->rtmpSessionFailed();
        return;
    }
    // The local copy is used for the last call, after the listener is cleared and the host is
    // stopping, so whatever the listener does in it meets a connection already closed.
    listener_ = nullptr;
    stopHost();
    l->rtmpClosed(why, reached_);
}

// ---- network thread ----

void RtmfpConnection::startServerFlow(const std::string& host, int32_t port, const std::string& uri) {
    // Runs on the network thread, where the blocking name lookup does not hold up the main thread.
    // Every failure sets lost_ and posts a close, and lost_ then keeps onSendFlowClosed from
    // posting a second one.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // A port outside 1 to 65535 falls back to 1935: both 0 and 70000 become "1935", while 8080 is
    // kept.
    std::string service = std::to_string(port > 0 && port < 65536 ? port : 1935);
    RtmfpFlowRequest request;
    if (!host.empty() && getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0) {
        size_t v4 = 0, v6 = 0;
        for (addrinfo* a = found; a; a = a->ai_next) {
            if (a->ai_family != AF_INET && a->ai_family != AF_INET6)
                continue;
            // Each family has its own count, and a full one skips the address instead of ending
            // the loop. Eight IPv4 addresses followed by two IPv6 ones give six and two, so
            // neither family crowds out the other.
            size_t& count = a->ai_family == AF_INET ? v4 : v6;
            if (count == kMaxServerAddresses)
                continue;
            ++count;
            request.addresses.push_back(RtmfpSocketAddress::fromSockaddr(a->ai_addr, a->ai_addrlen));
        }
        freeaddrinfo(found);
    }
    if (request.addresses.empty()) {
        lost_ = true;
        postToMain(new RtmfpClosedDelivery("the server's name did not resolve"));
        return;
    }
    // The server is asked for by the URI (the ancillary part of the
    // discriminator), which any server's certificate accepts.
    RtmfpEndpointDiscriminator discriminator;
    discriminator.ancillaryData = RtmfpBytes(uri.begin(), uri.end());
    request.discriminator = discriminator.encode();
    RtmfpFlowMetadata metadata;
    metadata.hasStreamId = true;
    metadata.encode(request.metadata);
    request.priority = kConnectionFlowPriority;
    request.sendBufferLimit = kDataBufferLimit;
    request.handler = this;
    // The lambda captures locals by reference and mainFlow_ is tested right after, so this relies
    // on runOnNetworkThread returning only when the lambda is done.
    host_->runOnNetworkThread([&](RtmfpInstance& instance) { mainFlow_ = instance.openFlow(request); });
    if (!mainFlow_) {
        lost_ = true;
        postToMain(new RtmfpClosedDelivery("the flow to the server did not open"));
        return;
    }
    // Entered under stream 0 and the data kind, the key flowFor uses for all traffic of stream 0.
    flows_[FlowKey(0, kFlowKindData)].flow = mainFlow_;
}

RtmfpConnection::SendFlow* RtmfpConnection::flowFor(uint32_t streamId, int kind) {
    // The connection has a single flow, so stream 0 uses the data kind whatever the message type
    // is.
    if (streamId == 0)
        kind = kFlowKindData;
    auto it = flows_.find(FlowKey(streamId, kind));
    // An entry whose flow is no longer open gives null, not a new flow; only after
    // onSendFlowClosed has removed the entry can a later message open another.
    if (it != flows_.end())
        return it->second.flow && it->second.flow->isOpen() ? &it->second : nullptr;
    // A stream of the server: a return flow of the server's flow for the
    // connection, so it shares that session.
    if (streamId == 0 || !serverRecvFlow_ || lost_)
        return nullptr;
    RtmfpFlowRequest request = streamFlowRequest(streamId, kind, this);
    std::shared_ptr<RtmfpSendFlow> flow;
    host_->runOnNetworkThread([&](RtmfpInstance& instance) { flow = instance.openReturnFlow(*serverRecvFlow_, request); });
    if (!flow)
        return nullptr;
    SendFlow& entry = flows_[FlowKey(streamId, kind)];
    entry.flow = std::move(flow);
    return &entry;
}

RtmfpConnection::SendFlow* RtmfpConnection::peerFlowFor(PeerLink& link, uint32_t streamId, int kind) {
    auto it = link.flows.find(FlowKey(streamId, kind));
    if (it != link.flows.end())
        return it->second.flow && it->second.flow->isOpen() ? &it->second : nullptr;
    RtmfpFlowRequest request = streamFlowRequest(streamId, kind, this);
    std::shared_ptr<RtmfpSendFlow> flow;
    // The peer's own flow is preferred. Once onRecvFlowClosed has cleared it, a link the peer
    // opened has no discriminator either, so flows already open go on but no new kind can be
    // added.
    if (link.relatedRecvFlow) {
        // A stream the peer opened: our flows answer its flow, in its session.
        host_->runOnNetworkThread([&](RtmfpInstance& instance) { flow = instance.openReturnFlow(*link.relatedRecvFlow, request); });
    } else if (!link.discriminator.empty()) {
        // A stream we open: to the peer by its id, through the server's
        // introduction when there is a server (its address the candidate),
        // else to a session the peer already has with us.
        request.discriminator = link.discriminator;
        if (mainFlow_ && mainFlow_->session())
            request.addresses.push_back(mainFlow_->session()->address());
        host_->runOnNetworkThread([&](RtmfpInstance& instance) { flow = instance.openFlow(request); });
    }
    if (!flow)
        return nullptr;
    SendFlow& entry = link.flows[FlowKey(streamId, kind)];
    entry.flow = std::move(flow);
    return &entry;
}

uint32_t RtmfpConnection::linkOfSendFlow(const RtmfpSendFlow* flow) const {
    // Compares addresses only. 0 means no link, and is also the number that stands for the server
    // wherever a peer number is used as a key.
    for (auto& [id, link] : peers_)
        for (auto& [key, entry] : link.flows)
            if (entry.flow.get() == flow)
                return id;
    return 0;
}

void RtmfpConnection::netSend(const MediaMessage& message) {
    // The class is noted first for the same reason as in post: the sync has to precede the message
    // that changes the class. Without an open flow the message is dropped.
    noteMessageClass(flows_, 0, message.streamId(), message.type());
    SendFlow* flow = flowFor(message.streamId(), flowKindOf(message.type()));
    if (flow)
        netWrite(*flow, message, 0);
}

void RtmfpConnection::noteFlow(uint32_t peer, uint32_t streamId, int kind, const RtmfpFlow& flow) {
    if (streamId == 0)
        return;
    // flowStatistics reads the same map from the main thread. The first message of a stream in
    // either direction creates its entry.
    std::lock_guard<std::mutex> hold(statisticsLock_);
    NetFlowStatistics& s = statistics_[{peer, streamId}];
    // The flows of a stream share their session: its round trip.
    s.srtt = double(flow.srtt());
    if (kind == kFlowKindAudio) {
        s.audio = true;
        // A delivery ratio of 0.97 is stored as a loss rate of 0.03. Data and type 23 flows touch
        // the round trip only.
        s.audioLossRate = 1 - flow.deliveryRatio();
    } else if (kind == kFlowKindVideo) {
        s.video = true;
        s.videoLossRate = 1 - flow.deliveryRatio();
    }
}

bool RtmfpConnection::flowStatistics(NetTransportChannel* channel, NetFlowStatistics* out) {
    auto* c = static_cast<Channel*>(channel);
    if (!c || c->streamId == 0)
        return false;
    // The figures are copied out under the lock, so the caller never holds a reference into a map
    // the network thread changes.
    std::lock_guard<std::mutex> hold(statisticsLock_);
    auto at = statistics_.find({c->peer, c->streamId});
    if (at == statistics_.end())
        return false;
    *out = at->second;
    return true;
}

void RtmfpConnection::netWrite(SendFlow& entry, const MediaMessage& message, uint32_t peer) {
    SendFlow* flow = &entry;
    // Must come before noteCongestion below, which updates an existing entry but never makes one.
    noteFlow(peer, message.streamId(), flowKindOf(message.type()), *flow->flow);
    RtmfpBytes bytes;
    // Timestamps go out relative to the connection's start: with a base of 4000, a message stamped
    // 5000 is sent as 1000.
    RtmfpFlowMessage{message.type(), message.timestamp() - timestampBase_,
                     std::span<const uint8_t>(message.payload(), message.length())}
        .encode(bytes);
    writeOrQueue(*flow, std::move(bytes));
    if (flowKindOf(message.type()) == kFlowKindVideo)
        noteCongestion(peer, message.streamId(), *flow);
}

void RtmfpConnection::noteCongestion(uint32_t peer, uint32_t streamId, const SendFlow& flow) {
    if (streamId == 0)
        return;
    // A video flow counts as congested when messages wait in our own queue or the flow takes no
    // more. It is judged after the write, so it includes the message just handled.
    bool congested = !flow.queue.empty() || !flow.flow->isWritable();
    std::lock_guard<std::mutex> hold(statisticsLock_);
    auto at = statistics_.find({peer, streamId});
    if (at != statistics_.end())
        at->second.videoCongested = congested;
}

void RtmfpConnection::writeOrQueue(SendFlow& flow, RtmfpBytes bytes) {
    // A message is written directly only when nothing waits before it; otherwise it would overtake
    // the queue. A refused write is queued as well, and requestWritable brings onSendFlowWritable
    // to send it later.
    if (flow.queue.empty() && flow.flow->isWritable() && flow.flow->write(bytes))
        return;
    flow.queue.push_back(std::move(bytes));
    flow.flow->requestWritable();
}

void RtmfpConnection::noteMessageClass(std::map<FlowKey, SendFlow>& flows, uint32_t peer, uint32_t streamId,
                                       uint8_t type) {
    if (streamId == 0)
        return;
    // Class 1 is data, 2 is audio, video and type 23, and 0 means nothing sent yet. The sequence
    // data, audio, video, data causes a sync before the audio and before the last data, but none
    // between audio and video or before the first message.
    uint8_t now = flowKindOf(type) == kFlowKindData ? 1 : 2;
    uint8_t& last = lastMessageClass_[{peer, streamId}];
    if (last != 0 && last != now)
        sendStreamSync(flows, streamId);
    last = now;
}

void RtmfpConnection::sendStreamSync(std::map<FlowKey, SendFlow>& flows, uint32_t streamId) {
    std::vector<SendFlow*> open;
    for (auto& [key, entry] : flows)
        if (key.first == streamId && entry.flow && entry.flow->isOpen())
            open.push_back(&entry);
    // With a single open flow there is no order between flows to mark, so nothing is sent and the
    // sync counter does not advance.
    if (open.size() < 2)
        return;
    // Event 0x22, the sync id, the number of flows that carry it; always
    // reliable (the flows' writes are), timestamp 0.
    uint8_t payload[10] = {0, uint8_t(RtmfpUserControl::kStreamSync)};
    // Sync id 5 over two flows gives 00 22 00 00 00 05 00 00 00 02. Each flow carries the same
    // bytes, which is how the receiver matches them. The counter is shared by all streams, so ids
    // within one stream may skip.
    writeBigEndian32(payload + 2, syncCounter_++);
    writeBigEndian32(payload + 6, uint32_t(open.size()));
    RtmfpBytes bytes;
    RtmfpFlowMessage{RtmfpUserControl::kMessageType, 0, payload}.encode(bytes);
    for (SendFlow* flow : open)
        writeOrQueue(*flow, bytes);
}

bool RtmfpConnection::writeQueued(SendFlow& flow) {
    while (!flow.queue.empty() && flow.flow->isWritable()) {
        // A message leaves the queue only after its write succeeded, so a refused one stays at the
        // front and the order holds.
        if (!flow.flow->write(flow.queue.front()))
            break;
        flow.queue.pop_front();
    }
    return !flow.queue.empty();
}

void RtmfpConnection::netCloseStream(uint32_t streamId, uint32_t peer) {
    {
        std::lock_guard<std::mutex> hold(statisticsLock_);
        statistics_.erase({peer, streamId});
    }
    lastMessageClass_.erase({peer, streamId});
    // Closing a peer's channel ends its whole link, with all its flows whatever their stream id,
    // and rejects the flow the peer opened. On the server's side only the flows of the given
    // stream go.
    if (peer != 0) {
        auto link = peers_.find(peer);
        if (link == peers_.end())
            return;
        for (auto& [key, entry] : link->second.flows)
            if (entry.flow)
                entry.flow->close();
        if (link->second.relatedRecvFlow)
            link->second.relatedRecvFlow->reject();
        peers_.erase(link);
        return;
    }
    for (auto it = flows_.begin(); it != flows_.end();) {
        if (it->first.first != streamId) {
            ++it;
            continue;
        }
        if (it->second.flow)
            it->second.flow->close();
        // erase returns the next entry, so the loop advances here and must not increment as well.
        it = flows_.erase(it);
    }
}

std::vector<uint8_t> RtmfpConnection::peerInfoCommand() const {
    // "setPeerInfo", transaction 0, null, then each address of this host
    // with its socket's port (IPv4 first).
    std::vector<uint8_t> out;
    pushPeerInfoString(out, "setPeerInfo");
    // In AMF0, marker 0 and eight zero bytes are the number 0.0, and marker 5 is null.
    out.push_back(0);
    out.insert(out.end(), 8, 0);
    out.push_back(5);
    // Only the ports are taken from the loopback addresses; the interface list below gives
    // addresses without ports of use. Port 0 means there is no socket of that family, and its
    // addresses are left out.
    uint16_t ports[2] = {host_->loopbackAddressV4().port(), host_->loopbackAddressV6().port()};
    ifaddrs* list = nullptr;
    // If the interfaces cannot be listed, the command still goes out, just without addresses.
    if (getifaddrs(&list) != 0)
        return out;
    for (int family : {AF_INET, AF_INET6}) {
        uint16_t port = ports[family == AF_INET ? 0 : 1];
        if (port == 0)
            continue;
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != family)
                continue;
            // Worked on as a copy, so the system's list stays unchanged. The port goes in with
            // htons because sockaddr fields are in network order.
            sockaddr_storage address{};
            socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
            std::memcpy(&address, i->ifa_addr, length);
            if (family == AF_INET)
                reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port);
            else
                reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port);
            RtmfpSocketAddress a = RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&address), length);
            if (!a.empty() && addressWorthTelling(a))
                pushPeerInfoString(out, a.toText());
        }
    }
    freeifaddrs(list);
    return out;
}

void RtmfpConnection::onUserControl(RtmfpRecvFlow& flow, const uint8_t* b, size_t length) {
    // Reads two bytes unchecked; onFlowData calls this only for payloads that have them. The
    // longer fields are checked per event.
    uint16_t event = uint16_t(b[0] << 8 | b[1]);
    if (event == RtmfpUserControl::kSetKeepalive) {
        // Only the server's flows for the connection set the periods.
        auto metadata = RtmfpFlowMetadata::decode(flow.metadata());
        if (length < 10 || !metadata || metadata->number != 0)
            return;
        // After the two event bytes come the server's period at offset 2 and the peers' at offset
        // 6, ten bytes in all. Both are clamped, so 0 becomes kKeepaliveMinMs. The first applies
        // to this session, the second to the instance as a whole.
        uint32_t server = clampKeepalivePeriod(readBigEndian32(b + 2));
        uint32_t peer = clampKeepalivePeriod(readBigEndian32(b + 6));
        if (flow.session())
            flow.session()->setKeepaliveInterval(server);
        flow.instance().setKeepaliveInterval(peer);
    }
    if (event == RtmfpUserControl::kStreamSync && length >= 10) {
        auto metadata = RtmfpFlowMetadata::decode(flow.metadata(), false);
        if (metadata && metadata->hasStreamId && metadata->number != 0)
            onSync(flow, uint32_t(metadata->number), readBigEndian32(b + 2), readBigEndian32(b + 6));
    }
}

// Holds the flows of a stream back until all of them have reached the same sync. With a count of
// 2, the audio flow that meets sync 7 first is paused; when the data flow meets sync 7 too, both
// resume. Streams are told apart by link number as well as id, with 0 for the server.
void RtmfpConnection::onSync(RtmfpRecvFlow& flow, uint32_t streamId, uint32_t syncId, uint32_t count) {
    auto peer = recvPeer_.find(&flow);
    auto key = std::make_pair(peer == recvPeer_.end() ? 0u : peer->second, streamId);
    std::map<uint32_t, StreamSyncEntry>& points = syncs_[key];
    auto at = points.find(syncId);
    if (at == points.end()) {
        // A sender that never completes its syncs holds at most a few, and
        // none waits for more flows than a stream has.
        if (points.size() >= kMaxStreamFlows)
            releaseSync(points, points.begin());
        // The count comes from the sender, so it is capped. A count of 0 or 1 is met by the first
        // waiter, which is released at once.
        at = points.emplace(syncId, StreamSyncEntry{std::min(count, kMaxStreamFlows), {}}).first;
    }
    // The mode is recorded before the pause; taken afterwards it would be Paused, and releaseSync
    // would never set the flow going again.
    StreamSyncWaiter waiter{flow.shared_from_this(), int(flow.deliveryMode())};
    // A flow that delivers as received is not held.
    if (flow.deliveryMode() == RtmfpDeliveryMode::Ordered)
        flow.setDeliveryMode(RtmfpDeliveryMode::Paused);
    at->second.waiters.push_back(std::move(waiter));
    if (at->second.waiters.size() >= at->second.count)
        releaseSync(points, at);
    if (points.empty())
        syncs_.erase(key);
}

void RtmfpConnection::releaseSync(std::map<uint32_t, StreamSyncEntry>& points, std::map<uint32_t, StreamSyncEntry>::iterator at) {
    // The waiters are moved out and the point erased before any flow resumes, so whatever a
    // resumed flow sets off finds this point gone. The iterator passed in is invalid from here on.
    std::vector<StreamSyncWaiter> waiters = std::move(at->second.waiters);
    points.erase(at);
    for (StreamSyncWaiter& w : waiters)
        if (w.flow->deliveryMode() == RtmfpDeliveryMode::Paused)
            w.flow->setDeliveryMode(RtmfpDeliveryMode(w.mode));
}

// Sorts a new flow by the send flow it answers: one of the server's, one of a known peer link, or
// none, which means a peer opened a stream by itself. Returning before accept leaves the flow not
// taken.
void RtmfpConnection::onIncomingFlow(RtmfpRecvFlow& flow) {
    auto metadata = RtmfpFlowMetadata::decode(flow.metadata(), false);
    if (!metadata || metadata->kind != RtmfpFlowMetadata::kStream || !metadata->hasStreamId)
        return;
    std::shared_ptr<RtmfpSendFlow> related = flow.returnFlow();
    bool ours = false;
    for (auto& [key, entry] : flows_)
        if (entry.flow && related && entry.flow == related)
            ours = true;
    uint32_t peer = related ? linkOfSendFlow(related.get()) : 0;
    bool fromPeer = !ours && peer == 0;
    if (fromPeer) {
        // A peer opened a stream of its own (a subscriber of ours): a new
        // link, answered on return flows of this one. Flows of the server's
        // session without an association are not peers' and are refused.
        if (related || (mainFlow_ && flow.session() == mainFlow_->session()) || lost_)
            return;
        peer = nextPeerLink_++;
        // Numbers from kOwnPeerLink up belong to openPeerChannel, so when the lower range is used
        // up further peers are turned away and existing links keep their numbers.
        if (peer >= kOwnPeerLink)
            return;
        peers_[peer].relatedRecvFlow = flow.shared_from_this();
    } else if (related == mainFlow_ && metadata->number == 0 && !serverRecvFlow_) {
        // The first stream 0 flow that answers mainFlow_ is the server's side of the connection.
        // flowFor opens the other streams as return flows of it, so none of them can be sent on
        // before this.
        serverRecvFlow_ = flow.shared_from_this();
    }
    // Set before accept, so the flow has its handler from the moment it can deliver.
    flow.setHandler(this);
    if (!flow.accept(RtmfpRecvFlow::kDefaultBuffer,
                     metadata->receiveIntent ? RtmfpDeliveryMode::Unordered : RtmfpDeliveryMode::Ordered)) {
        // The link was entered before accept was tried, so it is taken out again; no channel has
        // been announced for it yet.
        if (fromPeer)
            peers_.erase(peer);
        return;
    }
    // This reference keeps the flow alive until onRecvFlowClosed. recvPeer_ is keyed by the flow's
    // bare address and keeps nothing alive.
    recvFlows_.push_back(flow.shared_from_this());
    if (peer != 0)
        recvPeer_[&flow] = peer;
    if (fromPeer) {
        std::string far;
        if (flow.session() && flow.session()->farCertificate())
            far = rtmfpHex(flow.session()->farCertificate()->peerId());
        postToMain(new RtmfpPeerChannelDelivery(peer, uint32_t(metadata->number), far));
    }
}

void RtmfpConnection::onFlowData(RtmfpRecvFlow& flow, std::span<const uint8_t> bytes, uint64_t, uint32_t) {
    auto metadata = RtmfpFlowMetadata::decode(flow.metadata(), false);
    auto message = RtmfpFlowMessage::decode(bytes);
    if (!metadata || !metadata->hasStreamId || !message)
        return;
    // A zero first byte means the event is below 256, so the second byte alone identifies it.
    // Keepalive and sync events are used up here on the network thread; other user control goes on
    // to deliverMessage.
    if (message->type == kRtmpUserControl && message->payload.size() >= 2 && message->payload[0] == 0) {
        uint16_t event = uint16_t(message->payload[1]);
        if (event == RtmfpUserControl::kSetKeepalive || event == RtmfpUserControl::kStreamSync) {
            onUserControl(flow, message->payload.data(), message->payload.size());
            return;
        }
    }
    auto m = std::make_unique<MediaMessage>(message->type, uint32_t(message->payload.size()));
    if (!m->append(message->payload.data(), message->payload.size()))
        return;
    // The stream id is not in the message: it comes from the metadata of the flow it arrived on.
    m->setStreamId(uint32_t(metadata->number));
    m->setTimestamp(message->timestamp);
    auto peer = recvPeer_.find(&flow);
    noteFlow(peer != recvPeer_.end() ? peer->second : 0, uint32_t(metadata->number), flowKindOf(message->type),
             flow);
    // Flows without an entry in recvPeer_ are the server's, and their messages go to the listener
    // without a channel.
    if (peer != recvPeer_.end())
        postToMain(new RtmfpPeerMessageDelivery(peer->second, std::move(m)));
    else
        postToMain(new RtmfpMessageDelivery(std::move(m)));
}

void RtmfpConnection::onRecvFlowClosed(RtmfpRecvFlow& flow, bool) {
    // This may drop the last reference held here, so the rest of the method uses only the address
    // of the flow, never its contents.
    recvFlows_.erase(std::remove_if(recvFlows_.begin(), recvFlows_.end(),
                                    [&](const std::shared_ptr<RtmfpRecvFlow>& f) { return f.get() == &flow; }),
                     recvFlows_.end());
    if (serverRecvFlow_.get() == &flow)
        serverRecvFlow_.reset();
    // A stale entry would make a later flow at the same address pass for this peer's.
    recvPeer_.erase(&flow);
    // A closed flow waits at no Stream Sync.
    for (auto& [key, points] : syncs_)
        for (auto& [id, point] : points)
            point.waiters.erase(std::remove_if(point.waiters.begin(), point.waiters.end(),
                                               [&](const StreamSyncWaiter& w) { return w.flow.get() == &flow; }),
                                point.waiters.end());
    for (auto& [id, link] : peers_)
        if (link.relatedRecvFlow.get() == &flow)
            link.relatedRecvFlow.reset();
}

bool RtmfpConnection::onSendFlowWritable(RtmfpSendFlow& flow) {
    // The connection's flow becoming writable for the first time is taken as the session being
    // open. sessionOpen_ makes the report go out once and later selects the closing text.
    if (&flow == mainFlow_.get() && !sessionOpen_) {
        sessionOpen_ = true;
        std::string far;
        if (flow.session() && flow.session()->farCertificate())
            far = rtmfpHex(flow.session()->farCertificate()->peerId());
        postToMain(new RtmfpSessionOpenDelivery(far, sessionNonceText(flow, NonceEnd::Near),
                                                sessionNonceText(flow, NonceEnd::Far)));
    }
    // What waited goes; a picture flow that took it all is no longer
    // congested.
    auto drain = [&](uint32_t peer, const FlowKey& key, SendFlow& entry) {
        // The result tells whether messages still wait, and becomes the return value of the
        // handler. Congestion is judged again after the drain, so the flag clears even if no new
        // video message is sent.
        bool more = writeQueued(entry);
        if (key.second == kFlowKindVideo)
            noteCongestion(peer, key.first, entry);
        return more;
    };
    for (auto& [key, entry] : flows_)
        if (entry.flow.get() == &flow)
            return drain(0, key, entry);
    for (auto& [id, link] : peers_)
        for (auto& [key, entry] : link.flows)
            if (entry.flow.get() == &flow)
                return drain(id, key, entry);
    return false;
}

void RtmfpConnection::onSendFlowClosed(RtmfpSendFlow& flow, uint64_t) {
    if (&flow == mainFlow_.get()) {
        mainFlow_.reset();
        if (!lost_) {
            // Set together with the post, so a loss is reported once; it also stops flowFor from
            // opening new streams and onIncomingFlow from taking new peers.
            lost_ = true;
            postToMain(new RtmfpClosedDelivery(sessionOpen_ ? "the server closed the session"
                                                             : "the server did not answer"));
        }
    }
    for (auto it = flows_.begin(); it != flows_.end(); ++it)
        if (it->second.flow.get() == &flow) {
            // Messages still queued on the flow go with the entry. The iterator is invalid after
            // the erase, so the method returns at once; a flow stands in one entry only.
            flows_.erase(it);
            return;
        }
    for (auto& [id, link] : peers_)
        for (auto it = link.flows.begin(); it != link.flows.end(); ++it)
            if (it->second.flow.get() == &flow) {
                link.flows.erase(it);
                return;
            }
}

}  // namespace tuvo
