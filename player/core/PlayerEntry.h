// The player entry: every call from the shell into a player (frame ticks,
// input, delegate calls, asynchronous messages, the host's launch and
// teardown) runs through enterPlayer. It makes the call safe against an
// out-of-memory abort: the abort unwinds to the entry's heap frame, the
// locks and scopes taken since are released, and a player whose heap
// aborted (or that asked to be shut down) is deleted at its next entry
// instead of being run.
//
// Entry steps: the shutdown check; the global entry lock only while the
// entry decides and links its EnterFrame; a MemProtectScope; the player's
// collector (GCEntryGuard); a call-stack restorer of the player's VM core;
// the work. Nested entries on one thread run inside the outer frame.
#pragma once

#include "player/core/CorePlayer.h"
#include "vm/core/VMCore.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/MemProtect.h"

namespace tuvo {

class PlayerVMCore;

// True when the player must be deleted instead of entered: its heap
// aborted (and this thread holds no heap frame), or a shutdown was asked.
bool needsAbortShutdown(CorePlayer* player);
// Deletes the player inside a heap frame of its own (the guarded delete)
// and clears the slot; a second call finds the slot empty.
void shutdownAfterAbort(CorePlayer*& player);

// A call-stack restorer for the player's VM core (none for a null core).
class PlayerCodeContextScope {
public:
    explicit PlayerCodeContextScope(VMCore* core);
    ~PlayerCodeContextScope();
    PlayerCodeContextScope(const PlayerCodeContextScope&) = delete;
    PlayerCodeContextScope& operator=(const PlayerCodeContextScope&) = delete;

private:
    CallStackRestorer* restorer_ = nullptr;
    alignas(CallStackRestorer) unsigned char storage_[sizeof(CallStackRestorer)];
};

VMCore* vmCoreOf(CorePlayer* player);

// Runs work inside an entry into player (null: an entry without a player,
// for building globals and players). Returns false when the entry was
// refused, the player was shut down instead, or a heap abort ended the
// work. The slot form clears the caller's pointer when it deletes the
// player.
template <class Work>
bool enterPlayer(CorePlayer*& player, Work&& work) {
    if (player && needsAbortShutdown(player)) {
        shutdownAfterAbort(player);
        return false;
    }
    CorePlayer* p = player;
    return enterHeap([&] {
        MemProtectScope protect(nullptr);
        GCEntryGuard guard(p ? p->collector() : nullptr);
        PlayerCodeContextScope restorer(p ? vmCoreOf(p) : nullptr);
        work();
    });
}

template <class Work>
bool enterPlayer(CorePlayer* const& player, Work&& work) {
    CorePlayer* slot = player;
    return enterPlayer(slot, std::forward<Work>(work));
}

// The unrecoverable stack overflow: the running script is ended like a
// heap abort (to the thread's entry frame) and the player is shut down at
// its next entry. Never returns.
[[noreturn]] void abortToEntryFrame(CorePlayer* player);

}  // namespace tuvo
