/*
 * Carries one RTMP conversation over a socket, either directly or wrapped in tunnel requests when
 * tunnel_ is set. Outgoing messages queue in writer_, and pump() turns them into chunks for the
 * send buffer or for the next tunnel request. Arriving bytes go from onData() to reader_ and on to
 * the listener, with tunnelData() unwrapping them first in the tunnel case. Failures meet in
 * end(), which reports a reason at most once. Both close() and end() clear listener_ before they
 * notify it, so the callback may call back in.
 */
#include "player/net/rtmp/RtmpConnection.h"

#include "player/core/CorePlayer.h"

namespace tuvo {

namespace {

// Keeps the low 32 bits, so the clock wraps after about 49.7 days. Intervals are subtracted as
// uint32_t and stay right across the wrap: 104 - 4294967200 gives 200.
uint32_t clockOf(CorePlayer* player) { return uint32_t(int64_t(player->currentTimeMs())); }

}  // namespace

RtmpConnection::RtmpConnection(CorePlayer* player, RtmpConnectionListener* listener, SocketTransport transport,
                               RtmpCarrier carrier, const std::string& contentType)
    : PlatformSocketCore(player, transport),
      listener_(listener),
      reader_(this),
      writer_(clockOf(player)),
      carrier_(carrier),
      contentType_(contentType) {}

RtmpConnection::~RtmpConnection() = default;

uint32_t RtmpConnection::nowMs() const { return clockOf(player_); }

bool RtmpConnection::open(const std::string& host, int32_t port) {
    // Must exist before the connect starts: onConnectResult() and onData() choose their path by
    // testing tunnel_.
    if (carrier_ == RtmpCarrier::Tunnel)
        tunnel_ = std::make_unique<RtmptTunnel>(host, port, contentType_);
    // Without the Nagle delay every chunk leaves when it is written.
    return connectByName(host.c_str(), port, false);
}

// The listener goes first, so nothing that happens during the last flush reaches it. The close
// request bypasses post(): it is written even while another request waits for its answer, and its
// own answer is not awaited.
void RtmpConnection::disconnect() {
    listener_ = nullptr;
    // A tunnel's session is closed at the server as far as the socket
    // takes the request now.
    if (tunnel_ && tunnel_->open() && state() == kSocketConnected && !ended_) {
        std::string request = tunnel_->sessionRequest("close", nullptr, 0);
        appendToSend(reinterpret_cast<const uint8_t*>(request.data()), uint32_t(request.size()));
        flushSend();
    }
    closeConnection();
    if (!ownerReleased())
        releaseFromOwner();
}

void RtmpConnection::close() {
    // Cleared before the call, so a listener that calls close() again from rtmpDetached() is not
    // notified twice.
    if (RtmpConnectionListener* l = listener_) {
        listener_ = nullptr;
        l->rtmpDetached();
    }
    closeConnection();
}

// Setting ended_ first makes a nested or second call return at once, so the first reason is the
// one kept. The listener is called last, when the socket is already closed and no member is needed
// any more. reached_ tells it whether the connection, or the tunnel's session, was ever
// established.
void RtmpConnection::end(const std::string& why) {
    if (ended_)
        return;
    ended_ = true;
    endReason_ = why;
    RtmpConnectionListener* l = listener_;
    listener_ = nullptr;
    closeConnection();
    if (state() != kSocketClosed)
        setState(kSocketClosed, SocketNotice::Quiet);
    if (l)
        l->rtmpClosed(why, reached_);
}

void RtmpConnection::send(RtmpChunkWriter::Channel* channel, std::unique_ptr<MediaMessage> message) {
    writer_.enqueue(channel, std::move(message));
    pump();
}

void RtmpConnection::setConnectMessage(std::unique_ptr<MediaMessage> message) {
    // Made on first use, here or in sendMessage(), so both share one channel whichever runs first.
    if (!connectionChannel_)
        connectionChannel_ = writer_.addChannel(10);
    writer_.setConnectMessage(connectionChannel_, std::move(message));
}

// A null channel means the connection's own one. Any other must really be an
// RtmpChunkWriter::Channel, as the cast is unchecked.
void RtmpConnection::sendMessage(NetTransportChannel* channel, std::unique_ptr<MediaMessage> message) {
    if (!connectionChannel_)
        connectionChannel_ = writer_.addChannel(10);
    send(channel ? static_cast<RtmpChunkWriter::Channel*>(channel) : connectionChannel_, std::move(message));
}

// Does nothing before the socket is connected or after end(); messages sent early stay in writer_
// until a later call finds the socket ready.
void RtmpConnection::pump() {
    if (state() != kSocketConnected || ended_)
        return;
    if (tunnel_) {
        tunnelPump();
        return;
    }
    uint32_t now = nowMs();
    // Stopping at the high-water mark leaves the remaining messages in writer_ instead of piling
    // their chunks up in the socket's queue. The test comes before the write, so the buffer can
    // pass the mark by one writeChunk() output.
    while (sendBuffer().available() < kSendHighWater) {
        out_.clear();
        std::unique_ptr<MediaMessage> done;
        if (!writer_.writeChunk(out_, &done, now))
            break;
        appendToSend(out_.data(), uint32_t(out_.size()));
    }
    flushSend();
}

// The base class runs first, so an answer that has already arrived is handled before its request
// is judged late.
void RtmpConnection::poll() {
    PlatformSocketCore::poll();
    if (tunnel_ && requestInFlight_ && !ended_ && state() == kSocketConnected) {
        // Until the session is open the wait counts as part of connecting and gets the connect
        // timeout.
        uint32_t limit = tunnel_->open() ? kTunnelRequestTimeoutMs : uint32_t(kConnectTimeoutMs);
        if (nowMs() - requestStartMs_ > limit) {
            end(tunnel_->open() ? "tunnel request timed out" : "tunnel open timed out");
            return;
        }
    }
    pump();
}

void RtmpConnection::onConnectResult(bool failed) {
    if (failed) {
        end("connect failed");
        return;
    }
    // A connected socket is not yet a connection here: reached_ stays false until tunnelData() has
    // accepted a session.
    if (tunnel_) {
        post(tunnel_->openRequest());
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
    else
        processInput(bytes, count);
}

// Messages decoded ahead of a protocol error are still delivered; the error is acted on after
// them. The final pump() sends whatever the input or the listener queued.
void RtmpConnection::processInput(const uint8_t* bytes, uint32_t count) {
    std::vector<std::unique_ptr<MediaMessage>> messages;
    bool ok = reader_.feed(bytes, count, nowMs(), messages);
    reader_.acknowledgeIfDue(1);
    for (std::unique_ptr<MediaMessage>& m : messages) {
        // Tested for each message, because the listener may close the connection while handling
        // the previous one.
        if (!listener_)
            return;
        listener_->rtmpMessage(std::move(m));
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

void RtmpConnection::serverBlock(const uint8_t* block, uint32_t elapsedMs) {
    writer_.serverBlock(block, elapsedMs);
}

void RtmpConnection::userControlReceived(const MediaMessage& m) {
    const uint8_t* b = m.payload();
    uint16_t event = uint16_t(b[0] << 8 | b[1]);
    if (event > 45)
        return;
    if (event == kRtmpPingRequest) {
        if (m.length() < 6)
            return;
        // The four bytes after the event number go back unchanged. The answer is only queued here
        // and leaves with a later pump().
        uint8_t answer[6] = {0, uint8_t(kRtmpPingResponse), b[2], b[3], b[4], b[5]};
        writer_.queueUserControl(answer, 6);
        return;
    }
    uint32_t streamId = m.length() >= 6 ? readBigEndian32(b + 2) : 0;
    if (listener_)
        listener_->rtmpUserControl(event, streamId, m);
}

// ---- the tunnel ----

void RtmpConnection::post(const std::string& request) {
    appendToSend(reinterpret_cast<const uint8_t*>(request.data()), uint32_t(request.size()));
    // One request is outstanding at a time: tunnelPump() holds back while this is set, and poll()
    // measures its timeout from the start time.
    requestInFlight_ = true;
    requestStartMs_ = nowMs();
    flushSend();
}

void RtmpConnection::tunnelPump() {
    if (requestInFlight_ || !tunnel_->open())
        return;
    uint32_t now = nowMs();
    out_.clear();
    // Here writeChunk() appends chunk after chunk to out_, so one request carries many. The last
    // chunk may take the body past kTunnelSendBytes.
    while (out_.size() < kTunnelSendBytes) {
        std::unique_ptr<MediaMessage> done;
        if (!writer_.writeChunk(out_, &done, now))
            break;
    }
    if (!out_.empty()) {
        post(tunnel_->sessionRequest("send", out_.data(), out_.size()));
        return;
    }
    // Nothing to send: the server is asked for what it has once the
    // interval its last answer gave has passed.
    if (now - lastResponseMs_ >= tunnel_->pollIntervalMs())
        post(tunnel_->sessionRequest("idle", nullptr, 0));
}

// One delivery may hold part of a response or run past its end, so feed() reports how many bytes
// it used and the loop continues with the rest. Bytes left over with no request outstanding end
// the connection.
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
        // Cleared before the body is processed, since the pump() inside processInput() may already
        // post the next request.
        requestInFlight_ = false;
        lastResponseMs_ = nowMs();
        if (!tunnel_->open()) {
            if (!tunnel_->acceptSession()) {
                end("tunnel: no session");
                return;
            }
            reached_ = true;
            continue;
        }
        if (!tunnel_->acceptPollByte()) {
            end("tunnel: the server refused the session");
            return;
        }
        const std::vector<uint8_t>& body = tunnel_->body();
        // The first body byte is the poll byte, the RTMP data follows it. A body of one byte
        // therefore brings no data.
        if (body.size() > 1) {
            // Copied: a listener may close the connection while it reads.
            std::vector<uint8_t> rtmp(body.begin() + 1, body.end());
            processInput(rtmp.data(), uint32_t(rtmp.size()));
        }
    }
    if (!ended_)
        pump();
}

}  // namespace tuvo
