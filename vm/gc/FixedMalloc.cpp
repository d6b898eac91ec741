#include "vm/gc/FixedMalloc.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vm/gc/HeapInstance.h"
#include "vm/gc/MemProtect.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

FixedMalloc* gFixedMalloc = nullptr;
bool gHostTeardown = false;

namespace {

// Class index by (size + 7) >> 3 for sizes 0..2016: the smallest class whose
// item size holds the size.
constexpr std::array<uint8_t, 253> makeSizeClassIndex() {
    std::array<uint8_t, 253> table{};
    int cls = 0;
    for (int i = 0; i < 253; ++i) {
        uint32_t size = uint32_t(i) * 8;
        while (FixedMalloc::kItemSizes[cls] < size)
            ++cls;
        table[i] = static_cast<uint8_t>(cls);
    }
    return table;
}

constexpr std::array<uint8_t, 253> kSizeClassIndex = makeSizeClassIndex();
static_assert(kSizeClassIndex[0] == 0 && kSizeClassIndex[1] == 0 && kSizeClassIndex[252] == 40);

inline bool isPageAligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 0xFFF) == 0; }

inline uint64_t pagesFor(size_t bytes) { return (uint64_t(bytes) + 4095) / 4096; }

}  // namespace

int FixedMalloc::sizeClassOf(size_t size) { return kSizeClassIndex[(size + 7) >> 3]; }

namespace {

// A thread caches up to 8 KiB of free items per class: at least 4 items, at
// most 256. Refills and flushes move half of that at once.
constexpr std::array<uint32_t, FixedMalloc::kClassCount> makeCacheLimits() {
    std::array<uint32_t, FixedMalloc::kClassCount> limits{};
    for (int i = 0; i < FixedMalloc::kClassCount; ++i) {
        uint32_t n = 8192 / FixedMalloc::kItemSizes[i];
        limits[i] = n < 4 ? 4 : n > 256 ? 256 : n;
    }
    return limits;
}

constexpr std::array<uint32_t, FixedMalloc::kClassCount> kCacheLimits = makeCacheLimits();

}  // namespace

uint32_t FixedMalloc::cacheLimit(int sizeClass) { return kCacheLimits[sizeClass]; }

// The calling thread's free items (per class, linked through their first
// word) and free single-page blocks of one FixedMalloc. The owning thread is
// the only one that touches a cache while it is attached, except for the
// counts, which bytesInUse reads from any thread under the caches lock.
struct FixedThreadCache {
    struct Bin {
        void* head = nullptr;
        std::atomic<uint32_t> count{0};
    };
    FixedMalloc* owner = nullptr;
    FixedThreadCache* next = nullptr;  // the owner's list of attached caches
    FixedThreadCache* prev = nullptr;
    Bin bins[FixedMalloc::kClassCount];
    void* pages = nullptr;  // linked through their first word
    std::atomic<uint32_t> pageCount{0};
    bool exitHooked = false;
    // Set when the thread's exit gave the cache back: exit handlers that
    // run later (thread-locals made before the first allocation) free
    // straight to the blocks, since a cache attached again would stay in the
    // owner's list after the thread's storage is gone.
    bool exited = false;

    static void threadExit();
};

namespace {

// Plain storage without a constructor to run, so that reaching it is one
// thread-pointer-relative access.
constinit thread_local FixedThreadCache tCache;

// Gives the thread's cache back when the thread exits. Only the slow path
// touches it, which registers its destructor.
struct ThreadCacheExit {
    ~ThreadCacheExit() { FixedThreadCache::threadExit(); }
};
thread_local ThreadCacheExit tCacheExit;

inline uint32_t relaxed(const std::atomic<uint32_t>& n) { return n.load(std::memory_order_relaxed); }
inline void setRelaxed(std::atomic<uint32_t>& n, uint32_t v) { n.store(v, std::memory_order_relaxed); }

}  // namespace

void FixedThreadCache::threadExit() {
    tCache.exited = true;
    if (FixedMalloc* owner = tCache.owner)
        owner->detach(tCache);
}

