/*
 * Keeps waiting threads in a linked list of nodes that live on their own stacks, with one
 * condition variable for them all. A signal marks nodes and wakes everybody; each thread then
 * checks its own mark and sleeps again without one. The QueueWaiter constructor locks the monitor
 * and appends its node, wait sleeps, and the destructor unlinks, so list and marks change under
 * the monitor.
 */
#include "vm/builtins/workers/WaitQueue.h"

#include <chrono>

#include "vm/builtins/workers/WorkerIsolate.h"
#include "vm/core/VMCore.h"
#include "vm/core/Safepoint.h"

namespace tuvo {

void WaitQueue::append(Node* node) {
    node->next = nullptr;
    if (tail_)
        tail_->next = node;
    else
        head_ = node;
    tail_ = node;
}

void WaitQueue::unlink(Node* node) {
    Node* previous = nullptr;
    for (Node* n = head_; n; previous = n, n = n->next) {
        if (n != node)
            continue;
        // A waiter may leave from the middle, for instance on a timeout. When the last node
        // leaves, the tail steps back, or the next append would write to a dead stack node.
        if (previous)
            previous->next = n->next;
        else
            head_ = n->next;
        if (tail_ == n)
            tail_ = previous;
        return;
    }
}

void WaitQueue::signalLocked() {
    for (Node* n = head_; n; n = n->next) {
        // Skipping nodes already marked lets two signals in a row reach two threads, even if the
        // first has not run yet.
        if (n->inWait && !n->signalled) {
            n->signalled = true;
            // notify_one could wake a thread whose node is not marked, which would go back to
            // sleep while the marked one slept on.
            cond_.notify_all();
            return;
        }
    }
}

void WaitQueue::broadcastLocked() {
    bool any = false;
    for (Node* n = head_; n; n = n->next) {
        if (n->inWait) {
            n->signalled = true;
            any = true;
        }
    }
    if (any)
        cond_.notify_all();
}

void WaitQueue::signal() {
    SafepointAwareGuard<std::mutex> hold(monitor_);
    signalLocked();
}

void WaitQueue::broadcast() {
    SafepointAwareGuard<std::mutex> hold(monitor_);
    broadcastLocked();
}

void WaitQueue::wakeAllForTermination() {
    SafepointAwareGuard<std::mutex> hold(monitor_);
    // Marks no node: the woken threads test shouldStop again, and those not concerned keep
    // waiting.
    cond_.notify_all();
}

QueueWaiter::QueueWaiter(WaitQueue& queue, WorkerIsolate* record, VMCore* core)
    : queue_(queue), record_(record), core_(core) {
    if (record_) {
        previousBlockedOn_ = record_->enterBlockedOn(&queue_, lock_);
    } else {
        safepointAwareLock(queue_.monitor_);
        // The monitor is already locked at this point; adopt_lock takes it over without locking it
        // a second time.
        lock_ = std::unique_lock<std::mutex>(queue_.monitor_, std::adopt_lock);
    }
    queue_.append(&node_);
}

QueueWaiter::~QueueWaiter() {
    // Must come before the unlock, as the list is guarded by the monitor and the node dies with
    // this object.
    queue_.unlink(&node_);
    lock_.unlock();
    if (record_)
        record_->leaveBlockedOn(previousBlockedOn_);
}

bool QueueWaiter::shouldStop() const {
    return (record_ && record_->interrupted()) || (core_ && core_->interruptReason() == kInterruptTimeout);
}

void QueueWaiter::wait(int64_t milliseconds) {
    if (shouldStop()) {
        interrupted = true;
        return;
    }
    using Clock = std::chrono::steady_clock;
    // Fixed once, so wakes without a mark do not lengthen the wait. It is not used when there is
    // no limit.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    node_.inWait = true;
    node_.signalled = false;
    queue_.waiting_.fetch_add(1, std::memory_order_seq_cst);
    // Blocked, this thread is no job's concern; it runs again (after any
    // job in progress) before it goes back to script.
    SafepointStand stand;
    for (;;) {
        // Tested before the interrupt and the deadline, so a signal that arrives together with
        // either counts as a signal.
        if (node_.signalled)
            break;
        if (shouldStop()) {
            interrupted = true;
            break;
        }
        if (milliseconds < 0) {
            queue_.cond_.wait(lock_);
        } else {
            if (Clock::now() >= deadline) {
                timedOut = true;
                break;
            }
            queue_.cond_.wait_until(lock_, deadline);
        }
    }
    node_.inWait = false;
    node_.signalled = false;
    queue_.waiting_.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace tuvo
