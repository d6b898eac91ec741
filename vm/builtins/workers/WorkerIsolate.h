// A worker's record at the VM level: what outlives the worker's VM and is
// reached from every thread. It holds the worker's id and parent, its
// state (written only by the registry, under the registry's monitor), the
// interrupted flag that ends its waits, the queue it is blocked on, its
// shared properties, and the mutexes its thread owns (released when the
// worker ends, so that nobody waits for a dead owner). The player's record
// (WorkerInstance) derives from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vm/builtins/AtomicRefObject.h"
#include "vm/core/ScriptValue.h"

namespace tuvo {

class ChannelValue;
class MutexState;
class Toplevel;
class VMCore;
class WaitQueue;
class WorkerRegistry;

// Worker states; only the registry changes them.
enum WorkerState : int32_t {
    kWorkerNone = 0,
    kWorkerNew = 1,
    kWorkerCanStart = 2,
    kWorkerStarting = 3,
    kWorkerRunning = 4,
    kWorkerFinishing = 5,
    kWorkerTerminated = 6,
    kWorkerFailed = 7,
    kWorkerAborted = 8,
    kWorkerException = 9,
};

class WorkerIsolate : public AtomicRefObject {
public:
    WorkerIsolate(WorkerRegistry* registry, int32_t id, int32_t parentId);

    int32_t id() const { return id_; }
    int32_t parentId() const { return parentId_.load(std::memory_order_acquire); }
    void setParentId(int32_t id) { parentId_.store(id, std::memory_order_release); }
    WorkerRegistry* registry() const { return registry_; }
    // The application's own worker (the one made without a parent).
    bool isPrimordial() const;
    // The worker's VM while it exists.
    VMCore* core() const { return core_.load(std::memory_order_acquire); }
    bool interrupted() const { return interrupted_.load(std::memory_order_seq_cst); }

    // ---- the worker's thread ----
    // First code on the worker's thread (the registry's thread start takes
    // a reference for it, which this releases).
    void threadMain();
    // The work of the thread; the VM level has none.
    virtual void run() {}

    // ---- operations the player's record refines ----
    // Whether the worker has ended (state above finishing).
    virtual bool isFinished();
    // Stops the worker's run loop (nothing at the VM level).
    virtual void requestStop() {}
    // Told of every state change, under the registry's monitor.
    virtual void stateChanged(int32_t state) { (void)state; }
    // Removes every shared property and ends every wait of the worker.
    virtual void wakeForTermination();
    // A value of the sending VM as it travels to another worker (null:
    // undefined); the player's record adds channels and workers.
    virtual ChannelValue* toChannelValue(Toplevel* toplevel, ScriptValue value);

    // ---- shared properties ----
    // Stores value (taking it over) under the key; null removes the key.
    void setSharedProperty(const uint8_t* key, uint32_t length, ChannelValue* value);
    // The value under the key in the reader's VM, undefined when absent.
    ScriptValue getSharedProperty(const uint8_t* key, uint32_t length, Toplevel* reader);

    // ---- waits ----
    // Records queue as the one the worker's thread is blocked on and locks
    // its monitor into lock (the isolate lock is held meanwhile, so
    // termination either sees the queue or finds the flag set before the
    // wait starts); answers the queue recorded before.
    WaitQueue* enterBlockedOn(WaitQueue* queue, std::unique_lock<std::mutex>& lock);
    void leaveBlockedOn(WaitQueue* previous);

    // ---- mutexes owned by the worker's thread ----
    void noteMutexOwned(MutexState* mutex);
    void noteMutexReleased(MutexState* mutex);
    // Frees every mutex the worker still owns (its thread is ending).
    void releaseOwnedMutexes();

protected:
    ~WorkerIsolate() override;
    void destroy() override { delete this; }

private:
    friend class WorkerRegistry;

    WorkerRegistry* registry_;  // counted
    const int32_t id_;
    std::atomic<int32_t> parentId_;
    std::atomic<VMCore*> core_{nullptr};  // forgotten when the worker ends
    VMCore* boundCore_ = nullptr;         // under the registry's monitor
    std::atomic<bool> interrupted_{false};
    int32_t state_ = kWorkerNew;  // under the registry's monitor

    std::recursive_mutex isolateLock_;  // blocked-on queue
    WaitQueue* blockedOn_ = nullptr;

    std::mutex propertyLock_;
    std::unordered_map<std::string, ChannelValue*> properties_;

    std::mutex ownedLock_;
    std::vector<MutexState*> ownedMutexes_;  // counted
};

}  // namespace tuvo
