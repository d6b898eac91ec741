// Process-wide safepoints of the worker system: an operation that must not
// run while another worker is between two instructions (moving the storage
// of a byte array that several workers share) runs as a job while every
// other worker that runs script stands still.
//
// A thread takes part while it runs script for a VM bound to a worker: a
// SafepointScope registers a record for it with the registry's manager.
// A record is "running" (its thread may be anywhere in script or natives)
// or "standing" (its thread is blocked in a wait, parked at an interrupt
// check, or leaving script; it touches no shared storage until it has
// passed the manager's monitor again). A job asks every running record's
// VM for the safepoint interrupt, waits until no record runs, and runs
// while it holds the manager's monitor; a standing thread that wants to run
// again must take that monitor first, so it waits for the job's end.
//
// Rules that keep this free of deadlocks:
// - a thread never blocks while its record says "running": every blocking
//   lock or wait of worker code stands first (SafepointStand,
//   safepointAwareLock);
// - a thread never blocks on the manager's monitor while it holds another
//   lock that a running thread may want (it resumes after releasing its
//   wait's monitor);
// - one job at a time, serialised by a lock taken safepoint-aware.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <type_traits>

namespace tuvo {

class VMCore;
class SafepointManager;

enum class SafepointStatus : int32_t { Running = 0, Standing = 1 };

struct SafepointRecord {
    std::atomic<SafepointStatus> status{SafepointStatus::Running};
    SafepointRecord* outer = nullptr;  // this thread's record before this one
    SafepointRecord* newer = nullptr;
    SafepointRecord* older = nullptr;
    SafepointManager* manager = nullptr;
    VMCore* core = nullptr;  // whose interrupt field a job asks
    int32_t workerId = 0;
};

// Called on a thread that goes (back) to script after jobs ran since it last
// did: when it enters a run of script, and when it runs again after
// standing. A job may have moved storage that this thread's VM points
// into. Installed once at start-up by the layer that owns such storage.
using SafepointResumeHook = void (*)();
void setSafepointResumeHook(SafepointResumeHook hook);

// The calling thread's innermost record, or null when it takes no part.
SafepointRecord* currentSafepointRecord();

class SafepointManager {
public:
    SafepointManager();
    SafepointManager(const SafepointManager&) = delete;
    SafepointManager& operator=(const SafepointManager&) = delete;

    // Runs work while every other registered thread stands still; from a
    // thread with a record of this manager (without one, work runs
    // directly). An exception leaving work is thrown again once the others
    // run again.
    template <class Work>
    void runJob(Work&& work) {
        using Callable = std::remove_reference_t<Work>;
        runJobWith(&callWork<Callable>, const_cast<void*>(static_cast<const void*>(&work)));
    }

    // Whether a job runs now (read at interrupt checks).
    bool jobRunning() const { return jobRunning_.load(std::memory_order_seq_cst); }
    // Jobs run so far; a thread that stood may compare it with the value
    // it saw before.
    uint64_t jobsRun() const { return jobsRun_.load(std::memory_order_seq_cst); }

private:
    friend class SafepointScope;
    friend class SafepointStand;
    friend void standAtSafepoint();

    template <class Work>
    static void callWork(void* work) {
        (*static_cast<Work*>(work))();
    }
    void runJobWith(void (*call)(void*), void* work);
    void link(SafepointRecord* record);
    void unlink(SafepointRecord* record);
    // Standing, from the record's own thread.
    void stand(SafepointRecord* record);
    // Back to running after standing: waits for a job in progress.
    void resume(SafepointRecord* record);
    // The resume hook, when jobs ran since this thread last looked.
    void catchUp();

    std::mutex monitor_;  // the record list; held by a job while it runs
    std::condition_variable changed_;
    std::mutex jobLock_;  // one job at a time
    SafepointRecord* newest_ = nullptr;
    std::atomic<bool> jobRunning_{false};
    std::atomic<uint64_t> jobsRun_{0};
    unsigned processors_ = 1;
};

// Registers the calling thread for a run of script of a VM bound to a
// worker. A thread with a record already (a nested run) marks the outer one
// standing until this one ends.
class SafepointScope {
public:
    SafepointScope(SafepointManager* manager, VMCore* core, int32_t workerId);
    ~SafepointScope();
    SafepointScope(const SafepointScope&) = delete;
    SafepointScope& operator=(const SafepointScope&) = delete;

private:
    SafepointRecord record_;
};

// Marks the calling thread standing for a blocking wait (nothing for a
// thread without a record). end() (or the destructor) makes it running
// again, after any job in progress; call it with no lock held that a
// running thread may want.
class SafepointStand {
public:
    SafepointStand();
    ~SafepointStand() { end(); }
    SafepointStand(const SafepointStand&) = delete;
    SafepointStand& operator=(const SafepointStand&) = delete;
    void end();

private:
    SafepointRecord* record_;
};

// Locks a mutex (std::mutex or std::recursive_mutex) without blocking
// while the caller's record runs: when the lock is taken, the caller stands
// while it waits, and runs again once it has the lock and no job runs.
template <class Mutex>
void safepointAwareLock(Mutex& mutex) {
    if (mutex.try_lock())
        return;
    SafepointStand stand;
    mutex.lock();
    stand.end();
}

// lock_guard over safepointAwareLock: every lock of worker code that a
// thread running script may take is held through it.
template <class Mutex>
class SafepointAwareGuard {
public:
    explicit SafepointAwareGuard(Mutex& mutex) : mutex_(mutex) { safepointAwareLock(mutex_); }
    ~SafepointAwareGuard() { mutex_.unlock(); }
    SafepointAwareGuard(const SafepointAwareGuard&) = delete;
    SafepointAwareGuard& operator=(const SafepointAwareGuard&) = delete;

private:
    Mutex& mutex_;
};

// Called at an interrupt check that found the safepoint request: stands
// until the job in progress (if any) is over.
void standAtSafepoint();

}  // namespace tuvo
