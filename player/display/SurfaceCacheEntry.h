// The registration of a bitmap cache's pixel stores in the player's pixel
// cache (PixelCache.h): the picture (kind 12, ".mem.bitmap.cache") and the
// unfiltered copy kept for its filters (kind 5, ".mem.bitmap.filter") each
// have an entry, linked while the store holds memory and counted at the
// store's size. A store nobody drew from for the cache's age limit, or
// every store on a request to free memory, is given up; the picture is
// painted again the next time it is drawn.
//
// A store is never given up while its picture is being painted or drawn
// (PaintTarget::painting, which the paint pass holds until its device has
// read the pictures), nor on another thread than the one that made the
// entry: the paint reads the stores there, and a purge from a decode on a
// rendering thread would race it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "player/base/PixelCache.h"

namespace tuvo {

class PaintTarget;

class SurfaceCacheEntry final : public PixelCacheEntry {
public:
    enum class Store : uint8_t { Picture, Filter };

    SurfaceCacheEntry(PixelCache* cache, PaintTarget& owner, Store store);

    Store store() const { return store_; }
    size_t byteSize() const override { return bytes_; }
    bool canPurge() const override;
    // Gives the store up (PaintTarget::purgeStore), which leaves the entry
    // unlinked.
    void purge() override;
    // Brings the registration in line with the store after it changed:
    // linked at its size while it holds memory, unlinked without. Does
    // nothing once the cache is gone.
    void update();

private:
    size_t storeBytes() const;

    PaintTarget& owner_;
    Store store_;
    // The bytes counted while linked (the store's size when last updated).
    size_t bytes_ = 0;
    std::thread::id thread_;
    std::weak_ptr<void> cacheAlive_;
};

}  // namespace tuvo
