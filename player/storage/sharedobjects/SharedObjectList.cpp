/*
 * Keeps the open shared objects of a player, finds them by key and decides when they are closed
 * and freed. The collector's presweep only marks cores whose script side is gone; the frame pass
 * later removes those and the ones whose close was put off. At unload a last pass flushes the
 * persistent cores, and deleting the list then removes the rest. Removal goes in a fixed order:
 * off the list, flushed, face detached, freed.
 */
#include "player/storage/sharedobjects/SharedObjectList.h"

#include <algorithm>
#include <cctype>

#include "player/base/PlatformFileSystem.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSteps.h"
#include "player/core/PlayerTopScope.h"
#include "player/legacy/Raz1Object.h"
#include "player/storage/files/PlayerStorageState.h"
#include "player/storage/sharedobjects/ScriptSharedObjectCore.h"
#include "player/storage/sharedobjects/SharedObjectCore.h"
#include "player/storage/sharedobjects/SharedObjectObject.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/ExecCore.h"
#include "vm/gc/GC.h"

namespace tuvo {

namespace {

bool keysEqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

}  // namespace

SharedObjectList* SharedObjectList::existing(CorePlayer* player) { return player->storage().sharedObjects(); }

SharedObjectList* SharedObjectList::of(CorePlayer* player) {
    if (SharedObjectList* list = player->storage().sharedObjects())
        return list;
    ZarvelString base;
    PlatformFileSystem* fs = player->fileSystem();
    // Without a documents directory there is nowhere to store, and null is returned. Nothing is
    // remembered about the failure, so a later call tries again.
    if (!fs || !fs->documentsDirectory(base) || base.length() == 0)
        return nullptr;
    auto* list = new SharedObjectList(player, base.c_str());
    player->storage().setSharedObjects(list);
    return list;
}

SharedObjectList::SharedObjectList(CorePlayer* player, std::string baseDirectory)
    : player_(player), roots_(std::move(baseDirectory)), storageLimit_(kStorageUnlimited) {
    sweeper_ = std::make_unique<Sweeper>(player->collector(), this);
    if (player->frameLoop())
        player->frameLoop()->addService(&framePass_);
}

SharedObjectList::~SharedObjectList() {
    // The frame service and the sweeper go first, so that no pass or presweep reaches the list
    // while closing cores runs script code. The player's pointer is cleared last, so such code
    // still finds this list rather than making a second one.
    if (player_->frameLoop())
        player_->frameLoop()->removeService(&framePass_);
    sweeper_.reset();
    while (!cores_.empty())
        remove(cores_.front());
    if (player_->storage().sharedObjects() == this)
        player_->storage().setSharedObjects(nullptr);
}

// Newest first: of two cores with the same key and secure flag, findLocal returns the one opened
// last.
void SharedObjectList::add(SharedObjectCore* core) { cores_.insert(cores_.begin(), core); }

SharedObjectCore* SharedObjectList::findLocal(const std::string& key, bool secure) const {
    for (SharedObjectCore* core : cores_)
        if (core->isLocal() && core->secure() == secure && keysEqualNoCase(core->location.key, key))
            return core;
    return nullptr;
}

void SharedObjectList::remove(SharedObjectCore* core) {
    auto it = std::find(cores_.begin(), cores_.end(), core);
    if (it == cores_.end())
        return;
    // Taken off before closing, so script code run by the flush cannot find this core again, and a
    // nested remove of it returns at once.
    cores_.erase(it);
    // Closed inside a catch frame: a script error on the way (a getter of a
    // member) ends the flush quietly.
    if (PlayerTopScope* top = core->toplevel()) {
        ExecCore* vm = top->core();
        CatchFrame frame(vm);
        try {
            core->close();
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            if (frame.exception()->flags & ScriptException::kUncatchable)
                vm->throwException(frame.exception());
        }
    }
    if (Raz1Object* face = core->face) {
        // The data is cleared only if it still points to this core. Resetting the kind makes
        // coreOfFace answer null from now on, which has to happen before the delete.
        if (face->nativeData() == reinterpret_cast<uintptr_t>(core))
            face->setNativeData(0);
        face->setKind(kRaz1KindObject);
    }
    delete core;
}

void SharedObjectList::markDomainDirty(const std::string& domainDir) {
    for (SharedObjectCore* core : cores_)
        if (keysEqualNoCase(core->location.domainDir, domainDir))
            core->dirty = true;
}

void SharedObjectList::runPass(SharedObjectPass pass) {
    // Flushing can run getters; the flag keeps a pass started from within one from walking the
    // cores a second time.
    if (passRunning_ || player_->isShutDown())
        return;
    passRunning_ = true;
    // A copy: closing may run script code that opens or drops objects.
    std::vector<SharedObjectCore*> cores = cores_;
    for (SharedObjectCore* core : cores) {
        // An earlier core's script code may have removed and freed this one. The pointer is only
        // compared here, not followed.
        if (std::find(cores_.begin(), cores_.end(), core) == cores_.end())
            continue;
        if (pass == SharedObjectPass::Unload && core->persistent()) {
            if (PlayerTopScope* top = core->toplevel()) {
                ExecCore* vm = top->core();
                CatchFrame frame(vm);
                try {
                    core->flush(0, SharedObjectCore::Limit::StorageLimit);
                } catch (ScriptThrow& thrown) {
                    // Even an uncatchable error stops here, so one object's failure does not keep
                    // the others from being saved at unload.
                    frame.beginCatch(thrown);
                }
            }
        }
        // Read only now, since a find since the last presweep may have cleared unreached and so
        // kept the core.
        if (core->closeDeferred || core->unreached) {
            core->closeDeferred = false;
            remove(core);
        }
    }
    passRunning_ = false;
}

void SharedObjectList::Sweeper::presweep() {
    for (SharedObjectCore* core : list_->cores_)
        if (core->reviveIfUnreached())
            core->unreached = true;
}

void SharedObjectList::FramePass::frameTimers() { list_->runPass(SharedObjectPass::Frame); }

void unloadSharedObjects(CorePlayer* player) {
    SharedObjectList* list = player->storage().sharedObjects();
    if (!list)
        return;
    list->runPass(SharedObjectPass::Unload);
    // The destructor removes the remaining cores, which flushes each persistent one again; those
    // unchanged since the pass are not written twice.
    delete list;
}

namespace {

const PlayerStepRegistration unloadSharedObjectsStep(PlayerMoment::UnloadStoredValues, 0, &unloadSharedObjects);

}  // namespace

}  // namespace tuvo