// ---------------------------------------------------------------------------
// FixedBlockAllocator

FixedBlockAllocator::FixedBlockAllocator(uint32_t itemSize, PageHeap* heap, int32_t partitionIndex,
                                         Locking locking) {
    init(itemSize, heap, partitionIndex, locking);
}

void FixedBlockAllocator::init(uint32_t itemSize, PageHeap* heap, int32_t partitionIndex, Locking locking) {
    heap_ = heap;
    partitionIndex_ = partitionIndex;
    itemSize_ = itemSize;
    itemsPerBlock_ = itemSize ? uint32_t(kFixedBlockPayload / itemSize) : 0;
    firstBlock_ = lastBlock_ = freeBlocks_ = nullptr;
    blockCount_ = 0;
    usesLock_ = locking == Locking::Locked;
    lock_.reset();
}

void FixedBlockAllocator::createBlock(NoMemory noMemory) {
    if (usesLock_)
        lock_.unlock();
    uint32_t flags = PageExpand | (noMemory == NoMemory::Fail ? uint32_t(PageMayFail) : 0u);
    void* page = heap_->allocPages(partitionIndex_, 1, flags);
    if (usesLock_)
        lock_.lock();
    if (!page)
        return;
    blockCount_ += 1;
    auto* block = static_cast<FixedBlock*>(page);
    block->freeItems = nullptr;
    block->bump = static_cast<char*>(page) + kFixedBlockHeader;
    block->inUse = 0;
    block->itemSize = static_cast<uint16_t>(itemSize_);
    block->allocator = this;
    block->nextBlock = nullptr;
    block->prevBlock = lastBlock_;
    if (lastBlock_)
        lastBlock_->nextBlock = block;
    else
        firstBlock_ = block;
    lastBlock_ = block;
    block->prevFree = nullptr;
    block->nextFree = freeBlocks_;
    if (freeBlocks_)
        freeBlocks_->prevFree = block;
    freeBlocks_ = block;
}

void FixedBlockAllocator::unlinkFree(FixedBlock* block) {
    // A corrupted header would let an unlink write through foreign pointers:
    // check both neighbours name this block before touching them.
    if ((block->prevFree && block->prevFree->nextFree != block) ||
        (block->nextFree && block->nextFree->prevFree != block) ||
        (!block->prevFree && freeBlocks_ != block))
        std::abort();
    if (block->prevFree)
        block->prevFree->nextFree = block->nextFree;
    else
        freeBlocks_ = block->nextFree;
    if (block->nextFree)
        block->nextFree->prevFree = block->prevFree;
    block->nextFree = block->prevFree = nullptr;
}

void* FixedBlockAllocator::alloc(uint32_t flags) {
    if (!freeBlocks_) {
        createBlock(flags & FixedMayFail ? NoMemory::Fail : NoMemory::Abort);
        if (!freeBlocks_) {
            if (flags & FixedMayFail)
                return nullptr;
            if (usesLock_)
                lock_.unlock();
            abortOnInconsistentHeap("Failed to abort");
        }
    }
    FixedBlock* block = freeBlocks_;
    block->inUse += 1;
    void* item = block->freeItems;
    if (item) {
        block->freeItems = *static_cast<void**>(item);
    } else {
        item = block->bump;
        block->bump = block->inUse >= itemsPerBlock_ ? nullptr : block->bump + itemSize_;
    }
    if (block->inUse == itemsPerBlock_)
        unlinkFree(block);
    if (flags & FixedZero)
        std::memset(item, 0, itemSize_);
    else
        *static_cast<void**>(item) = nullptr;  // no free-list link leaks out
    return item;
}

void FixedBlockAllocator::free(void* item) {
    FixedBlock* block = fixedBlockOf(item);
    *static_cast<void**>(item) = block->freeItems;
    block->freeItems = item;
    if (block->inUse == itemsPerBlock_) {
        block->prevFree = nullptr;
        block->nextFree = freeBlocks_;
        if (freeBlocks_)
            freeBlocks_->prevFree = block;
        freeBlocks_ = block;
    }
    block->inUse -= 1;
    if (block->inUse == 0)
        freeBlock(block);
}

