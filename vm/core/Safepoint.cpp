#include "vm/core/Safepoint.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <exception>

#include "vm/core/VMCore.h"

namespace tuvo {

namespace {

thread_local SafepointRecord* tCurrentRecord = nullptr;
std::atomic<SafepointResumeHook> gResumeHook{nullptr};
// The job count this thread last caught up with.
thread_local uint64_t tJobsSeen = 0;

// A job polls the records this many times between yields of the processor
// when other processors can run the threads it waits for.
constexpr unsigned kPollsPerYield = 127;

bool anyOtherRunning(SafepointRecord* newest, SafepointRecord* self) {
    for (SafepointRecord* r = newest; r; r = r->older)
        if (r != self && r->status.load(std::memory_order_seq_cst) == SafepointStatus::Running)
            return true;
    return false;
}

}  // namespace

SafepointRecord* currentSafepointRecord() { return tCurrentRecord; }

void setSafepointResumeHook(SafepointResumeHook hook) { gResumeHook.store(hook, std::memory_order_release); }

SafepointManager::SafepointManager() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    processors_ = n > 0 ? unsigned(n) : 1;
}

void SafepointManager::link(SafepointRecord* record) {
    std::lock_guard<std::mutex> hold(monitor_);
    record->older = newest_;
    record->newer = nullptr;
    if (newest_)
        newest_->newer = record;
    newest_ = record;
    changed_.notify_all();
}

void SafepointManager::unlink(SafepointRecord* record) {
    std::lock_guard<std::mutex> hold(monitor_);
    if (record->newer)
        record->newer->older = record->older;
    else
        newest_ = record->older;
    if (record->older)
        record->older->newer = record->newer;
    record->newer = record->older = nullptr;
    changed_.notify_all();
}

void SafepointManager::stand(SafepointRecord* record) {
    record->status.store(SafepointStatus::Standing, std::memory_order_seq_cst);
}

void SafepointManager::resume(SafepointRecord* record) {
    {
        // The job holds the monitor while it runs: taking it waits for the end.
        std::lock_guard<std::mutex> hold(monitor_);
        record->status.store(SafepointStatus::Running, std::memory_order_seq_cst);
        changed_.notify_all();
    }
    catchUp();
}

void SafepointManager::catchUp() {
    uint64_t jobs = jobsRun_.load(std::memory_order_seq_cst);
    if (jobs == tJobsSeen)
        return;
    tJobsSeen = jobs;
    if (SafepointResumeHook hook = gResumeHook.load(std::memory_order_acquire))
        hook();
}

void SafepointManager::runJobWith(void (*call)(void*), void* work) {
    SafepointRecord* self = tCurrentRecord;
    if (!self || self->manager != this) {
        call(work);
        return;
    }
    // Another job first: wait for it standing, like any blocking lock.
    safepointAwareLock(jobLock_);
    std::lock_guard<std::mutex> jobHold(jobLock_, std::adopt_lock);
    std::unique_lock<std::mutex> hold(monitor_);
    for (;;) {
        self->status.store(SafepointStatus::Standing, std::memory_order_seq_cst);
        jobRunning_.store(true, std::memory_order_seq_cst);
        bool placed = true;
        for (SafepointRecord* r = newest_; r && placed; r = r->older) {
            if (r == self || r->workerId == self->workerId || !r->core)
                continue;
            if (r->status.load(std::memory_order_seq_cst) != SafepointStatus::Running)
                continue;
            placed = r->core->placeSafepointRequest();
        }
        if (placed)
            break;
        // A VM's interrupt field holds a timeout or a termination: it must
        // be taken first (the field keeps one reason). Run again meanwhile,
        // and ask again once something changed (or shortly: the thread
        // that takes it need not change its record).
        jobRunning_.store(false, std::memory_order_seq_cst);
        self->status.store(SafepointStatus::Running, std::memory_order_seq_cst);
        changed_.wait_for(hold, std::chrono::milliseconds(1));
    }
    for (unsigned polls = 1; anyOtherRunning(newest_, self); ++polls) {
        if (processors_ == 1 || polls % kPollsPerYield == 0)
            sched_yield();
    }
    // Every other thread stands: the job may touch what they share.
    std::exception_ptr failure;
    try {
        call(work);
    } catch (...) {
        failure = std::current_exception();
    }
    jobsRun_.fetch_add(1, std::memory_order_seq_cst);
    jobRunning_.store(false, std::memory_order_seq_cst);
    self->status.store(SafepointStatus::Running, std::memory_order_seq_cst);
    changed_.notify_all();
    hold.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

SafepointScope::SafepointScope(SafepointManager* manager, VMCore* core, int32_t workerId) {
    record_.manager = manager;
    record_.core = core;
    record_.workerId = workerId;
    record_.outer = tCurrentRecord;
    // The outer record stands before this thread may block on the monitor.
    if (record_.outer)
        manager->stand(record_.outer);
    manager->link(&record_);
    tCurrentRecord = &record_;
    manager->catchUp();
}

SafepointScope::~SafepointScope() {
    record_.manager->stand(&record_);
    record_.manager->unlink(&record_);
    tCurrentRecord = record_.outer;
    if (SafepointRecord* outer = record_.outer)
        outer->manager->resume(outer);
}

SafepointStand::SafepointStand() : record_(tCurrentRecord) {
    if (record_ && record_->status.load(std::memory_order_seq_cst) == SafepointStatus::Running)
        record_->manager->stand(record_);
    else
        record_ = nullptr;  // standing already (an outer stand owns the resume)
}

void SafepointStand::end() {
    if (!record_)
        return;
    SafepointRecord* r = record_;
    record_ = nullptr;
    r->manager->resume(r);
}

void standAtSafepoint() {
    SafepointRecord* r = tCurrentRecord;
    if (!r || !r->manager->jobRunning())
        return;
    if (r->status.load(std::memory_order_seq_cst) != SafepointStatus::Running)
        return;
    r->manager->stand(r);
    r->manager->resume(r);
}

}  // namespace tuvo
