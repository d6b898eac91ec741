/*
 * Sends a background worker's output and error reports to the application's platform, and turns
 * requests for service into wakes of the worker's own run loop.
 */
#include "player/worker/WorkerPlatformFactory.h"

#include "player/core/CorePlayer.h"
#include "player/worker/WorkerInstance.h"

namespace tuvo {

void WorkerPlatformFactory::traceOutput(const char* line) { applicationPlayer_->platform().traceOutput(line); }

void WorkerPlatformFactory::showScriptError(const char* text) { applicationPlayer_->platform().showScriptError(text); }

void WorkerPlatformFactory::showUncompiledActionScriptAlert(UncompiledCode what) {
    applicationPlayer_->platform().showUncompiledActionScriptAlert(what);
}

void WorkerPlatformFactory::scheduleAsyncService(CorePlayer& player, uint32_t budgetMs) {
    (void)player;
    (void)budgetMs;
    // Player and budget are not needed: serving happens in the loop's next tick, on the worker's
    // thread.
    record_->wakeRunLoop();
}

}  // namespace tuvo
