// The per-player registry of pixel memory: every holder of decoded pixels
// registers an entry, kept in least-recently-used order and stamped with a
// tick that advances once per processed frame. Pixels not used for more
// than 300 ticks are thrown away at the next frame; a request to free
// memory throws away every purgeable entry; a decode that fails for lack of
// memory throws away as many as it needs. Pixels that can be made again
// (decoded images) come back through their source on the next use.
//
// Linking an entry and unlinking it are reported to the allocation observer
// of the calling thread's heap, when it has one (AllocationObserver.h): the
// entry, its kind's label and its bytes; a linked entry that is linked
// again (a move to the newest end) is not reported.
//
// The cache's mutex serialises every operation: buffers are restored and
// drawn on rendering threads too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tuvo {

class PixelCache;

// Kinds of entries (statistics are kept per kind).
enum PixelCacheKind : int32_t {
    kPixelCacheImage = 1,  // a decoded image of a bitmap definition or a load
    kPixelCacheMipLevel = 2,
    // The pixels of a BitmapData, and those of a clone of one.
    kPixelCacheBitmapData = 3,
    // The pictures bitmap caches keep before their filters (to run them
    // again over part of the picture).
    kPixelCacheFilter = 5,
    // A BitmapData drawn at another size for a filter that reads it so.
    kPixelCacheScaledBitmapData = 6,
    kPixelCacheClonedBitmapData = 7,
    // The back buffer of the display a stage is painted into.
    kPixelCacheDisplay = 11,
    // The pictures of bitmap caches.
    kPixelCacheBitmapCache = 12,
    // The surfaces text-engine lines draw their system-font glyphs into.
    kPixelCacheText = 13,
};
constexpr int32_t kPixelCacheKinds = 17;
// The label the allocation observer hears a kind's memory reported under
// ("" for a kind without one).
const char* pixelCacheLabel(int32_t kind);

// Pixel memory counted without an entry, per kind: memory that is neither
// purged nor made again here, whose holders move the count as they
// allocate and free it. Any thread; the counts are relaxed atomics. Shared
// by the holders: one may outlive the player it counts for (a renderer's
// reference to a cached picture).
class PixelMemoryCounts {
public:
    void add(int32_t kind, int64_t bytes) {
        if (kind >= 1 && kind <= kPixelCacheKinds)
            bytes_[kind].fetch_add(bytes, std::memory_order_relaxed);
    }
    uint64_t bytesOfKind(int32_t kind) const {
        int64_t n = kind >= 1 && kind <= kPixelCacheKinds ? bytes_[kind].load(std::memory_order_relaxed) : 0;
        return n > 0 ? uint64_t(n) : 0;
    }

private:
    std::atomic<int64_t> bytes_[kPixelCacheKinds + 1] = {};
};

// One holder's count of one kind: set moves the shared count by the
// change, the destructor takes the holder's bytes back. Without counts
// (none given yet) it only remembers the bytes, which move into the counts
// countIn gives.
class CountedPixelMemory {
public:
    explicit CountedPixelMemory(int32_t kind) : kind_(kind) {}
    ~CountedPixelMemory() { set(0); }
    CountedPixelMemory(const CountedPixelMemory&) = delete;
    CountedPixelMemory& operator=(const CountedPixelMemory&) = delete;

    void countIn(const std::shared_ptr<PixelMemoryCounts>& counts) {
        if (counts == counts_)
            return;
        if (counts_)
            counts_->add(kind_, -int64_t(bytes_));
        counts_ = counts;
        if (counts_)
            counts_->add(kind_, int64_t(bytes_));
    }
    void set(size_t bytes) {
        if (bytes == bytes_)
            return;
        if (counts_)
            counts_->add(kind_, int64_t(bytes) - int64_t(bytes_));
        bytes_ = bytes;
    }
    size_t bytes() const { return bytes_; }

private:
    std::shared_ptr<PixelMemoryCounts> counts_;
    int32_t kind_;
    size_t bytes_ = 0;
};

class PixelCacheEntry {
public:
    PixelCacheEntry(PixelCache* cache, int32_t kind) : cache_(cache), kind_(kind) {}
    // Detaches the entry from its cache.
    virtual ~PixelCacheEntry();
    PixelCacheEntry(const PixelCacheEntry&) = delete;
    PixelCacheEntry& operator=(const PixelCacheEntry&) = delete;

    int32_t kind() const { return kind_; }
    // Bytes the entry holds now.
    virtual size_t byteSize() const = 0;
    // Whether its memory may be thrown away now.
    virtual bool canPurge() const = 0;
    // Throws the memory away (which detaches the entry).
    virtual void purge() = 0;

