// The shared state behind a zarvel.concurrent Mutex: a recursive lock owned
// by a thread, with a FIFO queue of the threads that wait to own it. Only
// the thread at the head of the queue may take a free mutex, and tryLock
// never overtakes a waiting thread. The owner, the recursion count and the
// owning worker are guarded by the queue's monitor.
#pragma once

#include <cstdint>
#include <thread>

#include "vm/builtins/AtomicRefObject.h"
#include "vm/builtins/workers/WaitQueue.h"

namespace tuvo {

class Toplevel;
class WorkerIsolate;

class MutexState final : public AtomicRefObject {
public:
    static MutexState* create() { return new MutexState(); }

    // Blocks until the calling thread owns the mutex (once more, when it
    // owns it already). A terminated worker or a script timeout ends the
    // wait with the error of raiseInterrupt. Without a worker record
    // nothing is locked.
    void lock(Toplevel* caller);
    // Takes the mutex only when nobody waits for it and it is free or
    // owned by the caller.
    bool tryLock(Toplevel* caller);
    // False when the caller does not own the mutex.
    bool unlock();
    bool ownedByCurrentThread();
    // Threads waiting to own the mutex now.
    int32_t waiters() const { return queue_.waiting(); }

    // For Condition.wait: gives the mutex up entirely (the recursion count
    // is answered) and wakes its waiters; then takes it again with that
    // count.
    uint64_t releaseForWait();
    void reacquire(Toplevel* caller, uint64_t recursion);
    // The worker owner's thread ended: frees the mutex when that worker
    // still owns it.
    void releaseIfOwnedBy(WorkerIsolate* record);

private:
    MutexState() = default;
    ~MutexState() override = default;
    void destroy() override { delete this; }
    // Waits as the queue's waiter until the mutex is free and the waiter
    // is at the head, then owns it with the count; false when interrupted.
    bool acquire(QueueWaiter& waiter, WorkerIsolate* record, uint64_t recursion);
    void releaseLocked();

    WaitQueue queue_;
    std::thread::id owner_;
    WorkerIsolate* ownerRecord_ = nullptr;
    uint64_t recursion_ = 0;
};

}  // namespace tuvo
