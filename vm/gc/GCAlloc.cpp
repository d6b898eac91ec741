// Allocation: the size-class and big-object allocators, quick lists, the
// bits pool, explicit frees and byte accounting.
#include <cstring>

#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/GCAllocators.h"
#include "vm/gc/GCClient.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {
constexpr std::array<uint8_t, kLargestSmallItem / 8> makeSizeClassIndex() {
    std::array<uint8_t, kLargestSmallItem / 8> index{};
    int c = 0;
    for (size_t k = 0; k < index.size(); ++k) {
        while (GC::kSizeClassSizes[c] < 8 * (k + 1))
            ++c;
        index[k] = static_cast<uint8_t>(c);
    }
    return index;
}

// The bits shift of items of a size: the largest S with 2^S <= size, so that
// every item starts in its own (1 << S)-byte cell of the page.
constexpr uint32_t bitsShiftFor(uint32_t size) {
    uint32_t s = 0;
    while ((2u << s) <= size)
        ++s;
    return s;
}

}  // namespace

// Constant-initialised: ready before any static constructor allocates.
constinit const std::array<uint8_t, kLargestSmallItem / 8> GC::kSizeClassIndex = makeSizeClassIndex();

// ---------------------------------------------------------------------------
// Object base classes

void* GCObject::operator new(size_t size, GC* gc, uint32_t flags) {
    return gc->alloc(size, flags);
}
void GCObject::operator delete(void* p) {
    GC::freeObject(p);
}
void* GCFinalizedObject::operator new(size_t size, GC* gc, uint32_t flags) {
    return gc->alloc(size, flags | AllocFinalized);
}
void GCFinalizedObject::operator delete(void* p) {
    GC::freeObject(p);
}
void* GCTraceableObject::operator new(size_t size, GC* gc, uint32_t flags) {
    return gc->alloc(size, flags | AllocFinalized | AllocExactTrace | AllocWithPointers);
}
void GCTraceableObject::operator delete(void* p) {
    GC::freeObject(p);
}

// ---------------------------------------------------------------------------
// GCSizeClassAllocator

GCSizeClassAllocator::GCSizeClassAllocator(GC* owner, uint32_t classIndex, uint32_t itemSize, uint32_t kinds,
                                           uint8_t kind)
    : gc(owner) {
    const bool pointers = kinds & AllocWithPointers;
    size = (itemSize + 7) & ~7u;
    itemsPerBlock = static_cast<uint32_t>(kGCBlockPayload / size);
    bitsShift = bitsShiftFor(size);
    bitsLength = 4096u >> bitsShift;
    sizeClassIndex = classIndex;
    blockKind = kind;
    holdsPointers = pointers;
    refCounted = (kinds & AllocRefCounted) != 0;
    finalizes = (kinds & AllocFinalized) != 0;
    bitsInHeader = pointers && (kGCBlockPayload - itemsPerBlock * size) >= bitsLength;
    // The largest shift S whose multiplier floor(2^S / size) + 1 stays below
    // 8192; then (offset * M) >> S is offset / size for every offset in a block.
    uint32_t shift = 0;
    while (((uint64_t(1) << (shift + 1)) / size) + 1 < 8192)
        ++shift;
    divShift = static_cast<uint8_t>(shift);
    divMultiplier = static_cast<uint16_t>((uint64_t(1) << shift) / size + 1);
    gc->chargeQuickList(uint64_t(size) * itemsPerBlock);
    quickCharged = quickRemaining = itemsPerBlock;
}

GCSizeClassAllocator::~GCSizeClassAllocator() {
    flush();
    while (awaitingSweep)
        sweepBlock(nextAwaitingSweep());
    while (firstBlock)
        releaseBlock(firstBlock);
    gc->returnQuickList(uint64_t(size) * quickCharged);
}

void GCSizeClassAllocator::unlinkList(GCBlock* b, GCBlock*& head) {
    if (b->prevList)
        b->prevList->nextList = b->nextList;
    else if (head == b)
        head = b->nextList;
    if (b->nextList)
        b->nextList->prevList = b->prevList;
    b->prevList = b->nextList = nullptr;
}

void GCSizeClassAllocator::linkFree(GCBlock* b) {
    b->prevList = nullptr;
    b->nextList = freeBlocks;
    if (freeBlocks)
        freeBlocks->prevList = b;
    freeBlocks = b;
}

