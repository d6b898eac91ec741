// The player of a background worker: it shares the application player's
// globals, draws only into the memory of its stage picture, takes no input,
// and runs on the worker's thread, where the worker's run loop ticks it.
// Work posted to it from other threads wakes that loop; its trace output
// and error reports go where the application's go (WorkerPlatformFactory).
#pragma once

#include "player/core/CorePlayer.h"
#include "player/worker/WorkerPlatformFactory.h"

namespace tuvo {

class WorkerInstance;

class WorkerPlayer final : public CorePlayer {
public:
    // Made inside a heap entry on the worker's thread, over the worker's
    // own collector.
    WorkerPlayer(CorePlayer* applicationPlayer, GC* gc, WorkerInstance* record);
    ~WorkerPlayer() override;

private:
    WorkerPlatformFactory workerPlatform_;
};

}  // namespace tuvo
