/*
 * Implements a recursive lock on top of the wait queue, whose monitor is held just while the
 * fields are read or changed, not while script owns the mutex. A recursion count of 0 means free.
 * lock and reacquire go through acquire, which admits the head of the queue; a full release clears
 * the owner and broadcasts so that the head tries again. Each change of owning worker is also
 * noted in that worker's record.
 */
#include "vm/builtins/workers/MutexState.h"

#include "vm/builtins/workers/WorkerIsolate.h"
#include "vm/builtins/workers/WorkerRegistry.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"
#include "vm/core/Safepoint.h"

namespace tuvo {

bool MutexState::acquire(QueueWaiter& waiter, WorkerIsolate* record, uint64_t recursion) {
    for (;;) {
        // Both tests are needed: a release wakes all the waiters, and those not at the head must
        // sleep again to keep the order of arrival.
        if (waiter.atHead() && recursion_ == 0) {
            owner_ = std::this_thread::get_id();
            ownerRecord_ = record;
            recursion_ = recursion;
            if (record)
                record->noteMutexOwned(this);
            return true;
        }
        waiter.wait(-1);
        if (waiter.interrupted)
            return false;
    }
}

void MutexState::lock(Toplevel* caller) {
    VMCore* core = caller->core();
    WorkerIsolate* record = core->workerRecord();
    if (!record)
        return;
    bool taken;
    {
        QueueWaiter waiter(queue_, record, core);
        // An owner locking again must be handled before acquire, where it would wait for a release
        // that it alone can make.
        if (recursion_ != 0 && owner_ == std::this_thread::get_id()) {
            ++recursion_;
            return;
        }
        taken = acquire(waiter, record, 1);
    }
    // Raised after the waiter's scope has closed, so the thread has left the queue and the monitor
    // is unlocked.
    if (!taken)
        record->registry()->raiseInterrupt(caller);
}

bool MutexState::tryLock(Toplevel* caller) {
    WorkerIsolate* record = caller->core()->workerRecord();
    SafepointAwareGuard<std::mutex> hold(queue_.monitor());
    if (queue_.waiting() > 0)
        return false;
    if (recursion_ != 0) {
        if (owner_ != std::this_thread::get_id())
            return false;
        ++recursion_;
        return true;
    }
    owner_ = std::this_thread::get_id();
    ownerRecord_ = record;
    recursion_ = 1;
    if (record)
        record->noteMutexOwned(this);
    return true;
}

void MutexState::releaseLocked() {
    // Copied before the fields are cleared, as the record is told last. The caller holds the
    // monitor.
    WorkerIsolate* record = ownerRecord_;
    owner_ = std::thread::id();
    ownerRecord_ = nullptr;
    recursion_ = 0;
    if (record)
        record->noteMutexReleased(this);
    queue_.broadcastLocked();
}

bool MutexState::unlock() {
    SafepointAwareGuard<std::mutex> hold(queue_.monitor());
    if (recursion_ == 0 || owner_ != std::this_thread::get_id())
        return false;
    if (--recursion_ == 0)
        releaseLocked();
    return true;
}

bool MutexState::ownedByCurrentThread() {
    SafepointAwareGuard<std::mutex> hold(queue_.monitor());
    return recursion_ != 0 && owner_ == std::this_thread::get_id();
}

// The caller must own the mutex, as the owner is not tested here. A mutex locked twice answers 2,
// and passing that to reacquire means two unlocks are again needed.
uint64_t MutexState::releaseForWait() {
    SafepointAwareGuard<std::mutex> hold(queue_.monitor());
    uint64_t saved = recursion_;
    if (saved != 0)
        releaseLocked();
    return saved;
}

void MutexState::reacquire(Toplevel* caller, uint64_t recursion) {
    VMCore* core = caller->core();
    WorkerIsolate* record = core->workerRecord();
    bool taken;
    {
        QueueWaiter waiter(queue_, record, core);
        // A count of 0 would leave the mutex marked free although acquire succeeded, so it is
        // raised to 1.
        taken = acquire(waiter, record, recursion ? recursion : 1);
    }
    if (!taken)
        record->registry()->raiseInterrupt(caller);
}

void MutexState::releaseIfOwnedBy(WorkerIsolate* record) {
    SafepointAwareGuard<std::mutex> hold(queue_.monitor());
    // Compares the worker's record, not the thread, and drops the whole recursion count at once.
    if (recursion_ != 0 && ownerRecord_ == record)
        releaseLocked();
}

}  // namespace tuvo