void FixedBlockAllocator::freeBlock(FixedBlock* block) {
    unlinkFree(block);
    blockCount_ -= 1;
    if (block->prevBlock)
        block->prevBlock->nextBlock = block->nextBlock;
    else
        firstBlock_ = block->nextBlock;
    if (block->nextBlock)
        block->nextBlock->prevBlock = block->prevBlock;
    else
        lastBlock_ = block->prevBlock;
    if (usesLock_)
        lock_.unlock();
    heap_->freePages(partitionIndex_, block, PageHeap::Callbacks::Allowed);
    if (usesLock_)
        lock_.lock();
}

void FixedBlockAllocator::destroy() {
    FixedBlock* block = firstBlock_;
    while (block) {
        FixedBlock* next = block->nextBlock;
        heap_->freePages(partitionIndex_, block, PageHeap::Callbacks::Allowed);
        block = next;
    }
    firstBlock_ = lastBlock_ = freeBlocks_ = nullptr;
    blockCount_ = 0;
    lock_.reset();
}

uint64_t FixedBlockAllocator::bytesInUse() const {
    uint64_t bytes = 0;
    for (FixedBlock* b = firstBlock_; b; b = b->nextBlock)
        bytes += uint64_t(b->inUse) * itemSize_;
    return bytes;
}

// ---------------------------------------------------------------------------
// FixedMalloc

FixedMalloc::FixedMalloc(PageHeap* heap, int32_t partitionIndex)
    : heap_(heap), partitionIndex_(partitionIndex) {
    for (int i = 0; i < kClassCount; ++i)
        allocators_[i].init(kItemSizes[i], heap, partitionIndex, FixedBlockAllocator::Locking::Locked);
    gFixedMalloc = this;
}

FixedMalloc::~FixedMalloc() {
    // Threads still attached give their caches back here: the pages go back
    // to the page heap (the blocks go below). Other threads must no longer
    // use the heap at this point.
    cachesLock_.lock();
    while (FixedThreadCache* cache = caches_) {
        caches_ = cache->next;
        cachesLock_.unlock();
        flushAll(*cache);
        cache->owner = nullptr;
        cache->next = cache->prev = nullptr;
        cachesLock_.lock();
    }
    cachesLock_.unlock();
    cachesLock_.reset();
    for (FixedBlockAllocator& a : allocators_)
        a.destroy();
    largeLock_.reset();
    constructionLock_.reset();
    if (gFixedMalloc == this)
        gFixedMalloc = nullptr;
}

void* FixedMalloc::alloc(size_t size, uint32_t flags) {
    if (size > kLargestItem)
        return largeAlloc(size, flags);
    const int cls = sizeClassOf(size);
    FixedThreadCache& cache = tCache;
    FixedThreadCache::Bin& bin = cache.bins[cls];
    void* item = bin.head;
    if (cache.owner != this || !item) [[unlikely]]
        return allocSlow(cls, flags);
    bin.head = *static_cast<void**>(item);
    setRelaxed(bin.count, relaxed(bin.count) - 1);
    if (flags & FixedZero)
        std::memset(item, 0, kItemSizes[cls]);
    else
        *static_cast<void**>(item) = nullptr;  // no free-list link leaks out
    return item;
}

// The thread's bin of the class is empty: take a batch from the class's
// blocks under its lock, the first item for the caller. A new block is made
// only when no block has a free item, so a refill never makes more blocks
// than the items in use need.
void* FixedMalloc::allocSlow(int cls, uint32_t flags) {
    FixedThreadCache& cache = tCache;
    FixedBlockAllocator& a = allocators_[cls];
    if (cache.owner != this && !attach(cache)) {
        a.lock_.lock();
        void* item = a.alloc(flags);
        a.lock_.unlock();
        return item;
    }
    const uint32_t batch = kCacheLimits[cls] / 2;
    void* head = nullptr;
    void** tail = &head;
    uint32_t got = 0;
    a.lock_.lock();
    while (got < batch && (got == 0 || a.freeBlocks_)) {
        void* item = a.alloc(flags & FixedMayFail);
        if (!item)
            break;  // may fail: nothing was taken
        *tail = item;
        tail = static_cast<void**>(item);
        got += 1;
    }
    a.lock_.unlock();
    if (!head)
        return nullptr;
    FixedThreadCache::Bin& bin = cache.bins[cls];
    *tail = bin.head;
    bin.head = *static_cast<void**>(head);
    setRelaxed(bin.count, relaxed(bin.count) + got - 1);
    if (flags & FixedZero)
        std::memset(head, 0, kItemSizes[cls]);
    else
        *static_cast<void**>(head) = nullptr;
    return head;
}

