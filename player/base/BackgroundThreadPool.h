// The background thread pool: one worker per processor (at most 16, none on
// a single processor) for work that splits into independent slices. The
// caller claims idle workers, posts one task to each, does a share itself
// and waits for them; a worker runs one task at a time and keeps no queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/linux/shell/PlatformEvent.h"
#include "platform/linux/shell/TSafeThread.h"

namespace tuvo {

class CoreGlobals;
class SpinLock;

// The task kinds and the subsystems that run them.
enum BackgroundTaskKind : int32_t {
    kTaskRasterRows = 1,      // software rasterizer rows
    kTaskFilterBand = 2,      // bitmap filter bands
    kTaskColorTransformBand = 3,  // colour transform of surface rows
    kTaskPixelCopyBand = 4,       // pixel copy rows
    kTaskVideoRows = 6,       // video frame conversion
    kTaskJpegXr1 = 7,         // JPEG XR coding steps
    kTaskJpegXr2 = 8,
    kTaskJpegXr3 = 9,
    kTaskTextureBlocks = 10,  // texture block encoding
    kTaskKindCount = 11,
};
using BackgroundTaskHandler = void (*)(void* data);
// The subsystem that owns a kind installs its handler once; a kind without
// one (and kind 5) does nothing.
void setBackgroundTaskHandler(int32_t kind, BackgroundTaskHandler handler);
void runBackgroundTask(int32_t kind, void* data);

// Whether acquireIdle may take the last worker too (otherwise one stays for
// other users).
enum class ClaimScope { KeepOne, All };

class BackgroundThread {
public:
    BackgroundThread();
    ~BackgroundThread();
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    // Hands a claimed worker its task. When the worker's thread is gone,
    // the task runs here, on the caller.
    void post(int32_t kind, void* data);
    // Waits until the posted task has finished, then frees the worker. A
    // claim that was never posted is simply released.
    void waitDone();

    bool isRunning() const { return running_.load(std::memory_order_acquire); }
    bool isFree() const { return free_.load(std::memory_order_acquire); }
    // Whether the worker's thread still runs.
    bool threadRunning() const;

private:
    friend class BackgroundThreadPool;
    void body();
    void runTaken();

    std::atomic<int32_t> kind_{0};
    std::atomic<void*> data_{nullptr};
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> free_{true};
    std::atomic<bool> posted_{false};
    std::atomic<bool> pending_{false};  // a posted task no thread has taken yet
    PlatformEvent work_;
    PlatformEvent done_;
    TSafeThread thread_;
};

class BackgroundThreadPool {
public:
    static constexpr int32_t kMaxWorkers = 16;

    // One worker per processor (processorCount), at most 16; none, and the
    // pool disabled, below 2 processors or when disabled is set.
    BackgroundThreadPool(SpinLock* claimLock, bool disabled);
    ~BackgroundThreadPool();

    bool disabled() const { return disabled_; }
    int32_t workerCount() const { return count_; }
    // Claims up to wanted idle workers into workersOut (running set, free
    // cleared) and returns how many; with no array only counts them.
    int32_t acquireIdle(int32_t wanted, BackgroundThread** workersOut, ClaimScope scope);

private:
    bool disabled_;
    int32_t count_ = 0;
    std::unique_ptr<BackgroundThread> workers_[kMaxWorkers];
    SpinLock* claimLock_;
};

}  // namespace tuvo
