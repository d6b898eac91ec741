// The player's reset and the quit that ends in one. The order of the steps
// matters: the workers are told to end and the shared objects are written
// while the content that made them still exists (a flush may run script);
// the streams and sounds stop before the movies go, so that no data or
// completion arrives for a movie that is gone; the stage empties last.
#include "player/core/PlayerReset.h"

#include "player/core/ContentContexts.h"
#include "player/core/CorePlayer.h"
#include "player/core/DebuggerAgent.h"
#include "player/core/FrameContent.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerSteps.h"
#include "player/core/StageAccess.h"

namespace tuvo {

bool PlayerReset::isQuitting() const { return quitRequested_ && !player_.isClosing(); }

bool PlayerReset::serviceQuit() {
    if (!isQuitting())
        return false;
    if (quitHandled_)
        return true;
    quitHandled_ = true;
    player_.platform().sendFsCommand("quit", "");
    run(ResetScope::Full);
    return true;
}

void PlayerReset::run(ResetScope scope) {
    if (player_.isClosed() || player_.isClosing() || running_)
        return;
    running_ = true;
    count_ += 1;
    // The GPU renderer's caches and textures belong to the content that
    // goes; the next content starts from a known GL state.
    if (FrameContent* content = player_.frameContent())
        content->resetGpuRenderer();
    runPlayerSteps(PlayerMoment::ResetWorkers, &player_);
    // A background worker's player that resets has no content left to run:
    // its worker ends (its loop stops at the next turn, and the player and
    // its VM go with the worker's thread).
    player_.terminateWorker();
    // The watches name objects of the content that goes.
    if (DebuggerAgent* agent = player_.debuggerAgent())
        agent->clearWatches();
    // The stored values' unload pass flushes each persistent shared object
    // inside a catch frame of its own VM (a script error thrown meanwhile is
    // caught there), then closes them all and deletes the list; the next
    // content opens a new one.
    if (!player_.isShutDown())
        runPlayerSteps(PlayerMoment::UnloadStoredValues, &player_);
    // Loads of the old content: those not yet started are dropped, the
    // running ones cancelled through their loaders (a load into level 0
    // that has no movie yet survives: it brings the next content).
    runPlayerSteps(PlayerMoment::DropQueuedLoads, &player_);
    networkRegistry().cancelStreamsForReset(&player_);
    // The old content's connections end with it (their close is not heard).
    runPlayerSteps(PlayerMoment::CloseConnections, &player_);
    // A root player's streams close, and the privacy settings the old
    // content changed are forgotten.
    if (player_.isRootPlayer())
        runPlayerSteps(PlayerMoment::ResetRoot, &player_);
    // Every sound channel of the player stops without its "soundComplete"
    // and every stream sound of its timelines ends.
    runPlayerSteps(PlayerMoment::StopSounds, &player_);
    // The stage lets go of the old content's objects before they leave it,
    // so that none hears of the pointer, the focus or the input method
    // again.
    if (StageAccess* stage = player_.mainStage())
        stage->resetHost();
    runPlayerSteps(PlayerMoment::UnloadMovies, &player_);
    // The legacy globals of the content's realms; the player's own
    // privileged realm keeps its objects.
    if (scope == ResetScope::Full)
        player_.contentContexts().releaseContentLegacyGlobals();
    running_ = false;
}

}  // namespace tuvo