void GCSizeClassAllocator::unlinkAll(GCBlock* b) {
    if (sweepCursor == b)
        sweepCursor = b->next;
    if (b->prev)
        b->prev->next = b->next;
    else
        firstBlock = b->next;
    if (b->next)
        b->next->prev = b->prev;
    else
        lastBlock = b->prev;
    b->next = b->prev = nullptr;
}

GCBlock* GCSizeClassAllocator::newBlock(NoMemory noMemory) {
    bool mayFail = noMemory == NoMemory::Fail;
    uint8_t* bits = nullptr;
    if (!bitsInHeader)
        bits = gc->allocBits(sizeClassIndex, bitsLength);
    auto* b = static_cast<GCBlock*>(gc->allocMappedBlock(1, PageKindSmall, PageZero | (mayFail ? PageMayFail : 0u)));
    if (b && !gc->pageMap.reserveInfo(b)) {
        // No address space for the page infos: marking could not find the
        // block's items.
        gc->pageMap.clearKinds(b, 1);
        gc->freeBlock(b, 1);
        b = nullptr;
        if (!mayFail) {
            if (bits)
                gc->freeBits(sizeClassIndex, bits);
            gc->heap->abortOutOfMemory();
        }
    }
    if (!b) {
        if (bits)
            gc->freeBits(sizeClassIndex, bits);
        return nullptr;
    }
    if (bitsInHeader)
        bits = reinterpret_cast<uint8_t*>(b) + kGCBlockHeader;
    b->kind = blockKind;
    b->bitsShift = static_cast<uint8_t>(bitsShift);
    b->holdsPointers = holdsPointers;
    b->refCounted = refCounted;
    b->size = size;
    b->gc = gc;
    b->allocator = this;
    b->bits = bits;
    b->flags = 0;
    b->epoch = sweptThisCycle ? gc->epoch : static_cast<uint8_t>(gc->epoch ^ 1);
    b->firstItem = reinterpret_cast<char*>(b) + kGCPageSize - size_t(itemsPerBlock) * size;
    gc->pageMap.setInfo(b, GC::pageInfoFromHeader(b));
    // All-blocks list: at the tail.
    b->next = nullptr;
    b->prev = lastBlock;
    if (lastBlock)
        lastBlock->next = b;
    else
        firstBlock = b;
    lastBlock = b;
    // Free list in address order.
    char* item = b->firstItem;
    b->freeList = item;
    for (uint32_t i = 0; i + 1 < itemsPerBlock; ++i) {
        *reinterpret_cast<void**>(item) = item + size;
        item += size;
    }
    *reinterpret_cast<void**>(item) = nullptr;
    b->freeCount = static_cast<uint16_t>(itemsPerBlock);
    std::memset(bits, GCBitsFree, bitsLength);
    linkFree(b);
    return b;
}

// Whether an item made now takes other mark bits than a new item's: while
// marking, a leaf item is made black, and during the sweep one in a block
// the sweep has yet to reach is marked (bitsWhileMarking). An item that may
// hold pointers is made white while marking runs, as at any other time: the
// container it is stored into is greyed by the store's barrier.
inline bool GCSizeClassAllocator::newItemsMarked() const { return gc->marking_ && (gc->collecting_ || !holdsPointers); }

// The common allocation makes no call: an item on the quick list, new mark
// bits as at any time, no sampler and a budget that is not overdrawn. The
// rest (and the collection work an overdrawn budget asks for) is
// allocTaken's.
inline void* GCSizeClassAllocator::alloc(uint32_t flags) {
    void* item = quickList;
    if (__builtin_expect(!item || newItemsMarked() || gc->samplerHook_.load(), 0)) {
        gc->chargeAllocation(size);
        return allocTaken(flags);
    }
    if (__builtin_expect(gc->policy.charge(size), 0)) {
        gc->collectionWork();
        return allocTaken(flags);
    }
    liveBytes += size;
    gc->smallBytesInUse += size;
    quickList = *static_cast<void**>(item);
    __builtin_prefetch(quickList, 1);  // the next allocation's item
    quickCount -= 1;
    *static_cast<void**>(item) = nullptr;
    bitsOfItem(gcBlockOf(item), item) = static_cast<uint8_t>(flags & (GCBitFinalize | GCBitExact));
    quickRemaining += 1;
    return item;
}

