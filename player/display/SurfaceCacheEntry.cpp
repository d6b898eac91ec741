#include "player/display/SurfaceCacheEntry.h"

#include "player/display/PaintTarget.h"

namespace tuvo {

SurfaceCacheEntry::SurfaceCacheEntry(PixelCache* cache, PaintTarget& owner, Store store)
    : PixelCacheEntry(cache, store == Store::Picture ? kPixelCacheBitmapCache : kPixelCacheFilter),
      owner_(owner),
      store_(store),
      thread_(std::this_thread::get_id()),
      cacheAlive_(cache ? cache->lifeToken() : std::weak_ptr<void>()) {}

size_t SurfaceCacheEntry::storeBytes() const {
    const auto& store = store_ == Store::Picture ? owner_.pixels : owner_.unfiltered;
    return store.capacity() * sizeof(uint32_t);
}

bool SurfaceCacheEntry::canPurge() const { return !owner_.painting && std::this_thread::get_id() == thread_; }

void SurfaceCacheEntry::purge() {
    owner_.purgeStore(store_);
    update();
}

void SurfaceCacheEntry::update() {
    // A cache that went first unlinked its entries and forgot them.
    if (cacheAlive_.expired())
        return;
    size_t now = storeBytes();
    if (linked() == (now > 0) && now == bytes_)
        return;
    // Linking again counts the new size (and makes the entry newest).
    bytes_ = now;
    if (now > 0)
        attach();
    else
        detach();
}

}  // namespace tuvo
