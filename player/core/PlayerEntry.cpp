/*
 * Decides when a player must be deleted instead of entered, deletes it, and ends running work by
 * throwing HeapAbort to the thread's entry frame.
 */
#include "player/core/PlayerEntry.h"

#include <new>

#include "player/core/PlayerVMCore.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

bool needsAbortShutdown(CorePlayer* player) {
    if (!player || player->isShutDown())
        return false;
    PageHeap* heap = gPageHeap;
    if (heap && heap->status == MemoryAbort && !EnterFrame::current())
        return true;
    return player->shutdownRequested();
}

void shutdownAfterAbort(CorePlayer*& player) {
    CorePlayer* p = player;
    if (!p || p->isShutDown())
        return;
    // Cleared before the delete, so nothing the destructor runs finds the dying player in this
    // slot.
    player = nullptr;
    enterHeap(
        [&] {
            MemProtectScope protect(nullptr);
            GCEntryGuard guard(p->collector());
            // Set before the delete, so a nested shutdown check returns early.
            p->markShutDown();
            delete p;
        },
        AbortedHeap::Enter);
}

PlayerCodeContextScope::PlayerCodeContextScope(VMCore* core) {
    if (core)
        restorer_ = new (storage_) CallStackRestorer(core);
}

PlayerCodeContextScope::~PlayerCodeContextScope() {
    // Built in storage_, so it is destroyed in place, not deleted.
    if (restorer_)
        restorer_->~CallStackRestorer();
}

VMCore* vmCoreOf(CorePlayer* player) { return player ? player->vmCore() : nullptr; }

void abortToEntryFrame(CorePlayer* player) {
    if (player)
        player->requestShutdown();
    EnterFrame* frame = EnterFrame::current();
    if (!frame || !frame->heap)
        exitProcessNow(70);
    // Runs before the throw, while the stack objects up to the entry still exist.
    frame->runUnwindList();
    throw HeapAbort{frame};
}

}  // namespace tuvo
