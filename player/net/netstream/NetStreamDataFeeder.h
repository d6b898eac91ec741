// The data feeder of a playing stream: the thread "NetStreamDataFeeder"
// moves the sound and video messages that are due out of the stream's
// media buffer, in timestamp order, and feeds them to the stream's
// decoders itself, each as a DecoderCommand (feedOne). A pass fixes the
// start time of a (re)start first (with the audio-gap command that fills
// the silence before a later sound), lets a format change through only at
// its place, notices the jump of a file of pictures alone and sound that
// stopped coming while the pictures go on.
//
// The stream's per-frame update says what is due (feedThrough: the limits
// of this tick, the stream's time) and waits until the thread has done
// that pass, so that what the decoders get at a tick depends only on the
// stream's clock, never on how far the thread got: the same file gives
// the same frames at the same ticks in every run, on the virtual clock
// too. While the update waits the thread is the only one at the stream's
// decoding state, which the pass's commands reach through DecoderInput.
// The wait is bounded: a thread that does not answer within kPassWaitMs
// has its pass done by the update itself, and a stream whose thread could
// not start feeds on the update's thread.
//
// While the stream's play queue is active (a stream that does not buffer)
// the heads are the play queue's, else the media buffer's, and the sound
// its sound player plays goes there from the pass, in its place among the
// pictures (the legacy sound path).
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

// The lists a pass takes its heads from, per kind, oldest first: the
// stream's play queue's while that is active (a stream that does not
// buffer), else its media buffer's. Locked (lock, unlock: the play queue
// first) for the whole of a pass.
class QueueHeads {
public:
    QueueHeads(StreamMediaBuffer& buffer, StreamPlayQueue* playQueue) : buffer_(buffer), playQueue_(playQueue) {}
    void lock();
    void unlock();
    const MediaMessage* peek(StreamKind kind, size_t index = 0) const;
    MediaMessage* mutableHead(StreamKind kind);
    std::unique_ptr<MediaMessage> pop(StreamKind kind);
    // A message the decoders refused goes back to the front of its list.
    void putBack(StreamKind kind, std::unique_ptr<MediaMessage> message);
    // No message follows those listed (the stream's end arrived).
    bool ended() const { return buffer_.endOfStream(); }

private:
    bool fromPlayQueue() const { return playQueue_ && playQueue_->active(); }

    StreamMediaBuffer& buffer_;
    StreamPlayQueue* playQueue_;
};

class NetStreamDataFeeder {
public:
    // What a pass feeds: the stream's decoders. Called only inside a pass,
    // while the stream's update waits for it (or is doing it).
    class DecoderInput {
    public:
        virtual ~DecoderInput() = default;
        // Offers a command; true when the decoders took it (with the
        // caller's reference). A refused command stays the caller's.
        // wait: the decoder may wait for room (both kinds still feed).
        // Commands the offer makes for the decoders (the PCM of a sound
        // decoded apart) go to the end of pending, offered after it.
        virtual bool offer(DecoderCommand* command, bool wait, DecoderCommandList& pending) = 0;
        // The head of a kind (kKindAudio: audioHead, kKindVideo:
        // videoHead; the other is the other kind's head, or null) before
        // it is fed: 0 it may go; 1 a change of format stands at it, which
        // the decoders must reach first: nothing of that kind is fed from
        // it on in this pass, nor anything of the other kind after its
        // time.
        virtual int32_t handleFormatChange(const MediaMessage* audioHead, const MediaMessage* videoHead,
                                           StreamKind kind) = 0;
        // The decoders start afresh at a time (a server's client-side
        // seek): what they hold goes. The headers the pictures after it
        // are decoded with go to the end of pending, offered before them.
        virtual void restartDecoder(int64_t atMs, DecoderCommandList& pending) = 0;
        // The stream plays sound (its sound format is known).
        virtual bool hasSound() const = 0;
        // No more input of a kind follows what was fed (the end of the
        // media): the decoders give out what they hold. Told at every
        // pass that finds the end; once is what counts.
        virtual void endOfInput(StreamKind kind) = 0;
        // The legacy sound path: sound of a stream that does not buffer
        // which its sound player plays (past the decoders), and its hand-
        // over. The pass takes the message off its list first.
        virtual bool takesLegacySound(const MediaMessage& m) const {
            (void)m;
            return false;
        }
        virtual void playLegacySound(std::unique_ptr<MediaMessage> m) { (void)m; }
    };

    // The thread looks for work at least this often (ms).
    static constexpr uint32_t kWakeMs = 15;
    // Stopping waits up to kStopWaits times kStopWaitMs for the thread.
    static constexpr uint32_t kStopWaits = 1000, kStopWaitMs = 100;
    // The longest an update waits for a pass (ms).
    static constexpr uint32_t kPassWaitMs = 5000;
    // A file of pictures alone whose next picture lies this far or more
    // beyond the stream's time (ms) jumped: the clock restarts there.
    static constexpr int64_t kVideoJumpMs = 10001;
    // Sound that stopped coming: the pictures are this far (ms) from
    // passing the last sound fed.
    static constexpr int64_t kSoundBehindMs = 100;

