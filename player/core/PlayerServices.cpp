// Small services of the player that other subsystems ask by name: the
// bitmap size limits of the running code, the page heap's status hook and
// the refusal of features only the application's own player offers.
#include "player/core/CorePlayer.h"

#include "BuiltinClassNumbers.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlatformWindow.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/image/BitmapSizeRule.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

namespace {

// Forwards the page heap's status changes to one player.
class HeapStatusWatch final : public MemoryStatusObserver {
public:
    explicit HeapStatusWatch(CorePlayer* player) : player_(player) {}
    void memoryStatusChange(uint32_t oldStatus, uint32_t newStatus) override {
        (void)oldStatus;
        player_->onHeapStatus(newStatus);
    }

private:
    CorePlayer* player_;
};

}  // namespace

bool CorePlayer::isBitmapSizeAllowed(int32_t width, int32_t height) {
    return tuvo::isBitmapSizeAllowed(runningSwfVersion(), width, height);
}

int32_t CorePlayer::maxBitmapDimensionFor(int32_t contentVersion) {
    if (runningSwfVersion() >= 13)
        return 107374182;
    return contentVersion < 8 ? 2880 : 4095;
}

void CorePlayer::watchHeapStatus() {
    PageHeap* heap = gPageHeap;
    if (!heap || heapWatch_)
        return;
    heapWatch_ = std::make_unique<HeapStatusWatch>(this);
    heap->addStatusObserver(heapWatch_.get());
}

void CorePlayer::unwatchHeapStatus() {
    if (!heapWatch_)
        return;
    // Once removed no call runs on another thread: the watch may go.
    if (PageHeap* heap = gPageHeap)
        heap->removeStatusObserver(heapWatch_.get());
    heapWatch_.reset();
}

void CorePlayer::onHeapStatus(uint32_t status) {
    // Any thread may run this: it touches nothing but the atomic request
    // (the caches belong to the player's thread, which serves the request;
    // a closing player never does, which is what it needs). The
    // out-of-memory status needs nothing here: the heap's abort unwinds the
    // player's entry and marks the globals.
    if (status == MemorySoftLimit)
        requestCacheRelease();
}

bool CorePlayer::setCursorVisible(bool visible) {
    StageAccess* stage = mainStage();
    bool wasHidden = stage ? stage->cursorHidden() : cursorHidden_;
    cursorHidden_ = !visible;
    if (stage)
        stage->setCursorHidden(!visible);
    return !wasHidden;
}

void CorePlayer::throwUnavailableError(Toplevel* toplevel) {
    auto* core = static_cast<PlayerVMCore*>(toplevel->core());
    core->raisePlayerError(toplevel->builtinClass(kClassIllegalOperationError), kErrorNotInThisContext);
}

void CorePlayer::setShowRedrawRegions(bool on) {
    if (showRedrawRegions_ && !on && displayList_ && redrawWholeDisplayList)
        redrawWholeDisplayList(displayList_);
    showRedrawRegions_ = on;
}

}  // namespace tuvo
