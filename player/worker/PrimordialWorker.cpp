#include "player/worker/PrimordialWorker.h"

#include "vm/builtins/workers/WorkerIsolate.h"
#include "vm/builtins/workers/WorkerRegistry.h"
#include "vm/core/VMCore.h"

namespace tuvo {

void startPrimordialWorker(VMCore* core) {
    if (core->workerRecord())
        return;
    WorkerRegistry* registry = WorkerRegistry::create();
    // The table and the core keep the record; the record keeps the registry.
    WorkerIsolate* record = registry->createIsolate(nullptr);
    registry->bindWorkerCore(core, record);
    registry->setState(record, kWorkerRunning);
}

void endPrimordialWorker(VMCore* core) {
    WorkerIsolate* record = core->workerRecord();
    if (!record)
        return;
    AtomicRef<WorkerRegistry> registry(record->registry());
    AtomicRef<WorkerIsolate> keep(record);
    registry->shutDown();
    registry->finishWorker(record);
    registry->waitForAllWorkers();
    registry->unbindWorkerCore(record);
}

}  // namespace tuvo
