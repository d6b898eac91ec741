/*
 * Runs an RTMP connection over a plain socket, through an HTTP CONNECT proxy or inside HTTP
 * requests, with an optional search for a proxy on a worker thread first. Incoming bytes pass from
 * onData or a tunnel result to processInput, where the reader splits them into messages for the
 * listener. Outgoing messages wait in the writer until pump moves their chunks to the carrier.
 * poll has to be called regularly: it collects worker and tunnel results, checks the time limits
 * and pumps. A failure goes through end, which reports once and drops the listener, so code that
 * has called out checks ended_ or listener_ before it goes on.
 */
#include "player/net/transport/rtmp/RtmpConnection.h"
#include "player/core/PlatformFactory.h"

#include "platform/linux/shell/TSafeThread.h"
#include "player/core/CorePlayer.h"

namespace tuvo {

namespace {

// Cut to 32 bits, the clock wraps after about 49.7 days. Elapsed times are taken as unsigned
// differences, which stay right across one wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
uint32_t clockOf(CorePlayer* player) { return uint32_t(int64_t(player->platform().currentTimeMs())); }

}  // namespace

RtmpConnection::RtmpConnection(CorePlayer* player, RtmpConnectionListener* listener, SocketTransport transport,
                               RtmpCarrier carrier, const std::string& contentType)
    : PlatformSocketCore(player, transport),
      listener_(listener),
      reader_(this),
      writer_(clockOf(player)),
      carrier_(carrier),
      contentType_(contentType) {}

// The thread's body uses discovery_ and this object, so its wait is ended and the thread let go
// before the members are destroyed.
RtmpConnection::~RtmpConnection() {
    stopDiscovery();
    discoveryThread_.reset();
}

uint32_t RtmpConnection::nowMs() const { return clockOf(player_); }

// True means only that the attempt has begun; its outcome comes through onConnectResult or, for a
// tunnel on the platform's HTTP connection, through poll.
bool RtmpConnection::open(const std::string& host, int32_t port, bool viaProxy) {
    if (viaProxy) {
        // The proxy route is for the plain socket carrier without TLS; other combinations are
        // refused before anything is set up.
        if (carrier_ != RtmpCarrier::Socket || transport() == SocketTransport::Tls)
            return false;
        proxy_ = std::make_unique<HttpConnectProxy>();
        if (!proxy_->negotiate(*this, host, port, false, player_->runningSwfVersion())) {
            // proxyPending_ is set only with a proxy_ in place, since proxyData and
            // onConnectResult use it without a check.
            proxy_.reset();
            return false;
        }
        proxyPending_ = true;
        return true;
    }
    return openTo(host, port);
}

// A tunnel prefers the platform's HTTP connection. If there is none, tunnel_ stays set and the
// socket below carries the HTTP requests, the first of them sent from onConnectResult.
bool RtmpConnection::openTo(const std::string& host, int32_t port) {
    if (carrier_ == RtmpCarrier::Tunnel) {
        tunnel_ = std::make_unique<RtmptTunnel>(host, port, contentType_);
        // The read time-out of the platform's connection is no shorter
        // than the tunnel's own limits on the player's clock, which decide.
        if (std::unique_ptr<TunnelHttpConnection> c = makeTunnelHttpConnection(kTunnelRequestTimeoutMs)) {
            // http_ must be set before post, which chooses the carrier by it.
            http_ = std::make_unique<TunnelRequestPump>(std::move(c), host, port, transport() == SocketTransport::Tls,
                                                        tunnel_->contentType());
            post(tunnel_->openRequest());
            return true;
        }
    }
    // Without the Nagle delay every chunk leaves when it is written.
    return connectByName(host.c_str(), port, false);
}

bool RtmpConnection::openThroughDiscovery(const RtmpDiscoverySettings& settings) {
    // The request goes out on the discovery's thread: it is stamped with
    // the process's clock, not the player's.
    discovery_ = std::make_unique<ProxyAutoDiscovery>(nullptr);
    // Both flags are set before the thread starts. Set afterwards, they could overwrite the finish
    // of a quick search, and poll would wait for it without end.
    discovering_ = true;
    setWorkerFinished(false);
    discoveryThread_ = std::make_unique<TSafeThread>("ZPAD", [this, settings] {
        discovery_->discover(settings.port, settings.uri, settings.zone, settings.waitMs);
        // The thread's last touch of the connection.
        setWorkerFinished(true);
    });
    if (!discoveryThread_->start()) {
        discoveryThread_.reset();
        discovering_ = false;
        setWorkerFinished(true);
        return false;
    }
    return true;
}

// Ends only the wait and changes no state here, so disconnect, close, shutdown and the destructor
// may each call it in turn.
void RtmpConnection::stopDiscovery() {
    if (discovery_ && discoveryThread_)
        discovery_->stopWaiting();
}

void RtmpConnection::shutdown() {
    stopDiscovery();
    PlatformSocketCore::shutdown();
}

// Called from poll once the worker has reported its end, so the search's results are read with no
// one else writing them.
void RtmpConnection::discoveryEnded() {
    discovering_ = false;
    discoveryThread_.reset();
    if (const ProxyRecord* best = discovery_->bestProxy()) {
        discovered_ = *best;
        hasDiscovered_ = true;
    }
    // The listener may disconnect or close the connection in this call, so both ended_ and
    // listener_ are looked at again before a connection is opened.
    if (listener_)
        listener_->rtmpProxyDiscovery(hasDiscovered_);
    if (ended_ || !listener_)
        return;
    if (!hasDiscovered_)
        end("no proxy answered");
    else if (!openTo(discovered_.host, discovered_.port))
        end("connect failed");
}

// The owner's way out: the listener is dropped first and hears nothing more, and the connection is
// released at the end unless that has been done already.
void RtmpConnection::disconnect() {
    stopDiscovery();
    listener_ = nullptr;
    // A tunnel's session is closed at the server as far as the carrier
    // takes the request now.
    if (tunnel_ && tunnel_->open() && carrierUp() && !ended_) {
        RtmptTunnel::Request request = tunnel_->requestPath("close", nullptr, 0);
        if (http_) {
            http_->sendLast(std::move(request));
        } else {
            std::string bytes = tunnel_->bytesOf(request);
            appendToSend(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
            flushSend();
        }
    }
    http_.reset();
    closeConnection();
    if (!ownerReleased())
        releaseFromOwner();
}

// Unlike disconnect, this tells the listener, sends no close request for a tunnel and leaves the
// release to others. The pointer is cleared before the call, so a listener that calls back in
// finds itself already detached.
void RtmpConnection::close() {
    stopDiscovery();
    if (RtmpConnectionListener* l = listener_) {
        listener_ = nullptr;
        l->rtmpDetached();
    }
    http_.reset();
    closeConnection();
}

// The first reason counts and later calls do nothing. ended_ and listener_ are set before the
// carrier is closed, so a notice raised by the closing can't report a second time. The listener is
// called last, when the state is final; reached_ tells it whether the server side had been
// reached.
void RtmpConnection::end(const std::string& why) {
    if (ended_)
        return;
    ended_ = true;
    endReason_ = why;
    RtmpConnectionListener* l = listener_;
    listener_ = nullptr;
    http_.reset();
    closeConnection();
    if (state() != kSocketClosed)
        setState(kSocketClosed, SocketNotice::Quiet);
    if (l)
        l->rtmpClosed(why, reached_);
}

// With the carrier not yet up, pump does nothing and the message waits in its channel's queue.
void RtmpConnection::send(StreamOutputChannel* channel, std::unique_ptr<MediaMessage> message) {
    writer_.enqueue(channel, std::move(message));
    pump();
}

// Doesn't pump: the message leaves with the next pump after the handshake. The channel is made on
// first use and shared with sendMessage.
void RtmpConnection::setConnectMessage(std::unique_ptr<MediaMessage> message) {
    if (!connectionChannel_)
        connectionChannel_ = writer_.addChannel(10);
    writer_.setConnectMessage(connectionChannel_, std::move(message));
}

// The set's address serves as the caller's handle, so streamChannels_ must keep its elements in
// place while others are added or removed.
NetTransportChannel* RtmpConnection::openChannel() {
    RtmpStreamChannels& set = streamChannels_.emplace_back();
    writer_.registerChannels(set);
    return &set;
}

// Finds the set by address; an unknown or null handle does nothing. The writer's channels outlast
// the set until its next scheduling round, so the set may go at once.
void RtmpConnection::closeChannel(NetTransportChannel* channel) {
    for (auto it = streamChannels_.begin(); it != streamChannels_.end(); ++it)
        if (&*it == channel) {
            writer_.unregisterChannels(*it);
            streamChannels_.erase(it);
            return;
        }
}

// Without a channel the message goes on the connection's own. Otherwise the handle must be one
// that openChannel gave and closeChannel hasn't taken back, as the cast doesn't check it.
void RtmpConnection::sendMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) {
    if (!connectionChannel_)
        connectionChannel_ = writer_.addChannel(10);
    if (!message)
        return;
    StreamOutputChannel* to = connectionChannel_;
    if (channel)
        to = static_cast<RtmpStreamChannels*>(channel)->channelFor(message->type());
    send(to, std::move(message));
}

// The sources are asked for a message only when their channel's queue is empty. For a handle not
// in the list the answer is false and neither source is kept.
bool RtmpConnection::setOutputSources(NetTransportChannel* channel, std::shared_ptr<NetOutputSource> sound,
                                      std::shared_ptr<NetOutputSource> pictures) {
    for (RtmpStreamChannels& set : streamChannels_)
        if (&set == channel) {
            if (StreamOutputChannel* c = set.channels[RtmpStreamChannels::kAudio])
                c->source = std::move(sound);
            if (StreamOutputChannel* c = set.channels[RtmpStreamChannels::kVideo])
                c->source = std::move(pictures);
            return true;
        }
    return false;
}

void RtmpConnection::pump() {
    if (!carrierUp() || ended_ || proxyPending_)
        return;
    if (tunnel_) {
        tunnelPump();
        return;
    }
    uint32_t now = nowMs();
    // Stopping at the high-water mark leaves the rest in the writer, where the weights and the
    // sound's queue limit still act on it. The last chunk may go past the mark. Messages written
    // whole are freed with done on each turn.
    while (sendBuffer().available() < kSendHighWater) {
        out_.clear();
        std::unique_ptr<MediaMessage> done;
        if (!writer_.writeChunk(out_, &done, now))
            break;
        appendToSend(out_.data(), uint32_t(out_.size()));
    }
    flushSend();
}

// While the search runs nothing else is done, as there is no carrier yet.
void RtmpConnection::poll() {
    if (discovering_) {
        if (workerFinished())
            discoveryEnded();
        return;
    }
    if (http_) {
        TunnelRequestPump::Result result;
        if (requestInFlight_ && !ended_ && http_->takeResult(&result)) {
            tunnelResult(std::move(result));
            if (ended_)
                return;
        }
    } else {
        PlatformSocketCore::poll();
    }
    // The proxy's time counts from the sending of the request, not from the start of the connect;
    // proxyAskedMs_ has no meaning before the socket is connected.
    if (proxyPending_ && !ended_ && state() == kSocketConnected && nowMs() - proxyAskedMs_ > uint32_t(kConnectTimeoutMs)) {
        end("the proxy did not answer");
        return;
    }
    if (tunnel_ && requestInFlight_ && !ended_ && carrierUp()) {
        // The request that opens the session gets the connect limit, later ones the request limit.
        uint32_t limit = tunnel_->open() ? kTunnelRequestTimeoutMs : uint32_t(kConnectTimeoutMs);
        if (nowMs() - requestStartMs_ > limit) {
            end(tunnel_->open() ? "tunnel request timed out" : "tunnel open timed out");
            return;
        }
    }
    pump();
}

// The tunnel is tested before the proxy, in the same order as in onData. Only the plain case has
// reached the server here; a tunnel has to get its session first and a proxy has to agree.
void RtmpConnection::onConnectResult(bool failed) {
    if (failed) {
        end("connect failed");
        return;
    }
    if (tunnel_) {
        post(tunnel_->openRequest());
        return;
    }
    if (proxyPending_) {
        proxyAskedMs_ = nowMs();
        appendStringToSend(proxy_->request().c_str());
        flushSend();
        return;
    }
    reached_ = true;
    // C0 and C1 go out at once.
    pump();
}

void RtmpConnection::onPeerClosed() { end("closed by the server"); }

void RtmpConnection::onData(int32_t kind, const uint8_t* bytes, uint32_t count) {
    if (kind != kSocketDataBytes) {
        end("socket error");
        return;
    }
    if (tunnel_)
        tunnelData(bytes, count);
    else if (proxyPending_)
        proxyData(bytes, count);
    else
        processInput(bytes, count);
}

void RtmpConnection::proxyData(const uint8_t* bytes, uint32_t count) {
    size_t used = 0;
    HttpConnectProxy::Reply reply = proxy_->feed(bytes, count, &used);
    if (reply == HttpConnectProxy::Reply::More)
        return;
    if (reply != HttpConnectProxy::Reply::Established) {
        // This has to come before end, which drops the listener.
        if (reply == HttpConnectProxy::Reply::AuthFailed && listener_)
            listener_->rtmpProxyAuthFailed();
        end("the proxy refused the tunnel: " + proxy_->statusLine());
        return;
    }
    proxyPending_ = false;
    reached_ = true;
    // C0 and C1 go out; what followed the reply's head is the server's.
    pump();
    if (!ended_ && used < count)
        processInput(bytes + used, count - uint32_t(used));
}

// Reads all the input before delivering any of it, so the listener isn't called for a message
// while the reader is at work. Messages completed before a protocol error are still delivered, and
// only then does the connection end.
void RtmpConnection::processInput(const uint8_t* bytes, uint32_t count) {
    std::vector<std::unique_ptr<MediaMessage>> messages;
    // While this is set, userControlReceived stores events together with the number of messages
    // read so far. It points to a local and must be cleared before the function returns.
    reading_ = &messages;
    controlsRead_.clear();
    bool ok = reader_.feed(bytes, count, nowMs(), messages);
    reading_ = nullptr;
    reader_.acknowledgeIfDue(1);
    // A stream's events (its end, a pause of the server's sending) reach
    // it after the media that came before them.
    std::vector<std::pair<size_t, std::unique_ptr<MediaMessage>>> controls;
    // Delivery works on its own list, since a listener's call may lead back here and change
    // controlsRead_.
    controls.swap(controlsRead_);
    size_t nextControl = 0;
    // An event stored after two messages has position 2 and goes out before messages[2]. The extra
    // turn at i == messages.size() delivers the events that came after the last message.
    for (size_t i = 0; i <= messages.size(); ++i) {
        for (; nextControl < controls.size() && controls[nextControl].first <= i; ++nextControl) {
            if (!listener_)
                return;
            deliverUserControl(*controls[nextControl].second);
        }
        if (i == messages.size())
            break;
        // A listener that closed the connection gets none of the remaining messages.
        if (!listener_)
            return;
        listener_->rtmpMessage(std::move(messages[i]));
    }
    if (!ok) {
        end("protocol error: " + reader_.failure());
        return;
    }
    pump();
}

void RtmpConnection::serverVersion(uint8_t version) {
    if (!writer_.serverVersion(version))
        end("server version below 3");
}

// The answer leaves with the pump at the end of processInput.
void RtmpConnection::serverBlock(const uint8_t* block, uint32_t elapsedMs) {
    writer_.serverBlock(block, elapsedMs);
}

void RtmpConnection::userControlReceived(const MediaMessage& m) {
    const uint8_t* b = m.payload();
    uint16_t event = uint16_t(b[0] << 8 | b[1]);
    if (event > 45)
        return;
    // A ping is answered here with its own four bytes and isn't passed to the listener. Since it
    // skips the ordering by messages, the reply doesn't wait for their delivery.
    if (event == kRtmpPingRequest) {
        if (m.length() < 6)
            return;
        uint8_t answer[6] = {0, uint8_t(kRtmpPingResponse), b[2], b[3], b[4], b[5]};
        writer_.queueUserControl(answer, 6);
        return;
    }
    if (reading_) {
        // Cloned because the event is kept beyond this call, until the messages before it are
        // delivered.
        controlsRead_.emplace_back(reading_->size(), m.clone());
        return;
    }
    deliverUserControl(m);
}

void RtmpConnection::deliverUserControl(const MediaMessage& m) {
    const uint8_t* b = m.payload();
    uint16_t event = uint16_t(b[0] << 8 | b[1]);
    // A message too short to hold the four bytes after the event number is delivered with stream
    // id 0.
    uint32_t streamId = m.length() >= 6 ? readBigEndian32(b + 2) : 0;
    if (listener_)
        listener_->rtmpUserControl(event, streamId, m);
}

// ---- the tunnel ----

void RtmpConnection::post(RtmptTunnel::Request request) {
    // Only one request is out at a time: the flag keeps tunnelPump from sending another until
    // tunnelResponseDone clears it, and the start time feeds the limit in poll.
    requestInFlight_ = true;
    requestStartMs_ = nowMs();
    if (http_) {
        http_->submit(std::move(request));
        return;
    }
    std::string bytes = tunnel_->bytesOf(request);
    appendToSend(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    flushSend();
}

void RtmpConnection::tunnelPump() {
    if (requestInFlight_ || !tunnel_->open())
        return;
    uint32_t now = nowMs();
    out_.clear();
    // Gathers many chunks into one request, as each request costs a round trip. The size is tested
    // before each chunk, so the last may exceed it.
    while (out_.size() < kTunnelSendBytes) {
        std::unique_ptr<MediaMessage> done;
        if (!writer_.writeChunk(out_, &done, now))
            break;
    }
    if (!out_.empty()) {
        post(tunnel_->requestPath("send", out_.data(), out_.size()));
        return;
    }
    // Nothing to send: the server is asked for what it has once the
    // interval its last answer gave has passed.
    if (now - lastResponseMs_ >= tunnel_->pollIntervalMs())
        post(tunnel_->requestPath("idle", nullptr, 0));
}

// One read may hold part of a response or the end of one and more after it, so the input is fed
// until it is used up or the response needs more.
void RtmpConnection::tunnelData(const uint8_t* bytes, uint32_t count) {
    while (count > 0 && !ended_) {
        if (!requestInFlight_) {
            end("tunnel: a response nobody asked for");
            return;
        }
        size_t used = 0;
        RtmptTunnel::Response r = tunnel_->feed(bytes, count, &used);
        bytes += used;
        count -= uint32_t(used);
        if (r == RtmptTunnel::Response::More)
            return;
        if (r == RtmptTunnel::Response::Failed) {
            end("tunnel: a malformed or refused response");
            return;
        }
        if (!tunnelResponseDone())
            return;
    }
    if (!ended_)
        pump();
}

// A negative status means the request itself failed and there is no response to read. Before the
// session is open, that counts as a failed connect.
void RtmpConnection::tunnelResult(TunnelRequestPump::Result result) {
    if (result.status < 0) {
        end(tunnel_->open() ? "tunnel request failed" : "connect failed");
        return;
    }
    if (tunnel_->acceptResponse(result.status, result.headers, std::move(result.body)) ==
        RtmptTunnel::Response::Failed) {
        end("tunnel: a malformed or refused response");
        return;
    }
    if (tunnelResponseDone())
        pump();
}

bool RtmpConnection::tunnelResponseDone() {
    // Cleared before the body is handled: processInput ends in a pump, which can then post the
    // next request at once.
    requestInFlight_ = false;
    lastResponseMs_ = nowMs();
    // The first response brings the session and no RTMP bytes. Those after it start with a poll
    // byte, so a body of 5 bytes passes 4 on and a body of 1 passes none.
    if (!tunnel_->open()) {
        if (!tunnel_->acceptSession()) {
            end("tunnel: no session");
            return false;
        }
        reached_ = true;
        return true;
    }
    if (!tunnel_->acceptPollByte()) {
        end("tunnel: the server refused the session");
        return false;
    }
    const std::vector<uint8_t>& body = tunnel_->body();
    if (body.size() > 1) {
        // Copied: a listener may close the connection while it reads.
        std::vector<uint8_t> rtmp(body.begin() + 1, body.end());
        processInput(rtmp.data(), uint32_t(rtmp.size()));
    }
    return !ended_;
}

}  // namespace tuvo
