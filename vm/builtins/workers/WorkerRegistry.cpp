/*
 * Drives workers from creation to the join of their threads, with setState as the place where a
 * state change gets its side effects. A record goes from createIsolate to startThread, then its
 * own thread passes enterStarting and ends in finishWorker, while terminate or shutDown may step
 * in from another thread at any point between. The live count rises in enter and falls when a
 * worker ends, and waitForAllWorkers sleeps until it reaches zero. The table, a bound core and a
 * starting thread each hold a counted reference to the record.
 */
#include "vm/builtins/workers/WorkerRegistry.h"

#include <atomic>
#include <cstdio>

#include "vm/builtins/workers/WorkerIsolate.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"
#include "vm/core/Safepoint.h"

namespace tuvo {

namespace {
// A worker thread's stack.
constexpr size_t kWorkerStackBytes = 2u << 20;
// Shared by all registries of the process. It numbers thread names from 1 and is unrelated to
// worker ids.
std::atomic<int32_t> gThreadCounter{0};
}  // namespace

WorkerRegistry::~WorkerRegistry() {
    for (auto& [id, record] : table_)
        record->release();
    // waitForAllWorkers empties this map, so a thread still listed was never joined. Detaching
    // lets the system reclaim it when it ends.
    for (auto& [id, thread] : threads_)
        pthread_detach(thread);
}

WorkerIsolate* WorkerRegistry::createIsolate(WorkerIsolate* parent) {
    return createIsolate(parent, [](WorkerRegistry* r, int32_t id, int32_t parentId) {
        return new WorkerIsolate(r, id, parentId);
    });
}

// Kept out of the header, where WorkerIsolate is only declared and the createIsolate template
// could not call id().
int32_t WorkerRegistry::parentIdOf(WorkerIsolate* parent) { return parent->id(); }

// Ids run from 1 to 2147483646, and 0 stays free to mean "no parent". Until the first wrap an id
// cannot be in use, so no lookup is needed. When nextId_ reaches 2147483647 it restarts at 1, and
// from then on ids still in the table are skipped: with 1 and 2 taken, the answer is 3.
int32_t WorkerRegistry::nextIdLocked() {
    constexpr int32_t kLast = 2147483647;
    if (!wrapped_) {
        if (nextId_ < kLast)
            return nextId_++;
        wrapped_ = true;
        nextId_ = 1;
    }
    SafepointAwareGuard<std::recursive_mutex> hold(tableMonitor_);
    for (;;) {
        int32_t id = nextId_;
        nextId_ = nextId_ == kLast - 1 ? 1 : nextId_ + 1;
        if (!table_.count(id))
            return id;
    }
}

void WorkerRegistry::enter(WorkerIsolate* record, bool primordial) {
    // Under the registry monitor (createIsolate).
    SafepointAwareGuard<std::recursive_mutex> hold(tableMonitor_);
    // The table's own reference, given back when the record leaves the table.
    record->retain();
    table_[record->id()] = record;
    ++liveCount_;
    if (primordial)
        primordialId_ = record->id();
}

WorkerIsolate* WorkerRegistry::findById(int32_t id) {
    SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
    SafepointAwareGuard<std::recursive_mutex> table(tableMonitor_);
    auto it = table_.find(id);
    if (it == table_.end())
        return nullptr;
    // Retained before the monitors are dropped, as a removal right after could otherwise release
    // the last reference.
    it->second->retain();
    return it->second;
}

int32_t WorkerRegistry::primordialId() const {
    SafepointAwareGuard<std::recursive_mutex> hold(const_cast<std::recursive_mutex&>(monitor_));
    return primordialId_;
}

int32_t WorkerRegistry::liveCount() {
    SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
    return liveCount_;
}

int32_t WorkerRegistry::stateOf(WorkerIsolate* record) {
    SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
    return record->state_;
}

// Terminated, failed and exception each lower the live count without looking at the old state.
// Callers must therefore check that the worker has not ended yet, or waitForAllWorkers would
// return too early. Aborted leaves the count alone.
void WorkerRegistry::setState(WorkerIsolate* record, int32_t state) {
    SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
    int32_t old = record->state_;
    record->state_ = state;
    switch (state) {
    case kWorkerFinishing:
        if (old != kWorkerFinishing) {
            record->interrupted_.store(true, std::memory_order_seq_cst);
            record->requestStop();
        }
        break;
    case kWorkerTerminated:
        record->interrupted_.store(true, std::memory_order_seq_cst);
        --liveCount_;
        workerEnded_.notify_all();
        break;
    case kWorkerFailed:
        --liveCount_;
        workerEnded_.notify_all();
        break;
    case kWorkerException:
        record->interrupted_.store(true, std::memory_order_seq_cst);
        record->requestStop();
        --liveCount_;
        workerEnded_.notify_all();
        break;
    default:
        break;
    }
    record->stateChanged(state);
}

// A thread moving from starting to running, for example, gets false if terminate has set finishing
// in the meantime, and the finishing state stands.
bool WorkerRegistry::advanceState(WorkerIsolate* record, int32_t from, int32_t to) {
    SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
    if (record->state_ != from)
        return false;
    setState(record, to);
    return true;
}

bool WorkerRegistry::enterStarting(WorkerIsolate* record) {
    // startThread holds this monitor until it has set "canstart", so a new thread that gets here
    // early waits and does not see the state before it.
    SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
    int32_t state = record->state_;
    if (state == kWorkerCanStart && !record->interrupted()) {
        setState(record, kWorkerStarting);
        return true;
    }
    // Ended once only: the live count falls with the first end.
    if (state != kWorkerTerminated && state != kWorkerFailed && state != kWorkerException)
        setState(record, kWorkerTerminated);
    return false;
}

void* WorkerRegistry::threadEntry(void* record) {
    static_cast<WorkerIsolate*>(record)->threadMain();
    return nullptr;
}

bool WorkerRegistry::startThread(WorkerIsolate* record) {
    SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
    record->retain();  // the thread's, released by threadMain
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
    pthread_t thread;
    bool started = pthread_create(&thread, &attributes, &WorkerRegistry::threadEntry, record) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        // No thread will run threadMain, so its reference is given back here.
        record->release();
        setState(record, kWorkerFailed);
        return false;
    }
    // Sixteen bytes is the Linux limit for a thread name, terminator included. "Thread-" leaves
    // room for eight digits, and snprintf cuts off more.
    char name[16];
    std::snprintf(name, sizeof name, "Thread-%d", int(gThreadCounter.fetch_add(1) + 1));
    pthread_setname_np(thread, name);
    threads_[record->id()] = thread;
    setState(record, kWorkerCanStart);
    return true;
}

