/*
 * Turns appended bytes into timed media messages for a sink. append() queues the bytes and reads
 * until no whole message is left; readMessage() first waits for the reader to recognise the data,
 * and emit() shifts the time and passes the message on. A mismatch sets ended_, which stops both
 * append() and endSequence() until reset() with Begin.
 */
#include "player/net/netstream/AppendBytesFeeder.h"

#include <algorithm>

#include "player/media/FlvTags.h"

namespace tuvo {

void AppendBytesFeeder::append(const uint8_t* bytes, size_t count) {
    if (ended_ || busy_ || !bytes || count == 0)
        return;
    // A sink that calls append() again is turned away here, so the queue does not change under the
    // loop that is reading it.
    busy_ = true;
    queue_.bytes.insert(queue_.bytes.end(), bytes, bytes + count);
    // Bounded: every message read consumes at least its 11-byte header.
    while (std::unique_ptr<MediaMessage> m = readMessage())
        emit(std::move(m));
    // Only the unread bytes stay.
    queue_.compact();
    busy_ = false;
}

std::unique_ptr<MediaMessage> AppendBytesFeeder::readMessage() {
    if (ended_)
        return nullptr;
    if (searching_) {
        bool enough = false, matches = false;
        reader_.probe(&enough, &matches);
        if (!enough)
            return nullptr;
        if (!matches) {
            ended_ = true;
            return nullptr;
        }
        searching_ = false;
    }
    return reader_.readMessage();
}

void AppendBytesFeeder::emit(std::unique_ptr<MediaMessage> m) {
    if (firstMessage_) {
        // A first tag at 5000 with a start of 2000 gives a base of 3000, so a tag at 5040 goes out
        // at 2040. The base may be negative; results below zero become 0.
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

void AppendBytesFeeder::reset(Reset kind, int32_t startMs) {
    bool newBeginning = kind == Reset::Begin;
    startTime_ = startMs;
    firstMessage_ = true;
    base_ = 0;
    endSent_ = false;
    queue_.clear();
    // Seek leaves ended_ alone, so it does not revive a feeder that gave up on its data.
    if (newBeginning) {
        queue_.consumed = 0;
        reader_.restart();
        searching_ = true;
        ended_ = false;
    } else {
        // The next bytes begin a tag.
        reader_.reset();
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
    reader_.reset();
    return true;
}

}  // namespace tuvo
