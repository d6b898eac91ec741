// The application's VM is the primordial worker: the root player's VM core
// makes the process's worker registry, enters itself as its first worker
// (running at once, with the application player's mailbox) and ends every
// worker when it goes, so that no worker outlives the application. A
// background worker's core joins the registry of the worker it runs for.
#pragma once

namespace tuvo {

class CorePlayer;
class VMCore;
class WorkerIsolate;

// Binds a root player's core to a new registry's primordial record.
void becomePrimordialWorker(VMCore* core);
// Binds a background worker's core to its record.
void joinWorkerRecord(VMCore* core, WorkerIsolate* record);
// Ends the workers of the core's registry and waits for their threads;
// then unbinds the core. Nothing for a core that is not the primordial
// worker's.
void endWorkersOfPrimordial(VMCore* core);
// The application player resets: every worker but the primordial one is
// told to finish (CorePlayer.h declares it for the reset).
void terminatePlayerWorkers(CorePlayer* player);

}  // namespace tuvo
