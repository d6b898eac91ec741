// The player's reset and the quit that ends in one. The order of the steps
// matters: the workers are told to end and the shared objects are written
// while the content that made them still exists (a flush may run script);
// the streams and sounds stop before the movies go, so that no data or
// completion arrives for a movie that is gone; the stage empties last.
#include "player/core/ContentContexts.h"
#include "player/core/CorePlayer.h"
#include "player/core/DebuggerAgent.h"
#include "player/core/FrameContent.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerSteps.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "vm/builtins/workers/WorkerIsolate.h"
#include "vm/builtins/workers/WorkerRegistry.h"

namespace tuvo {

bool CorePlayer::serviceQuit() {
    if (!isQuitting())
        return false;
    if (quitHandled_)
        return true;
    quitHandled_ = true;
    platform().sendFsCommand("quit", "");
    reset(ResetScope::Full);
    return true;
}

void CorePlayer::reset(ResetScope scope) {
    if (closed_ || closing_ || resetting_)
        return;
    resetting_ = true;
    resetCount_ += 1;
    // The GPU renderer's caches and textures belong to the content that
    // goes; the next content starts from a known GL state.
    if (frameContent_)
        frameContent_->resetGpuRenderer();
    runPlayerSteps(PlayerMoment::ResetWorkers, this);
    // A background worker's player that resets has no content left to run:
    // its worker ends (its loop stops at the next turn, and the player and
    // its VM go with the worker's thread).
    terminateWorker();
    // The watches name objects of the content that goes.
    if (debuggerAgent_)
        debuggerAgent_->clearWatches();
    flushSharedObjectsForReset();
    // Loads of the old content: those not yet started are dropped, the
    // running ones cancelled through their loaders (a load into level 0
    // that has no movie yet survives: it brings the next content).
    runPlayerSteps(PlayerMoment::DropQueuedLoads, this);
    networkRegistry().cancelStreamsForReset(this);
    // The old content's connections end with it (their close is not heard).
    runPlayerSteps(PlayerMoment::CloseConnections, this);
    // A root player's streams close, and the privacy settings the old
    // content changed are forgotten.
    if (isRootPlayer())
        runPlayerSteps(PlayerMoment::ResetRoot, this);
    stopAllSounds();
    // The stage lets go of the old content's objects before they leave it,
    // so that none hears of the pointer, the focus or the input method
    // again.
    if (mainStage_)
        mainStage_->resetHost();
    runPlayerSteps(PlayerMoment::UnloadMovies, this);
    // The legacy globals of the content's realms; the player's own
    // privileged realm keeps its objects.
    if (scope == ResetScope::Full)
        contentContexts_->releaseContentLegacyGlobals();
    resetting_ = false;
}

bool CorePlayer::isPrimaryPlayer() const {
    if (!isRootPlayer())
        return false;
    WorkerIsolate* record = vmCore_ ? vmCore_->workerRecord() : nullptr;
    return !record || record->isPrimordial();
}

bool CorePlayer::terminateWorker() {
    WorkerIsolate* record = vmCore_ ? vmCore_->workerRecord() : nullptr;
    if (!record || record->isPrimordial())
        return false;
    // The root movie's top level names the caller only while script of this
    // VM runs: the registry then ends that script with Error 1513 (it must
    // not go on as if the worker still ran); outside script no frame could
    // catch the throw.
    Toplevel* caller = nullptr;
    if (vmCore_->frameTop() && rootContext_)
        caller = contentContexts_->effectiveRealmToplevel(rootContext_);
    return record->registry()->terminate(record->id(), caller);
}

void CorePlayer::flushSharedObjectsForReset() {
    // The list's unload pass flushes each persistent object inside a catch
    // frame of its own VM, then closes them all and deletes the list; the
    // next content opens a new one.
    if (!shutDown_)
        runPlayerSteps(PlayerMoment::UnloadStoredValues, this);
}

void CorePlayer::stopAllSounds() { runPlayerSteps(PlayerMoment::StopSounds, this); }

}  // namespace tuvo
