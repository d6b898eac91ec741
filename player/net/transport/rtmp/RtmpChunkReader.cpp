/*
 * Turns the server's RTMP byte stream into messages with a state machine that can pause at any
 * byte. feed runs the phases over a batch, and gather collects fixed-size pieces in part_, with
 * have_ and need_ holding the place between batches. Payload is appended to the message kept by
 * its chunk stream, so messages of different streams can interleave. Finished messages go to the
 * caller's list, except control messages, which handleControl applies before the next chunk is
 * parsed.
 */
#include "player/net/transport/rtmp/RtmpChunkReader.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

namespace {

// Message header bytes by chunk format.
constexpr uint32_t kHeaderBytes[4] = {11, 7, 3, 0};

}  // namespace

void RtmpChunkReader::fail(const char* why) {
    if (!failed_)
        failure_ = why;
    failed_ = true;
}

// Advances the caller's p past what it takes. False means the batch ran out; have_ stays, so the
// next batch continues the same piece. need_ must not exceed the size of part_.
bool RtmpChunkReader::gather(const uint8_t*& p, const uint8_t* end) {
    uint32_t take = uint32_t(std::min<size_t>(need_ - have_, size_t(end - p)));
    std::memcpy(part_ + have_, p, take);
    have_ += take;
    p += take;
    return have_ == need_;
}

void RtmpChunkReader::beginChunk() {
    phase_ = Phase::BasicHeader;
    have_ = 0;
    need_ = 1;
}

bool RtmpChunkReader::feed(const uint8_t* bytes, size_t count, uint32_t nowMs,
                           std::vector<std::unique_ptr<MediaMessage>>& out) {
    if (failed_)
        return false;
    received_ += uint32_t(count);
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + count;
    while (!failed_ && (p < end || phase_ == Phase::Payload)) {
        switch (phase_) {
        case Phase::Version: {
            uint8_t version = *p++;
            if (version > RtmpLimits::kVersion) {
                fail("server version above 3");
                break;
            }
            if (version < RtmpLimits::kVersion)
                acknowledgements_ = false;
            events_->serverVersion(version);
            phase_ = Phase::ServerBlock;
            have_ = 0;
            need_ = RtmpLimits::kHandshakeBlock;
            handshakeStart_ = nowMs;
            break;
        }
        case Phase::ServerBlock:
            if (gather(p, end)) {
                // The block points into part_, which S2 overwrites next, so the handler must copy
                // what it keeps. need_ is left alone because S2 is as long as S1.
                events_->serverBlock(part_, nowMs - handshakeStart_);
                phase_ = Phase::ServerEcho;
                have_ = 0;
            }
            break;
        case Phase::ServerEcho:
            // S2 echoes C1; its content is not checked.
            if (gather(p, end))
                beginChunk();
            break;
        case Phase::BasicHeader: {
            uint8_t b = *p++;
            format_ = b >> 6;
            streamId_ = b & 0x3f;
            if (streamId_ < 2) {
                phase_ = Phase::Extension;
                have_ = 0;
                need_ = streamId_ == 0 ? 1 : 2;
            } else {
                phase_ = Phase::Extension;
                have_ = need_ = 0;
            }
            break;
        }
        case Phase::Extension: {
            if (need_ > 0) {
                if (!gather(p, end))
                    break;
                // One extra byte of 10 gives id 10 + 64 = 74; the two bytes 10 and 1 give 10 + 256
                // + 64 = 330.
                streamId_ = need_ == 1 ? part_[0] + 64u : part_[0] + 256u * part_[1] + 64u;
            }
            // The pointer is kept across batches: unordered_map does not move its elements when it
            // rehashes, and no entry is erased.
            stream_ = &streams_[streamId_];
            // Format 0 holds an absolute time, so the sum below must start from 0. Time 1000 in
            // format 0, then delta 20 in format 1, gives 1020.
            if (format_ == 0)
                stream_->timestamp = 0;
            phase_ = Phase::MessageHeader;
            have_ = 0;
            need_ = kHeaderBytes[format_];
            break;
        }
        case Phase::MessageHeader:
        case Phase::ExtendedTimestamp:
        case Phase::Payload:
            break;
        }
        if (failed_)
            break;
        if (phase_ == Phase::MessageHeader) {
            if (need_ > 0 && !gather(p, end))
                break;
            // Shorter formats overwrite only the front of the saved header. Format 3 copies
            // nothing, so it inherits the escape too and reads four extended bytes again.
            std::memcpy(stream_->image, part_, need_);
            phase_ = Phase::ExtendedTimestamp;
            have_ = 0;
            need_ = readBigEndian24(stream_->image) == RtmpLimits::kTimestampEscape ? 4 : 0;
        }
        if (phase_ == Phase::ExtendedTimestamp) {
            if (need_ > 0) {
                if (!gather(p, end))
                    break;
                std::memcpy(stream_->extended, part_, 4);
            }
            Stream& s = *stream_;
            // Only a message's first chunk sets its length, type and time; adding the field again
            // on later chunks would advance the timestamp twice.
            if (!s.message) {
                uint32_t length = readBigEndian24(s.image + 3);
                if (length > RtmpLimits::kMaxMessageLength) {
                    fail("message longer than the limit");
                    break;
                }
                uint32_t field = readBigEndian24(s.image);
                s.timestamp += field == RtmpLimits::kTimestampEscape ? readBigEndian32(s.extended) : field;
                s.message = std::make_unique<MediaMessage>(s.image[6], std::min<uint32_t>(length, 65536));
                s.message->setTimestamp(s.timestamp);
                s.message->setStreamId(uint32_t(s.image[7]) | uint32_t(s.image[8]) << 8 | uint32_t(s.image[9]) << 16);
                s.expected = length;
            }
            phase_ = Phase::Payload;
            // A message of 300 bytes at chunk size 128 comes as 128, 128 and 44. A new chunk size
            // counts from the next chunk, even for a message already under way.
            uint32_t left = s.expected - s.message->length();
            need_ = std::min(chunkSize_, left);
            have_ = 0;
        }
        if (phase_ == Phase::Payload) {
            Stream& s = *stream_;
            uint32_t take = uint32_t(std::min<size_t>(need_ - have_, size_t(end - p)));
            if (take > 0) {
                s.message->append(p, take);
                p += take;
                have_ += take;
            }
            if (have_ < need_)
                break;
            if (s.message->length() == s.expected) {
                std::unique_ptr<MediaMessage> done = std::move(s.message);
                if (streamId_ == RtmpLimits::kControlChunkStream)
                    handleControl(*done);
                else
                    out.push_back(std::move(done));
            }
            if (!failed_)
                beginChunk();
        }
    }
    return !failed_;
}

