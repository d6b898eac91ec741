#include "player/worker/WorkerPlayer.h"

#include "player/worker/WorkerInstance.h"

namespace tuvo {

WorkerPlayer::WorkerPlayer(CorePlayer* applicationPlayer, GC* gc, WorkerInstance* record)
    : CorePlayer(applicationPlayer->globals(), gc, nullptr), applicationPlayer_(applicationPlayer), record_(record) {
    setApplicationRootPath(applicationPlayer->applicationRootPath().c_str());
}

WorkerPlayer::~WorkerPlayer() {
    if (!isClosed())
        close();
}

// The application player lives until every worker has ended (its close
// waits for them), and its output sinks take lines from any thread.
void WorkerPlayer::traceOutput(const char* line) { applicationPlayer_->traceOutput(line); }

void WorkerPlayer::showScriptError(const char* text) { applicationPlayer_->showScriptError(text); }

void WorkerPlayer::showUncompiledActionScriptAlert(UncompiledCode what) {
    applicationPlayer_->showUncompiledActionScriptAlert(what);
}

void WorkerPlayer::scheduleAsyncService(uint32_t budgetMs) {
    (void)budgetMs;  // the run loop's tick serves the whole queue
    record_->wakeRunLoop();
}

}  // namespace tuvo