// The next item of the bump range when no sampler listens and the budget
// covers it, else null; the caller has ruled out new items made marked
// (newItemsMarked).
inline void* GCSizeClassAllocator::bumpQuiet(uint32_t flags, HookTest hook) {
    char* item = bumpCursor;
    if (__builtin_expect(
            item == bumpLimit || (hook == HookTest::Needed && gc->samplerHook_.load()) || !gc->policy.covers(size), 0))
        return nullptr;
    gc->policy.charge(size);
    liveBytes += size;
    gc->smallBytesInUse += size;
    bumpCursor = item + size;
    quickCount -= 1;
    *reinterpret_cast<void**>(item) = nullptr;
    bitsOfItem(gcBlockOf(item), item) = static_cast<uint8_t>(flags & (GCBitFinalize | GCBitExact));
    quickRemaining += 1;
    return item;
}

// The young objects' common allocation: the next item of the bump range,
// when no sweep or sampler and a budget that is not overdrawn ask for
// more (young objects hold pointers: marking alone leaves their bits as
// they are). Everything else is alloc's and allocTaken's (which take the
// bump range first).
inline void* GCSizeClassAllocator::allocYoung(uint32_t flags) {
    if (__builtin_expect(!newItemsMarked(), 1))
        if (void* item = bumpQuiet(flags))
            return item;
    if (bumpCursor == bumpLimit || newItemsMarked() || gc->samplerHook_.load())
        return alloc(flags);
    // The budget does not cover the item: charged, the collection's work
    // first.
    gc->policy.charge(size);
    gc->collectionWork();
    return allocTaken(flags);
}

// An allocation once charged: from the bump range, the quick list, or a
// block.
void* GCSizeClassAllocator::allocTaken(uint32_t flags) {
    void* item;
    if (bumpCursor != bumpLimit) {
        item = bumpCursor;
        bumpCursor += size;
    } else {
        item = quickList;
        if (!item)
            return allocSlow(flags);
        quickList = *static_cast<void**>(item);
        __builtin_prefetch(quickList, 1);
    }
    liveBytes += size;
    gc->smallBytesInUse += size;
    quickCount -= 1;
    *static_cast<void**>(item) = nullptr;
    uint8_t bits = static_cast<uint8_t>(flags & (GCBitFinalize | GCBitExact));
    if (__builtin_expect(gc->marking_, 0))
        bits = bitsWhileMarking(bits, gcBlockOf(item), item);
    bitsOfItem(gcBlockOf(item), item) = bits;
    if (gc->samplerHook_.load())
        gc->recordAllocationSample(item, size);
    quickRemaining += 1;
    return item;
}

void* GCSizeClassAllocator::allocSlow(uint32_t flags) {
    // A young block's worth of new objects may start a reap (ZCT.h); what it
    // frees into this allocator's quick list serves first.
    if (blockKind == GCBlockYoung && gc->zct_.takeYoungBlock() && (quickList || bumpCursor != bumpLimit))
        return allocTaken(flags);
    while (!freeBlocks) {
        if (!awaitingSweep || gc->collecting_) {
            if (!newBlock(flags & AllocMayFail ? NoMemory::Fail : NoMemory::Abort))
                return nullptr;
            break;
        }
        sweepBlock(nextAwaitingSweep());
    }
    GCBlock* b = freeBlocks;
    if (quickRemaining < b->freeCount) {
        gc->chargeQuickList(uint64_t(size) * itemsPerBlock);
        quickCharged += itemsPerBlock;
        quickRemaining += itemsPerBlock;
    }
    quickRemaining -= b->freeCount;
    // A wholly free young block becomes the bump range: its objects are
    // made in address order, without the list (which a reap that freed the
    // block whole left empty).
    if (blockKind == GCBlockYoung && b->freeCount == itemsPerBlock) {
        takeBumpBlock(b);
        void* item = allocTaken(flags);
        if (gc->collecting_ || gc->greedy)
            flush();
        return item;
    }
    // The quick list is empty here: it takes the block's whole free list.
    quickList = b->freeList;
    quickCount = b->freeCount;
    b->freeList = nullptr;
    b->freeCount = 0;
    unlinkList(b, freeBlocks);

    void* item = quickList;
    liveBytes += size;
    gc->smallBytesInUse += size;
    quickList = *static_cast<void**>(item);
    quickCount -= 1;
    *static_cast<void**>(item) = nullptr;
    uint8_t bits = static_cast<uint8_t>(flags & (GCBitFinalize | GCBitExact));
    if (gc->marking_)
        bits = bitsWhileMarking(bits, b, item);
    bitsOfItem(b, item) = bits;
    if (gc->samplerHook_.load())
        gc->recordAllocationSample(item, size);
    quickRemaining += 1;
    if (gc->collecting_ || gc->greedy)
        flush();
    return item;
}