void FixedMalloc::free(void* p) {
    if (!p)
        return;
    if (MemProtectList* list = MemProtectList::forCurrentThread()) {
        list->deferFree(p, this);
        return;
    }
    if (gHostTeardown)
        return;
    if (isPageAligned(p))
        largeFree(p);
    else
        freeSmallNow(p);
}

void FixedMalloc::freeSmallNow(void* p) {
    FixedBlock* block = fixedBlockOf(p);
    // The class from the block's allocator; a block of another allocator
    // (or a damaged header) takes the locked path of its own allocator.
    auto cls = static_cast<size_t>(reinterpret_cast<uintptr_t>(block->allocator) -
                                   reinterpret_cast<uintptr_t>(allocators_)) /
               sizeof(FixedBlockAllocator);
    if (cls >= size_t(kClassCount) || &allocators_[cls] != block->allocator) [[unlikely]]
        cls = kClassCount;
    FixedThreadCache& cache = tCache;
    if (cls < size_t(kClassCount) && cache.owner == this) [[likely]] {
        FixedThreadCache::Bin& bin = cache.bins[cls];
        const uint32_t n = relaxed(bin.count);
        if (n < kCacheLimits[cls]) [[likely]] {
            *static_cast<void**>(p) = bin.head;
            bin.head = p;
            setRelaxed(bin.count, n + 1);
            return;
        }
    }
    freeSlow(cache, static_cast<int>(cls), p);
}

void FixedMalloc::freeSlow(FixedThreadCache& cache, int cls, void* p) {
    if (cls == kClassCount) {
        FixedBlockAllocator* a = fixedBlockOf(p)->allocator;
        a->lock_.lock();
        a->free(p);
        a->lock_.unlock();
        return;
    }
    if (cache.owner != this && !attach(cache)) {
        FixedBlockAllocator& a = allocators_[cls];
        a.lock_.lock();
        a.free(p);
        a.lock_.unlock();
        return;
    }
    FixedThreadCache::Bin& bin = cache.bins[cls];
    if (relaxed(bin.count) >= kCacheLimits[cls])
        flush(cache, cls, kCacheLimits[cls] / 2);
    *static_cast<void**>(p) = bin.head;
    bin.head = p;
    setRelaxed(bin.count, relaxed(bin.count) + 1);
}

// Gives the bin's most recently freed items back to their blocks until
// `keep` remain.
void FixedMalloc::flush(FixedThreadCache& cache, int cls, uint32_t keep) {
    FixedThreadCache::Bin& bin = cache.bins[cls];
    uint32_t n = relaxed(bin.count);
    if (n <= keep)
        return;
    void* list = bin.head;
    void* rest = list;
    for (uint32_t i = keep; i < n; ++i)
        rest = *static_cast<void**>(rest);
    bin.head = rest;
    setRelaxed(bin.count, keep);
    FixedBlockAllocator& a = allocators_[cls];
    a.lock_.lock();
    for (uint32_t i = keep; i < n; ++i) {
        void* item = list;
        list = *static_cast<void**>(item);
        a.free(item);
    }
    a.lock_.unlock();
}

void FixedMalloc::flushAll(FixedThreadCache& cache) {
    for (int cls = 0; cls < kClassCount; ++cls)
        flush(cache, cls, 0);
    while (void* page = cache.pages) {
        cache.pages = *static_cast<void**>(page);
        setRelaxed(cache.pageCount, relaxed(cache.pageCount) - 1);
        *static_cast<void**>(page) = nullptr;
        releaseLarge(page, 1);
    }
}

