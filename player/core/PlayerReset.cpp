// The player's reset and the quit that ends in one. The order of the steps
// matters: the workers are told to end and the shared objects are written
// while the content that made them still exists (a flush may run script);
// the streams and sounds stop before the movies go, so that no data or
// completion arrives for a movie that is gone; the stage empties last.
#include "player/core/CorePlayer.h"
#include "player/net/NetworkASyncObject.h"
#include "player/security/SecurityContext.h"

namespace tuvo {

bool CorePlayer::serviceQuit() {
    if (!isQuitting())
        return false;
    if (quitHandled_)
        return true;
    quitHandled_ = true;
    sendFsCommand("quit", "");
    reset(ResetScope::Full);
    return true;
}

void CorePlayer::reset(ResetScope scope) {
    if (closed_ || closing_ || resetting_)
        return;
    resetting_ = true;
    resetCount_ += 1;
    if (terminatePlayerWorkers)
        terminatePlayerWorkers(this);
    flushSharedObjectsForReset();
    // Loads of the old content: those not yet started are dropped, the
    // running ones cancelled through their loaders (a load into level 0
    // that has no movie yet survives: it brings the next content).
    loaderQueue_.clear();
    networkRegistry().cancelStreamsForReset(this);
    stopAllSounds();
    if (unloadMoviesForReset)
        unloadMoviesForReset(this);
    if (scope == ResetScope::Full) {
        // The legacy globals of the content's realms; the player's own
        // privileged realm keeps its objects.
        for (uint32_t i = 0; i < securityContexts_.realmCount(); ++i) {
            SecurityRealm* realm = securityContexts_.realmAt(i);
            if (realm && !realm->isPrivileged())
                realm->setRaz1Global(nullptr);
        }
    }
    resetting_ = false;
}

void CorePlayer::flushSharedObjectsForReset() {
    // The list's unload pass flushes each persistent object inside a catch
    // frame of its own VM, then closes them all and deletes the list; the
    // next content opens a new one.
    if (sharedObjects_ && unloadSharedObjects && !shutDown_)
        unloadSharedObjects(this);
}

void CorePlayer::stopAllSounds() {
    if (stopPlayerStreamSounds)
        stopPlayerStreamSounds(this);
    if (stopPlayerSounds)
        stopPlayerSounds(this);
}

}  // namespace tuvo
