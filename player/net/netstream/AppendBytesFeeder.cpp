#include "player/net/netstream/AppendBytesFeeder.h"

#include <algorithm>
#include <cstring>

#include "player/media/FlvTags.h"

namespace tuvo {

namespace {

uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

void AppendBytesFeeder::append(const uint8_t* bytes, size_t count) {
    if (ended_ || busy_ || !bytes || count == 0)
        return;
    busy_ = true;
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    // Bounded: every message read consumes at least its 11-byte header.
    while (std::unique_ptr<MediaMessage> m = readMessage())
        emit(std::move(m));
    // Only the unread bytes stay.
    bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(read_));
    bytes_.shrink_to_fit();
    read_ = 0;
    busy_ = false;
}

std::unique_ptr<MediaMessage> AppendBytesFeeder::readMessage() {
    if (ended_)
        return nullptr;
    if (searching_) {
        if (available() < kFlvHeaderBytes)
            return nullptr;
        const uint8_t* h = bytes_.data() + read_;
        uint32_t dataOffset = readU32(h + 5);
        // An offset inside the header itself is not an FLV file: taken as it
        // stands it would skip most of the address space.
        if (std::memcmp(h, "FLV", 3) != 0 || dataOffset < kFlvHeaderBytes) {
            ended_ = true;
            return nullptr;
        }
        read_ += kFlvHeaderBytes;
        consumed_ += kFlvHeaderBytes;
        skip_ = uint64_t(dataOffset) - kFlvHeaderBytes + kPreviousTagSizeBytes;
        searching_ = false;
    }
    if (skip_ > 0) {
        // All or nothing, as the format's readers do.
        if (available() < skip_)
            return nullptr;
        read_ += size_t(skip_);
        consumed_ += skip_;
        skip_ = 0;
    }
    if (!assembling_) {
        if (available() < size_t(MediaMessage::kHeaderBytes))
            return nullptr;
        tagPosition_ = consumed_;
        const uint8_t* h = bytes_.data() + read_;
        assembling_ = MediaMessage::fromTagHeader(h);
        payloadWanted_ = uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3];
        read_ += MediaMessage::kHeaderBytes;
        consumed_ += MediaMessage::kHeaderBytes;
    }
    size_t take = std::min<size_t>(available(), payloadWanted_ - assembling_->length());
    if (take > 0) {
        assembling_->append(bytes_.data() + read_, take);
        read_ += take;
        consumed_ += take;
    }
    if (assembling_->length() < payloadWanted_)
        return nullptr;
    skip_ = kPreviousTagSizeBytes;
    std::unique_ptr<MediaMessage> m = std::move(assembling_);
    if (seekPoint_) {
        bool video = m->type() == kMessageVideo;
        bool key = video && m->length() > 0 && (m->payload()[0] >> 4) == kFlvKeyFrame;
        if (!seenVideo_ || key)
            seekPoint_(m->timestamp() / 1000.0, double(tagPosition_));
        seenVideo_ = seenVideo_ || video;
    }
    return m;
}

void AppendBytesFeeder::emit(std::unique_ptr<MediaMessage> m) {
    if (firstMessage_) {
        base_ = int64_t(m->timestamp()) - startTime_;
        firstMessage_ = false;
    }
    if (base_ != 0)
        m->setTimestamp(uint32_t(std::max<int64_t>(0, int64_t(m->timestamp()) - base_)));
    lastTimestamp_ = m->timestamp();
    if (m->type() == kMessageVideo && m->length() > 0) {
        lastVideoCodec_ = m->payload()[0] & 0x0f;
        lastVideoStream_ = m->streamId();
    }
    if (sink_)
        sink_(std::move(m));
}

void AppendBytesFeeder::reset(bool newBeginning, int32_t startMs) {
    startTime_ = startMs;
    firstMessage_ = true;
    base_ = 0;
    endSent_ = false;
    assembling_.reset();
    payloadWanted_ = 0;
    if (newBeginning) {
        bytes_.clear();
        read_ = 0;
        consumed_ = 0;
        skip_ = 0;
        searching_ = true;
        ended_ = false;
        seenVideo_ = false;
    } else {
        // The next bytes begin a tag.
        bytes_.clear();
        read_ = 0;
        skip_ = 0;
    }
}

bool AppendBytesFeeder::endSequence() {
    // Bytes that never began an FLV stream have no sequence to end.
    if (endSent_ || searching_ || ended_)
        return false;
    endSent_ = true;
    if (lastVideoCodec_ == kFlvVideoAvc) {
        auto end = std::make_unique<MediaMessage>(kMessageVideo, 6);
        const uint8_t payload[6] = {0x17, kFlvAvcEndOfSequence, 0, 0, 0, 0};
        end->append(payload, sizeof payload);
        end->setTimestamp(lastTimestamp_);
        end->setStreamId(lastVideoStream_);
        if (sink_)
            sink_(std::move(end));
    }
    auto drain = std::make_unique<MediaMessage>(kMessageAudio, 0);
    drain->setTimestamp(lastTimestamp_);
    if (sink_)
        sink_(std::move(drain));
    assembling_.reset();
    skip_ = 0;
    return true;
}

}  // namespace tuvo