void WorkerRegistry::removeFromTableLocked(int32_t id) {
    SafepointAwareGuard<std::recursive_mutex> hold(tableMonitor_);
    auto it = table_.find(id);
    if (it == table_.end())
        return;
    // Children become parentless, so a later worker that gets this id after a wrap does not
    // inherit them.
    for (auto& [otherId, other] : table_)
        if (other->parentId() == id)
            other->setParentId(0);
    WorkerIsolate* record = it->second;
    table_.erase(it);
    record->release();
}

bool WorkerRegistry::terminate(int32_t id, Toplevel* caller) {
    safepointAwareLock(monitor_);
    std::unique_lock<std::recursive_mutex> hold(monitor_, std::adopt_lock);
    WorkerIsolate* found = nullptr;
    {
        SafepointAwareGuard<std::recursive_mutex> table(tableMonitor_);
        auto it = table_.find(id);
        if (it == table_.end())
            return false;
        found = it->second;
    }
    // Keeps the record alive past removeFromTableLocked, which drops the table's reference.
    AtomicRef<WorkerIsolate> record(found);
    int32_t state = found->state_;
    if (state >= kWorkerCanStart && state <= kWorkerRunning && !found->interrupted())
        setState(found, kWorkerFinishing);
    // Read again because setState may have moved it. A "canstart" worker (2) is now finishing (5),
    // so it leaves the table and goes on to the wake below. A "new" one (1) stays in the table and
    // the answer is false.
    state = found->state_;
    if (state > kWorkerCanStart)
        removeFromTableLocked(id);
    if (state < kWorkerStarting || state > kWorkerFinishing) {
        // Terminated before its thread ran: the thread sees the flag and ends.
        return false;
    }
    VMCore* core = found->core();
    if (caller && core == caller->core()) {
        // raiseTerminated does not return, so the monitor is let go by hand first. The caller is
        // running, not waiting, and needs no wake.
        hold.unlock();
        raiseTerminated(caller);
    }
    if (core)
        core->requestInterrupt(kInterruptTermination);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    // Comes after the interrupted flag is set: a thread about to wait either has its queue
    // recorded and is woken, or can see the flag once it holds the isolate lock.
    found->wakeForTermination();
    return true;
}