    // What one pass may feed: each kind up to its limit (a timestamp in
    // ms, compared unsigned), video at most videoCount messages.
    struct FeedLimits {
        bool audio = false;
        uint32_t audioLimit = 0;
        bool video = false;
        uint32_t videoLimit = 0;
        uint32_t videoCount = UINT32_MAX;
        // The stream's time (ms).
        int64_t nowMs = 0;
        // A playback (re)starts from this time (ms; -1: none): the pass
        // fixes its start time first.
        int64_t restartFromMs = -1;
        // The stream is a file of pictures alone whose clock runs: a jump
        // of its pictures restarts the clock.
        bool jumpsRestart = false;
        // The clock runs and more sound may come (the stream's end is not
        // known): sound that stops coming while the pictures go on is
        // reported.
        bool soundPlaying = false;
    };
    // What a pass found.
    struct PassReport {
        // Commands the decoders took.
        uint32_t fed = 0;
        // The start time it fixed (ms; -1: none asked).
        int64_t startTime = -1;
        // The pictures jumped: the clock restarts at this time (ms; -1:
        // no jump); no picture was fed past it.
        int64_t jumpTo = -1;
        // No sound waits while a picture after the last sound fed does,
        // and the stream's time is about to pass that sound: the stream
        // goes on without sound.
        bool soundStopped = false;
    };

    // Where a playback standing at fromMs (its playhead, or a seek's
    // target) starts its clock, given the first sound and picture it
    // holds: at fromMs, unless the sound begins later than the pictures
    // (which begin at fromMs or after): then at the first picture, but no
    // more than kSilentLeadInMs before the sound, whose place until then
    // is silence (the audio-gap command at the start). Sound alone starts
    // at its first sound when that lies beyond fromMs. What lies before
    // the start is due at once (only its last picture is seen).
    static constexpr int64_t kSilentLeadInMs = 500;
    static int64_t startTime(const MediaMessage* sound, const MediaMessage* picture, int64_t fromMs);

    NetStreamDataFeeder(StreamMediaBuffer& buffer, DecoderInput& decoders, StreamPlayQueue* playQueue = nullptr);
    ~NetStreamDataFeeder();  // stops the thread
    NetStreamDataFeeder(const NetStreamDataFeeder&) = delete;
    NetStreamDataFeeder& operator=(const NetStreamDataFeeder&) = delete;

    // Starts the thread unless it runs; false when it could not start (the
    // passes are then done on the caller's thread).
    bool startDataFeeder();
    // Clears feederRunning, wakes the thread and waits for it to end.
    void stopDataFeeder();
    bool feederRunning() const;
    // Wakes the thread (more came, or the stream resumed).
    void wake();

    // Feeds what the limits allow, the pending commands first.
    PassReport feedThrough(const FeedLimits& limits);
    size_t pendingCount() const;
    // The pending commands go unfed (a reset of the playback).
    void clearPending();

    // A command for the decoders ahead of what the next pass feeds (the
    // list takes the reference): a gap before late sound, headers sent
    // again to a decoder set up anew. Not from inside a pass (the
    // decoders' offer adds to its pending list instead).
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
    // followed by pictures restarts the decoders at its time + 1 ms.
    bool clientSeeking() const;
    // An audio-gap command was fed and no sound with data since.
    bool audioGap() const;
    // The timestamps of the last sound and picture fed (0: none since the
    // playback began or moved), and their reset.
    int64_t lastAudioFed() const;
    int64_t lastVideoFed() const;
    void resetFed();

    // Passes the thread has done (and the update's own, after a time-out
    // or without a thread).
    uint64_t threadPasses() const;
    uint64_t inlinePasses() const;

private:
    void feederLoop();
    // One pass under decoderLock: the due messages of both kinds in
    // timestamp order (at equal times the picture first).
    PassReport feedPass(const FeedLimits& limits);
    // The start of a playback: its time, with the audio-gap command.
    int64_t fixStartTime(int64_t fromMs);
    // The client-side seeking rule for the video head; false when video
    // is fed no further in this pass.
    bool clientSeekingStep();
    // The pending commands to the decoders; false when some remain.
    bool offerPending(bool wait, PassReport& report);
    // Offers the pending commands, then the head of a kind as a command;
    // whether the head was taken.
    bool feedOne(StreamKind kind, bool wait, PassReport& report);
    bool soundStoppedComing(const FeedLimits& limits) const;

    QueueHeads heads_;
    DecoderInput& decoders_;
    mutable std::mutex decoderLock_;
    std::condition_variable feederEvent_;  // the thread: a request or a stop
    std::condition_variable passDone_;     // the update: its pass is done
    uint32_t feedLimit_ = kNoFeedLimit;
    bool clientSeeking_ = false;
    bool audioGap_ = false;
    int64_t lastAudioFed_ = 0, lastVideoFed_ = 0;
    bool feederRunning_ = false;
    bool threadEnded_ = true;
    bool requested_ = false;
    FeedLimits request_;
    PassReport report_;
    uint64_t requestId_ = 0, doneId_ = 0;
    uint64_t threadPasses_ = 0, inlinePasses_ = 0;
    DecoderCommandList pendingCommands_;
    std::unique_ptr<TSafeThread> thread_;
};

}  // namespace tuvo
