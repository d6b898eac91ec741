// The outgoing sound and pictures of a publishing stream while the stream
// has a buffer time: the camera and the microphone push, the connection's
// sender pulls as the connection takes them. A buffer that holds more than
// its time falls behind: the pictures that nothing refers to are dropped
// first; beyond 1.5 times the pictures go, beyond twice everything, and
// the pictures start again only from the next key frame. Once a second at
// most the stream hears that the buffer ran full or empty.
//
// Times are milliseconds (the player's clock for the marks, the messages'
// stamps for the span). Any thread: one lock guards everything.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "player/media/MediaMessage.h"

namespace tuvo {

class StreamPublishBuffer {
public:
    static constexpr uint32_t kNone = 0xffffffffu;
    // A buffer time below this (other than 0) is raised to it.
    static constexpr uint32_t kMinimumTimeMs = 500;
    // The full and empty events come at most this often.
    static constexpr uint32_t kEventIntervalMs = 1000;
    enum Kind { kSound = 0, kPictures = 1 };

    // clock: the player's milliseconds.
    explicit StreamPublishBuffer(std::function<uint32_t()> clock);

    // 0 stays 0 (the stream sends as it captures), others at least 500.
    void setBufferTime(uint32_t ms);
    uint32_t bufferTime() const;
    bool isBuffered() const { return bufferTime() != 0; }
    // The stream id the server gave the publishing stream (0: none yet).
    void setStreamId(uint32_t id);

    // A sound (8) or video (9) message; dropped while the buffer has no
    // time or no stream id, and by the falling-behind rules.
    void push(std::unique_ptr<MediaMessage> message);
    // The oldest message of a kind (null: none, or no time or stream id),
    // stamped with the stream id.
    std::unique_ptr<MediaMessage> pull(Kind kind);
    // The older of the two kinds' oldest messages (the sound first at the
    // same time).
    std::unique_ptr<MediaMessage> pullNext();
    void clear();

    // The span from the oldest to the newest stamp held (1 for a zero
    // span, 0 when empty), and per kind the bytes and the span.
    uint32_t length() const;
    double kindBytes(Kind kind) const;
    uint32_t kindDuration(Kind kind) const;

    // The status codes due now, in order ("NetStream.Buffer.Empty",
    // "NetStream.Buffer.Full"); none within a second of the last.
    std::vector<const char*> takeEvents();

private:
    uint32_t spanLocked() const;
    void dropLocked(Kind kind);
    std::unique_ptr<MediaMessage> pullLocked(Kind kind);

    std::function<uint32_t()> clock_;
    mutable std::mutex lock_;
    bool waitForKeyFrame_ = true;
    uint32_t emptyTime_ = kNone, fullTime_ = kNone;
    uint32_t bufferTime_ = 0;
    uint32_t lastEventTime_ = kNone;
    uint32_t streamId_ = 0;
    std::deque<std::unique_ptr<MediaMessage>> lists_[2];
};

}  // namespace tuvo
