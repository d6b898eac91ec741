// The software decoding pipeline of one playing stream: two queues of
// commands, an "Audio decode thread" that decodes the sound into PCM blocks
// for the sound channel, and a "Video decode thread" that decodes the
// pictures into a decoded-frame queue with room for one picture ahead of
// the renderer. Both run ahead of their consumers and nap when they have
// nothing to do (the sound thread 20 ms; the video thread until it is
// signalled, or 5 ms when a frame waits for room), woken only by a signal
// that can give them work.
//
// Locks: controlLock orders the threads' starts and stops; decoderLock
// guards the video stage and every call into it; the queues, the PCM
// buffer and the frame queue carry their own. A picture keeps its stage
// alive through its own reference, so a stage replaced by a codec change
// stays valid until its last picture is given back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "player/net/netstream/decoder/DecodedFrameQueue.h"
#include "player/net/netstream/decoder/DecoderCommandQueue.h"
#include "player/net/netstream/decoder/PcmBlockBuffer.h"
#include "player/net/netstream/decoder/StreamDecoder.h"

namespace tuvo {

class StreamAudioDecoder;
class StreamDecoderPipeline;
class StreamVideoDecoder;
class TSafeThread;

// The listener the stages are given: it keeps the last sound and video
// errors and the picture size, and passes the rest on to the stream's
// sink.
class DecoderEventRelay final : public DecoderListener {
public:
    explicit DecoderEventRelay(StreamDecoderPipeline* decoder) : decoder_(decoder) {}
    void setSink(DecoderListener* sink) { sink_ = sink; }
    void reportSize(int32_t width, int32_t height) override;
    void reportRestart(const uint8_t audioFormat[8], int32_t value) override;
    void reportError(int32_t code) override;
    void reportAudioFormat(int64_t timestampMs, int32_t sampleRate, int32_t channels, int32_t bytesPerSample) override;
    void reportDry(int32_t kind) override;
    void reportState(int32_t state) override;
    // kind 8: the sound's error; any other: the video's.
    void setError(int32_t kind, int32_t code);
    int32_t audioError() const { return audioError_; }
    int32_t videoError() const { return videoError_; }

private:
    StreamDecoderPipeline* decoder_;
    DecoderListener* sink_ = nullptr;
    std::atomic<int32_t> audioError_{0}, videoError_{0};
};

class StreamDecoderPipeline final : public StreamDecoder {
public:
    // The stopping of a thread waits at most this long (ms).
    static constexpr uint32_t kStopLimitMs = 100000;
    static constexpr uint32_t kAudioNapMs = 20;
    static constexpr uint32_t kVideoRetryMs = 5, kVideoIdleMs = 1000;
    static constexpr int32_t kPcmBlockBytes = 4096, kPcmBlocks = 10;
    static constexpr int32_t kInitialQueueLimitMs = 100;

    explicit StreamDecoderPipeline(CorePlayer* owner);

    bool capabilities(StreamCapabilities& out) override;
    bool configure(const StreamTrackInfo& track, StreamOutputFormat& output) override;
    bool enqueue(DecoderCommand* command) override;
    void statistics(StreamDecoderStatistics& out) override;
    void endOfStream() override;
    void endOfTrack(int32_t kind) override;
    void setQueueLimit(int32_t ms) override;
    bool setVideoTrack(const StreamTrackInfo& track) override;
    bool setDecoderOption(int32_t option) override;
    void restartAt(int32_t ms) override;
    void restartTrack(int32_t kind, int32_t ms) override;
    bool stop(uint32_t flags) override;
    bool getFrame(int32_t nowMs, VideoFrameRecord& frame, FrameTake take) override;
    void releaseFrame(VideoFrameRecord& frame) override;
    int32_t nextFrameTime() override;
    bool readAudio(AudioReadRequest& request) override;
    bool describeVideoDecoder(std::string& out) override;

    // Waits, at most limitMs, until both threads rest: each has done all
    // it can with what it was given (its queue empty or its output full)
    // and waits for a signal. A player on a virtual clock waits here
    // after handing over commands and after taking a picture or sound, so
    // that what it gets at a tick never depends on how fast the threads
    // ran. False when the limit passed first.
    bool waitForDecoders(uint32_t limitMs) override;

    // For the relay and the tests.
    StreamOutputFormat outputFormat() const;
    void setOutputSize(int32_t width, int32_t height);
    bool audioThreadRunning() const;
    bool videoThreadRunning() const;
    // The decoded-frame queue was emptied with a value (the relay's).
    void emptyFrameQueue();

private:
    ~StreamDecoderPipeline() override;

