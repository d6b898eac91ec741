/*
 * Carries a worker's cross-thread state through its life. The thread enters at threadMain, which
 * asks the registry whether it may run. Waits bracket themselves with enterBlockedOn and
 * leaveBlockedOn so that wakeForTermination, called from another thread, can find the queue to
 * wake. Properties, owned mutexes and the blocked-on queue each have their own lock, and values
 * taken out of the property map are deleted after its lock is dropped.
 */
#include "vm/builtins/workers/WorkerIsolate.h"

#include <algorithm>

#include "vm/builtins/workers/ChannelValue.h"
#include "vm/builtins/workers/MutexState.h"
#include "vm/builtins/workers/WaitQueue.h"
#include "vm/builtins/workers/WorkerRegistry.h"
#include "vm/core/CatchFrame.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"
#include "vm/core/Safepoint.h"

namespace tuvo {

WorkerIsolate::WorkerIsolate(WorkerRegistry* registry, int32_t id, int32_t parentId)
    : registry_(registry), id_(id), parentId_(parentId) {
    registry_->retain();
}

WorkerIsolate::~WorkerIsolate() {
    for (auto& [key, value] : properties_)
        delete value;
    for (MutexState* m : ownedMutexes_)
        m->release();
    registry_->release();
}

bool WorkerIsolate::isPrimordial() const { return registry_ && id_ == registry_->primordialId(); }

void WorkerIsolate::threadMain() {
    // The thread's own reference replaces the one its start took.
    AtomicRef<WorkerIsolate> self(this);
    release();
    if (registry_->enterStarting(this))
        run();
}

// Finished means terminated, failed, aborted or exception (6 to 9). A worker in finishing (5)
// still counts as not finished.
bool WorkerIsolate::isFinished() { return registry_->stateOf(this) > kWorkerFinishing; }

void WorkerIsolate::wakeForTermination() {
    std::unordered_map<std::string, ChannelValue*> dropped;
    {
        SafepointAwareGuard<std::mutex> hold(propertyLock_);
        // Swapping empties the map in one step, so the values are deleted without propertyLock_
        // held and readers find no property from here on.
        dropped.swap(properties_);
    }
    for (auto& [key, value] : dropped)
        delete value;
    // Held across the wake, so leaveBlockedOn cannot withdraw the queue while it is being woken.
    SafepointAwareGuard<std::recursive_mutex> hold(isolateLock_);
    if (blockedOn_)
        blockedOn_->wakeAllForTermination();
}

ChannelValue* WorkerIsolate::toChannelValue(Toplevel* toplevel, ScriptValue value) {
    return makeChannelValue(toplevel, value);
}

void WorkerIsolate::setSharedProperty(const uint8_t* key, uint32_t length, ChannelValue* value) {
    std::string name(reinterpret_cast<const char*>(key), length);
    ChannelValue* old = nullptr;
    {
        SafepointAwareGuard<std::mutex> hold(propertyLock_);
        auto it = properties_.find(name);
        if (it != properties_.end()) {
            // The old value is only unlinked here. Its deletion waits until the lock is gone, and
            // a null value ends as a plain removal.
            old = it->second;
            properties_.erase(it);
        }
        if (value)
            properties_.emplace(std::move(name), value);
    }
    delete old;
}

ScriptValue WorkerIsolate::getSharedProperty(const uint8_t* key, uint32_t length, Toplevel* reader) {
    std::string name(reinterpret_cast<const char*>(key), length);
    // The value is converted under the lock (another thread may replace
    // it meanwhile); a script error of the conversion leaves through the
    // lock guard.
    SafepointAwareGuard<std::mutex> hold(propertyLock_);
    auto it = properties_.find(name);
    if (it == properties_.end())
        return kUndefinedValue;
    return it->second->toValue(reader);
}

WaitQueue* WorkerIsolate::enterBlockedOn(WaitQueue* queue, std::unique_lock<std::mutex>& lock) {
    SafepointAwareGuard<std::recursive_mutex> hold(isolateLock_);
    WaitQueue* previous = blockedOn_;
    blockedOn_ = queue;
    // Isolate lock first, then the queue's monitor. On return the isolate lock is dropped but the
    // monitor stays held through lock, so the caller can test its condition and begin waiting
    // without a gap in which a wake is lost.
    safepointAwareLock(queue->monitor());
    lock = std::unique_lock<std::mutex>(queue->monitor(), std::adopt_lock);
    return previous;
}

// Pass back what enterBlockedOn answered, so that nested waits restore the outer queue. The
// isolate lock comes before a queue's monitor in the lock order, so the monitor must be free by
// now.
void WorkerIsolate::leaveBlockedOn(WaitQueue* previous) {
    SafepointAwareGuard<std::recursive_mutex> hold(isolateLock_);
    blockedOn_ = previous;
}

void WorkerIsolate::noteMutexOwned(MutexState* mutex) {
    mutex->retain();
    SafepointAwareGuard<std::mutex> hold(ownedLock_);
    ownedMutexes_.push_back(mutex);
}

void WorkerIsolate::noteMutexReleased(MutexState* mutex) {
    {
        SafepointAwareGuard<std::mutex> hold(ownedLock_);
        auto it = std::find(ownedMutexes_.begin(), ownedMutexes_.end(), mutex);
        // Without an entry there is no reference to give back, so a second call for the same
        // ownership does nothing.
        if (it == ownedMutexes_.end())
            return;
        ownedMutexes_.erase(it);
    }
    // The caller holds the mutex's monitor and a reference of its own (a
    // script object or a waiter), so this is never the last one.
    mutex->release();
}

void WorkerIsolate::releaseOwnedMutexes() {
    std::vector<MutexState*> owned;
    {
        SafepointAwareGuard<std::mutex> hold(ownedLock_);
        // Works on a copy because noteMutexReleased takes ownedLock_, which is not recursive, and
        // erases from this vector. The extra reference keeps each mutex alive even if its list
        // entry is released during the loop.
        owned = ownedMutexes_;
        for (MutexState* m : owned)
            m->retain();
    }
    for (MutexState* m : owned) {
        m->releaseIfOwnedBy(this);
        m->release();
    }
}

}  // namespace tuvo
