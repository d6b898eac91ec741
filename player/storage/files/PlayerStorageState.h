// PlayerStorageState: what the storage floor keeps for one player: its
// shared background worker (the thread that runs the short jobs of the
// asynchronous file operations, the archives and the decoding ahead of
// pixels) and the list of its open shared objects. The player makes one
// with itself and owns it (CorePlayer::storage()).
//
// Neither the worker nor the list is owned here: the network registry
// deletes a worker once it is done, and the close or reset of the player
// unloads and deletes the list (unloadSharedObjects). Each clears its entry
// here when it goes. Main thread only, like the player.
#pragma once

namespace tuvo {

class BackgroundWorker;
class CorePlayer;
class SharedObjectList;

class PlayerStorageState {
public:
    explicit PlayerStorageState(CorePlayer* player) : player_(player) {}
    PlayerStorageState(const PlayerStorageState&) = delete;
    PlayerStorageState& operator=(const PlayerStorageState&) = delete;

    CorePlayer* player() const { return player_; }

    // The shared worker that runs, null when none does.
    BackgroundWorker* backgroundWorker() const { return worker_; }
    // The shared worker, made and started when none runs (or the last one
    // shut down); null when no worker thread could be started.
    BackgroundWorker* startBackgroundWorker();
    // A worker shuts down: the player stops naming it when it is the shared
    // one (the next job makes a new one).
    void forgetBackgroundWorker(BackgroundWorker* worker) {
        if (worker_ == worker)
            worker_ = nullptr;
    }

    // The open shared objects, null before the first is opened.
    SharedObjectList* sharedObjects() const { return sharedObjects_; }
    void setSharedObjects(SharedObjectList* list) { sharedObjects_ = list; }

private:
    CorePlayer* player_;
    BackgroundWorker* worker_ = nullptr;
    SharedObjectList* sharedObjects_ = nullptr;
};

}  // namespace tuvo