bool FixedMalloc::attach(FixedThreadCache& cache) {
    if (cache.owner)
        cache.owner->detach(cache);  // a previous instance's leftovers
    if (cache.exited)
        return false;
    if (!cache.exitHooked) {
        ThreadCacheExit* hook = &tCacheExit;  // registers its destructor
        asm volatile("" ::"r"(hook));
        cache.exitHooked = true;
    }
    cachesLock_.lock();
    cache.prev = nullptr;
    cache.next = caches_;
    if (caches_)
        caches_->prev = &cache;
    caches_ = &cache;
    cache.owner = this;
    cachesLock_.unlock();
    return true;
}

void FixedMalloc::detach(FixedThreadCache& cache) {
    flushAll(cache);
    cachesLock_.lock();
    if (cache.prev)
        cache.prev->next = cache.next;
    else if (caches_ == &cache)
        caches_ = cache.next;
    if (cache.next)
        cache.next->prev = cache.prev;
    cache.next = cache.prev = nullptr;
    cache.owner = nullptr;
    cachesLock_.unlock();
}

void FixedMalloc::flushThreadCache() {
    if (tCache.owner == this)
        flushAll(tCache);
}

void* FixedMalloc::largeAlloc(size_t size, uint32_t flags) {
    if (size > 0xFFFFEFFFull)
        abortOnTooLargeAllocation();
    uint64_t pages = pagesFor(size);
    if (pages == 1) {
        // Single pages come from the thread's cache first: no lock, and
        // zeroed only when asked.
        FixedThreadCache& cache = tCache;
        if (void* page = cache.pages; page && cache.owner == this) {
            cache.pages = *static_cast<void**>(page);
            setRelaxed(cache.pageCount, relaxed(cache.pageCount) - 1);
            if (flags & FixedZero)
                std::memset(page, 0, 4096);
            else
                *static_cast<void**>(page) = nullptr;
            return page;
        }
    }
    uint32_t pageFlags = PageExpand | ((flags & FixedZero) ? uint32_t(PageZero) : 0u) |
                         ((flags & FixedMayFail) ? uint32_t(PageMayFail) : 0u);
    void* p = heap_->allocPages(partitionIndex_, pages, pageFlags);
    if (p) {
        largeLock_.lock();
        largePages_ += pages;
        largeLock_.unlock();
    }
    return p;
}

void FixedMalloc::largeFree(void* p) {
    size_t bytes = largeSize(p);
    if (bytes == 4096) {
        FixedThreadCache& cache = tCache;
        if ((cache.owner == this || attach(cache)) && relaxed(cache.pageCount) < kCachedPagesLimit) {
            *static_cast<void**>(p) = cache.pages;
            cache.pages = p;
            setRelaxed(cache.pageCount, relaxed(cache.pageCount) + 1);
            return;
        }
    }
    releaseLarge(p, pagesFor(bytes));
}

void FixedMalloc::releaseLarge(void* p, uint64_t pages) {
    largeLock_.lock();
    largePages_ -= pages;
    largeLock_.unlock();
    heap_->freePages(partitionIndex_, p, PageHeap::Callbacks::Allowed);
}

size_t FixedMalloc::largeSize(const void* p) { return heap_->runBytes(p); }

size_t FixedMalloc::sizeOf(const void* p) {
    if (isPageAligned(p))
        return largeSize(p);
    return fixedBlockOf(p)->itemSize;
}

