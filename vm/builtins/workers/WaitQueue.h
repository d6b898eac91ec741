// The one primitive every blocking wait of worker code goes through (a
// mutex lock, a condition wait, a channel send or receive): a monitor with
// a FIFO list of the threads waiting on it. A wait ends when the queue
// signals it, when its worker is terminated (the record's interrupted
// flag), when its VM's script timeout fires, or at its deadline.
//
// Signals go to waiters in the order they arrived: signal marks the oldest
// waiter that has not been signalled yet, broadcast marks them all. A
// waiter that wakes without a mark (a wake meant for a terminated worker,
// or a spurious one) waits again, so a wait never ends for nothing and a
// signal is never lost to the wrong thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tuvo {

class VMCore;
class WorkerIsolate;

class WaitQueue {
public:
    WaitQueue() = default;
    WaitQueue(const WaitQueue&) = delete;
    WaitQueue& operator=(const WaitQueue&) = delete;

    // Wakes the oldest thread inside a wait (none: nothing happens).
    void signal();
    // Wakes every thread inside a wait.
    void broadcast();
    // The same, for a caller that holds the monitor (a QueueWaiter's
    // owner, or a holder of monitorLock()).
    void signalLocked();
    void broadcastLocked();
    // Makes every thread waiting here look at its worker's interrupted
    // flag and its VM's timeout again (called when a worker is terminated
    // or a script timeout fires).
    void wakeAllForTermination();

    // Threads inside a wait now.
    int32_t waiting() const { return waiting_.load(std::memory_order_seq_cst); }
    std::mutex& monitor() { return monitor_; }

private:
    friend class QueueWaiter;
    struct Node {
        Node* next = nullptr;
        bool inWait = false;
        bool signalled = false;
    };
    void append(Node* node);
    void unlink(Node* node);

    std::mutex monitor_;
    std::condition_variable cond_;
    std::atomic<int32_t> waiting_{0};
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
};

// One blocking operation on a queue, on the waiting thread's stack: it
// records the queue as the worker's blocked-on queue (so termination can
// wake it), locks the monitor and joins the list; destruction leaves the
// list, unlocks and clears the blocked-on queue. The monitor stays locked
// for the waiter's life except inside wait.
class QueueWaiter {
public:
    // record may be null (a VM without a worker: only its timeout ends
    // waits early); core is the waiting VM's.
    QueueWaiter(WaitQueue& queue, WorkerIsolate* record, VMCore* core);
    ~QueueWaiter();
    QueueWaiter(const QueueWaiter&) = delete;
    QueueWaiter& operator=(const QueueWaiter&) = delete;

    // Waits for a signal; milliseconds -1 waits without limit. Sets
    // interrupted (the worker was terminated or its script timed out) or
    // timedOut when the wait ended for those reasons.
    void wait(int64_t milliseconds);
    // Whether this waiter is the oldest in the queue's list.
    bool atHead() const { return queue_.head_ == &node_; }
    WaitQueue& queue() const { return queue_; }

    bool interrupted = false;
    bool timedOut = false;

private:
    bool shouldStop() const;

    WaitQueue& queue_;
    WorkerIsolate* record_;
    VMCore* core_;
    WaitQueue* previousBlockedOn_ = nullptr;
    std::unique_lock<std::mutex> lock_;
    WaitQueue::Node node_;
};

}  // namespace tuvo
