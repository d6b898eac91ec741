#include "vm/gc/FixedMalloc.h"

#include <array>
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

// ---------------------------------------------------------------------------
// FixedBlockAllocator

FixedBlockAllocator::FixedBlockAllocator(uint32_t itemSize, PageHeap* heap, int32_t partitionIndex,
                                         bool usesLock) {
    init(itemSize, heap, partitionIndex, usesLock);
}

void FixedBlockAllocator::init(uint32_t itemSize, PageHeap* heap, int32_t partitionIndex,
                               bool usesLock) {
    heap_ = heap;
    partitionIndex_ = partitionIndex;
    itemSize_ = itemSize;
    itemsPerBlock_ = itemSize ? uint32_t(kFixedBlockPayload / itemSize) : 0;
    firstBlock_ = lastBlock_ = freeBlocks_ = nullptr;
    blockCount_ = 0;
    usesLock_ = usesLock;
    lock_.reset();
}

void FixedBlockAllocator::createBlock(bool mayFail) {
    if (usesLock_)
        lock_.unlock();
    uint32_t flags = PageExpand | (mayFail ? uint32_t(PageMayFail) : 0u);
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
        createBlock((flags & FixedMayFail) != 0);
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
    std::memset(item, 0, itemSize_);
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
    heap_->freePages(partitionIndex_, block, 0, 1);
    if (usesLock_)
        lock_.lock();
}

void FixedBlockAllocator::destroy() {
    FixedBlock* block = firstBlock_;
    while (block) {
        FixedBlock* next = block->nextBlock;
        heap_->freePages(partitionIndex_, block, 0, 1);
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
        allocators_[i].init(kItemSizes[i], heap, partitionIndex, true);
    gFixedMalloc = this;
}

FixedMalloc::~FixedMalloc() {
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
    FixedBlockAllocator& a = allocators_[sizeClassOf(size)];
    a.lock_.lock();
    void* item = a.alloc(flags);
    a.lock_.unlock();
    return item;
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
    FixedBlockAllocator* a = block->allocator;
    a->lock_.lock();
    a->free(p);
    a->lock_.unlock();
}

void* FixedMalloc::largeAlloc(size_t size, uint32_t flags) {
    if (size > 0xFFFFEFFFull)
        abortOnTooLargeAllocation();
    uint64_t pages = pagesFor(size);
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
    largeLock_.lock();
    largePages_ -= pagesFor(bytes);
    largeLock_.unlock();
    heap_->freePages(partitionIndex_, p, 0, 1);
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
    uint64_t bytes = 0;
    for (FixedBlockAllocator& a : allocators_) {
        a.lock_.lock();
        bytes += a.bytesInUse();
        a.lock_.unlock();
    }
    largeLock_.lock();
    bytes += largePages_ * 4096;
    largeLock_.unlock();
    return bytes;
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