uint8_t GCSizeClassAllocator::bitsWhileMarking(uint8_t bits, const GCBlock* b, const void* item) {
    if (gc->collecting_) {
        // An object made during the sweep in a block the sweep has not
        // reached yet is kept by that sweep; every object made now counts as
        // in use after it.
        if ((b->epoch & 1) != (gc->epoch & 1)) {
            bits |= GCBitMarked;
            gc->pageMap.infoOf(item)->marked += 1;
        }
        gc->smallBytesMarked += size;
    } else if (!holdsPointers) {
        // Made black while marking: it lives through this cycle, and with no
        // pointers it cannot hide a white object.
        bits |= GCBitMarked;
        gc->countMarked(item, size);
    }
    return bits;
}

void GCSizeClassAllocator::takeBumpBlock(GCBlock* b) {
    // The quick list and the bump range are empty here. The block's items
    // are zero but for the links of a list, which the range ignores.
    quickCount = b->freeCount;
    bumpCursor = b->firstItem;
    bumpLimit = gcBlockEnd(b);
    b->freeList = nullptr;
    b->freeCount = 0;
    unlinkList(b, freeBlocks);
}

void GCSizeClassAllocator::flush() {
    // The bump range's items join the quick list (quickCount has them
    // already), and go back to their block with it.
    for (char* p = bumpCursor; p != bumpLimit; p += size) {
        *reinterpret_cast<void**>(p) = quickList;
        quickList = p;
    }
    bumpCursor = bumpLimit = nullptr;
    // With young blocks an empty block serves the next young objects rather
    // than go back to the page heap (whose zeroing of pages it saves): the
    // young row keeps its own, and the counted row of its size hands it over
    // while young objects are being made (binary trees: 9.18 G instructions,
    // against 9.52 G when only a young row without a free block takes one).
    // Otherwise the page goes back: a program that makes few plain objects
    // would leave its counted row's empty blocks unused in the young row.
    GCSizeClassAllocator* youngTaker =
        gc->youngBlocks && gc->zct_.makingYoungObjects() && this == gc->allocators[GC::RowRefCounted][sizeClassIndex]
            ? gc->allocators[GC::RowYoung][sizeClassIndex]
            : nullptr;
    while (void* item = quickList) {
        quickList = *static_cast<void**>(item);
        quickCount -= 1;
        GCBlock* b = gcBlockOf(item);
        *static_cast<void**>(item) = b->freeList;
        b->freeList = item;
        bool wasEmpty = b->freeCount == 0;
        b->freeCount += 1;
        if (awaitsSweep(b))
            continue;
        if (b->freeCount == itemsPerBlock && blockKind != GCBlockYoung) {
            if (youngTaker) {
                giveBlock(b, youngTaker, !wasEmpty);
                continue;
            }
            if (!wasEmpty)
                unlinkList(b, freeBlocks);
            unlinkAll(b);
            b->freeCount = 0;  // releaseBlock does not look at lists
            releaseBlock(b);
            continue;
        }
        if (wasEmpty)
            linkFree(b);
    }
    if (quickCharged > itemsPerBlock) {
        gc->returnQuickList(uint64_t(size) * (quickCharged - itemsPerBlock));
        quickCharged = itemsPerBlock;
    }
    quickRemaining = quickCharged;
}

void GCSizeClassAllocator::releaseBlock(GCBlock* b) {
    if (b == firstBlock || b->prev || b->next)
        unlinkAll(b);
    if (onFreeList(b))
        unlinkList(b, freeBlocks);
    if (!bitsInHeader)
        gc->freeBits(sizeClassIndex, b->bits);
    gc->pageMap.clearKinds(b, 1);
    gc->pageMap.clearInfo(b);
    gc->freeBlock(b, 1);
}

// A freed (cleared) item goes on the quick list; the list's capacity grows
// by a block's worth, charged to the budget, when it runs out.
inline void GCSizeClassAllocator::pushQuick(void* item) {
    *static_cast<void**>(item) = quickList;
    quickList = item;
    quickCount += 1;
    quickRemaining -= 1;
    if (quickRemaining <= 0) {
        gc->chargeQuickList(uint64_t(size) * itemsPerBlock);
        quickRemaining += itemsPerBlock;
        quickCharged += itemsPerBlock;
    }
}

