// The application's VM is the primordial worker: the root player's VM core
// makes the process's worker registry, enters itself as its first worker
// (running at once) and ends every worker when it goes, so that Mutex and
// Condition work in the application and no worker outlives it.
#pragma once

namespace tuvo {

class VMCore;

// Binds a root player's core to a new registry's primordial record.
void startPrimordialWorker(VMCore* core);
// Ends the workers of the core's registry and waits for their threads;
// then unbinds the core. Nothing for a core that is no worker.
void endPrimordialWorker(VMCore* core);

}  // namespace tuvo
