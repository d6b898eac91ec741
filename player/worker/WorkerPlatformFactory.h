// The platform of a background worker's player: what the application's
// platform offers every player (the clock, the device's defaults), with the
// worker's output going where the application's goes and its service
// passes run by the worker's run loop. Made and kept by its WorkerPlayer.
#pragma once

#include "player/core/PlatformFactory.h"

namespace tuvo {

class WorkerInstance;

class WorkerPlatformFactory final : public PlatformFactory {
public:
    // The application player lives until every worker has ended (its close
    // waits for them); the record outlives the worker's player.
    WorkerPlatformFactory(CorePlayer* applicationPlayer, WorkerInstance* record)
        : applicationPlayer_(applicationPlayer), record_(record) {}

    // To the application's platform, whose sinks take lines from any
    // thread.
    void traceOutput(const char* line) override;
    void showScriptError(const char* text) override;
    void showUncompiledActionScriptAlert(UncompiledCode what) override;
    // Wakes the worker's run loop, whose tick serves the whole queue.
    void scheduleAsyncService(CorePlayer& player, uint32_t budgetMs) override;

private:
    CorePlayer* applicationPlayer_;
    WorkerInstance* record_;
};

}  // namespace tuvo
