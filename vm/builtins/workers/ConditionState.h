// The shared state behind a zarvel.concurrent Condition: its mutex's state
// and the queue of threads waiting to be notified.
#pragma once

#include <cstdint>

#include "vm/builtins/AtomicRefObject.h"
#include "vm/builtins/workers/MutexState.h"
#include "vm/builtins/workers/WaitQueue.h"

namespace tuvo {

class ConditionState final : public AtomicRefObject {
public:
    static ConditionState* create(MutexState* mutex) { return new ConditionState(mutex); }

    MutexState* mutex() const { return mutex_.get(); }
    WaitQueue& queue() { return queue_; }
    // The caller owns the mutex: gives it up, waits for a notification
    // (milliseconds -1: without limit), takes the mutex back with its
    // recursion count. True when the time ran out, false when notified.
    // A terminated worker or a script timeout raises instead (without the
    // mutex). Without a worker record: false at once.
    bool wait(int64_t milliseconds, Toplevel* caller);

private:
    explicit ConditionState(MutexState* mutex) { mutex_.set(mutex); }
    ~ConditionState() override = default;
    void destroy() override { delete this; }

    AtomicRef<MutexState> mutex_;
    WaitQueue queue_;
};

}  // namespace tuvo
