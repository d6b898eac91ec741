#include "player/base/BackgroundThreadPool.h"

#include "platform/linux/port/ProcessorCount.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {

namespace {

std::atomic<BackgroundTaskHandler> gHandlers[kTaskKindCount];

}  // namespace

void setBackgroundTaskHandler(int32_t kind, BackgroundTaskHandler handler) {
    if (kind > 0 && kind < kTaskKindCount)
        gHandlers[kind].store(handler, std::memory_order_release);
}

void runBackgroundTask(int32_t kind, void* data) {
    if (kind <= 0 || kind >= kTaskKindCount)
        return;
    if (BackgroundTaskHandler h = gHandlers[kind].load(std::memory_order_acquire))
        h(data);
}

BackgroundThread::BackgroundThread() : thread_("BackgroundThread", [this] { body(); }) { thread_.start(); }

BackgroundThread::~BackgroundThread() {
    stop_.store(true, std::memory_order_release);
    work_.signal();
    thread_.stop(2000);
}

void BackgroundThread::body() {
    while (!stop_.load(std::memory_order_acquire) && !thread_.isStopRequested()) {
        work_.wait(PlatformEvent::kWaitForever);
        if (stop_.load(std::memory_order_acquire))
            break;
        runTaken();
    }
}

// Runs the posted task once, on whichever thread takes it first.
void BackgroundThread::runTaken() {
    if (!pending_.exchange(false, std::memory_order_acq_rel))
        return;
    runBackgroundTask(kind_.load(std::memory_order_acquire), data_.load(std::memory_order_acquire));
    running_.store(false, std::memory_order_release);
    done_.signal();
}

bool BackgroundThread::threadRunning() const { return thread_.isRunning(); }

void BackgroundThread::post(int32_t kind, void* data) {
    kind_.store(kind, std::memory_order_release);
    data_.store(data, std::memory_order_release);
    running_.store(true, std::memory_order_release);
    done_.reset();
    posted_.store(true, std::memory_order_release);
    pending_.store(true, std::memory_order_release);
    if (!thread_.isRunning()) {
        // The worker is gone: the caller does the work itself.
        runTaken();
        return;
    }
    work_.signal();
}

void BackgroundThread::waitDone() {
    if (posted_.load(std::memory_order_acquire)) {
        while (running_.load(std::memory_order_acquire) && thread_.isRunning())
            done_.wait(100);
        // A worker that ended before it took the task leaves it to us.
        runTaken();
        posted_.store(false, std::memory_order_release);
    }
    // A claim that never received a task is released here instead of being
    // waited for.
    running_.store(false, std::memory_order_release);
    free_.store(true, std::memory_order_release);
}

BackgroundThreadPool::BackgroundThreadPool(SpinLock* claimLock, bool disabled) : claimLock_(claimLock) {
    int32_t cpus = processorCount();
    disabled_ = disabled || cpus < 2;
    if (disabled_)
        return;
    count_ = cpus < kMaxWorkers ? cpus : kMaxWorkers;
    for (int32_t i = 0; i < count_; ++i)
        workers_[i] = std::make_unique<BackgroundThread>();
}

BackgroundThreadPool::~BackgroundThreadPool() {
    for (int32_t i = 0; i < count_; ++i)
        workers_[i].reset();
}

int32_t BackgroundThreadPool::acquireIdle(int32_t wanted, BackgroundThread** workersOut, ClaimScope scope) {
    if (disabled_ || wanted <= 0)
        return 0;
    SpinLockGuard guard(*claimLock_);
    int32_t n = wanted < count_ ? wanted : count_;
    int32_t considered = scope == ClaimScope::All ? count_ : count_ - 1;
    int32_t found = 0;
    for (int32_t i = 0; i < considered && found < n; ++i) {
        BackgroundThread* w = workers_[i].get();
        if (w->running_.load(std::memory_order_acquire) || !w->free_.load(std::memory_order_acquire))
            continue;
        if (workersOut) {
            w->running_.store(true, std::memory_order_release);
            w->free_.store(false, std::memory_order_release);
            workersOut[found] = w;
        }
        ++found;
    }
    return found;
}

}  // namespace tuvo
