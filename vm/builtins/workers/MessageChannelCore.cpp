/*
 * Moves converted script values from a sending VM to a receiving one through a deque guarded by
 * the wait queue's monitor. send converts before it takes the monitor, queues the result and
 * broadcasts; receive takes the oldest entry, broadcasts so that senders check for room again, and
 * converts it after letting the monitor go. Both sleep through a QueueWaiter and retest their
 * condition after a wake, since one broadcast serves senders and receivers alike. close refuses
 * further sends but leaves queued values to be received.
 */
#include "vm/builtins/workers/MessageChannelCore.h"

#include <algorithm>

#include "vm/builtins/workers/ChannelValue.h"
#include "vm/builtins/workers/WorkerIsolate.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"
#include "vm/core/Safepoint.h"

namespace tuvo {

MessageChannelCore::~MessageChannelCore() {
    // Values that were not received still belong to the channel; deleting a null entry does
    // nothing.
    for (ChannelValue* v : values_)
        delete v;
}

void MessageChannelCore::announceStateLocked(int32_t state) {
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it)
        (*it)->channelStateChanged(state);
}

bool MessageChannelCore::send(Toplevel* sender, ScriptValue value, int32_t limit) {
    VMCore* core = sender->core();
    WorkerIsolate* record = core->workerRecord();
    // Converted before the monitor is taken: the conversion may run script
    // (writeExternal), which must not find the channel locked. Its script
    // error goes to the caller with nothing queued.
    ChannelValue* converted = record ? record->toChannelValue(sender, value) : makeChannelValue(sender, value);
    QueueWaiter waiter(queue_, record, core);
    // Waits while more than room values are queued on an open channel;
    // false when the wait was interrupted.
    auto waitForRoom = [&](size_t room) {
        while (values_.size() > room && state_ == kChannelOpen) {
            waiter.wait(-1);
            if (waiter.interrupted)
                return false;
        }
        return true;
    };
    // With limit 3 the wait lasts while more than 2 values are queued, so this one becomes at most
    // the third. The state is tested again because waitForRoom also returns true when the channel
    // stops being open. The converted value is still owned here, so it is deleted.
    if ((limit > 0 && !waitForRoom(size_t(limit) - 1)) || state_ != kChannelOpen) {
        delete converted;
        return false;
    }
    values_.push_back(converted);
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it)
        (*it)->channelMessageArrived();
    queue_.broadcastLocked();
    if (limit != 0)
        return true;
    // A close during this wait gives false, yet the value stays queued and can still be received.
    return waitForRoom(0) && state_ == kChannelOpen;
}

ScriptValue MessageChannelCore::receive(Toplevel* receiver, bool block) {
    VMCore* core = receiver->core();
    ChannelValue* taken = nullptr;
    {
        QueueWaiter waiter(queue_, core->workerRecord(), core);
        while (values_.empty()) {
            if (!block || state_ != kChannelOpen)
                return kUndefinedValue;
            waiter.wait(-1);
            if (waiter.interrupted)
                return kUndefinedValue;
        }
        taken = values_.front();
        values_.pop_front();
        // Closed with two values queued, the channel stays closing after the first receive; the
        // second empties the queue and announces closed.
        if (state_ == kChannelClosing && values_.empty()) {
            state_ = kChannelClosed;
            announceStateLocked(kChannelClosed);
        }
        // Wakes senders waiting for room.
        queue_.broadcastLocked();
    }
    // The monitor is free from here on, so the conversion does not hold up other users of the
    // channel.
    if (!taken)
        return kUndefinedValue;
    struct Free {
        ChannelValue* v;
        ~Free() { delete v; }
    } free{taken};
    return taken->toValue(receiver);
}

void MessageChannelCore::close() {
    SafepointAwareGuard<std::mutex> hold(queue_.monitor());
    if (state_ == kChannelOpen) {
        state_ = values_.empty() ? kChannelClosed : kChannelClosing;
        announceStateLocked(state_);
    }
    queue_.broadcastLocked();
}

int32_t MessageChannelCore::state() {
    SafepointAwareGuard<std::mutex> hold(queue_.monitor());
    return state_;
}

bool MessageChannelCore::messageAvailable() {
    SafepointAwareGuard<std::mutex> hold(queue_.monitor());
    return !values_.empty();
}

uint32_t MessageChannelCore::queuedCount() {
    SafepointAwareGuard<std::mutex> hold(queue_.monitor());
    return uint32_t(values_.size());
}

void MessageChannelCore::addListener(ChannelListener* listener) {
    SafepointAwareGuard<std::mutex> hold(queue_.monitor());
    listeners_.push_back(listener);
}

void MessageChannelCore::removeListener(ChannelListener* listener) {
    SafepointAwareGuard<std::mutex> hold(queue_.monitor());
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end())
        listeners_.erase(it);
}

}  // namespace tuvo