void GCSizeClassAllocator::free(void* item) {
    // The common free (most are reaps of short-lived objects) straight
    // through: no sweep running, no sampler, an item neither free nor
    // listed nor weakly referenced, in a block with no weak history that does
    // not await its sweep. Everything else takes the general path below.
    // While marking runs, such an item is white (neither marked nor queued):
    // no mark stack holds it and the marked count leaves it out, so the
    // general path would free it just so (most frees of a program that
    // allocates fast fall between a cycle's start and its sweep).
    GCBlock* b = gcBlockOf(item);
    uint8_t& bits = bitsOfItem(b, item);
    bool plain = !(gc->marking_ && gc->collecting_) && !gc->samplerHook_.load() && !b->flags &&
                 (bits & (GCBitsFree | GCBitWeakRef)) == 0 && !(refCounted && (countWordOf(item) & kRCInZCT));
    if (__builtin_expect(!plain || awaitsSweep(b), 0)) {
        freeGeneral(item);
        return;
    }
    bits = GCBitsFree | GCBitFreed;
    liveBytes -= size;
    gc->smallBytesInUse -= size;
    gcClearFreedItem(item, size);
    gc->policy.giveBack(size);
    pushQuick(item);
}

void GCSizeClassAllocator::freeGeneral(void* item) {
    GCBlock* b = gcBlockOf(item);
    uint8_t& bits = bitsOfItem(b, item);
    if ((bits & GCBitsFree) == GCBitsFree)
        return;  // already free: a double free changes nothing
    if (refCounted)
        gc->zct_.removeIfListed(item);
    if (gc->marking_ && (gc->collecting_ || (bits & GCBitQueued))) {
        // Clear in place: the item may still be on a mark stack or be
        // visited by the running sweep; the next sweep reclaims it.
        if (bits & GCBitWeakRef)
            gc->clearWeakRef(item, HeapShrink::Keep);
        if (bits & (GCBitFinalize | GCBitExact))
            std::memset(static_cast<char*>(item) + sizeof(void*), 0, size - sizeof(void*));
        else
            std::memset(static_cast<char*>(item) + 1, 0, size - 1);
        bits = static_cast<uint8_t>((bits & ~GCBitFinalize) | GCBitFreed);
        return;
    }
    if (gc->samplerHook_.load())
        gc->reportExplicitFree(item, size);
    bool weak = bits & GCBitWeakRef;
    if (gc->marking_ && (bits & (GCBitMarked | GCBitQueued)))
        gc->uncountMarked(item, size);
    bits = GCBitsFree | GCBitFreed;
    liveBytes -= size;
    gc->smallBytesInUse -= size;
    bool awaiting = awaitsSweep(b);
    if (b->flags || awaiting) {
        if (weak)
            gc->clearWeakRef(item, HeapShrink::Keep);
        std::memset(item, 0, size);
        if (awaiting) {
            *static_cast<void**>(item) = b->freeList;
            b->freeList = item;
            b->freeCount += 1;
            sweepBlock(b);
            return;
        }
    } else {
        gcClearFreedItem(item, size);
        gc->policy.giveBack(size);
    }
    pushQuick(item);
}

uint64_t GCSizeClassAllocator::walkBytesInUse() const {
    // Items neither free in their block nor on the quick list; in a block
    // that awaits lazy sweep only the marked items are live (the others are
    // dead and not yet reclaimed).
    uint64_t items = 0;
    for (GCBlock* b = firstBlock; b; b = b->next) {
        if (!awaitsSweep(b)) {
            items += itemsPerBlock - b->freeCount;
            continue;
        }
        for (char* p = b->firstItem; p < gcBlockEnd(b); p += size) {
            uint8_t m = bitsOfItem(b, p) & GCBitsFree;
            if (m == GCBitMarked || m == GCBitQueued)
                items += 1;
        }
    }
    return (items - quickCount) * size;
}

// ---------------------------------------------------------------------------
// GCBigObjectAllocator

GCBigObjectAllocator::~GCBigObjectAllocator() {
    while (objects)
        release(objects);
}

