/*
 * Stamps the messages of two devices and holds them until the network step takes them. addBlock
 * and addVideo set the type and pass the message under lock_ to keep, which drops it, buffers it
 * or queues it. setSending opens and closes this intake, while take and takeCaptured hand over
 * what has gathered and start again from empty.
 */
#include "player/api/net/StreamPublisher.h"

#include "player/media/MediaMessage.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"

namespace tuvo {

namespace {

// The microphone's packets carry its sound transform behind the sound: five
// 32-bit parts.
constexpr uint32_t kTransformBytes = 5 * 4;
// At most this many messages wait for the network step (about 10 s of
// sound and pictures); older ones are dropped first.
constexpr size_t kMaxWaiting = 1024;

}  // namespace

void StreamPublisher::addBlock(std::unique_ptr<MediaMessage> message) {
    if (!message)
        return;
    if (message->streamId() == CoreMicrophone::kTransformStreamId) {
        // A packet of 20 bytes or fewer has no sound before the transform; dropping it also keeps
        // the subtraction from going below zero. 180 bytes become 160.
        if (message->length() <= kTransformBytes)
            return;
        message->setLength(message->length() - kTransformBytes);
    }
    message->setType(kRtmpAudio);
    std::lock_guard<std::mutex> hold(lock_);
    keep(std::move(message), &firstAudio_);
}

void StreamPublisher::addVideo(std::unique_ptr<MediaMessage> message) {
    if (!message)
        return;
    message->setType(kRtmpVideo);
    std::lock_guard<std::mutex> hold(lock_);
    keep(std::move(message), &firstVideo_);
}

// The caller holds lock_. The address in first also tells the kind.
void StreamPublisher::keep(std::unique_ptr<MediaMessage> message, int64_t* first) {
    if (!sending_ || message->length() == 0)
        return;
    int64_t stamp = message->timestamp();
    if (*first < 0)
        *first = stamp;
    // Stamps 5000 and 5040 become 0 and 40; an earlier 4990 becomes 0 instead of wrapping.
    message->setTimestamp(uint32_t(stamp >= *first ? stamp - *first : 0));
    message->setStreamId(0);
    captured_.any = true;
    if (first == &firstVideo_)
        captured_.pictures += 1;
    if (buffer_.isBuffered()) {
        buffer_.push(std::move(message));
        return;
    }
    if (queue_.size() >= kMaxWaiting)
        queue_.erase(queue_.begin());
    queue_.push_back(std::move(message));
}

void StreamPublisher::setSending(bool sending, uint32_t streamId) {
    std::lock_guard<std::mutex> hold(lock_);
    sending_ = sending;
    // -1 marks that no message of the kind has come yet.
    firstAudio_ = firstVideo_ = -1;
    buffer_.setStreamId(sending ? streamId : 0);
    if (!sending) {
        queue_.clear();
        buffer_.clear();
    }
}

void StreamPublisher::setBufferTime(uint32_t ms) {
    buffer_.setBufferTime(ms);
    if (ms == 0)
        buffer_.clear();
}

StreamPublisher::Captured StreamPublisher::takeCaptured() {
    std::lock_guard<std::mutex> hold(lock_);
    Captured captured = captured_;
    captured_ = Captured();
    return captured;
}

std::vector<std::unique_ptr<MediaMessage>> StreamPublisher::take() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::unique_ptr<MediaMessage>> out;
    // Swapping keeps the lock short: the caller sends after it is released.
    out.swap(queue_);
    return out;
}

}  // namespace tuvo