    // From a table entry on, the first stage of the track's codec that
    // takes it; true for a track without video.
    bool chooseVideoStage(size_t fromEntry);
    void releaseVideoStage();
    void startAudioThread();
    void startVideoThread();
    void stopAudioThread();
    void stopVideoThread();
    void stopThreads();
    // A track's queue, decoded output and end go and its thread starts
    // again (its thread stopped first).
    void restartSound();
    void restartPictures(int32_t ms);
    // What a signal offers a decode thread: commands to decode (input),
    // room for its output (a picture taken or given back, sound read), or
    // anything (an end, a stop).
    enum WakeReason : uint8_t { kWakeInput = 1, kWakeRoom = 2, kWakeAny = 3 };
    void wakeVideo(WakeReason reason);
    void wakeAudio(WakeReason reason);
    // What wakes one of the two threads, under wakeLock_: a signal not yet
    // seen, whether the thread rests (nothing to do until a signal),
    // whether it waits on its event now and what it waits for. Each thread
    // has an event of its own, and a signal notifies only a thread that
    // waits for what the signal offers and was not signalled already: the
    // player's thread taking a picture or reading sound does not wake the
    // other decoder, nor one already awake, nor one whose output is full
    // when more input comes or whose input is empty when room comes (each
    // such wake a context switch of the decoder and one of a player that
    // waits for the decoders to rest, for no work). A signal while the
    // thread is awake is always kept: it may have looked at its queue or
    // its room before the signal came.
    struct ThreadWake {
        std::condition_variable event;
        bool signalled = false;
        bool idle = false;
        bool napping = false;
        uint8_t waitsFor = kWakeAny;
    };
    void wake(ThreadWake& thread, WakeReason reason);
    // A thread's wait for a signal of a reason in waitsFor, at most waitMs;
    // it rests meanwhile unless it was signalled already.
    void napUntilSignalled(ThreadWake& thread, const std::atomic<bool>& running, uint32_t waitMs, uint8_t waitsFor);
    void endThread(ThreadWake& thread);
    void audioLoop();
    void videoLoop();
    // One pass of each thread; whether it did any work.
    bool audioPass(DecoderCommand*& pending);
    bool videoPass(DecoderCommand*& pending);
    // Pictures the stage made into the frame queue while it has room.
    void moveFramesToQueue();
    void errorStep(int32_t code);
    // The video track's codec has no stage left (the last one failed, or
    // none took the codec): its pictures are dropped as they come, the
    // sound plays on, and the listener hears error 3 once.
    void videoStageLost();

    CorePlayer* owner_;
    std::unique_ptr<TSafeThread> audioThread_, videoThread_;
    std::mutex wakeLock_;
    std::condition_variable idleEvent_;
    ThreadWake videoWake_, audioWake_;
    std::atomic<bool> audioRunning_{true}, videoRunning_{true};
    DecoderCommandQueue audioQueue_, videoQueue_;
    std::recursive_mutex decoderLock_, controlLock_;
    StreamVideoDecoder* videoStage_ = nullptr;
    std::atomic<bool> videoFailed_{false};
    std::unique_ptr<StreamAudioDecoder> audioStage_;
    // Made and dropped by configure while the sound channel may read it:
    // the pointer is guarded (the buffer has its own lock for its blocks).
    std::mutex pcmOwnerLock_;
    std::unique_ptr<PcmBlockBuffer> pcmBuffer_;
    // The codec change whose old stage was told to drain (video thread).
    const DecoderCommand* drainedFor_ = nullptr;
    std::unique_ptr<DecodedFrameQueue> frameQueue_;
    std::atomic<int32_t> queueLimitMs_{kInitialQueueLimitMs};
    StreamTrackInfo track_;
    StreamOutputFormat output_;
    // What the threads read without the decoder lock: the sound's codec
    // (a format change on the sound thread moves it) and the frame flags.
    std::atomic<int32_t> audioCodec_{kNoTrackCodec};
    std::atomic<int32_t> frameFlags_{0};
    std::atomic<int32_t> nowMs_{0};
    int32_t startMs_ = 0;
    std::atomic<uint32_t> droppedFrames_{0};
    // Each track is told its end on its own (the sound of a stream may end,
    // for a change of format, while its pictures go on).
    std::atomic<bool> firstFrame_{true}, audioEnded_{false}, videoEnded_{false};
    std::atomic<bool> audioDrained_{false}, videoDrained_{false};
    // Commands a thread took and could not hand on yet (kept across a
    // restart when they change the format).
    DecoderCommand* audioPending_ = nullptr;
    DecoderCommand* videoPending_ = nullptr;
    DecoderEventRelay relay_{this};
    size_t videoStageIndex_ = 0;
};

}  // namespace tuvo
