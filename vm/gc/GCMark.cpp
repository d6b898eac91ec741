// Marking: exact and conservative tracing, the mark-stack work items, roots,
// the thread stack, overflow recovery, increments and the final mark.
#include <cstdarg>
#include <cstdio>

#include "platform/linux/port/HeapPlatform.h"
#include "platform/linux/port/VMPlatform.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/GCAllocators.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/Telemetry.h"
#include "vm/gc/ValueTags.h"

namespace tuvo {

namespace {
inline size_t objectSize(const void* object) {
    GCBlock* b = gcBlockOf(object);
    return b->bitsShift == 12 ? reinterpret_cast<GCBigHeader*>(b)->size : b->size;
}
}  // namespace

void GC::printStatistics(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    vmPrint(buffer);
}

void GC::pushOrOverflow(const void* object, uint8_t& bits) {
    // Popped soon (the stack is last in, first out): start loading it now.
    __builtin_prefetch(object);
    bits |= GCBitQueued;
    if (!markStack_.push(object)) {
        // White again: overflow recovery finds it, and counts it then.
        bits &= static_cast<uint8_t>(~GCBitQueued);
        overflow = 1;
        if (!gcIsBig(object))
            uncountMarked(object, gcBlockOf(object)->size);
    }
}

void GC::markObject(const void* object) {
    if (!object)
        return;
    if (verifyCheckPass) {
        verifyCheck(object);
        return;
    }
    uint8_t& bits = gcBitsOf(object);
    if (bits & (GCBitMarked | GCBitQueued))
        return;
    GCBlock* b = gcBlockOf(object);
    if (b->bitsShift != 12)
        countMarked(object, b->size);
    if (b->holdsPointers) {
        pushOrOverflow(object, bits);
    } else {
        bits |= GCBitMarked;
        policy.countLeaf(objectSize(object));
    }
}

void GC::markValue(uint64_t value) {
    if (valueMayCarryPointer(value))
        markObject(valuePointer(value));
}

void* GC::findObjectStart(const void* address, InteriorPointers interior) {
    const bool interiorAllowed = interior == InteriorPointers::Allowed;
    auto a = reinterpret_cast<uintptr_t>(address);
    switch (pageMap.kindOf(address)) {
    case PageKindSmall: {
        GCBlock* b = gcBlockOf(address);
        if (a < reinterpret_cast<uintptr_t>(b->firstItem))
            return nullptr;
        char* item = b->allocator->itemContaining(b, a);
        if (!interiorAllowed) {
            uintptr_t w = a & ~uintptr_t(7);
            auto start = reinterpret_cast<uintptr_t>(item);
            if (w != start && w != start + 8)
                return nullptr;
        }
        return item;
    }
    case PageKindLargeFirst: {
        uintptr_t payload = (a & ~uintptr_t(kGCPageSize - 1)) + kBigHeaderBytes;
        if (interiorAllowed)
            return a >= payload ? reinterpret_cast<void*>(payload) : nullptr;
        // The word after the start keeps a big object as it keeps a small
        // one: a block that begins with a header word is held by the address
        // of what follows it (a legacy object's property array, say).
        uintptr_t w = a & ~uintptr_t(7);
        return w == payload || w == payload + 8 ? reinterpret_cast<void*>(payload) : nullptr;
    }
    case PageKindLargeTail: {
        if (!interiorAllowed)
            return nullptr;
        uintptr_t page = a & ~uintptr_t(kGCPageSize - 1);
        do
            page -= kGCPageSize;
        while (pageMap.kindOf(reinterpret_cast<void*>(page)) == PageKindLargeTail);
        if (pageMap.kindOf(reinterpret_cast<void*>(page)) != PageKindLargeFirst)
            return nullptr;
        return reinterpret_cast<void*>(page + kBigHeaderBytes);
    }
    default:
        return nullptr;
    }
}

// The body of conservative marking for a word already known to lie inside
// the collector's address range. Small items are found through the dense
// page info, which spares the page header's cache lines; big objects take
// the general path.
inline void GC::markWordInRange(uintptr_t word, InteriorPointers interior) {
    const bool interiorAllowed = interior == InteriorPointers::Allowed;
    PageKind kind = pageMap.kindOf(reinterpret_cast<void*>(word));
    if (__builtin_expect(kind == PageKindSmall, 1)) {
        // Every small-object page has its info (a block is made only once
        // its region's info array exists).
        PageInfo* info = pageMap.infoOf(word);
        uintptr_t first = (word & ~uintptr_t(kGCPageSize - 1)) + info->firstItem;
        if (word < first)
            return;
        uintptr_t w = interiorAllowed ? word : (word & ~uintptr_t(7));
        auto index = static_cast<uint32_t>(((w - first) * info->divMultiplier) >> info->divShift);
        uintptr_t start = first + uintptr_t(index) * info->size;
        if (!interiorAllowed && w != start && w != start + 8)
            return;
        uint8_t& bits = info->bits[(start & (kGCPageSize - 1)) >> (info->shiftAndFlags & kPageInfoShiftMask)];
        if (bits & (GCBitMarked | GCBitQueued))
            return;  // black, grey, or a free item
        size_t size = info->size;
        smallBytesMarked += size;
        info->marked += 1;
        if (!(info->shiftAndFlags & kPageInfoPointers)) {
            bits |= GCBitMarked;
            policy.countLeaf(size);
            return;
        }
        void* object = reinterpret_cast<void*>(start);
        if (recursionBudget > 0 && immediateTraceAllowance > 0) {
            immediateTraceAllowance -= 1;
            recursionBudget -= 1;
            traceSmall(object, bits, size);
            recursionBudget += 1;
            return;
        }
        pushOrOverflow(object, bits);
        return;
    }
    if (kind == PageKindNone)
        return;
    void* object = findObjectStart(reinterpret_cast<void*>(word), interior);
    if (!object)
        return;
    uint8_t& bits = gcBitsOf(object);
    if (bits & (GCBitMarked | GCBitQueued))
        return;
    GCBigHeader* h = gcBigHeaderOf(object);
    if (!h->holdsPointers) {
        bits |= GCBitMarked;
        policy.countLeaf(h->size);
        return;
    }
    pushOrOverflow(object, bits);
}

PageInfo GC::pageInfoFromHeader(const GCBlock* b) {
    PageInfo info{};
    info.bits = b->bits;
    info.allocator = b->allocator;
    info.firstItem = static_cast<uint16_t>(b->firstItem - reinterpret_cast<const char*>(b));
    info.size = static_cast<uint16_t>(b->size);
    info.divMultiplier = b->allocator->divMultiplier;
    info.divShift = b->allocator->divShift;
    info.shiftAndFlags = static_cast<uint8_t>(b->bitsShift | (b->holdsPointers ? kPageInfoPointers : 0));
    return info;
}

void GC::markConservative(uintptr_t word, InteriorPointers interior) {
    if (!inCollectedRange(word))
        return;
    markWordInRange(word, interior);
}

bool GC::pushMarkItem(const void* object) {
    return markStack_.push(object);
}

// A small item known to be neither free nor black: its bits byte and size
// come from the caller, so no page header is read.
void GC::traceSmall(void* object, uint8_t& bits, size_t size) {
    if (bits & GCBitFreed) {
        // Freed explicitly while queued and cleared in place: its destructor
        // has run and its first word is a dead virtual table. Black, nothing
        // to trace; the next sweep reclaims it.
        bits = static_cast<uint8_t>((bits | GCBitMarked) & ~GCBitQueued);
        return;
    }
    bits = static_cast<uint8_t>((bits | GCBitMarked) & ~GCBitQueued);
    if (!(bits & GCBitExact)) {
        policy.countConservative(size);
        scanWords(static_cast<const uintptr_t*>(object), size / sizeof(uintptr_t), InteriorPointers::Refused);
        return;
    }
    policy.countExact(size);
    if (*static_cast<void**>(object) == nullptr)
        return;  // no virtual table yet: nothing to trace
    auto* t = static_cast<GCTraceableObject*>(object);
    for (size_t cursor = 0; t->gcTrace(this, cursor); ++cursor) {
    }
}

void GC::traceObject(void* object) {
    if (pageMap.kindOf(object) == PageKindSmall) {
        const PageInfo* info = pageMap.infoOf(reinterpret_cast<uintptr_t>(object));
        uint8_t& bits = info->bits[(reinterpret_cast<uintptr_t>(object) & (kGCPageSize - 1)) >>
                                   (info->shiftAndFlags & kPageInfoShiftMask)];
        if ((bits & GCBitsFree) != GCBitsFree)
            traceSmall(object, bits, info->size);
        return;
    }
    uint8_t& bits = gcBitsOf(object);
    if ((bits & GCBitsFree) == GCBitsFree && !gcIsBig(object))
        return;  // a free item
    if (bits & GCBitFreed) {
        // Freed explicitly while queued and cleared in place: its destructor
        // has run and its first word is a dead virtual table. Black, nothing
        // to trace; the next sweep reclaims it.
        bits = static_cast<uint8_t>((bits | GCBitMarked) & ~GCBitQueued);
        return;
    }
    size_t size = objectSize(object);
    if (!(bits & GCBitExact)) {
        scanRegion(object, size, RegionObject, object, InteriorPointers::Refused, RegionVisit::First);
        return;
    }
    bits = static_cast<uint8_t>((bits | GCBitMarked) & ~GCBitQueued);
    policy.countExact(size);
    if (*static_cast<void**>(object) == nullptr)
        return;  // no virtual table yet: nothing to trace
    auto* t = static_cast<GCTraceableObject*>(object);
    if (!t->gcTrace(this, 0))
        return;
    if (gcIsBig(object)) {
        GCBigHeader* h = gcBigHeaderOf(object);
        h->scanInProgress = 1;
        if (!markStack_.pushLargeObjectGuard(object)) {
            h->scanInProgress = 0;
            overflow = 1;
        } else if (!markStack_.pushExactContinuation(object, 1)) {
            overflow = 1;
        }
        return;
    }
    for (size_t cursor = 1; t->gcTrace(this, cursor); ++cursor) {
    }
}

void GC::traceExactContinuation(void* object, size_t cursor) {
    if (gcBitsOf(object) & GCBitFreed)
        return;  // freed between two steps of its trace: nothing left to trace
    uintptr_t* tag = nullptr;
    if (markStack_.pushExactContinuation(object, cursor + 1))
        tag = markStack_.topWord();
    else
        overflow = 1;
    bool more = static_cast<GCTraceableObject*>(object)->gcTrace(this, cursor);
    if (!more && tag)
        markStack_.eraseItem(tag);
}

__attribute__((no_sanitize("address", "thread"))) void GC::scanRegion(const void* start, size_t size, RegionKind kind,
                                                            const void* owner, InteriorPointers interior,
                                                            RegionVisit visit) {
    // Word-align the range.
    auto s = reinterpret_cast<uintptr_t>(start);
    uintptr_t aligned = (s + 7) & ~uintptr_t(7);
    if (size < aligned - s)
        size = 0;
    else
        size = (size - (aligned - s)) & ~size_t(7);
    start = reinterpret_cast<const void*>(aligned);

    if (size > kChunkBytes) {
        const char* rest = static_cast<const char*>(start) + kChunkBytes;
        size_t restSize = size - kChunkBytes;
        bool ok = true;
        switch (kind) {
        case RegionObject:
            if (visit == RegionVisit::First && gcIsBig(owner)) {
                GCBigHeader* h = gcBigHeaderOf(owner);
                h->scanInProgress = 1;
                if (!markStack_.pushLargeObjectGuard(owner)) {
                    h->scanInProgress = 0;
                    ok = false;
                    break;
                }
            }
            ok = markStack_.pushObjectRegion(rest, restSize, owner);
            break;
        case RegionStack:
            ok = markStack_.pushStackRegion(rest, restSize, owner);
            break;
        case RegionRoot:
            ok = markStack_.pushRootRegion(rest, restSize, owner);
            break;
        }
        if (!ok)
            overflow = 1;
        size = kChunkBytes;
    }
    if (kind == RegionObject && visit == RegionVisit::First) {
        // Later visits leave the bits alone: a store since the first visit
        // may have queued the object on the barrier stack again.
        uint8_t& bits = gcBitsOf(owner);
        bits = static_cast<uint8_t>((bits | GCBitMarked) & ~GCBitQueued);
    }
    policy.countConservative(size);
    scanWords(static_cast<const uintptr_t*>(start), size / sizeof(uintptr_t), interior);
}

// Starts loading what deciding on a candidate word reads: the bits byte of
// the item it would select and the item itself, so that the two misses of a
// small object (its bits live near the page header, its words elsewhere in
// the page) overlap, and overlap with the candidates around it. Only the page
// map and the dense page info are read here.
inline void GC::prefetchCandidate(uintptr_t word) {
    if (pageMap.kindOf(reinterpret_cast<void*>(word)) != PageKindSmall ||
        (word >> PageMap::kRegionShift) != pageMap.infoRegion) {
        __builtin_prefetch(reinterpret_cast<const void*>(word));
        return;
    }
    const PageInfo& info = pageMap.infoCached[(word >> 12) & (PageMap::kPagesPerRegion - 1)];
    uintptr_t first = (word & ~uintptr_t(kGCPageSize - 1)) + info.firstItem;
    if (word < first)
        return;
    auto index = static_cast<uint32_t>(((word - first) * info.divMultiplier) >> info.divShift);
    uintptr_t start = first + uintptr_t(index) * info.size;
    __builtin_prefetch(info.bits + ((start & (kGCPageSize - 1)) >> (info.shiftAndFlags & kPageInfoShiftMask)));
    __builtin_prefetch(reinterpret_cast<const void*>(start));
}

__attribute__((no_sanitize("address", "thread"))) void GC::scanWords(const uintptr_t* p, size_t count,
                                                           InteriorPointers interior) {
    const uintptr_t* end = p + count;
    uintptr_t lowest = pageMap.lowest;
    uintptr_t span = pageMap.highest - lowest;
    // Candidates a few words ahead are prefetched: a run of references (a
    // root array, a vector, the fields of an object) then overlaps its cache
    // misses. The first words of the range are prefetched before any is
    // decided on.
    constexpr size_t kAhead = 4;
    for (const uintptr_t* q = p; q < end && q < p + kAhead; ++q) {
        if (*q - lowest < span)
            prefetchCandidate(*q);
    }
    for (; p < end; ++p) {
        if (p + kAhead < end && p[kAhead] - lowest < span)
            prefetchCandidate(p[kAhead]);
        uintptr_t w = *p;
        if (w - lowest < span)
            markWordInRange(w, interior);
    }
}

struct GC::Internal {
    static inline bool processOne(GC* gc);
    static void scanStackWithRegisters(void* stackPosition, void* argument);
    static void verifyWithRegisters(void* stackPosition, void* argument);
};

// One item off the mark stack; false when the stack is empty.
inline bool GC::Internal::processOne(GC* gc) {
    MarkStack& ms = gc->markStack_;
    if (!ms.hasItems())
        return false;
    switch (ms.peekKind()) {
    case MarkItemPlain: {
        void* p = ms.popPlain();
        if (p)
            gc->traceObject(p);
        break;
    }
    case MarkItemExact: {
        void* object;
        size_t cursor;
        ms.popExact(&object, &cursor);
        gc->traceExactContinuation(object, cursor);
        break;
    }
    case MarkItemStackRegion:
    case MarkItemObjectRegion:
    case MarkItemRootRegion: {
        MarkItemKind k = ms.peekKind();
        void *start, *owner;
        size_t size;
        ms.popRegion(&start, &size, &owner);
        GC::RegionKind rk = k == MarkItemStackRegion    ? GC::RegionStack
                            : k == MarkItemObjectRegion ? GC::RegionObject
                                                        : GC::RegionRoot;
        gc->scanRegion(start, size, rk, owner,
                       k == MarkItemStackRegion ? InteriorPointers::Allowed : InteriorPointers::Refused,
                       RegionVisit::Continued);
        break;
    }
    case MarkItemRootSentinel: {
        auto* root = static_cast<RootRegion*>(ms.popSingle());
        root->pendingSentinel = nullptr;
        break;
    }
    case MarkItemLargeGuard: {
        void* object = ms.popSingle();
        gcBigHeaderOf(object)->scanInProgress = 0;
        break;
    }
    }
    return true;
}

void GC::drainMarkStack() {
    markDepth += 1;
    while (Internal::processOne(this)) {
    }
    markDepth -= 1;
}

bool GC::markIncrementally(uint32_t items) {
    // At most `items` items, and about as many objects: an item's immediate
    // traces can reach hundreds of objects (a root chunk's words, each the
    // head of a chain), each a cache and TLB miss, so that objects beyond the
    // allowance are pushed instead and the caller's clock is read often.
    markDepth += 1;
    uint64_t saved = immediateTraceAllowance;
    immediateTraceAllowance = items;
    uint64_t limit = policy.objectsMarkedThisCycle() + items;
    bool more = true;
    for (uint32_t i = 0; i < items && policy.objectsMarkedThisCycle() < limit; ++i) {
        if (!Internal::processOne(this)) {
            more = false;
            break;
        }
    }
    immediateTraceAllowance = saved;
    markDepth -= 1;
    return more;
}

void GC::markRoots(RootDrain drain, RootPass pass) {
    const bool stackPhase = pass == RootPass::SizedByOperation;
    if (!stackPhase && nullWeakRef)
        markObject(nullWeakRef);
    markDepth += 1;
    rootsLock.lock();
    for (RootRegion* r = roots; r; r = r->next) {
        if (r->sizeWord & RootRegion::kExact) {
            for (size_t cursor = 0; r->trace(this, cursor); ++cursor) {
            }
        } else if (((r->sizeWord & RootRegion::kSizedByOperation) != 0) == stackPhase && r->start) {
            size_t size = (r->sizeWord & RootRegion::kSizedByOperation) ? r->regionSize()
                                                                         : (r->sizeWord & ~size_t(3));
            if (size > kChunkBytes) {
                if (r->pendingSentinel)
                    markStack_.eraseRootItems(r->pendingSentinel, r);
                r->pendingSentinel = nullptr;
                if (markStack_.pushRootSentinel(r))
                    r->pendingSentinel = markStack_.topWord();
                else
                    overflow = 1;
            }
            scanRegion(r->start, size, RegionRoot, r, InteriorPointers::Refused, RegionVisit::Continued);
        }
        if (drain == RootDrain::EachRoot)
            drainMarkStack();
    }
    rootsLock.unlock();
    markDepth -= 1;
}

void GC::eraseRootItems(RootRegion* root) {
    if (root->pendingSentinel) {
        markStack_.eraseRootItems(root->pendingSentinel, root);
        root->pendingSentinel = nullptr;
    }
}

__attribute__((no_sanitize("address"))) void GC::Internal::scanStackWithRegisters(void* stackPosition,
                                                                                   void* argument) {
    GC* gc = static_cast<GC*>(argument);
    auto start = reinterpret_cast<uintptr_t>(stackPosition);
    auto top = reinterpret_cast<uintptr_t>(threadStackTop());
    if (gc->lowestStackSeen == 0 || start < gc->lowestStackSeen)
        gc->lowestStackSeen = start;
    if (!gc->markStack_.pushStackRegion(stackPosition, top - start, stackPosition))
        gc->overflow = 1;
    gc->drainMarkStack();
}

void GC::Internal::verifyWithRegisters(void* stackPosition, void* argument) {
    static_cast<GC*>(argument)->verifyReachableMarked(stackPosition);
}

void GC::scanThreadStack() {
    runWithSavedRegisters(&Internal::scanStackWithRegisters, this);
}

void GC::rescanMarkedObjects() {
    markRoots(RootDrain::EachRoot, RootPass::Fixed);
    markDepth += 1;
    static const int kPointerRows[] = {RowPointers, RowPointersFinalize, RowRefCounted, RowYoung};
    for (int row : kPointerRows) {
        for (GCSizeClassAllocator* a : allocators[row]) {
            for (GCBlock* b = a->firstBlock; b; b = b->next) {
                for (char* p = b->firstItem; p < gcBlockEnd(b); p += a->size) {
                    if ((a->bitsOfItem(b, p) & GCBitsFree) == GCBitMarked) {
                        traceObject(p);
                        drainMarkStack();
                    }
                }
            }
        }
    }
    for (GCBigHeader* h = bigAllocator->objects; h; h = h->next) {
        if (h->holdsPointers && (h->bits & GCBitsFree) == GCBitMarked) {
            traceObject(reinterpret_cast<char*>(h) + kBigHeaderBytes);
            drainMarkStack();
        }
    }
    markDepth -= 1;
}

void GC::moveBarrierStackToMarkStack() {
    if (markStack_.takeAll(barrierStack))
        return;
    // No segment to give the barrier stack: its objects become black again
    // and overflow recovery traces them with every other black object.
    overflow = 1;
    while (barrierStack.hasItems()) {
        if (barrierStack.peekKind() != MarkItemPlain) {
            barrierStack.popSingle();
            continue;
        }
        if (void* p = barrierStack.popPlain()) {
            uint8_t& bits = gcBitsOf(p);
            if ((bits & GCBitsFree) == GCBitQueued)
                bits = static_cast<uint8_t>((bits & ~GCBitQueued) | GCBitMarked);
        }
    }
}

void GC::startIncrementalMark() {
    policy.signal(START_StartIncrementalMark);
    cycleIncrements = 0;
    stackCleared = 0;
    smallBytesMarked = 0;
    setMarking(1);
    finishLazySweeps();
    if (incremental) {
        TelemetrySpan span(".gc.Mark", telemetry);
        markRoots(RootDrain::AtEnd, RootPass::Fixed);
    }
    policy.signal(END_StartIncrementalMark);
    if (incremental)
        incrementalMarkStep();
}

void GC::incrementalMarkStep() {
    uint32_t ms = shortSlices ? 1 : policy.incrementMilliseconds();
    TelemetrySpan span(".gc.Mark", telemetry);
    if (!markStack_.hasItems() && barrierStack.savedSegments >= 9)
        markStack_.takeOneSegment(barrierStack);
    if (!markStack_.hasItems()) {
        policy.signal(START_IncrementalMark);
        policy.signal(END_IncrementalMark);
        return;
    }
    markDepth += 1;
    policy.signal(START_IncrementalMark);
    uint64_t start = monotonicTicks();
    uint64_t objects0 = policy.objectsMarkedThisCycle();
    uint64_t bytes0 = policy.bytesMarkedThisCycle();
    uint64_t deadline = start + uint64_t(ms) * ticksPerSecond() / 1000;
    do {
        if (!markStack_.hasItems()) {
            if (barrierStack.savedSegments >= 9)
                markStack_.takeOneSegment(barrierStack);
            else
                break;
        }
        // The clock is read after every batch: a batch's objects may each
        // cost several cache and TLB misses on a large heap.
        markIncrementally(kItemsPerClockRead);
        if (sampling.load())
            takeDueSamples();
    } while (monotonicTicks() < deadline);
    policy.signal(END_IncrementalMark);
    markDepth -= 1;
    incrementCount += 1;
    cycleIncrements += 1;
    if (heap->config.gcStats) {
        uint64_t now = monotonicTicks();
        double millis = double(now - start) * 1000.0 / double(ticksPerSecond());
        double kb = double(policy.bytesMarkedThisCycle() - bytes0) / 1024.0;
        printStatistics("[mem] mark(%d) %d objects (%d kb %d mb/s) in %.2f millis (%.4f s)\n",
                        static_cast<int>(cycleIncrements),
                        static_cast<int>(policy.objectsMarkedThisCycle() - objects0), static_cast<int>(kb),
                        static_cast<int>(millis > 0 ? kb / millis : 0), millis,
                        double(now - createdTicks) / double(ticksPerSecond()));
    }
    if (verify)
        verifyMarkInvariant();
}

void GC::finalMarkLoop(StackScan stack) {
    for (;;) {
        markRoots(RootDrain::AtEnd, RootPass::SizedByOperation);
        if (stack == StackScan::Conservative)
            scanThreadStack();
        else
            drainMarkStack();
        if (!overflow)
            break;
        overflow = 0;
        rescanMarkedObjects();
        moveBarrierStackToMarkStack();
    }
}

void GC::finishCollection(StackScan stack, HeapShrink shrink) {
    if (zct_.reaping)
        return;
    {
        TelemetrySpan span(".gc.Mark", telemetry);
        markDepth += 1;
        drainMarkStack();
        while (overflow) {
            overflow = 0;
            rescanMarkedObjects();
            moveBarrierStackToMarkStack();
            drainMarkStack();
        }
        finalMarkStart = monotonicTicks();
        policy.signal(START_FinalRootAndStackScan);
        moveBarrierStackToMarkStack();
        markRoots(RootDrain::AtEnd, RootPass::Fixed);
        finalMarkLoop(stack);
        if (verify) {
            verifyMarkedCounts();
            if (stack == StackScan::Conservative)
                runWithSavedRegisters(&Internal::verifyWithRegisters, this);
            else
                verifyReachableMarked(nullptr);
        }
        rootsLock.lock();
        for (RootRegion* r = roots; r; r = r->next)
            r->pendingSentinel = nullptr;
        rootsLock.unlock();
        markStack_.clear();
        barrierStack.clear();
        zct_.releaseSpareBlocks();
        markDepth -= 1;
    }
    policy.signal(END_FinalRootAndStackScan);
    sweep(shrink);
}

void GCWeakRef::reviveSlow(GC* gc) const {
    if (!gc->collecting_)
        return;
    uint8_t& bits = gcBitsOf(target);
    if (bits & (GCBitMarked | GCBitQueued))
        return;
    if (!gcIsBig(target))
        gc->countMarked(target, gcBlockOf(target)->size);
    gc->pushOrOverflow(target, bits);
}

}  // namespace tuvo
