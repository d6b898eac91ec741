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
#include "player/media/ProgressiveStreamHost.h"

namespace tuvo {

enum StreamKind : int32_t { kKindAudio = 0, kKindVideo = 1, kKindData = 2, kKindCount = 3 };

StreamKind streamKindOf(const MediaMessage& m);
// When a message's picture shows (ms): its timestamp, and an H.264
// picture's composition time after it.
int64_t presentationTime(const MediaMessage& m);
// The kinds of video message the buffer and the stream tell apart: an
// H.264 message (codec 7, with its packet type), its sequence header (the
// decoder configuration), an info frame (frame type 5: seek markers and
// commands, no picture), and a picture (none of the others, nor an H.264
// end of sequence).
bool isAvcMessage(const MediaMessage& m);
bool isAvcSequenceHeader(const MediaMessage& m);
bool isVideoInfoFrame(const MediaMessage& m);
bool isPicture(const MediaMessage& m);
// An AAC sequence header (the sound's configuration), an AMF0 onMetaData,
// and two messages of the same time and bytes (a repeat).
bool isAacConfig(const MediaMessage& m);
bool isMetadata(const MediaMessage& m);
bool sameMessage(const MediaMessage& a, const MediaMessage& b);

// The buffer's events of one dispatch, in the order they are raised.
struct StreamBufferEvents {
    bool pauseNotify = false, unpauseNotify = false, seekNotify = false, stepNotify = false;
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
    // While in-buffer seeking is in effect a message older than its kind's
    // newest, or a repeat of it, is dropped (a server resends after a seek).
    void push(std::unique_ptr<MediaMessage> message, uint32_t playerMs, int64_t playheadMs,
              bool inBufferSeek = false);
    // The oldest message of a kind when its timestamp is at most dueMs
    // (kNone: any), else null.
    std::unique_ptr<MediaMessage> popDue(StreamKind kind, uint32_t dueMs);
    // The kind's pending message at index (0: the oldest), or null.
    const MediaMessage* peek(StreamKind kind, size_t index = 0) const;
    // The oldest, to retime it (no later than the one after it), or null.
    MediaMessage* mutableHead(StreamKind kind);
    // Puts messages (oldest first) back before a kind's pending ones.
    void unshift(StreamKind kind, std::vector<std::unique_ptr<MediaMessage>> messages);
    // Every message, of every kind, and the state back to filling.
    void flush();

    int32_t count() const;
    // Newest minus oldest timestamp over the kinds (1 when equal); 0 empty.
    uint32_t span() const;
    // The length still to play: newest timestamp minus the older of the
    // oldest and (from the play position) the playhead; 0 when nothing is
    // buffered and the playhead reached what was fed.
    int64_t length(LengthFrom from, int64_t playheadMs, int64_t newestFedMs) const;
    // Bytes of the kinds' payloads.
    double bytes() const;
    // Bytes of one kind's payloads, and the time its messages span: newest
    // minus oldest timestamp, a leading seek marker left out (1 when they
    // are equal, 0 when none is buffered).
    double kindBytes(StreamKind kind) const;
    uint32_t kindDuration(StreamKind kind) const;

    // ---- seeks inside what is buffered and what the stream kept behind
    // the playhead (its back buffer, ReplayBackBuffer) ----
    using List = std::deque<std::unique_ptr<MediaMessage>>;
    struct SeekReplay {
        // Per kind, oldest first.
        List kinds[kKindCount];
        // The newest H.264 configuration, sound configuration and
        // onMetaData let go of from behind (used when none comes before
        // the seek's time in kinds; a later one is not).
        std::unique_ptr<MediaMessage> videoConfig, soundConfig, metadata;
    };
    // Moves the buffer to timeMs when it lies within what is behind and
    // pending: video from the key frame at or before it (its H.264
    // configuration put before that frame), sound and data from the first
    // message at or after it (with their last AAC configuration and
    // onMetaData). On true, behind.kinds hold what the seek passed over
    // and the rest is pending; on false nothing changed.
    bool seekInBuffer(int64_t timeMs, SeekReplay& behind);
    // The presentation time of the picture `frames` pictures after baseMs
    // (before it for a negative count) among those behind and pending; the
    // sound's messages when there is no video. -1 when too few are.
    int64_t stepTarget(int32_t frames, int64_t baseMs, bool hasVideo,
                       const std::vector<const MediaMessage*>& behind) const;

