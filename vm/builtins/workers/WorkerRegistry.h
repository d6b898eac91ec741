// The process-wide registry of workers: ids, the table of live records, the
// states with their side effects, termination, and the end of all workers
// when the application ends. Every thread of the process may call it; the
// registry monitor guards the states, the live count, the closing flag and
// the thread table, the table monitor the record table. Lock order: the
// registry monitor, then the table monitor, then a record's isolate lock,
// then a wait queue's monitor.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "vm/builtins/AtomicRefObject.h"
#include "vm/core/Safepoint.h"

namespace tuvo {

class Toplevel;
class VMCore;
class WorkerIsolate;

class WorkerRegistry : public AtomicRefObject {
public:
    static WorkerRegistry* create() { return new WorkerRegistry(); }

    // A new record in state "new", made by make(registry, id, parentId)
    // (a WorkerIsolate or a subclass), entered in the table; null once the
    // registry is closing. Without a parent the record is the primordial
    // worker's.
    template <class Make>
    WorkerIsolate* createIsolate(WorkerIsolate* parent, Make make) {
        SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
        if (closing_)
            return nullptr;
        int32_t id = nextIdLocked();
        WorkerIsolate* record = make(this, id, parent ? parentIdOf(parent) : 0);
        enter(record, parent == nullptr);
        return record;
    }
    WorkerIsolate* createIsolate(WorkerIsolate* parent);

    // The record of a live worker id with a reference the caller releases,
    // or null.
    WorkerIsolate* findById(int32_t id);
    int32_t primordialId() const;
    int32_t liveCount();

    int32_t stateOf(WorkerIsolate* record);
    void setState(WorkerIsolate* record, int32_t state);
    // The state becomes `to` only while it is still `from` (a worker's own
    // thread moving on must not undo a termination that came between);
    // answers whether it changed.
    bool advanceState(WorkerIsolate* record, int32_t from, int32_t to);
    // The first act of a worker's thread: "starting", or, when the worker
    // was told to finish before its thread ran, its end ("terminated"
    // unless it has ended already); answers whether the thread runs.
    bool enterStarting(WorkerIsolate* record);

    // Starts the worker's thread (state "canstart"; "failed" when no
    // thread can be made). Answers whether it started.
    bool startThread(WorkerIsolate* record);
    // Tells a started worker to finish: true when it was told, false when
    // it was never started or has already gone. A worker that terminates
    // itself does not return: Error 1513 is thrown in its VM.
    bool terminate(int32_t id, Toplevel* caller);

    // The VM core of a worker: bound when it is made (the record counts the
    // core's reference), unbound before it goes.
    void bindWorkerCore(VMCore* core, WorkerIsolate* record);
    void unbindWorkerCore(WorkerIsolate* record);
    // The worker's thread is done: "terminated" unless it failed, its waits
    // woken, its mutexes freed, its core forgotten.
    void finishWorker(WorkerIsolate* record);

    // The application ends: no new workers; workers not yet running end at
    // once, running ones are told to finish.
    void shutDown();
    // Waits until every worker has ended and its thread is gone.
    void waitForAllWorkers();
    // Records of the live workers in a state, each with a reference the
    // caller releases, in table order.
    std::vector<WorkerIsolate*> recordsInState(int32_t state);

    // Error 1513 "Worker has terminated." in the calling VM.
    [[noreturn]] void raiseTerminated(Toplevel* toplevel);
    // An interrupted wait of Mutex or Condition ends here: the script
    // timeout when that is what interrupted the VM, else Error 1513.
    [[noreturn]] void raiseInterrupt(Toplevel* toplevel);

    // The safepoints of the workers' threads: a thread registers while it
    // runs script for a worker's VM; jobs run while the others stand.
    SafepointManager& safepoints() { return safepoints_; }

protected:
    WorkerRegistry() = default;
    ~WorkerRegistry() override;
    void destroy() override { delete this; }

private:
    static int32_t parentIdOf(WorkerIsolate* parent);
    int32_t nextIdLocked();
    void enter(WorkerIsolate* record, bool primordial);
    void removeFromTableLocked(int32_t id);
    static void* threadEntry(void* record);

    // Recursive: state changes call out to records, which may call back.
    std::recursive_mutex monitor_;
    std::condition_variable_any workerEnded_;
    std::recursive_mutex tableMonitor_;
    std::unordered_map<int32_t, WorkerIsolate*> table_;  // counted
    std::unordered_map<int32_t, pthread_t> threads_;
    int32_t nextId_ = 1;
    bool wrapped_ = false;
    int32_t primordialId_ = 0;
    int32_t liveCount_ = 0;
    bool closing_ = false;
    SafepointManager safepoints_;
};

}  // namespace tuvo
