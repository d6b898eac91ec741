// The messages of a stream that are due for decoding, per kind: the hand-
// over point from the media buffer (or, when the stream does not buffer,
// from the source itself) to the data feeder. Filled by the connection's
// thread, the file reader or the player's thread, drained by the feeder;
// every operation takes the queue's own lock and nothing else. The lock is
// recursive: the feeder holds it over a pass (after the stream's decoder
// lock, before the media buffer's) while it reads the heads.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "player/media/MediaMessage.h"

namespace tuvo {

class StreamPlayQueue {
public:
    // Sound, video, data (types 15, 18 and 50) and anything else.
    enum Kind : int32_t { kAudio = 0, kVideo = 1, kData = 2, kOther = 3, kKinds = 4 };

    // clock: the player's millisecond clock.
    explicit StreamPlayQueue(std::function<uint32_t()> clock) : clock_(std::move(clock)) {}
    StreamPlayQueue(const StreamPlayQueue&) = delete;
    StreamPlayQueue& operator=(const StreamPlayQueue&) = delete;

    static Kind kindOf(const MediaMessage& m);

    std::recursive_mutex& lock() const { return lock_; }

    // The queue is in use: a stream that does not buffer (buffer time 0)
    // plays from it instead of from its media buffer, from its first push
    // until it buffers again or closes. Read without the lock: callers
    // that hold the media buffer's lock (the file stream's) ask it.
    bool active() const { return active_.load(); }
    void setActive(bool active);
    // Whether pushes are taken: a stream that holds after a flush takes
    // nothing until it started again.
    void setAccepting(bool accepting);
    // Appends to the message's kind; a message older than that list's
    // newest makes the list start again with it (what was there goes).
    void push(std::unique_ptr<MediaMessage> message);
    // The kind's head when its time is at most timeMs (null: nothing due).
    // Video skips disposable frames while the one after is due too.
    std::unique_ptr<MediaMessage> popDue(Kind kind, uint32_t timeMs);
    // The kind's message at index (0: the oldest), or null; the oldest to
    // retime it. Valid while the caller holds lock().
    const MediaMessage* peek(Kind kind, size_t index = 0) const;
    MediaMessage* mutableHead(Kind kind);
    // The kind's oldest message whatever its time (null: none), and one
    // put back in front.
    std::unique_ptr<MediaMessage> popFront(Kind kind);
    void pushFront(Kind kind, std::unique_ptr<MediaMessage> message);
    // Every message of a kind, oldest first (the queue keeps none of it).
    std::deque<std::unique_ptr<MediaMessage>> takeAll(Kind kind);
    void clear();

    // The newest tail minus the oldest head over all kinds (1 for a zero
    // span, 0 when empty); per kind the bytes and the span.
    uint32_t length() const;
    double kindBytes(Kind kind) const;
    uint32_t kindDuration(Kind kind) const;
    // Bytes of every kind's payloads.
    double bytes() const;
    // Player ms since the last push (0 when there was none).
    uint32_t sinceLastPush() const;

private:
    std::function<uint32_t()> clock_;
    mutable std::recursive_mutex lock_;
    std::deque<std::unique_ptr<MediaMessage>> lists_[kKinds];
    std::atomic<bool> active_{false};
    bool accepting_ = true;
    uint32_t lastPush_ = 0;
};

}  // namespace tuvo
