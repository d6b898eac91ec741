#include "player/net/rtmp/RtmpConnection.h"

#include "player/core/CorePlayer.h"

namespace tuvo {

namespace {

uint32_t clockOf(CorePlayer* player) { return uint32_t(int64_t(player->currentTimeMs())); }

}  // namespace

RtmpConnection::RtmpConnection(CorePlayer* player, RtmpConnectionListener* listener, SocketTransport transport)
    : PlatformSocketCore(player, transport), listener_(listener), reader_(this), writer_(clockOf(player)) {}

RtmpConnection::~RtmpConnection() = default;

uint32_t RtmpConnection::nowMs() const { return clockOf(player_); }

bool RtmpConnection::open(const std::string& host, int32_t port) {
    // The handshake's two blocks go out as one write: without the Nagle
    // delay every chunk leaves when it is written.
    return connectByName(host.c_str(), port, false);
}

void RtmpConnection::disconnect() {
    listener_ = nullptr;
    closeConnection();
    if (!ownerReleased())
        releaseFromOwner();
}

void RtmpConnection::close() {
    if (RtmpConnectionListener* l = listener_) {
        listener_ = nullptr;
        l->rtmpDetached();
    }
    closeConnection();
}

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
        l->rtmpClosed(why);
}

void RtmpConnection::send(RtmpChunkWriter::Channel* channel, std::unique_ptr<MediaMessage> message) {
    writer_.enqueue(channel, std::move(message));
    pump();
}

void RtmpConnection::pump() {
    if (state() != kSocketConnected || ended_)
        return;
    uint32_t now = nowMs();
    while (sendBuffer().available() < kSendHighWater) {
        out_.clear();
        std::unique_ptr<MediaMessage> done;
        if (!writer_.writeChunk(out_, &done, now))
            break;
        appendToSend(out_.data(), uint32_t(out_.size()));
    }
    flushSend();
}

void RtmpConnection::poll() {
    PlatformSocketCore::poll();
    pump();
}

void RtmpConnection::onConnectResult(bool failed) {
    if (failed) {
        end("connect failed");
        return;
    }
    // C0 and C1 go out at once.
    pump();
}

void RtmpConnection::onPeerClosed() { end("closed by the server"); }

void RtmpConnection::onData(int32_t kind, const uint8_t* bytes, uint32_t count) {
    if (kind != kSocketDataBytes) {
        end("socket error");
        return;
    }
    std::vector<std::unique_ptr<MediaMessage>> messages;
    bool ok = reader_.feed(bytes, count, nowMs(), messages);
    reader_.acknowledgeIfDue(1);
    for (std::unique_ptr<MediaMessage>& m : messages) {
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
        uint8_t answer[6] = {0, uint8_t(kRtmpPingResponse), b[2], b[3], b[4], b[5]};
        writer_.queueUserControl(answer, 6);
        return;
    }
    uint32_t streamId = m.length() >= 6 ? readBigEndian32(b + 2) : 0;
    if (listener_)
        listener_->rtmpUserControl(event, streamId, m);
}

}  // namespace tuvo