void RtmpChunkReader::handleControl(const MediaMessage& m) {
    const uint8_t* b = m.payload();
    uint32_t n = m.length();
    auto needs = [&](uint32_t bytes) {
        if (n >= bytes)
            return true;
        fail("truncated control message");
        return false;
    };
    switch (m.type()) {
    case kRtmpSetChunkSize:
        if (!needs(4))
            return;
        chunkSize_ = std::min(readBigEndian32(b) & 0x7fffffff, RtmpLimits::kMaxChunkSize);
        if (chunkSize_ == 0)
            fail("chunk size 0");
        return;
    case kRtmpAbort: {
        if (!needs(4))
            return;
        // find rather than [], so an unknown id adds no stream. Only the partial message goes; the
        // saved header and timestamp stay for later chunks to build on.
        auto it = streams_.find(readBigEndian32(b));
        if (it != streams_.end())
            it->second.message.reset();
        return;
    }
    case kRtmpAcknowledgement:
        if (needs(4))
            events_->acknowledgementReceived(readBigEndian32(b));
        return;
    case kRtmpUserControl:
        if (needs(2))
            events_->userControlReceived(m);
        return;
    case kRtmpWindowSize:
        if (!needs(4))
            return;
        window_ = readBigEndian32(b);
        events_->windowSizeReceived(window_);
        // Shift 1 halves the new window: with 2500000, an acknowledgement is due once more than
        // 1250000 bytes are unacknowledged.
        acknowledgeIfDue(1);
        return;
    case kRtmpPeerBandwidth:
        if (needs(5))
            events_->peerBandwidthReceived(readBigEndian32(b), b[4]);
        return;
    default:
        fail("unknown control message");
        return;
    }
}

// feed gets here only through a window size message, so the caller must also call this as bytes
// arrive. Exactly the limit is not yet due.
void RtmpChunkReader::acknowledgeIfDue(int shift) {
    if (!acknowledgements_ || failed_ || received_ - lastAcknowledged_ <= window_ >> shift)
        return;
    // Near the counter's end it restarts from what is unacknowledged.
    if (received_ >= 0xf0000000u)
        received_ -= lastAcknowledged_;
    lastAcknowledged_ = received_;
    events_->acknowledgementDue(received_);
}

}  // namespace tuvo
