// BackgroundWorker: runs queued jobs (BackgroundJob.h) one at a time, in the
// order they were posted, on a thread of its own named "Background work",
// and hands each finished job back to the owning player's main thread,
// where its complete() reports the result. Each player has one shared
// worker (PlayerStorageState.h), made by the first postBackgroundJob
// (asynchronous file operations and other short jobs go there); a
// subsystem that needs a thread of its own for one object (an asynchronous
// SQL connection) derives a worker and posts to it directly.
//
// A worker is an asynchronous platform object of the network registry,
// which owns it: finished jobs and the idle report travel to the main
// thread as messages carrying its id, and the registry's sweep deletes the
// worker once its thread has ended and its owner has released it. A worker
// whose queue stays empty for the idle timeout (10 s) reports itself idle;
// when the main thread sees it still idle it releases and shuts down the
// worker, and the next job simply makes a new one.
//
// Locking: one lock guards the queue, the running job, the flags and the
// count of completions in flight; run() is called without it, cancel()
// with it. Code that takes further locks while holding it takes them in
// the order worker lock, then its own (the SQL connection's, then a
// command's).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/linux/shell/TSafeThread.h"
#include "player/core/NetworkASyncObject.h"

namespace tuvo {

class BackgroundJob;
class CorePlayer;
class PlatformFileSystem;

class BackgroundWorker : public NetworkASyncObject {
public:
    static constexpr int32_t kIdleTimeoutMs = 10000;

    // Registers the worker with the network registry (which deletes it once
    // it is done) and makes its thread object; nothing runs before start().
    explicit BackgroundWorker(CorePlayer* owner);
    ~BackgroundWorker() override;

    // Starts the thread; false when the system refused it (the worker then
    // counts as finished).
    bool start();
    // Appends a job to the queue (the worker owns it from now on) and wakes
    // the thread when the queue was empty. Main thread.
    void post(BackgroundJob* job);
    bool isQueueEmpty();
    // Wakes the thread's wait (a subclass that changed what it waits for).
    void wake();
    // Waits until the thread has ended.
    void joinThread();

    // Main thread: the worker stops taking jobs. The running job is
    // cancelled (it still completes unless the worker is released), queued
    // jobs are cancelled and disposed unrun; the thread ends after the
    // running job. The player's shared worker stops being shared.
    void shutdown() override;
    // The owner's release: shuts down too.
    void close() override;
    // The registry may delete the worker: its thread ended (the acquire
    // that pairs with the thread's last store is made here, in this
    // folder's code, so that the thread sanitizer sees the thread's last
    // virtual calls ordered before the destructor) and the owner let go.
    bool isDone() const override;

    // How long an empty queue waits before the worker reports itself idle.
    void setIdleTimeout(int32_t ms);
    int32_t idleTimeout();
    // Ends the thread's present (or next) wait as if it had timed out: the
    // idle report without waiting for the clock.
    void expireIdleWait();
    // The worker's lock, for subclasses whose state it also guards.
    std::recursive_mutex& lock() { return lock_; }

    // ---- the messages' handlers (main thread) ----
    void handleJobDone(BackgroundJob* job);
    void handleIdleMessage();

protected:
    // Stops the thread and waits for it to end (idempotent). The base
    // destructor does it too, but by then a subclass's part is gone while
    // the thread may still call its hooks: a subclass that overrides
    // onQueueEmpty or onThreadExit calls this first in its own destructor.
    void stopThread();
    // Called on the worker thread with the lock held each time the queue is
    // found empty, before the thread waits.
    virtual void onQueueEmpty() {}
    // The main thread saw the worker still idle: releases it from its owner
    // and shuts it down.
    virtual void onIdleTimeout();
    // The thread's last call before it ends (worker thread, no lock).
    virtual void onThreadExit() {}
    // Jobs are disposed on the main thread, except one that finishes after
    // its worker was released: its message is dropped on the worker thread.
    // Release follows shutdown, whose cancel() reaches every job first on
    // the main thread, so a job lets go of the player's objects there.

private:
    void threadLoop();
    // Detaches the queue and cancels and disposes each job (lock held).
    void dropQueue();

    int32_t idleTimeoutMs_ = kIdleTimeoutMs;
    std::recursive_mutex lock_;
    std::condition_variable_any work_;
    BackgroundJob* head_ = nullptr;
    BackgroundJob* tail_ = nullptr;
    BackgroundJob* current_ = nullptr;
    bool stopRequested_ = false;
    bool idle_ = false;
    bool expireWait_ = false;
    int32_t completionsInFlight_ = 0;
    // The thread's copy of the player's file service.
    std::unique_ptr<PlatformFileSystem> fileSystem_;
    TSafeThread thread_;
};

}  // namespace tuvo