void* GCBigObjectAllocator::alloc(size_t requested, uint32_t flags) {
    if (requested > 0xFFFFEFCFu)
        abortOnTooLargeAllocation();
    size_t pages = (requested + kBigHeaderBytes + kGCPageSize - 1) / kGCPageSize;
    size_t usable = pages * kGCPageSize - kBigHeaderBytes;
    gc->chargeAllocation(usable);
    bool zero = flags & (AllocZeroed | AllocWithPointers);
    uint32_t heapFlags = (zero ? PageZero : 0u) | (flags & AllocMayFail ? PageMayFail : 0u);
    auto* h = static_cast<GCBigHeader*>(gc->allocMappedBlock(pages, PageKindLargeFirst, heapFlags));
    if (!h)
        return nullptr;
    if (!zero)
        std::memset(h, 0, kBigHeaderBytes);
    h->kind = 0;
    h->bitsShift = 12;
    h->holdsPointers = (flags & AllocWithPointers) ? 1 : 0;
    h->refCounted = (flags & AllocRefCounted) ? 1 : 0;
    h->size = static_cast<uint32_t>(usable);
    h->gc = gc;
    h->allocator = this;
    h->next = objects;
    objects = h;
    h->bitsPointer = &h->bits;
    h->bits = static_cast<uint8_t>(flags & (GCBitFinalize | GCBitExact));
    // Made during the sweep: live (the big-object sweep clears the mark of
    // one made while it runs, as of every survivor).
    if (gc->collecting_)
        h->bits |= GCBitMarked;
    h->scanInProgress = 0;
    void* payload = reinterpret_cast<char*>(h) + kBigHeaderBytes;
    if (gc->samplerHook_.load())
        gc->recordAllocationSample(payload, usable);
    liveBytes += usable;
    return payload;
}

void GCBigObjectAllocator::release(GCBigHeader* h) {
    GCBigHeader** link = &objects;
    while (*link && *link != h)
        link = &(*link)->next;
    if (*link)
        *link = h->next;
    size_t pages = pagesOf(h);
    gc->pageMap.clearKinds(h, pages);
    gc->freeBlock(h, pages);
}

void GCBigObjectAllocator::free(void* payload) {
    GCBigHeader* h = gcBigHeaderOf(payload);
    if (h->bits & GCBitFreed)
        return;
    if (h->refCounted)
        gc->zct_.removeIfListed(payload);
    if (gc->marking_ && (gc->collecting_ || (h->bits & GCBitQueued) || h->scanInProgress)) {
        if (h->bits & GCBitWeakRef)
            gc->clearWeakRef(payload, HeapShrink::Keep);
        if (h->bits & (GCBitFinalize | GCBitExact))
            std::memset(static_cast<char*>(payload) + sizeof(void*), 0, h->size - sizeof(void*));
        else
            std::memset(static_cast<char*>(payload) + 1, 0, h->size - 1);
        h->bits = static_cast<uint8_t>((h->bits & ~GCBitFinalize) | GCBitFreed);
        return;
    }
    gc->policy.giveBack(h->size);
    gc->reportExplicitFree(payload, h->size);
    if (h->bits & GCBitWeakRef)
        gc->clearWeakRef(payload, HeapShrink::Keep);
    h->bits |= GCBitFreed;
    liveBytes -= h->size;
    release(h);
}

// ---------------------------------------------------------------------------
// GC allocation entry points

void GC::createAllocators() {
    for (int c = 0; c < kSizeClasses; ++c) {
        uint32_t s = kSizeClassSizes[c];
        auto make = [&](uint32_t kinds) {
            void* m = systemMalloc(sizeof(GCSizeClassAllocator));
            return new (m) GCSizeClassAllocator(this, c, s, kinds, GCBlockOrdinary);
        };
        allocators[RowPointers][c] = make(AllocWithPointers);
        allocators[RowPointersFinalize][c] = make(AllocWithPointers | AllocFinalized);
        allocators[RowRefCounted][c] = make(AllocWithPointers | AllocRefCounted | AllocFinalized);
        allocators[RowLeaf][c] = make(0);
        allocators[RowLeafFinalize][c] = make(AllocFinalized);
        allocators[RowYoung][c] = new (systemMalloc(sizeof(GCSizeClassAllocator))) GCSizeClassAllocator(
            this, c, s, AllocWithPointers | AllocRefCounted | AllocFinalized, GCBlockYoung);
    }
    box8 = new (systemMalloc(sizeof(GCSizeClassAllocator))) GCSizeClassAllocator(this, 0, 8, 0, GCBlockBox8);
    bigAllocator = new (systemMalloc(sizeof(GCBigObjectAllocator))) GCBigObjectAllocator(this);
}

void GC::destroyAllocators() {
    for (auto& row : allocators)
        for (GCSizeClassAllocator*& a : row) {
            a->~GCSizeClassAllocator();
            systemFree(a);
            a = nullptr;
        }
    box8->~GCSizeClassAllocator();
    systemFree(box8);
    box8 = nullptr;
    bigAllocator->~GCBigObjectAllocator();
    systemFree(bigAllocator);
    bigAllocator = nullptr;
}