    // Links the entry as newest (moves it there when linked already).
    void attach();
    void detach();
    // Marks a use: newest, stamped with the current tick.
    void touch();
    bool linked() const { return linked_; }
    uint32_t stamp() const { return stamp_; }
    PixelCache* cache() const { return cache_; }

private:
    friend class PixelCache;
    PixelCache* cache_;
    int32_t kind_;
    uint32_t stamp_ = 0;
    PixelCacheEntry* newer_ = nullptr;
    PixelCacheEntry* older_ = nullptr;
    // The bytes the cache counted for it when it was linked: what leaves the
    // counts when it is unlinked, from the base destructor too, where the
    // entry's own byteSize is gone.
    size_t countedBytes_ = 0;
    bool linked_ = false;
};

// Memory that is counted in the cache but never thrown away or made again:
// the pixels of a BitmapData's surfaces and of the displays. The size is
// the one given when it was made (a surface never changes size).
class AccountedMemoryEntry final : public PixelCacheEntry {
public:
    AccountedMemoryEntry(PixelCache* cache, int32_t kind, size_t bytes) : PixelCacheEntry(cache, kind), bytes_(bytes) {}
    size_t byteSize() const override { return bytes_; }
    bool canPurge() const override { return false; }
    void purge() override {}

private:
    size_t bytes_;
};

class PixelCache {
public:
    static constexpr int32_t kAgeLimit = 300;
    static constexpr int32_t kKinds = kPixelCacheKinds;
    static constexpr uint32_t kEveryTick = 0xffffffffu;

    // Reads the processor count (once per cache, into the process-wide value
    // that purge rules consult).
    PixelCache();
    // Entries still linked are let go (they outlive no player in practice:
    // movies go before their player).
    ~PixelCache();
    PixelCache(const PixelCache&) = delete;
    PixelCache& operator=(const PixelCache&) = delete;

    void insert(PixelCacheEntry* entry);
    void remove(PixelCacheEntry* entry);
    void touch(PixelCacheEntry* entry);
    // Once per processed frame: purges what was not used for more than the
    // age limit.
    void tick();
    // Purges the entries stamped before limit (kEveryTick: every purgeable
    // one); bytes freed.
    size_t purgeOlderThan(uint32_t limit);
    // Purges from the oldest end until wanted bytes are freed.
    size_t purgeBytes(size_t wanted);

    uint32_t currentTick() const { return tick_; }
    // Ticks an entry may go unused before tick purges it.
    int32_t ageLimit = kAgeLimit;
    // The processor count the last cache read when it was made. With more
    // than one, rendering threads may read a buffer while the main thread
    // purges, so the purge rules refuse any buffer that somebody holds.
    static int32_t processorsForPurge();
    // Expires with the cache: holders that may outlive their player (a
    // BitmapData's core) test it before registering anything new.
    std::weak_ptr<void> lifeToken() const { return alive_; }
    // Bytes of all linked entries, or of one kind; entries of one kind.
    size_t totalBytes() const { return totalBytes_; }
    size_t bytesOfKind(int32_t kind) const { return validKind(kind) ? kindBytes_[kind] : 0; }
    int32_t entriesOfKind(int32_t kind) const { return validKind(kind) ? kindEntries_[kind] : 0; }

    // The counts of the pixel memory held without an entry.
    const std::shared_ptr<PixelMemoryCounts>& heldMemory() const { return held_; }
    // The bytes of each kind (1 to kKinds), entries and held memory
    // together, and their sum at 0; any thread.
    void kindTotals(uint64_t (&bytes)[kKinds + 1]);

private:
    static bool validKind(int32_t kind) { return kind >= 1 && kind <= kKinds; }
    void link(PixelCacheEntry* entry);
    void unlink(PixelCacheEntry* entry);
    size_t purgeWalk(uint32_t limit, size_t wanted);

    std::recursive_mutex mutex_;
    // Set while a linked entry is moved: its unlink and link are not
    // reported to the allocation observer.
    bool quiet_ = false;
    uint32_t tick_ = 0;
    PixelCacheEntry* newest_ = nullptr;
    PixelCacheEntry* oldest_ = nullptr;
    PixelCacheEntry* cursor_ = nullptr;
    size_t totalBytes_ = 0;
    size_t kindBytes_[kKinds + 1] = {};
    int32_t kindEntries_[kKinds + 1] = {};
    std::shared_ptr<PixelMemoryCounts> held_ = std::make_shared<PixelMemoryCounts>();
    std::shared_ptr<void> alive_ = std::make_shared<int>(0);
};

}  // namespace tuvo