void WorkerRegistry::bindWorkerCore(VMCore* core, WorkerIsolate* record) {
    SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
    record->retain();  // the core's
    record->core_.store(core, std::memory_order_release);
    // A second copy of the pointer, because finishWorker clears core_. unbindWorkerCore can still
    // find the core through this one and release its reference.
    record->boundCore_ = core;
    core->setWorkerRecord(record);
}

void WorkerRegistry::unbindWorkerCore(WorkerIsolate* record) {
    SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
    VMCore* core = record->boundCore_;
    // A repeated call, or a core since bound to another record, ends here, so the reference is
    // released once.
    if (!core || core->workerRecord() != record)
        return;
    record->boundCore_ = nullptr;
    core->setWorkerRecord(nullptr);
    // Termination reads the core under this monitor: it never reaches one
    // that is going away.
    record->core_.store(nullptr, std::memory_order_release);
    record->release();
}

void WorkerRegistry::finishWorker(WorkerIsolate* record) {
    {
        SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
        int32_t state = record->state_;
        if (state != kWorkerFailed && state != kWorkerException && state != kWorkerTerminated)
            setState(record, kWorkerTerminated);
    }
    // Runs without the registry monitor, after the state is final. The live count may already have
    // let waitForAllWorkers past its wait, but its join still covers this work.
    record->wakeForTermination();
    record->releaseOwnedMutexes();
    SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
    record->core_.store(nullptr, std::memory_order_release);
}

void WorkerRegistry::shutDown() {
    SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
    closing_ = true;
    // A counted copy, since setState calls out to records that may call back and change the table
    // during the walk.
    std::vector<WorkerIsolate*> records;
    {
        SafepointAwareGuard<std::recursive_mutex> table(tableMonitor_);
        for (auto& [id, record] : table_) {
            record->retain();
            records.push_back(record);
        }
    }
    for (WorkerIsolate* record : records) {
        if (record->interrupted())
            continue;
        int32_t state = record->state_;
        // A thread already created but not yet in enterStarting finds "terminated" there and does
        // not lower the count again.
        if (state <= kWorkerCanStart) {
            setState(record, kWorkerTerminated);
        } else if (state <= kWorkerTerminated) {
            if (VMCore* core = record->core())
                core->requestInterrupt(kInterruptTermination);
            if (!record->interrupted())
                setState(record, kWorkerFinishing);
        }
    }
    for (WorkerIsolate* record : records) {
        record->wakeForTermination();
        record->release();
    }
}

void WorkerRegistry::waitForAllWorkers() {
    std::unordered_map<int32_t, pthread_t> threads;
    std::vector<WorkerIsolate*> records;
    {
        safepointAwareLock(monitor_);
        std::unique_lock<std::recursive_mutex> hold(monitor_, std::adopt_lock);
        {
            SafepointStand stand;
            // The wait gives up one level of the recursive monitor, so the caller must not hold it
            // already, or no worker could ever report its end. Records never started count too;
            // shutDown is what ends those.
            workerEnded_.wait(hold, [this] { return liveCount_ <= 0; });
        }
        SafepointAwareGuard<std::recursive_mutex> table(tableMonitor_);
        for (auto& [id, record] : table_)
            records.push_back(record);
        table_.clear();
        threads.swap(threads_);
    }
    for (WorkerIsolate* record : records)
        record->release();
    // Joined with the monitors free, because an ending thread still takes the registry monitor in
    // finishWorker.
    for (auto& [id, thread] : threads)
        pthread_join(thread, nullptr);
}

std::vector<WorkerIsolate*> WorkerRegistry::recordsInState(int32_t state) {
    std::vector<WorkerIsolate*> out;
    SafepointAwareGuard<std::recursive_mutex> hold(monitor_);
    SafepointAwareGuard<std::recursive_mutex> table(tableMonitor_);
    for (auto& [id, record] : table_) {
        if (record->state_ == state) {
            record->retain();
            out.push_back(record);
        }
    }
    return out;
}

void WorkerRegistry::raiseTerminated(Toplevel* toplevel) { toplevel->raiseError(kErrorWorkerTerminated); }

void WorkerRegistry::raiseInterrupt(Toplevel* toplevel) {
    VMCore* core = toplevel->core();
    // A timeout is handed to the core first. If that call comes back, the terminated error ends
    // the wait instead.
    if (core->interruptReason() == kInterruptTimeout)
        core->handleInterrupt(toplevel, VMCore::InterruptDelivery::Deliver);
    raiseTerminated(toplevel);
}

}  // namespace tuvo
