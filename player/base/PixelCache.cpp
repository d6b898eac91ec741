/*
 * Keeps pixel memory entries in a doubly linked list from newest to oldest use, with byte totals
 * overall and per kind. Attaching or touching an entry puts it at the newest end with the current
 * tick as its stamp, so stamps rise from the oldest end and a purge can walk from there and stop
 * early. Entries reach the list through their back pointer to the cache, and a purged entry comes
 * back into remove while the walk still holds the mutex, which is why that mutex is recursive.
 */
#include "player/base/PixelCache.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/linux/port/ProcessorCount.h"
#include "vm/gc/AllocationObserver.h"

namespace tuvo {

namespace {
// Shared by all caches in the process: each new cache overwrites it. Relaxed order is enough
// because no other data is published through it.
std::atomic<int32_t> gPurgeProcessors{1};
}

const char* pixelCacheLabel(int32_t kind) {
    switch (kind) {
    case kPixelCacheImage:
    case kPixelCacheMipLevel:
    case 4:
        return ".mem.bitmap.image";
    case kPixelCacheBitmapData:
        return ".mem.bitmap.data";
    case kPixelCacheFilter:
    case kPixelCacheScaledBitmapData:
    case 10:
        return ".mem.bitmap.filter";
    case kPixelCacheDisplay:
        return ".mem.bitmap.display";
    case kPixelCacheBitmapCache:
        return ".mem.bitmap.cache";
    case 15:
        return ".mem.script";
    case 17:
        return ".mem.bitmap.source";
    default:
        return "";
    }
}

PixelCache::PixelCache() { gPurgeProcessors.store(processorCount(), std::memory_order_relaxed); }

int32_t PixelCache::processorsForPurge() { return gPurgeProcessors.load(std::memory_order_relaxed); }

PixelCacheEntry::~PixelCacheEntry() { detach(); }

void PixelCacheEntry::attach() {
    if (cache_)
        cache_->insert(this);
}

void PixelCacheEntry::detach() {
    if (cache_ && linked_)
        cache_->remove(this);
}

void PixelCacheEntry::touch() {
    if (cache_ && linked_)
        cache_->touch(this);
}

PixelCache::~PixelCache() {
    AllocationObserver* observer = currentAllocationObserver();
    for (PixelCacheEntry* e = newest_; e;) {
        PixelCacheEntry* next = e->older_;
        // The memory stays with its holder but is counted here no more.
        if (observer)
            observer->released(e, e->countedBytes_);
        e->newer_ = e->older_ = nullptr;
        e->linked_ = false;
        // With the pointer cleared, a later detach, touch or destructor of the surviving entry
        // does nothing instead of reaching a destroyed cache.
        e->cache_ = nullptr;
        e = next;
    }
}

void PixelCache::link(PixelCacheEntry* entry) {
    entry->older_ = newest_;
    entry->newer_ = nullptr;
    if (newest_)
        newest_->newer_ = entry;
    newest_ = entry;
    if (!oldest_)
        oldest_ = entry;
    entry->linked_ = true;
}

void PixelCache::unlink(PixelCacheEntry* entry) {
    // A purge may unlink other entries too. If the walk is purging A and B, the next to visit, is
    // unlinked meanwhile, the cursor passes to B's newer neighbour and the walk never follows a
    // stale pointer.
    if (cursor_ == entry)
        cursor_ = entry->newer_;
    if (entry->newer_)
        entry->newer_->older_ = entry->older_;
    else
        newest_ = entry->older_;
    if (entry->older_)
        entry->older_->newer_ = entry->newer_;
    else
        oldest_ = entry->newer_;
    entry->newer_ = entry->older_ = nullptr;
    entry->linked_ = false;
}

void PixelCache::insert(PixelCacheEntry* entry) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // A linked entry moves to the newest end; its counts are taken anew
    // (its size may have changed). The observer hears nothing of the move:
    // the memory was reported when the entry was first linked.
    bool moved = entry->linked_;
    if (moved) {
        quiet_ = true;
        remove(entry);
    }
    link(entry);
    entry->stamp_ = tick_;
    size_t size = entry->byteSize();
    entry->countedBytes_ = size;
    totalBytes_ += size;
    if (validKind(entry->kind_)) {
        kindBytes_[entry->kind_] += size;
        kindEntries_[entry->kind_] += 1;
    }
    if (!quiet_) {
        if (AllocationObserver* observer = currentAllocationObserver())
            observer->allocated(entry, pixelCacheLabel(entry->kind_), size);
    }
    quiet_ = false;
}

void PixelCache::remove(PixelCacheEntry* entry) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (!entry->linked_)
        return;
    unlink(entry);
    // The counted size is used, not the present one: an entry linked with 4000 bytes that now
    // holds 1000 still takes 4000 out, so the totals stay balanced.
    size_t size = entry->countedBytes_;
    entry->countedBytes_ = 0;
    totalBytes_ -= size;
    if (validKind(entry->kind_)) {
        kindBytes_[entry->kind_] -= size;
        kindEntries_[entry->kind_] -= 1;
    }
    if (!quiet_) {
        if (AllocationObserver* observer = currentAllocationObserver())
            observer->released(entry, size);
    }
}

void PixelCache::touch(PixelCacheEntry* entry) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // The newest entry has no newer neighbour and needs only its stamp. Relinking leaves the byte
    // counts alone and reports nothing.
    if (entry->linked_ && entry->newer_) {
        unlink(entry);
        link(entry);
    }
    entry->stamp_ = tick_;
}

void PixelCache::tick() {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (++tick_ == 0) {
        // The stamps cannot be compared across the wrap: everything goes.
        purgeOlderThan(kEveryTick);
        return;
    }
    uint32_t limit = uint32_t(std::max(ageLimit, 0));
    // Testing the oldest entry is enough, as the others are stamped no earlier. At tick 1000 with
    // a limit of 300, a stamp of 699 starts a purge of everything below 700, and 700 itself stays.
    if (oldest_ && tick_ - oldest_->stamp_ > limit)
        purgeOlderThan(tick_ - limit);
}

size_t PixelCache::purgeWalk(uint32_t limit, size_t wanted) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    size_t freed = 0;
    for (PixelCacheEntry* e = oldest_; e && freed < wanted;) {
        if (limit != kEveryTick && e->stamp_ >= limit)
            break;
        // The entry's purge detaches it, which moves the cursor on when the
        // entry is the cursor.
        cursor_ = e->newer_;
        if (e->canPurge()) {
            // Read before the purge, while the entry still holds its bytes. The sum may overshoot:
            // with 5000 wanted and entries of 4000, two go and 8000 is returned.
            freed += e->byteSize();
            e->purge();
            // The entry is read again here, so its purge must not destroy it.
            if (e->linked_)
                remove(e);
        }
        e = cursor_;
    }
    cursor_ = nullptr;
    return freed;
}

void PixelCache::kindTotals(uint64_t (&bytes)[kKinds + 1]) {
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    bytes[0] = 0;
    for (int32_t kind = 1; kind <= kKinds; ++kind) {
        // Held counts can change during the loop, so the sum is built from the values just stored
        // and always matches them.
        bytes[kind] = kindBytes_[kind] + held_->bytesOfKind(kind);
        bytes[0] += bytes[kind];
    }
}

size_t PixelCache::purgeOlderThan(uint32_t limit) { return purgeWalk(limit, SIZE_MAX); }

size_t PixelCache::purgeBytes(size_t wanted) { return purgeWalk(kEveryTick, wanted); }

}  // namespace tuvo