void* GC::alloc(size_t size, uint32_t flags) {
    // A small item with no sample due, without a call of its own.
    if (__builtin_expect(size - 1 < kLargestSmallItem && !sampling.load(), 1))
        return rows[(flags & 0x0E) >> 1][kSizeClassIndex[(size - 1) >> 3]]->alloc(flags);
    return allocGeneral(size, flags);
}

// A plain script object's item: zeroed, counted, exactly traced.
constexpr uint32_t kYoungObjectFlags =
    AllocZeroed | AllocExactTrace | AllocRefCounted | AllocFinalized | AllocWithPointers;

void* GC::allocYoung(size_t size) {
    if (__builtin_expect(youngBlocks && size - 1 < kLargestSmallItem && !sampling.load() && !zct_.reaping, 1))
        return allocators[RowYoung][kSizeClassIndex[(size - 1) >> 3]]->allocYoung(kYoungObjectFlags);
    return alloc(size, kYoungObjectFlags);
}

void* GC::allocYoungQuiet(size_t size) {
    // Young blocks, no sampling, reap, marking or sampler hook: one word.
    if (__builtin_expect(__atomic_load_n(&quietStops_, __ATOMIC_ACQUIRE) != 0 || size - 1 >= kLargestSmallItem, 0))
        return nullptr;
    void* item = allocators[RowYoung][kSizeClassIndex[(size - 1) >> 3]]->bumpQuiet(
        kYoungObjectFlags, GCSizeClassAllocator::HookTest::Done);
    if (item)
        zct_.youngUnreaped = 1;
    return item;
}

void* GC::allocGeneral(size_t size, uint32_t flags) {
    if (sampling.load())
        takeDueSamples();
    // A zero-byte request gets the smallest item: the size-class table has no
    // entry below one byte.
    if (size == 0)
        size = 1;
    if (size <= kLargestSmallItem) {
        GCSizeClassAllocator* a = rows[(flags & 0x0E) >> 1][kSizeClassIndex[(size - 1) >> 3]];
        return a->alloc(flags);
    }
    if (size >= 0xFFFFFFF9u)
        abortOnTooLargeAllocation();
    return bigAllocator->alloc((size + 7) & ~size_t(7), flags);
}

void* GC::allocExtra(size_t base, size_t extra, uint32_t flags) {
    size_t total;
    if (__builtin_add_overflow(base, extra, &total) || total >= (size_t(1) << 32))
        abortOnTooLargeAllocation();
    return alloc(total, flags);
}

void* GC::allocFromAllocator(GCSizeClassAllocator* allocator) {
    if (sampling.load())
        takeDueSamples();
    return allocator->alloc(0);
}

void GC::freeObject(void* object) {
    if (!object)
        return;
    GCBlock* b = gcBlockOf(object);
    if (b->bitsShift == 12)
        gcBigHeaderOf(object)->allocator->free(object);
    else
        b->allocator->free(object);
}

void GC::removeSamplerHook(SamplerHook* hook, SamplerHook* next) {
    SamplerHook* head = samplerHook_.load();
    if (head == hook) {
        samplerHook_.store(next);
        setQuietStop(kQuietSamplerHook, next != nullptr);
    } else if (head)
        head->replaceNextHook(hook, next);
}

bool GC::joinSamplerHook(SamplerHook* hook) {
    SamplerHook* head = samplerHook_.load();
    if (!head) {
        installSamplerHook(hook);
        return true;
    }
    return head != hook && head->appendHook(hook);
}

void GC::noteExternalAllocation(size_t bytes, ExternalMemoryKind kind) {
    if (kind >= 0 && kind < kExternalMemoryKinds)
        externalBytes_[kind] += bytes;
    policy.externalAdded(bytes);
    chargeAllocation(bytes);
}

void GC::noteExternalRelease(size_t bytes, ExternalMemoryKind kind) {
    if (kind >= 0 && kind < kExternalMemoryKinds)
        externalBytes_[kind] = bytes > externalBytes_[kind] ? 0 : externalBytes_[kind] - bytes;
    policy.externalRemoved(bytes);
    policy.giveBack(bytes);
}

uint64_t GC::bytesInUse() {
    return smallBytesInUse + bigAllocator->liveBytes;
}

