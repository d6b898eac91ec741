/*
 * Builds a worker's player on the application player's globals and root path, with its own
 * platform, and closes it on destruction.
 */
#include "player/worker/WorkerPlayer.h"

namespace tuvo {

WorkerPlayer::WorkerPlayer(CorePlayer* applicationPlayer, GC* gc, WorkerInstance* record)
    : CorePlayer(applicationPlayer->globals(), gc, nullptr), workerPlatform_(applicationPlayer, record) {
    setPlatformFactory(&workerPlatform_);
    setApplicationRootPath(applicationPlayer->applicationRootPath().c_str());
}

WorkerPlayer::~WorkerPlayer() {
    // Closing here, not in the base destructor, means workerPlatform_ still exists while the
    // player shuts down.
    if (!isClosed())
        close();
}

}  // namespace tuvo
