// PlayerCaches: what a player keeps only to draw faster and may drop at any
// time: the registry of its decoded pixels (aged once per frame) and the
// rasterizer's work pools of its render slots; and the release of these,
// the frame content's own caches and the heap's free pages that the page
// heap asks for above its soft limit. One for each player, made with it and
// reached through caches(); the player's thread only, except
// requestRelease and the heap's status hook, which any thread may run.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace tuvo {

class CorePlayer;
class MemoryStatusObserver;
class PixelCache;
struct RasterScratch;
class RasterScratchSet;

class PlayerCaches {
public:
    // Watches the page heap's status for its life.
    explicit PlayerCaches(CorePlayer& player);
    ~PlayerCaches();
    PlayerCaches(const PlayerCaches&) = delete;
    PlayerCaches& operator=(const PlayerCaches&) = delete;

    // The registry of the player's decoded pixels.
    PixelCache& pixelCache() { return *pixelCache_; }
    // The rasterizer's work pools of a render slot (0 the painting thread,
    // 1..15 its bands; null for another slot): the coverage-run pool is
    // remade whenever the anti-alias level changes, the edge pool and the
    // byte arena are made once and kept across paints.
    RasterScratch* renderWorkPools(int32_t slot, int32_t level);
    // Frees the work pools (the player's end: before the globals go).
    void releaseRenderPools();

    // The heap asked for the caches to go: done before the next frame or
    // at pause. Any thread may ask.
    void requestRelease() { releasePending_.store(true, std::memory_order_relaxed); }
    bool releasePending() const { return releasePending_.load(std::memory_order_relaxed); }
    // Drops the frame content's caches, every decoded picture and the heap's
    // free pages now.
    void release();
    // The caches go when the heap asked for it (a frame's step, a pause).
    void releaseIfRequested() {
        if (releasePending())
            release();
    }
    // Stops watching the page heap (the player's end: no status call runs
    // on another thread after it).
    void unwatchHeapStatus();

private:
    class HeapStatusWatch;
    // The page heap's status changed (called on the thread that
    // allocated, with no lock of the player held): above the soft limit
    // the caches are released at the next frame or pause, on the player's
    // own thread.
    void onHeapStatus(uint32_t status);

    CorePlayer& player_;
    std::unique_ptr<PixelCache> pixelCache_;
    std::unique_ptr<RasterScratchSet> renderPools_;
    std::atomic<bool> releasePending_{false};
    // Registered with the page heap until unwatchHeapStatus.
    std::unique_ptr<MemoryStatusObserver> heapWatch_;
};

}  // namespace tuvo
