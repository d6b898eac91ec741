// MediaStreamReader: the native half of an input media stream. It owns the
// platform stream of one picture and a thread ("Input media stream") that
// encodes the picture and then makes its bytes readable in steps of 8192,
// one step per notification the main thread has handled: script sees one
// progress event per step and never more than one queued message per
// stream.
//
// Threads: the worker thread only encodes (outside the lock), sets flags
// and posts; the main thread reads bytes, opens, closes and handles the
// notifications, which it hands to the client (the script object) as
// events. Every flag and count is read and written under lock_; the
// worker waits on wake_ only after three immediate retries while the last
// step is unhandled, and the handler and close wake it.
//
// Lifetime: the owner lets go with stop() then releaseFromOwner(); the
// registry deletes the reader once its thread has finished. Whether the
// client must be kept alive (its events are pending) is told to the client
// on the main thread only, so its collector root never changes on the
// worker thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "player/media/PlatformMediaStream.h"
#include "player/core/NetworkASyncObject.h"

namespace tuvo {

class TSafeThread;

// The events one handled notification gives, in their dispatch order.
struct MediaStreamEvents {
    bool ioError = false;
    bool progress = false;
    bool complete = false;
    bool close = false;
    uint32_t bytesLoaded = 0;
    uint32_t bytesTotal = 0;
};

class MediaStreamReaderClient {
public:
    // Main thread: dispatch what the reader reports.
    virtual void onMediaStreamEvents(const MediaStreamEvents& events) = 0;
    // Main thread: hold (or let go of) the script object while events of
    // the stream are pending.
    virtual void holdForEvents(bool hold) = 0;
    // Main thread: the reader is being deleted while the client still
    // knew it (the player closed first); nothing of it may be used again.
    virtual void readerGone() {}

protected:
    ~MediaStreamReaderClient() = default;
};

class MediaStreamReader : public NetworkASyncObject {
public:
    static constexpr uint32_t kStepBytes = 8192;

    MediaStreamReader(CorePlayer* player, std::unique_ptr<PlatformMediaStream> stream);
    ~MediaStreamReader() override;

    // The script object; null when it is gone (its destructor says so).
    void setClient(MediaStreamReaderClient* client);

    // open(): starts the thread unless one runs. After close, the old
    // thread is waited for first, and the stream starts again at byte 0.
    void start();
    // close(): asks the thread to end; "close" follows.
    void stop();
    // The owner lets go: stop, release; the reader goes once its thread
    // has ended.
    void detach();

    // Whether reads are possible: the picture is encoded.
    bool isOpened();
    uint32_t available();
    // Copies n bytes from the read position and moves past them; false
    // (nothing moved) when fewer than n are available.
    bool read(void* destination, uint32_t n);
    uint32_t total();

    // The queued notification reaches the main thread.
    void handleNotification();

    // A tick on the virtual clock waits while the thread encodes or makes
    // its next step available, not while that step waits for the main
    // thread: each step then reaches script at the same frame in every run.
    bool tickWaitsForWorker() override { return true; }
    bool waitsForOwner() override;

    void shutdown() override { stop(); }
    void close() override { stop(); }

protected:
    // Queues the one notification message; the tests replace it.
    virtual void postNotification();

private:
    void run();
    void post();  // under lock_
    bool wantsClientHeld() const;  // under lock_
    void applyHold();  // main thread

    using Lock = std::unique_lock<std::recursive_mutex>;
    std::recursive_mutex lock_;
    std::condition_variable_any wake_;
    std::unique_ptr<PlatformMediaStream> stream_;
    std::unique_ptr<TSafeThread> thread_;
    MediaStreamReaderClient* client_ = nullptr;
    bool held_ = false;
    bool closeRequested_ = false;
    bool starting_ = false;
    // Changed under lock_ like every flag; atomic so that waitsForOwner
    // reads them without the lock (the registry asks it under its own
    // lock, which the thread's post takes under lock_).
    std::atomic<bool> notificationQueued_{false};
    bool threadWaiting_ = false;
    std::atomic<bool> progressPending_{false};
    bool closedPending_ = false;
    bool completePending_ = false;
    bool errorPending_ = false;
    bool stopped_ = true;
    uint32_t available_ = 0;
    uint32_t position_ = 0;
    uint32_t total_ = 0;
};

}  // namespace tuvo
