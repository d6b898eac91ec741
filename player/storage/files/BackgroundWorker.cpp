/*
 * Moves jobs from the main thread to the worker thread and back. post() appends to a linked queue;
 * threadLoop() takes the head, runs it without the lock and posts it home in a message, and
 * handleJobDone() lets it report there. A wait that times out with nothing queued or in flight
 * sends an idle message instead, and handleIdleMessage() checks the state again before the worker
 * is released. lock_ guards the queue and the flags on both sides. shutdown() empties the queue
 * before it sets the stop flag, and the thread's last act is to mark the worker finished.
 */
#include "player/storage/files/BackgroundWorker.h"

#include <chrono>

#include "player/base/BackgroundJob.h"
#include "player/base/PlatformFileSystem.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"
#include "player/storage/files/PlayerStorageState.h"

namespace tuvo {

namespace {

// One finished job on its way to the main thread. Deleting the message
// disposes the job, whether or not it was delivered: a job whose worker was
// released meanwhile goes without complete().
class JobDoneMessage final : public AsyncMessage {
public:
    explicit JobDoneMessage(BackgroundJob* job) : AsyncMessage(0), job_(job) {}
    ~JobDoneMessage() override { BackgroundJob::dispose(job_); }
    void deliver(NetworkASyncObject* target) override {
        static_cast<BackgroundWorker*>(target)->handleJobDone(job_);
    }

private:
    BackgroundJob* job_;
};

class WorkerIdleMessage final : public AsyncMessage {
public:
    WorkerIdleMessage() : AsyncMessage(0) {}
    void deliver(NetworkASyncObject* target) override {
        static_cast<BackgroundWorker*>(target)->handleIdleMessage();
    }
};

}  // namespace

BackgroundWorker::BackgroundWorker(CorePlayer* owner)
    : NetworkASyncObject(owner), thread_("Background work", [this] { threadLoop(); }) {
    // The thread never reaches into the player: it gets a file service of
    // its own, copied here on the main thread.
    if (owner && owner->fileSystem())
        fileSystem_ = owner->fileSystem()->copyForThread();
    networkRegistry().adopt(this);
}

BackgroundWorker::~BackgroundWorker() {
    // The thread must have ended before the rest goes, since it works on the queue and lock_. Jobs
    // it left behind are then cancelled and disposed.
    stopThread();
    std::lock_guard<std::recursive_mutex> hold(lock_);
    dropQueue();
}

// Leaves the queue alone: threadLoop() looks at head_ before stopRequested_, so jobs still queued
// run first. After shutdown() has dropped the queue there are none.
void BackgroundWorker::stopThread() {
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        stopRequested_ = true;
        work_.notify_all();
    }
    // Joined outside the lock, which the thread needs in order to see the flag and leave.
    thread_.join();
}

bool BackgroundWorker::start() {
    // Cleared before the thread starts; done afterwards, it could overwrite the true that a
    // quickly ending thread sets itself.
    setWorkerFinished(false);
    if (thread_.start())
        return true;
    setWorkerFinished(true);
    return false;
}

void BackgroundWorker::post(BackgroundJob* job) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    job->next_ = nullptr;
    // The thread waits only when the queue is empty. With jobs queued it comes back to head_ by
    // itself, so no wake-up is needed.
    bool wasEmpty = head_ == nullptr;
    if (tail_)
        tail_->next_ = job;
    else
        head_ = job;
    tail_ = job;
    if (wasEmpty)
        work_.notify_all();
}

bool BackgroundWorker::isQueueEmpty() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return head_ == nullptr;
}

void BackgroundWorker::wake() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    work_.notify_all();
}

void BackgroundWorker::joinThread() { thread_.join(); }

void BackgroundWorker::setIdleTimeout(int32_t ms) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    idleTimeoutMs_ = ms;
    work_.notify_all();
}

int32_t BackgroundWorker::idleTimeout() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return idleTimeoutMs_;
}

void BackgroundWorker::expireIdleWait() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    expireWait_ = true;
    work_.notify_all();
}

void BackgroundWorker::threadLoop() {
    BackgroundJobContext context(this, fileSystem_.get());
    std::unique_lock<std::recursive_mutex> hold(lock_);
    for (;;) {
        if (head_) {
            idle_ = false;
            BackgroundJob* job = head_;
            head_ = job->next_;
            if (!head_)
                tail_ = nullptr;
            job->next_ = nullptr;
            current_ = job;
            hold.unlock();
            job->run(context);
            hold.lock();
            // Cleared before the message is posted, because from then on the main thread may
            // dispose the job and shutdown() must not reach it through current_. The count goes up
            // first too, so that handleJobDone() cannot lower it too early.
            current_ = nullptr;
            completionsInFlight_ += 1;
            hold.unlock();
            postToOwner(new JobDoneMessage(job));
            hold.lock();
            continue;
        }
        if (stopRequested_) {
            idle_ = false;
            // Unlocked before leaving the loop, so that the destructor of hold does not touch
            // lock_ after setWorkerFinished(true), when the worker may already be deleted.
            hold.unlock();
            onThreadExit();
            break;
        }
        onQueueEmpty();
        bool timedOut;
        // An expiry asked for before the wait counts at once, and one that comes during it is
        // picked up after the wait. Any other wake-up leaves timedOut false, and the loop looks at
        // the queue and the stop flag again.
        if (expireWait_) {
            timedOut = true;
        } else {
            timedOut = work_.wait_for(hold, std::chrono::milliseconds(idleTimeoutMs_)) == std::cv_status::timeout;
            timedOut = timedOut || expireWait_;
        }
        expireWait_ = false;
        idle_ = timedOut;
        // A completion still in flight holds the report back, since its complete() may post
        // another job. The report is then left to a later timeout.
        if (timedOut && !head_ && !stopRequested_ && completionsInFlight_ == 0) {
            hold.unlock();
            postToOwner(new WorkerIdleMessage());
            hold.lock();
        }
    }
    // The thread's last access to the worker: from here the registry may
    // delete it (its destructor joins what is left of the thread).
    setWorkerFinished(true);
}

void BackgroundWorker::handleJobDone(BackgroundJob* job) {
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        completionsInFlight_ -= 1;
    }
    job->complete(owner());
}

void BackgroundWorker::handleIdleMessage() {
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        // The message can be out of date: a job posted since shows in head_ or, once the thread
        // has taken it, in idle_ being false.
        if (!idle_ || head_ || stopRequested_)
            return;
    }
    onIdleTimeout();
}

void BackgroundWorker::onIdleTimeout() {
    releaseFromOwner();  // closes, which shuts down
}

void BackgroundWorker::close() { shutdown(); }

bool BackgroundWorker::isDone() const { return workerFinished() && ownerReleased(); }

void BackgroundWorker::shutdown() {
    if (owner())
        owner()->storage().forgetBackgroundWorker(this);
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (stopRequested_)
        return;
    // threadLoop() needs this lock to clear current_ and only then posts the job, so the job
    // cannot be disposed while cancel() runs.
    if (current_)
        current_->cancel();
    dropQueue();
    stopRequested_ = true;
    work_.notify_all();
}

void BackgroundWorker::dropQueue() {
    BackgroundJob* job = head_;
    head_ = tail_ = nullptr;
    while (job) {
        // Read before dispose(), after which the job must not be touched.
        BackgroundJob* next = job->next_;
        job->next_ = nullptr;
        job->cancel();
        BackgroundJob::dispose(job);
        job = next;
    }
}

}  // namespace tuvo
