#include "player/core/PlayerCaches.h"

#include "player/base/PixelCache.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/render/raster/RasterPools.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

// Forwards the page heap's status changes to one player's caches.
class PlayerCaches::HeapStatusWatch final : public MemoryStatusObserver {
public:
    explicit HeapStatusWatch(PlayerCaches* caches) : caches_(caches) {}
    void memoryStatusChange(uint32_t oldStatus, uint32_t newStatus) override {
        (void)oldStatus;
        caches_->onHeapStatus(newStatus);
    }

private:
    PlayerCaches* caches_;
};

PlayerCaches::PlayerCaches(CorePlayer& player) : player_(player), pixelCache_(std::make_unique<PixelCache>()) {
    if (PageHeap* heap = gPageHeap) {
        heapWatch_ = std::make_unique<HeapStatusWatch>(this);
        heap->addStatusObserver(heapWatch_.get());
    }
}

PlayerCaches::~PlayerCaches() { unwatchHeapStatus(); }

RasterScratch* PlayerCaches::renderWorkPools(int32_t slot, int32_t level) {
    if (!renderPools_)
        renderPools_ = std::make_unique<RasterScratchSet>();
    return renderPools_->pools(slot, level);
}

void PlayerCaches::releaseRenderPools() { renderPools_.reset(); }

void PlayerCaches::release() {
    releasePending_ = false;
    if (FrameContent* content = player_.frameContent())
        content->releaseCaches();
    pixelCache_->purgeOlderThan(PixelCache::kEveryTick);
    if (PageHeap* heap = gPageHeap)
        heap->decommitFreeMemory();
}

void PlayerCaches::unwatchHeapStatus() {
    if (!heapWatch_)
        return;
    // Once removed no call runs on another thread: the watch may go.
    if (PageHeap* heap = gPageHeap)
        heap->removeStatusObserver(heapWatch_.get());
    heapWatch_.reset();
}

void PlayerCaches::onHeapStatus(uint32_t status) {
    // Any thread may run this: it touches nothing but the atomic request
    // (the caches belong to the player's thread, which serves the request;
    // a closing player never does, which is what it needs). The
    // out-of-memory status needs nothing here: the heap's abort unwinds the
    // player's entry and marks the globals.
    if (status == MemorySoftLimit)
        requestRelease();
}

}  // namespace tuvo
