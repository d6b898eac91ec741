/*
 * Makes the application's VM the first worker of a new registry, joins background VMs to their
 * records, and ends the workers when the application resets or goes. The VM reaches these
 * functions through the hook providers at the end, and a player reset reaches
 * terminatePlayerWorkers through a registered step. A reset tells the workers to finish and
 * returns, while the end of the application also waits for their threads.
 */
#include "player/worker/PrimordialWorker.h"

#include "player/base/FloorHook.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSteps.h"
#include "player/core/PlayerVMCore.h"
#include "player/worker/WorkerInstance.h"
#include "vm/builtins/workers/WorkerRegistry.h"

namespace tuvo {

void becomePrimordialWorker(VMCore* core) {
    // A core that already has a record keeps it, so a second call does nothing.
    if (core->workerRecord())
        return;
    CorePlayer* player = static_cast<PlayerVMCore*>(core)->player();
    WorkerRegistry* registry = WorkerRegistry::create();
    // The table and the core keep the record; the record keeps the registry.
    auto* record = static_cast<WorkerInstance*>(
        registry->createIsolate(nullptr, [player](WorkerRegistry* r, int32_t id, int32_t parentId) {
            return new WorkerInstance(r, id, parentId, player);
        }));
    // The mailbox opens before the record is marked running, so whoever sees this worker running
    // can already post to it.
    record->openMailbox(player);
    registry->bindWorkerCore(core, record);
    registry->setState(record, kWorkerRunning);
}

void joinWorkerRecord(VMCore* core, WorkerIsolate* record) { record->registry()->bindWorkerCore(core, record); }

void endWorkersOfPrimordial(VMCore* core) {
    WorkerIsolate* record = core->workerRecord();
    if (!record || !record->isPrimordial())
        return;
    // Unbinding at the end may drop the last references to the record and, through it, the
    // registry. These two keep both until the function returns.
    AtomicRef<WorkerRegistry> registry(record->registry());
    AtomicRef<WorkerIsolate> keep(record);
    registry->shutDown();
    // This thread is the one that waits below, so its own record has to be finished before the
    // wait and not after it.
    registry->finishWorker(record);
    registry->waitForAllWorkers();
    static_cast<WorkerInstance*>(record)->letGoAll();
    static_cast<WorkerInstance*>(record)->closeMailbox();
    registry->unbindWorkerCore(record);
}

void terminatePlayerWorkers(CorePlayer* player) {
    VMCore* core = player->vmCore();
    WorkerIsolate* record = core ? core->workerRecord() : nullptr;
    if (!record || !record->isPrimordial())
        return;
    // Every other live worker is told to finish; their threads end on their
    // own (the application's end waits for them).
    AtomicRef<WorkerRegistry> registry(record->registry());
    for (int32_t state = kWorkerNew; state <= kWorkerRunning; ++state) {
        for (WorkerIsolate* w : registry->recordsInState(state)) {
            if (w != record) {
                // A worker that has not reached kWorkerCanStart is marked terminated directly;
                // later ones go through the registry's terminate.
                if (state < kWorkerCanStart)
                    registry->setState(w, kWorkerTerminated);
                else
                    registry->terminate(w->id(), nullptr);
            }
            // recordsInState hands out references, so each record is released here, the primordial
            // one included.
            w->release();
        }
    }
}

namespace {

const PlayerStepRegistration terminatePlayerWorkersStep(PlayerMoment::ResetWorkers, 0, &terminatePlayerWorkers);

}  // namespace

namespace {

const FloorHookProvider providePrimordialWorkerStart(startPrimordialWorker, &becomePrimordialWorker);
const FloorHookProvider provideWorkerJoin(joinWorker, &joinWorkerRecord);
const FloorHookProvider providePrimordialWorkerEnd(endPrimordialWorker, &endWorkersOfPrimordial);

}  // namespace

}  // namespace tuvo
