// FixedMalloc: the allocator of uncollected memory. Requests of up to 2016
// bytes come from 41 size classes, each a FixedBlockAllocator that carves 4 KiB
// pages from the page heap into equal items; larger requests get whole page
// runs ("large blocks"). Items never sit on a page boundary (a block's header
// takes the first 64 bytes), so a page-aligned pointer is a large block.
//
// Each thread keeps a small cache of free items per size class and of free
// single-page blocks, so that the common allocation and free take no lock and
// no atomic instruction. Items move between a cache and the blocks in batches
// under the class's lock. A cached item counts as free everywhere it is
// reported (bytesInUse), but its block stays with the allocator until the
// cache gives the item back: when it overflows, when the thread exits, at
// flushThreadCache and when the instance is destroyed.
//
// Memory is zeroed only when the caller asks (FixedZero): a block handed out
// without it holds whatever its last user left, except that its first word is
// cleared so that no free-list link leaks out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/GCModes.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {

class PageHeap;
class FixedBlockAllocator;
struct FixedThreadCache;

enum FixedMallocFlags : uint32_t {
    FixedZero = 0x01,     // return zeroed memory
    FixedMayFail = 0x02,  // return null instead of aborting
};

// Header of one 4 KiB block of a FixedBlockAllocator; items follow it.
struct FixedBlock {
    void* freeItems;       // freed items, threaded through their first word
    char* bump;            // next never-used item, null when all were handed out once
    FixedBlock* nextBlock; // all-blocks list, toward newer
    FixedBlock* prevBlock; // all-blocks list, toward older
    uint16_t inUse;
    uint16_t itemSize;
    FixedBlock* nextFree;  // blocks-with-free-items list
    FixedBlock* prevFree;
    FixedBlockAllocator* allocator;
};

constexpr size_t kFixedBlockHeader = 64;
constexpr size_t kFixedBlockPayload = 4096 - kFixedBlockHeader;  // 4032
static_assert(sizeof(FixedBlock) <= kFixedBlockHeader, "block header must fit 64 bytes");

inline FixedBlock* fixedBlockOf(const void* item) {
    return reinterpret_cast<FixedBlock*>(reinterpret_cast<uintptr_t>(item) & ~uintptr_t(0xFFF));
}

class FixedBlockAllocator {
public:
    // Whether the allocator's owner shares it between threads under its
    // lock (FixedMalloc's classes), or keeps it to one thread.
    enum class Locking { Unlocked, Locked };

    FixedBlockAllocator() = default;
    FixedBlockAllocator(uint32_t itemSize, PageHeap* heap, int32_t partitionIndex,
                        Locking locking = Locking::Unlocked);
    void init(uint32_t itemSize, PageHeap* heap, int32_t partitionIndex, Locking locking);

    // Without locking (for single-threaded owners); FixedMalloc locks around them.
    void* alloc(uint32_t flags);
    void free(void* item);
    void createBlock(NoMemory noMemory);
    void freeBlock(FixedBlock* block);
    void destroy();

    uint32_t itemSize() const { return itemSize_; }
    uint32_t itemsPerBlock() const { return itemsPerBlock_; }
    uint64_t blockCount() const { return blockCount_; }
    FixedBlock* firstBlock() const { return firstBlock_; }
    SpinLock& lock() { return lock_; }
    bool usesLock() const { return usesLock_; }
    uint64_t bytesInUse() const;

private:
    friend class FixedMalloc;
    void unlinkFree(FixedBlock* block);

    PageHeap* heap_ = nullptr;
    int32_t partitionIndex_ = 0;
    uint32_t itemsPerBlock_ = 0;
    uint32_t itemSize_ = 0;
    FixedBlock* firstBlock_ = nullptr;
    FixedBlock* lastBlock_ = nullptr;
    FixedBlock* freeBlocks_ = nullptr;
    uint64_t blockCount_ = 0;
    bool usesLock_ = false;
    SpinLock lock_;
};

class FixedMalloc {
public:
    static constexpr int kClassCount = 41;
    static constexpr size_t kLargestItem = 2016;
    static constexpr uint32_t kItemSizes[kClassCount] = {
        8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  96,  104, 112,
        120, 128, 136, 144, 152, 160, 168, 176, 192, 208, 224, 232, 248, 264,
        288, 304, 336, 360, 400, 448, 504, 576, 672, 800, 1008, 1344, 2016};

    FixedMalloc(PageHeap* heap, int32_t partitionIndex);
    ~FixedMalloc();

    void* alloc(size_t size, uint32_t flags = 0);
    void free(void* p);
    void* largeAlloc(size_t size, uint32_t flags);
    void largeFree(void* p);
    size_t largeSize(const void* p);
    bool findAllocation(const void* address, const void** start, size_t* size);
    uint64_t bytesInUse();

    // Size of the allocation that p starts: the item's class size, or the
    // large block's run bytes.
    size_t sizeOf(const void* p);

    // The record of an object under construction in FixedMalloc memory.
    void setConstruction(void* block, size_t size);
    void clearConstruction(void* block);

    // The small-item free path, without the deferral through MemProtectList.
    void freeSmallNow(void* p);
    static int sizeClassOf(size_t size);

    // Gives every item and page of the calling thread's cache back to the
    // blocks and the page heap (blocks left empty go back to the heap).
    void flushThreadCache();

    FixedBlockAllocator& allocator(int index) { return allocators_[index]; }

    // Thread caches: the most free items a class keeps per thread, and the
    // most free single-page blocks.
    static uint32_t cacheLimit(int sizeClass);
    static constexpr uint32_t kCachedPagesLimit = 8;

private:
    friend struct FixedThreadCache;
    void* allocSlow(int sizeClass, uint32_t flags);
    void freeSlow(FixedThreadCache& cache, int sizeClass, void* p);
    // False (nothing attached) for a thread whose exit has begun.
    bool attach(FixedThreadCache& cache);
    void flush(FixedThreadCache& cache, int sizeClass, uint32_t keep);
    void flushAll(FixedThreadCache& cache);
    void detach(FixedThreadCache& cache);
    void releaseLarge(void* p, uint64_t pages);

    PageHeap* heap_;
    int32_t partitionIndex_;
    FixedBlockAllocator allocators_[kClassCount];
    SpinLock constructionLock_;
    void* constructionBlock_ = nullptr;
    size_t constructionSize_ = 0;
    SpinLock largeLock_;
    uint64_t largePages_ = 0;  // pages taken from the page heap, cached ones included
    SpinLock cachesLock_;      // guards the list of attached thread caches
    FixedThreadCache* caches_ = nullptr;
};

// The process instance (null when no heap exists).
extern FixedMalloc* gFixedMalloc;

// Set once by the application host when its final teardown begins: frees are
// ignored from then on (the memory goes with the heap).
extern bool gHostTeardown;

void* fixedMallocAlloc(size_t size);
void fixedMallocFree(void* p);
void* fixedMallocCompatMalloc(size_t n);
void* fixedMallocCompatCalloc(size_t n, size_t m);
void* fixedMallocCompatRealloc(void* old, size_t n);
void fixedMallocCompatFree(void* p);

}  // namespace tuvo
