// The media buffer of a NetStream: the messages that arrived and are not
// yet played, per kind (audio, video, data), until the stream's buffer time
// is reached. It decides "NetStream.Buffer.Full" and "NetStream.Buffer.Empty"
// (filling -> full -> playing -> empty -> filling), schedules
// "NetStream.Buffer.Flush" once at the end of the stream, and reports the
// buffered length. Times are milliseconds; player times are the player's
// millisecond clock.
//
// Filled by the file stream's delivery and by appendBytes, emptied by the
// stream's per-frame update; every operation takes the buffer's lock
// (recursive: the file stream holds it around its delivery and calls back).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/media/MediaMessage.h"

namespace tuvo {

enum StreamKind : int32_t { kKindAudio = 0, kKindVideo = 1, kKindData = 2, kKindCount = 3 };

StreamKind streamKindOf(const MediaMessage& m);

// The buffer's events of one dispatch, in the order they are raised.
struct StreamBufferEvents {
    bool pauseNotify = false, unpauseNotify = false, seekNotify = false;
    uint32_t seekTime = 0;
    bool empty = false, full = false, emptyFirst = false, flush = false;
};

class StreamMediaBuffer {
public:
    static constexpr uint32_t kNone = 0xffffffffu;
    // Events go out at most this often.
    static constexpr uint32_t kDispatchIntervalMs = 100;
    // An empty audio message with this much buffered fills the buffer of a
    // stream that was not played by name (data generation).
    static constexpr uint32_t kEmptyAudioFillMs = 40;

    std::recursive_mutex& lock() { return lock_; }

    // Adds a message (its timestamps non-decreasing per kind) and checks
    // whether the buffer became full; playheadMs: the stream's playhead.
    void push(std::unique_ptr<MediaMessage> message, uint32_t playerMs, int64_t playheadMs);
    // The oldest message of a kind when its timestamp is at most dueMs
    // (kNone: any), else null.
    std::unique_ptr<MediaMessage> popDue(StreamKind kind, uint32_t dueMs);
    const MediaMessage* peek(StreamKind kind) const;
    // Puts messages (oldest first) back before a kind's pending ones.
    void unshift(StreamKind kind, std::vector<std::unique_ptr<MediaMessage>> messages);
    // Every message, of every kind, and the state back to filling.
    void flush();

    int32_t count() const;
    // Newest minus oldest timestamp over the kinds (1 when equal); 0 empty.
    uint32_t span() const;
    // The length still to play: newest timestamp minus the older of the
    // oldest and (withPlayhead) the playhead; 0 when nothing is buffered
    // and the playhead reached what was fed.
    int64_t length(bool withPlayhead, int64_t playheadMs, int64_t newestFedMs) const;
    // Bytes of the kinds' payloads.
    double bytes() const;
    // Bytes of one kind's payloads, and the time its messages span: newest
    // minus oldest timestamp, a leading seek marker left out (1 when they
    // are equal, 0 when none is buffered).
    double kindBytes(StreamKind kind) const;
    uint32_t kindDuration(StreamKind kind) const;

    bool buffering() const { return buffering_; }
    bool endOfStream() const { return endOfStream_; }
    uint32_t bufferTime() const { return bufferTimeMs_; }
    void setBufferTime(uint32_t ms) { bufferTimeMs_ = ms; }
    void setPlayedByName(bool byName) { playedByName_ = byName; }

    // Full once the end of the stream is known or the buffer time is
    // buffered; answers whether it became full now.
    bool checkFull(uint32_t playerMs, int64_t playheadMs, const MediaMessage* arrived = nullptr);
    // The stream found nothing to play: back to filling (the empty event
    // only after a full one since the last flush).
    void onEmpty(uint32_t playerMs);
    void markEndOfStream(uint32_t playerMs, int64_t playheadMs);
    void markSeekNotify(uint32_t timeMs) {
        seekNotify_ = true;
        seekTime_ = timeMs;
    }
    void markPauseNotify(bool paused) { (paused ? pauseNotify_ : unpauseNotify_) = true; }
    // The events due now (nothing within kDispatchIntervalMs of the last).
    bool takeEvents(uint32_t playerMs, StreamBufferEvents* out);

private:
    int64_t newestTimestamp() const;
    int64_t oldestTimestamp() const;

    mutable std::recursive_mutex lock_;
    std::deque<std::unique_ptr<MediaMessage>> pending_[kKindCount];
    uint32_t bufferTimeMs_ = 100;
    bool buffering_ = true;
    bool endOfStream_ = false;
    bool reportedFull_ = false;
    bool playedByName_ = false;
    uint32_t emptyTime_ = kNone, fullTime_ = kNone;
    uint32_t lastDispatch_ = kNone;
    bool pauseNotify_ = false, unpauseNotify_ = false, seekNotify_ = false, flushPending_ = false;
    uint32_t seekTime_ = 0;
};

}  // namespace tuvo
