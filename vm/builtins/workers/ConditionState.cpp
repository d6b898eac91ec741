#include "vm/builtins/workers/ConditionState.h"

#include "vm/builtins/workers/WorkerIsolate.h"
#include "vm/builtins/workers/WorkerRegistry.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

bool ConditionState::wait(int64_t milliseconds, Toplevel* caller) {
    VMCore* core = caller->core();
    WorkerIsolate* record = core->workerRecord();
    if (!record)
        return false;
    uint64_t saved;
    bool timedOut;
    bool interrupted;
    {
        // The condition's monitor is held from before the mutex is given
        // up until the wait starts: a notifier, who must own the mutex,
        // cannot signal before this thread waits.
        QueueWaiter waiter(queue_, record, core);
        saved = mutex_.get()->releaseForWait();
        waiter.wait(milliseconds);
        timedOut = waiter.timedOut;
        interrupted = waiter.interrupted;
    }
    if (interrupted)
        record->registry()->raiseInterrupt(caller);
    mutex_.get()->reacquire(caller, saved);
    return timedOut;
}

}  // namespace tuvo
