// The data feeder of a playing stream: the thread "NetStreamDataFeeder"
// moves the sound and video messages that are due out of the stream's
// media buffer, in timestamp order, and makes each a DecoderCommand in the
// stream's `pendingCommands`; the stream's per-frame update hands those to
// its decoders.
//
// The update says what is due (feedThrough: the limits of this tick) and
// waits until the thread has fed it, so that what the decoders get at a
// tick depends only on the stream's clock, never on how far the thread
// got: the same file gives the same frames at the same ticks in every run,
// on the virtual clock too. The wait is bounded: a thread that does not
// answer within kPassWaitMs has its pass done by the update itself, and a
// stream whose thread could not start feeds on the update's thread.
//
// While the stream's play queue is active (a stream that does not buffer)
// the heads are the play queue's, else the media buffer's.
//
// Locks, always in this order: `decoderLock` (the requests, the pending
// commands and the thread's state), the play queue's, then the media
// buffer's. The file stream's worker and appendBytes add to the buffer
// under its own lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/StreamMediaBuffer.h"
#include "player/net/netstream/StreamPlayQueue.h"

namespace tuvo {

class TSafeThread;

class NetStreamDataFeeder {
public:
    // The thread looks for work at least this often (ms).
    static constexpr uint32_t kWakeMs = 15;
    // Stopping waits up to kStopWaits times kStopWaitMs for the thread.
    static constexpr uint32_t kStopWaits = 1000, kStopWaitMs = 100;
    // The longest an update waits for a pass (ms).
    static constexpr uint32_t kPassWaitMs = 5000;

    // What one pass may feed: each kind up to its limit (a timestamp in
    // ms, compared unsigned), video at most videoCount messages; sound
    // only of audioFormat (the format word of the channel it plays on,
    // StreamAudioOutput::channelFormat): at sound of another format the
    // pass stops feeding sound, and pictures after it.
    static constexpr uint32_t kAnyFormat = 0xffffffffu;
    struct FeedLimits {
        bool audio = false;
        uint32_t audioLimit = 0;
        uint32_t audioFormat = kAnyFormat;
        bool video = false;
        uint32_t videoLimit = 0;
        uint32_t videoCount = UINT32_MAX;
    };

    // Where a playback standing at fromMs (its playhead, or a seek's
    // target) starts its clock, given the first sound and picture it
    // holds: at fromMs, unless the sound begins later than the pictures
    // (which begin at fromMs or after): then at the first picture, but no
    // more than kSilentLeadInMs before the sound, whose place until then
    // is silence. What lies before the start is due at once (only its
    // last picture is seen).
    static constexpr int64_t kSilentLeadInMs = 500;
    static int64_t startTime(const MediaMessage* sound, const MediaMessage* picture, int64_t fromMs);

    explicit NetStreamDataFeeder(StreamMediaBuffer& buffer, StreamPlayQueue* playQueue = nullptr);
    ~NetStreamDataFeeder();  // stops the thread
    NetStreamDataFeeder(const NetStreamDataFeeder&) = delete;
    NetStreamDataFeeder& operator=(const NetStreamDataFeeder&) = delete;

    // Starts the thread unless it runs; false when it could not start (the
    // passes are then done on the caller's thread).
    bool startDataFeeder();
    // Clears feederRunning, wakes the thread and waits for it to end.
    void stopDataFeeder();
    bool feederRunning() const;

    // Feeds what the limits allow and answers the commands made, in
    // decoder order (the caller owns their references).
    DecoderCommandList feedThrough(const FeedLimits& limits);

    // A command for the decoders ahead of what the next pass feeds (the
    // list takes the reference): a gap before late sound, headers sent
    // again to a decoder set up anew.
    void addPendingCommand(DecoderCommand* command);

    // No message later than this timestamp (ms, compared unsigned) is
    // fed, whatever a pass's limits allow; kNoFeedLimit: none. A switch
    // of streams holds the old one back past the switch's time this way.
    static constexpr uint32_t kNoFeedLimit = 0xffffffffu;
    void setFeedLimit(uint32_t ms);
    uint32_t feedLimit() const;

    // A server's client-side seeking: the pictures between a video info
    // frame that starts a sequence (its second byte 0 or 2) and one that
    // ends it (1 or 3) are fed each just before the picture after it
    // (their own times are the seek's, not the stream's), and each start
    // followed by pictures restarts the decoders at its time + 1 ms. The
    // time of the last such restart since asked (-1: none).
    int64_t takeDecoderRestart();
    bool clientSeeking() const;

    // Passes the thread has done (and the update's own, after a time-out
    // or without a thread).
    uint64_t threadPasses() const;
    uint64_t inlinePasses() const;

private:
    void feederLoop();
    // One pass under decoderLock: the due messages of both kinds in
    // timestamp order (at equal times the picture first).
    void feedDue(const FeedLimits& limits);
    // The client-side seeking rule for the video head; false when video
    // is fed no further in this pass.
    bool clientSeekingStep();
    // Makes a command of one message and queues it for the decoders.
    bool feedOne(std::unique_ptr<MediaMessage> message);
    // The heads fed from: the play queue's while it is active, else the
    // media buffer's (the kind's message at index, the oldest to retime
    // it, the oldest taken).
    bool fromPlayQueue() const { return playQueue_ && playQueue_->active(); }
    const MediaMessage* head(StreamKind kind, size_t index = 0) const;
    MediaMessage* headToRetime(StreamKind kind);
    std::unique_ptr<MediaMessage> takeHead(StreamKind kind);

    StreamMediaBuffer& buffer_;
    StreamPlayQueue* playQueue_;
    mutable std::mutex decoderLock_;
    std::condition_variable feederEvent_;  // the thread: a request or a stop
    std::condition_variable passDone_;     // the update: its pass is done
    uint32_t feedLimit_ = kNoFeedLimit;
    bool clientSeeking_ = false;
    int64_t decoderRestart_ = -1;
    bool feederRunning_ = false;
    bool threadEnded_ = true;
    bool requested_ = false;
    FeedLimits request_;
    uint64_t requestId_ = 0, doneId_ = 0;
    uint64_t threadPasses_ = 0, inlinePasses_ = 0;
    DecoderCommandList pendingCommands_;
    std::unique_ptr<TSafeThread> thread_;
};

}  // namespace tuvo