uint64_t GC::walkBytesInUse() {
    uint64_t total = 0;
    for (auto& row : allocators)
        for (GCSizeClassAllocator* a : row)
            total += a->walkBytesInUse();
    total += box8->walkBytesInUse();
    return total + bigAllocator->liveBytes;
}

uint64_t GC::allocatedBytes() {
    uint64_t total = 0;
    for (auto& row : allocators)
        for (GCSizeClassAllocator* a : row)
            total += a->liveBytes;
    total += box8->liveBytes;
    return total + bigAllocator->liveBytes;
}

void* GC::allocBlock(size_t pages, uint32_t heapFlags) {
    void* p = heap->allocPages(0, pages, heapFlags);
    if (p)
        policy.blocksAdded(pages);
    return p;
}

void GC::freeBlock(void* block, size_t pages) {
    policy.blocksRemoved(pages);
    heap->freePages(0, block, PageHeap::Callbacks::Skip);
}

void* GC::allocMappedBlock(size_t pages, PageKind kind, uint32_t heapFlags) {
    void* p = allocBlock(pages, PageExpand | (heapFlags & (PageZero | PageMayFail)));
    if (!p)
        return nullptr;
    pageMap.setKinds(heap, p, 1, kind);
    if (pages > 1)
        pageMap.setKinds(heap, static_cast<char*>(p) + kGCPageSize, pages - 1, PageKindLargeTail);
    return p;
}

void GC::chargeQuickList(uint64_t bytes) {
    auto charge = static_cast<int64_t>(bytes);
    if (charge >= quickListBudget) {
        // Flush allocators in a fixed round-robin order until the budget
        // covers the charge; one full round always suffices, since a flushed
        // allocator keeps at most one block's worth.
        for (int n = 0; n < kRows * kSizeClasses && quickListBudget <= charge; ++n) {
            static const int kOrder[kRows] = {RowPointers,     RowPointersFinalize, RowRefCounted,
                                              RowLeaf,         RowLeafFinalize,     RowYoung};
            GCSizeClassAllocator* a = allocators[kOrder[quickListCursor % kRows]][quickListCursor / kRows];
            quickListCursor = (quickListCursor + 1) % (kRows * kSizeClasses);
            if (a)
                a->flush();
        }
    }
    quickListBudget -= charge;
}

uint8_t* GC::allocBits(uint32_t sizeClass, uint32_t length) {
    if (uint8_t* b = bitsFree[sizeClass]) {
        bitsFree[sizeClass] = *reinterpret_cast<uint8_t**>(b);
        return b;
    }
    if (length < 8)
        length = 8;
    if (!bitsPage || bitsPageUsed + length > kGCPageSize) {
        if (bitsPage && kGCPageSize - bitsPageUsed >= 8) {
            // The tail goes to the smallest class whose bit array fits in it.
            uint32_t tail = static_cast<uint32_t>(kGCPageSize - bitsPageUsed);
            for (int c = 0; c < kSizeClasses; ++c) {
                uint32_t len = 4096u >> bitsShiftFor(kSizeClassSizes[c]);
                if (len < 8)
                    len = 8;
                if (len <= tail) {
                    freeBits(c, bitsPage + bitsPageUsed);
                    break;
                }
            }
        }
        bitsPage = static_cast<uint8_t*>(allocBlock(1, PageExpand | PageZero));
        bitsPageUsed = 0;
    }
    uint8_t* b = bitsPage + bitsPageUsed;
    bitsPageUsed += length;
    return b;
}

void GC::freeBits(uint32_t sizeClass, uint8_t* bits) {
    *reinterpret_cast<uint8_t**>(bits) = bitsFree[sizeClass];
    bitsFree[sizeClass] = bits;
}

void GC::recordAllocationSample(const void* item, size_t bytes) {
    if (SamplerHook* h = samplerHook_.load())
        h->recordAllocation(item, bytes);
}

void GC::recordDeallocationSample(const void* item, size_t bytes) {
    if (SamplerHook* h = samplerHook_.load())
        h->recordDeallocation(item, bytes);
}

void GC::reportExplicitFree(const void* item, size_t bytes) {
    // Twice, as the sampler interface receives an explicit free (a sweep
    // reports once). A sampler forgets the address on the first report, so
    // the second records nothing; hooks that count reports see both.
    if (SamplerHook* h = samplerHook_.load()) {
        h->recordDeallocation(item, bytes);
        h->recordDeallocation(item, bytes);
    }
}

void GC::takeDueSamples() {
    if (client_)
        client_->takeDueSamples();
}

}  // namespace tuvo
