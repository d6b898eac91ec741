// The native half of one tuvo.media element that its worker thread shares
// with the main thread: the worker bits it is woken with, the event bits it
// raises for the next tick, the element's state, and a summary of the
// element's connections and input queue. The connections and buffers
// themselves are collected objects on the main thread; the worker touches
// nothing but this object, under its lock (the element lock).
//
// A worker's passes run the body registered for the element's class name
// (the default body otherwise): FileSource has its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/shell/PlatformEvent.h"

namespace tuvo {

class TSafeThread;

class MediaElementWorker {
public:
    // Worker bits: set by whoever changes the element, taken by the worker.
    static constexpr uint32_t kStop = 1;
    static constexpr uint32_t kInputsChanged = 2;
    static constexpr uint32_t kOutputsChanged = 4;
    // Event bits: raised by the worker (and by delivered input), taken on
    // the main thread's tick.
    static constexpr uint32_t kStateChanged = 1;
    static constexpr uint32_t kConnectionsChanged = 2;
    static constexpr uint32_t kInputArrived = 4;
    static constexpr uint32_t kProcessDue = 8;
    // Platform bits, reported as the pipeline's status events.
    static constexpr uint32_t kNoAudio = 2;
    static constexpr uint32_t kNoVideo = 4;
    static constexpr uint32_t kComplete = 8;
    // How long stopping waits for the thread.
    static constexpr uint32_t kStopWaitMs = 2000;

    // A buffer a worker made, waiting for the tick to make a MediaBuffer.
    struct Produced {
        std::string format;
        std::string text;
    };

    // One pass of a worker body, with the bits it took, under the lock.
    using Body = void (*)(MediaElementWorker& worker, uint32_t bits);
    // Registering a name again replaces its body.
    static void registerBody(const std::string& className, Body body);
    static void defaultBody(MediaElementWorker& worker, uint32_t bits);

    MediaElementWorker();
    ~MediaElementWorker();  // stops the thread
    MediaElementWorker(const MediaElementWorker&) = delete;
    MediaElementWorker& operator=(const MediaElementWorker&) = delete;

    // Starts the thread named after the element's class (again after a
    // stop); its body is the one registered for that name.
    void start(const std::string& className);
    // Stop bit, signal, and a wait of up to kStopWaitMs.
    void stop();
    bool running() const;
    // Sets worker bits, signalling the worker now or leaving them for its
    // next wake.
    enum class Wake { Now, Later };
    void raise(uint32_t workerBits, Wake wake);

    // ---- main thread ----
    // The element's connections now: whether any input has an element, and
    // whether its "raw/url" output has a consumer.
    void noteConnections(uint32_t workerBit, bool hasInput, bool urlConsumer);
    // The input queue's length; `arrived`: a buffer was delivered (event
    // bit and a wake).
    void noteQueued(uint32_t count, bool arrived);
    // Also fixes the state the events taken tell of (reportedState).
    uint32_t takeEventBits();
    std::vector<Produced> takeProduced();
    uint32_t takePlatformBits() { return platformBits_.exchange(0); }
    void raisePlatformBits(uint32_t bits) { platformBits_.fetch_or(bits); }
    uint32_t state();
    void setState(uint32_t state);
    // The state as of the last events taken (or as script last set it):
    // what the pipeline's readiness goes by, so that an element's
    // "stateChange" always comes before the pipeline's that it causes,
    // whenever the worker changes the state.
    uint32_t reportedState();
    // A source's file (none: empty `has`); the worker looks at it on its
    // next wake, which this does not cause.
    void setSourcePath(bool has, std::string path);

    // ---- the body's view, under the lock ----
    uint32_t lockedState() const { return state_; }
    // Changes the state; a change raises the state event.
    void changeLockedState(uint32_t state);
    void raiseLockedEvents(uint32_t bits) { eventBits_ |= bits; }
    bool hasInputConnection() const { return hasInput_; }
    bool hasUrlConsumer() const { return urlConsumer_; }
    uint32_t queuedInput() const { return queued_; }
    bool hasSourcePath() const { return hasPath_; }
    const std::string& sourcePath() const { return path_; }
    // Hands a buffer to the main thread (the input event carries it).
    void produce(Produced p);

private:
    void run(Body body);

    mutable std::mutex lock_;
    PlatformEvent event_;
    std::atomic<uint32_t> workerBits_{0};
    std::atomic<uint32_t> platformBits_{0};
    uint32_t eventBits_ = 0;
    uint32_t state_ = 0;
    uint32_t reportedState_ = 0;
    bool hasInput_ = false;
    bool urlConsumer_ = false;
    uint32_t queued_ = 0;
    bool hasPath_ = false;
    std::string path_;
    std::vector<Produced> produced_;
    std::unique_ptr<TSafeThread> thread_;
};

}  // namespace tuvo