    // What lies before fromMs is read again only to be passed over (the
    // decoders rebuilt from a key frame before where the stream stood): it
    // counts neither toward the length nor toward fullness. -1: everything
    // counts. A flush ends it.
    void countFrom(int64_t fromMs);

    bool buffering() const { return buffering_; }
    // Whether the buffer was full once since its last flush (the stream
    // began playing what it holds).
    bool started() const { return reportedFull_; }
    bool endOfStream() const { return endOfStream_; }
    uint32_t bufferTime() const { return bufferTimeMs_; }
    void setBufferTime(uint32_t ms) { bufferTimeMs_ = ms; }
    void setPlayedByName(bool byName) { playedByName_ = byName; }

    // Whether a filling buffer is full: the end of the stream is known, the
    // buffer time is buffered, or (a stream not played by name) an empty
    // sound message came with some sound buffered.
    bool isFull(int64_t playheadMs, const MediaMessage* arrived = nullptr) const;
    // Stops filling when it is full; answers whether it became full now.
    bool checkFull(uint32_t playerMs, int64_t playheadMs, const MediaMessage* arrived = nullptr);
    // The stream found nothing to play: back to filling (the empty event
    // only after a full one since the last flush). False when it was
    // filling already or does not buffer (nothing changes then).
    bool onEmpty(uint32_t playerMs);
    void markEndOfStream(uint32_t playerMs, int64_t playheadMs);
    void markSeekNotify(uint32_t timeMs) {
        seekNotify_ = true;
        seekTime_ = timeMs;
    }
    void markStepNotify() { stepNotify_ = true; }
    void markPauseNotify(bool paused) { (paused ? pauseNotify_ : unpauseNotify_) = true; }
    // The events due now (nothing within kDispatchIntervalMs of the last).
    bool takeEvents(uint32_t playerMs, StreamBufferEvents* out);
    // The newest timestamp buffered over the kinds (ms); -1 when empty.
    int64_t newestBuffered() const;
    // The later of the newest sound's and the newest picture's timestamp
    // (0 for a kind with none pending).
    uint32_t lastBufferedTimestamp() const;
    // A server cut its stream at timeMs: in every kind the first pending
    // message at or after it goes, and all after it. With endSequence, a
    // stream whose newest pending picture was H.264 gets an H.264 end of
    // sequence at timeMs in its place, so its decoder gives up the
    // pictures it holds back.
    void truncateFrom(uint32_t timeMs, bool endSequence);

private:
    int64_t newestTimestamp() const;
    int64_t oldestTimestamp() const;

    // The pending messages of a kind after those behind, one list.
    List joined(StreamKind kind, List& behind);
    // Everything before `start` of a joined list to `passed`, the rest
    // (with `before` put first, when given) pending.
    void split(StreamKind kind, List all, size_t start, std::unique_ptr<MediaMessage> before, List& passed);

    mutable std::recursive_mutex lock_;
    List pending_[kKindCount];
    uint32_t bufferTimeMs_ = 100;
    bool buffering_ = true;
    bool endOfStream_ = false;
    bool reportedFull_ = false;
    bool playedByName_ = false;
    uint32_t emptyTime_ = kNone, fullTime_ = kNone;
    uint32_t lastDispatch_ = kNone;
    bool pauseNotify_ = false, unpauseNotify_ = false, seekNotify_ = false, stepNotify_ = false;
    bool flushPending_ = false;
    uint32_t seekTime_ = 0;
    int64_t countFromMs_ = -1;
};

}  // namespace tuvo