bool FixedMalloc::findAllocation(const void* address, const void** start, size_t* size) {
    auto a = reinterpret_cast<uintptr_t>(address);
    constructionLock_.lock();
    auto cb = reinterpret_cast<uintptr_t>(constructionBlock_);
    if (constructionBlock_ && cb <= a && a < cb + constructionSize_) {
        *start = constructionBlock_;
        *size = constructionSize_;
        constructionLock_.unlock();
        return true;
    }
    constructionLock_.unlock();

    for (FixedBlockAllocator& alloc : allocators_) {
        alloc.lock_.lock();
        for (FixedBlock* b = alloc.firstBlock_; b; b = b->nextBlock) {
            uintptr_t first = reinterpret_cast<uintptr_t>(b) + kFixedBlockHeader;
            uintptr_t end = first + uint64_t(alloc.itemsPerBlock_) * alloc.itemSize_;
            if (a >= first && a < end) {
                uintptr_t item = first + (a - first) / alloc.itemSize_ * alloc.itemSize_;
                *start = reinterpret_cast<const void*>(item);
                *size = alloc.itemSize_;
                alloc.lock_.unlock();
                return true;
            }
        }
        alloc.lock_.unlock();
    }

    // The page table moves when another thread grows the heap and dedicated
    // regions go when they are freed: read both under the heap lock.
    heap_->lock.lock();
    bool found = false;
    if (PageRecord* run = heap_->runContaining(partitionIndex_, address)) {
        if (!run->isFree()) {
            *start = run->base;
            *size = static_cast<size_t>(run->size * 4096);
            found = true;
        }
    } else if (HeapRegion* region = heap_->regionOf(partitionIndex_, address);
               region && region->firstIndex == kDedicatedRegion &&
               a < reinterpret_cast<uintptr_t>(region->commitEnd)) {
        // Large blocks of 256 pages and more live in dedicated regions
        // outside the page table.
        *start = region->base;
        *size = static_cast<size_t>(region->commitEnd - region->base);
        found = true;
    }
    heap_->lock.unlock();
    return found;
}

uint64_t FixedMalloc::bytesInUse() {
    int64_t bytes = 0;
    for (FixedBlockAllocator& a : allocators_) {
        a.lock_.lock();
        bytes += int64_t(a.bytesInUse());
        a.lock_.unlock();
    }
    largeLock_.lock();
    bytes += int64_t(largePages_ * 4096);
    largeLock_.unlock();
    // Cached items and pages are free. Another thread's counts may move
    // meanwhile; the figure is exact when the heap is quiet.
    cachesLock_.lock();
    for (FixedThreadCache* cache = caches_; cache; cache = cache->next) {
        for (int cls = 0; cls < kClassCount; ++cls)
            bytes -= int64_t(relaxed(cache->bins[cls].count)) * kItemSizes[cls];
        bytes -= int64_t(relaxed(cache->pageCount)) * 4096;
    }
    cachesLock_.unlock();
    return bytes > 0 ? uint64_t(bytes) : 0;
}

void FixedMalloc::setConstruction(void* block, size_t size) {
    constructionLock_.lock();
    constructionBlock_ = block;
    constructionSize_ = size;
    constructionLock_.unlock();
}

void FixedMalloc::clearConstruction(void* block) {
    constructionLock_.lock();
    if (constructionBlock_ == block) {
        constructionBlock_ = nullptr;
        constructionSize_ = 0;
    }
    constructionLock_.unlock();
}

// ---------------------------------------------------------------------------
// Process-instance entry points

void* fixedMallocAlloc(size_t size) { return gFixedMalloc->alloc(size, 0); }
void fixedMallocFree(void* p) { gFixedMalloc->free(p); }

void* fixedMallocCompatMalloc(size_t n) { return gFixedMalloc->alloc(n ? n : 1, 0); }

void* fixedMallocCompatCalloc(size_t n, size_t m) {
    // n × m must not wrap into a short block.
    size_t bytes = checkedSizeMultiply(n, m);
    return gFixedMalloc->alloc(bytes ? bytes : 1, FixedZero);
}

void* fixedMallocCompatRealloc(void* old, size_t n) {
    void* p = gFixedMalloc->alloc(n ? n : 1, 0);
    if (old) {
        size_t oldSize = gFixedMalloc->sizeOf(old);
        std::memcpy(p, old, n < oldSize ? n : oldSize);
        gFixedMalloc->free(old);
    }
    return p;
}

void fixedMallocCompatFree(void* p) { gFixedMalloc->free(p); }

}  // namespace tuvo
