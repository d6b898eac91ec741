// SharedObjectList: the open shared objects of one player (newest first),
// the roots their files live under, and the passes that store them.
//
// Persistent objects are written on an explicit flush, when they are
// closed, when scripts drop them, and when the player unloads its content
// (the close of the player, which the shells run on quit and on SIGTERM):
// never by a pass per frame. An object scripts dropped is found before the
// collector sweeps it: its peer is kept alive for that sweep and the object
// is closed (and flushed) at the next frame's pass, after which nothing
// keeps it and a later getLocal reads the file again.
//
// Made with the first shared object of a player and kept in the player
// (CorePlayer::sharedObjects); the player's close runs the unload pass and
// deletes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/FrameLoop.h"
#include "player/storage/sharedobjects/SharedObjectPaths.h"
#include "vm/gc/GCObserver.h"

namespace tuvo {

class CorePlayer;
class SharedObjectCore;

// What a pass over the open objects does.
enum class SharedObjectPass {
    Frame,   // closes the objects whose close was deferred
    Unload,  // flushes every persistent object, then closes the deferred
};

class SharedObjectList {
public:
    // The list of a player, made on first use; null when the player has
    // no file service.
    static SharedObjectList* of(CorePlayer* player);
    static SharedObjectList* existing(CorePlayer* player);

    SharedObjectList(CorePlayer* player, std::string baseDirectory);
    ~SharedObjectList();
    SharedObjectList(const SharedObjectList&) = delete;
    SharedObjectList& operator=(const SharedObjectList&) = delete;

    CorePlayer* player() const { return player_; }
    SharedObjectRoots& roots() { return roots_; }

    // Takes the core (the list owns it from now on), newest first.
    void add(SharedObjectCore* core);
    // The open local object with that key (ASCII case ignored) and secure
    // flag, or null.
    SharedObjectCore* findLocal(const std::string& key, bool secure) const;
    // Closes and deletes a core.
    void remove(SharedObjectCore* core);
    const std::vector<SharedObjectCore*>& cores() const { return cores_; }
    // Marks every open object stored below the directory dirty (after a
    // deletion of the directory).
    void markDomainDirty(const std::string& domainDir);

    void runPass(SharedObjectPass pass);

    // The per-domain storage limit in bytes (kStorageUnlimited: none,
    // kStorageNone: nothing may be stored); the player's settings supply
    // none, so it stays unlimited unless set.
    int64_t storageLimit() const { return storageLimit_; }
    void setStorageLimit(int64_t limit) { storageLimit_ = limit; }

private:
    // Before each sweep: an object whose peer the collector did not reach
    // is kept for this sweep and its close deferred to the next pass.
    class Sweeper final : public GCObserver {
    public:
        Sweeper(GC* gc, SharedObjectList* list) : GCObserver(gc), list_(list) {}
        void presweep() override;

    private:
        SharedObjectList* list_;
    };
    class FramePass final : public FrameLoopService {
    public:
        explicit FramePass(SharedObjectList* list) : list_(list) {}
        void frameTimers() override;

    private:
        SharedObjectList* list_;
    };

    CorePlayer* player_;
    SharedObjectRoots roots_;
    std::vector<SharedObjectCore*> cores_;
    int64_t storageLimit_;
    std::unique_ptr<Sweeper> sweeper_;
    FramePass framePass_{this};
    bool passRunning_ = false;
};

}  // namespace tuvo
