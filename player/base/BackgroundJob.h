// A job of a BackgroundWorker: work that runs on the worker's thread and
// reports its result on the player's main thread. BackgroundJob is meant as
// a second base of the object that does the work, so that a script-visible
// or counted object can be queued as it is.
//
// The life of a job: post() hands it to the worker, which owns it from then
// on. run() is called once on the worker thread; complete() follows on the
// main thread, inside an entry into the owning player; then the job is
// disposed. A job the worker drops before it ran (the worker shut down) gets
// cancel() and is disposed without run() or complete(); a job whose worker
// was released meanwhile is disposed without complete(), possibly on the
// worker thread: a job that holds objects of the player (counted
// references, a root of its collector) lets go of them in cancel() and in
// complete(), which always run on the main thread, so that its disposal
// touches nothing of the player.
#pragma once

#include "player/base/FloorHook.h"

namespace tuvo {

class BackgroundWorker;
class CorePlayer;
class PlatformFileSystem;

// What run() is given: one context lives on the worker thread's stack for
// the whole life of the thread.
class BackgroundJobContext {
public:
    BackgroundJobContext(BackgroundWorker* worker, PlatformFileSystem* fileSystem)
        : worker_(worker), fileSystem_(fileSystem) {}
    BackgroundWorker* worker() const { return worker_; }
    // The file service of this thread (a copy of the player's made for the
    // worker, so the job never reaches into the player); null when the
    // player has none.
    PlatformFileSystem* fileSystem() const { return fileSystem_; }

private:
    BackgroundWorker* worker_;
    PlatformFileSystem* fileSystem_;
};

class BackgroundJob {
public:
    BackgroundJob() = default;
    virtual ~BackgroundJob() = default;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Frees the job (null is allowed). A job that is also counted or
    // collected overrides it to let go of itself its own way.
    static void dispose(BackgroundJob* job) {
        if (job)
            job->disposeSelf();
    }

    // The work itself, on the worker thread, without the worker's lock. It
    // must not touch the player or script objects: it works on fields of
    // its own and leaves results there for complete().
    virtual void run(BackgroundJobContext& context) = 0;
    // Reports the result, on the main thread inside the player's entry.
    virtual void complete(CorePlayer* player) { (void)player; }
    // Asks a queued or running job to give up: main thread, worker lock
    // held, possibly while run() executes on the worker thread, so it must
    // be safe against the job's own run() and must not post to the worker.
    virtual void cancel() {}

protected:
    virtual void disposeSelf() { delete this; }

private:
    friend class BackgroundWorker;
    BackgroundJob* next_ = nullptr;  // the worker's queue link
};

// Posts a job to the player's shared background worker, made when none
// runs (set by player/storage/files).
inline FloorHook<bool(CorePlayer*, BackgroundJob*)> postToBackgroundWorker;

// Hands job to the player's shared worker, which owns it from then on;
// false when no worker could start (the caller keeps the job, disposes of
// it and reports the failure). Main thread, inside the player's entry.
inline bool postBackgroundJob(CorePlayer* player, BackgroundJob* job) {
    return postToBackgroundWorker && postToBackgroundWorker(player, job);
}

}  // namespace tuvo
