// The player's storage state: its making and freeing with the player, and
// the shared background worker every posted job goes to.
#include "player/storage/files/PlayerStorageState.h"

#include "player/base/BackgroundJob.h"
#include "player/core/CorePlayer.h"
#include "player/storage/files/BackgroundWorker.h"

namespace tuvo {

BackgroundWorker* PlayerStorageState::startBackgroundWorker() {
    if (worker_)
        return worker_;
    auto* worker = new BackgroundWorker(player_);
    if (!worker->start()) {
        // Nobody holds it: the next sweep deletes it.
        worker->releaseFromOwner();
        return nullptr;
    }
    worker_ = worker;
    return worker;
}

namespace {

PlayerStorageState* makeStorageState(CorePlayer* player) { return new PlayerStorageState(player); }

void deleteStorageState(PlayerStorageState* state) { delete state; }

bool postToSharedWorker(CorePlayer* player, BackgroundJob* job) {
    BackgroundWorker* worker = player->storage().startBackgroundWorker();
    if (!worker)
        return false;
    worker->post(job);
    return true;
}

const FloorHookProvider provideStorageState(makePlayerStorageState, &makeStorageState);
const FloorHookProvider provideStorageStateRelease(deletePlayerStorageState, &deleteStorageState);
const FloorHookProvider provideSharedWorker(postToBackgroundWorker, &postToSharedWorker);

}  // namespace

}  // namespace tuvo
