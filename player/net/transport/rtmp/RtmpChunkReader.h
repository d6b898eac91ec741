// RtmpChunkReader: the receiving half of an RTMP connection's wire
// protocol, from the server's handshake bytes (S0, S1, S2) to complete
// messages. The bytes come in batches as the socket reads them; the
// reader keeps its place anywhere (inside a header, a payload or the
// handshake) and carries on with the next batch.
//
// A chunk: the basic header (format in bits 6 and 7, chunk stream id in
// the low six bits, 0 and 1 meaning one or two more id bytes), the message
// header of its format (11, 7, 3 or 0 bytes over the stream's last
// header: timestamp or delta, length, type, little-endian stream id), the
// extended timestamp when the timestamp field is 0xffffff, then up to a
// chunk size of payload. Messages of chunk stream 2 are protocol control
// and are handled here (chunk size, abort, acknowledgements, window,
// peer bandwidth, user control), reported through the events.
//
// Bounds against a hostile peer: a message longer than kMaxMessageLength,
// a chunk size of 0, an unknown or truncated control message, or a server
// version above 3 fail the reader for good. A message's payload grows with
// the bytes that arrive, so memory follows what was received, never what a
// header claims.
//
// Main thread (the socket's poll); no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"

namespace tuvo {

// What the reader reports besides complete messages.
class RtmpReaderEvents {
public:
    virtual ~RtmpReaderEvents() = default;
    // S0 read. A version below 3 disables acknowledgements; the writer
    // decides whether the connection goes on.
    virtual void serverVersion(uint8_t version) = 0;
    // S1 complete: the block and the milliseconds spent receiving it.
    virtual void serverBlock(const uint8_t* block, uint32_t elapsedMs) = 0;
    // An acknowledgement of that byte count is due.
    virtual void acknowledgementDue(uint32_t count) = 0;
    virtual void acknowledgementReceived(uint32_t count) = 0;
    virtual void windowSizeReceived(uint32_t size) { (void)size; }
    virtual void peerBandwidthReceived(uint32_t bandwidth, uint8_t limitType) = 0;
    // A user control message (16-bit event, then its data).
    virtual void userControlReceived(const MediaMessage& message) = 0;
};

class RtmpChunkReader {
public:
    explicit RtmpChunkReader(RtmpReaderEvents* events) : events_(events) {}

    // Parses a batch of received bytes; the complete messages (control
    // messages excepted) are appended to out. False once the reader has
    // failed; nothing is parsed after that.
    bool feed(const uint8_t* bytes, size_t count, uint32_t nowMs, std::vector<std::unique_ptr<MediaMessage>>& out);
    // Queues an acknowledgement through the events when more than the
    // window shifted right by shift bytes came since the last one.
    void acknowledgeIfDue(int shift);

    bool failed() const { return failed_; }
    // Why the reader failed (empty while it has not).
    const std::string& failure() const { return failure_; }
    bool handshakeDone() const { return phase_ >= Phase::BasicHeader; }
    uint32_t chunkSize() const { return chunkSize_; }
    uint32_t window() const { return window_; }
    uint32_t received() const { return received_; }

private:
    enum class Phase : uint8_t { Version, ServerBlock, ServerEcho, BasicHeader, Extension, MessageHeader, ExtendedTimestamp, Payload };

    struct Stream {
        // Timestamp or delta (3), length (3), type (1), stream id (4, little-endian).
        uint8_t image[11] = {};
        uint8_t extended[4] = {};
        uint32_t timestamp = 0;
        std::unique_ptr<MediaMessage> message;
        uint32_t expected = 0;
    };

    void fail(const char* why);
    // Takes up to need_ - have_ bytes into part_; true when the part is whole.
    bool gather(const uint8_t*& p, const uint8_t* end);
    void beginChunk();
    void handleControl(const MediaMessage& message);

    RtmpReaderEvents* events_;
    Phase phase_ = Phase::Version;
    bool failed_ = false;
    std::string failure_;
    uint8_t part_[RtmpLimits::kHandshakeBlock];
    uint32_t have_ = 0;
    uint32_t need_ = 1;
    uint32_t handshakeStart_ = 0;
    uint8_t format_ = 0;
    uint32_t streamId_ = 0;
    Stream* stream_ = nullptr;
    std::unordered_map<uint32_t, Stream> streams_;
    uint32_t chunkSize_ = RtmpLimits::kInitialChunkSize;
    uint32_t window_ = RtmpLimits::kInitialWindow;
    uint32_t lastAcknowledged_ = 0;
    uint32_t received_ = 0;
    bool acknowledgements_ = true;
};

}  // namespace tuvo
