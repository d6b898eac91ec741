// Heap verification for tests and debug builds. Slow and allocation-happy
// (it uses the platform allocator for its work lists); never on in a
// shipped configuration.
#include <unordered_set>
#include <vector>

#include "platform/linux/port/HeapPlatform.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/GCAllocators.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

namespace {
// The objects found reachable so far, and those whose children are still to be visited. An object
// enters work only when it first enters seen, so cycles end and nothing is traced twice. Null is
// dropped.
struct Reach {
    std::unordered_set<void*> seen;
    std::vector<void*> work;
    void add(void* p) {
        if (p && seen.insert(p).second)
            work.push_back(p);
    }
};
// Lets verifyCheck, which is handed only a child, find the walk in progress. Set only while
// verifyReachableMarked runs on this thread.
thread_local Reach* tReach = nullptr;

// A bitsShift of 12 marks the header of a big object, whose size is read through GCBigHeader;
// other blocks hold items of one size.
inline size_t sizeOfObject(const void* object) {
    GCBlock* b = gcBlockOf(object);
    return b->bitsShift == 12 ? reinterpret_cast<GCBigHeader*>(b)->size : b->size;
}
// Conservative scans read stack memory that an address sanitizer would
// flag; the scan itself is built without it.
__attribute__((no_sanitize("address", "thread"))) void scanWordsForVerify(GC* gc, Reach* reach, const void* start,
                                                                 size_t size, InteriorPointers interior) {
    // Only whole aligned words are read: the start rounds up and the end down. With start 0x1003
    // and size 0x1e, the words at 0x1008, 0x1010 and 0x1018 are scanned.
    auto s = (reinterpret_cast<uintptr_t>(start) + 7) & ~uintptr_t(7);
    auto e = (reinterpret_cast<uintptr_t>(start) + size) & ~uintptr_t(7);
    for (auto* p = reinterpret_cast<const uintptr_t*>(s); p < reinterpret_cast<const uintptr_t*>(e); ++p) {
        if (!gc->inCollectedRange(*p))
            continue;
        void* o = gc->findObjectStart(reinterpret_cast<void*>(*p), interior);
        if (o && (gcBitsOf(o) & GCBitsFree) != GCBitsFree)
            reach->add(o);
    }
}
}  // namespace

// True for the exact start of an allocated object, marked or not. The page kind is looked up
// before any header is read, because the object's pages may already have gone back to the page
// heap.
bool GC::isLiveObject(const void* object) {
    PageKind k = pageMap.kindOf(object);
    if (k == PageKindSmall) {
        GCBlock* b = gcBlockOf(object);
        if (reinterpret_cast<const char*>(object) < b->firstItem)
            return false;
        // An address inside an item yields the item's start, which differs from it, so interior
        // addresses are refused.
        if (b->allocator->itemContaining(b, reinterpret_cast<uintptr_t>(object)) != object)
            return false;
        return (gcBitsOf(object) & GCBitsFree) != GCBitsFree;
    }
    if (k == PageKindLargeFirst) {
        auto a = reinterpret_cast<uintptr_t>(object);
        if ((a & (kGCPageSize - 1)) != kBigHeaderBytes)
            return false;
        return !(gcBigHeaderOf(object)->bits & GCBitFreed);
    }
    return false;
}

// Visits every item that is not free, including dead ones still awaiting a lazy sweep. A block's
// next link is read after its items are visited, so visit must not release blocks or big objects.
void GC::visitObjects(void (*visit)(void* object, void* context), void* context) {
    auto visitRow = [&](GCSizeClassAllocator* a) {
        for (GCBlock* b = a->firstBlock; b; b = b->next)
            for (char* p = b->firstItem; p < gcBlockEnd(b); p += a->size)
                if ((a->bitsOfItem(b, p) & GCBitsFree) != GCBitsFree)
                    visit(p, context);
    };
    for (auto& row : allocators)
        for (GCSizeClassAllocator* a : row)
            visitRow(a);
    visitRow(box8);
    for (GCBigHeader* h = bigAllocator->objects; h; h = h->next)
        visit(reinterpret_cast<char*>(h) + kBigHeaderBytes, context);
}

// Recounts each block's marked and queued items against its page info. sweepPlainBlocks releases a
// block whose count is 0 without looking at its items, so a count that is too low can lose live
// objects.
void GC::verifyMarkedCounts() {
    auto checkRow = [&](GCSizeClassAllocator* a) {
        for (GCBlock* b = a->firstBlock; b; b = b->next) {
            uint32_t walked = 0;
            for (char* p = b->firstItem; p < gcBlockEnd(b); p += a->size) {
                uint8_t m = a->bitsOfItem(b, p) & GCBitsFree;
                if (m == GCBitMarked || m == GCBitQueued)
                    walked += 1;
            }
            const PageInfo* info = pageMap.infoOf(b);
            // The allocator is compared too, since the sweep takes it from the page info. A report
            // with two equal numbers means that the allocator differs.
            if (info->allocator != a || info->marked != walked) {
                verifyFailures += 1;
                heapLog("GC verification: block %p counts %u marked items, its bits show %u\n", static_cast<void*>(b),
                        static_cast<unsigned>(info->marked), static_cast<unsigned>(walked));
            }
        }
    };
    for (auto& row : allocators)
        for (GCSizeClassAllocator* a : row)
            checkRow(a);
    checkRow(box8);
}

// Handles one child according to verifyCheckPass: pass 2 adds it to the reachable set whatever its
// colour, otherwise a white child is reported against verifyParent.
void GC::verifyCheck(const void* child) {
    if (verifyCheckPass == 2) {
        if (tReach)
            tReach->add(const_cast<void*>(child));
        return;
    }
    // Zero mark bits mean white. A queued child passes, as its own scan is still to come.
    if ((gcBitsOf(child) & GCBitsFree) == 0) {
        verifyFailures += 1;
        heapLog("GC verification: black object %p refers to white object %p (child bits %x size %u, parent bits %x)\n", verifyParent, child, gcBitsOf(child), gcBlockOf(child)->size, gcBitsOf(verifyParent));
    }
}

// Checks that no fully scanned (black) object refers to a white one, which the sweep would reclaim
// while it is still in use.
void GC::verifyMarkInvariant() {
    verifyMarkedCounts();
    if (overflow)
        return;  // lost pushes are found again by recovery, not yet here
    // visitObjects takes a plain function pointer, so the lambda cannot capture and gets the
    // collector through this.
    struct Context {
        GC* gc;
    } context{this};
    visitObjects(
        [](void* object, void* ctx) {
            GC* gc = static_cast<Context*>(ctx)->gc;
            uint8_t bits = gcBitsOf(object);
            // Queued objects are skipped because their children may rightly still be white.
            if ((bits & GCBitsFree) != GCBitMarked || !gcBlockOf(object)->holdsPointers)
                return;
            // Freed explicitly and left black for the next sweep: its
            // destructor has run and its first word is a dead virtual
            // table, so it is skipped as marking skips it.
            if (bits & GCBitFreed)
                return;
            // A big object scanned in part is already marked, but the rest of it may still refer
            // to white objects.
            if (gcIsBig(object) && gcBigHeaderOf(object)->scanInProgress)
                return;
            gc->verifyParent = object;
            if (bits & GCBitExact) {
                // The first word is the virtual table pointer; while it is null, gcTrace cannot be
                // called.
                if (*static_cast<void**>(object) == nullptr)
                    return;
                gc->verifyCheckPass = 1;
                auto* t = static_cast<GCTraceableObject*>(object);
                // The cursor counts up from 0 until gcTrace returns false: true for 0 and 1, then
                // false for 2, makes three calls.
                for (size_t cursor = 0; t->gcTrace(gc, cursor); ++cursor) {
                }
                gc->verifyCheckPass = 0;
                return;
            }
            auto* p = static_cast<uintptr_t*>(object);
            auto* end = p + sizeOfObject(object) / sizeof(uintptr_t);
            for (; p < end; ++p) {
                if (*p < gc->pageMap.lowest || *p >= gc->pageMap.highest)
                    continue;
                void* child = gc->findObjectStart(reinterpret_cast<void*>(*p), InteriorPointers::Refused);
                if (child && (gcBitsOf(child) & GCBitsFree) == 0) {
                    gc->verifyFailures += 1;
                    heapLog("GC verification: black object %p refers to white object %p\n", object, child);
                }
            }
        },
        &context);
}

// Finds what is reachable from the roots and the stack without relying on mark bits, then reports
// whatever is not marked. The result is kept in verifyReached for verifyAfterSweep. A null
// stackPosition leaves the stack out.
__attribute__((no_sanitize("address"))) void GC::verifyReachableMarked(void* stackPosition) {
    auto* reach = new Reach;
    tReach = reach;
    auto scanWords = [&](const void* start, size_t size, InteriorPointers interior) {
        scanWordsForVerify(this, reach, start, size, interior);
    };
    if (nullWeakRef)
        reach->add(nullWeakRef);
    // Must be set before the first trace, so that children go to the reachable set instead of
    // being judged by colour.
    verifyCheckPass = 2;
    rootsLock.lock();
    for (RootRegion* r = roots; r; r = r->next) {
        if (r->sizeWord & RootRegion::kExact) {
            for (size_t cursor = 0; r->trace(this, cursor); ++cursor) {
            }
        } else if (r->start) {
            // The low two bits of sizeWord are not part of the size: the mask turns 0x103 into
            // 0x100.
            size_t size = (r->sizeWord & RootRegion::kSizedByOperation) ? r->regionSize()
                                                                         : (r->sizeWord & ~size_t(3));
            scanWords(r->start, size, InteriorPointers::Refused);
        }
    }
    rootsLock.unlock();
    if (stackPosition) {
        auto top = reinterpret_cast<uintptr_t>(threadStackTop());
        // The stack grows down, so the live part runs from stackPosition up to the top. Interior
        // pointers count here, since a frame may hold nothing but an address inside an object.
        scanWords(stackPosition, top - reinterpret_cast<uintptr_t>(stackPosition), InteriorPointers::Allowed);
    }
    while (!reach->work.empty()) {
        void* o = reach->work.back();
        reach->work.pop_back();
        uint8_t bits = gcBitsOf(o);
        // An item freed explicitly is dead whatever still points to it: not
        // traced (its destructor has run), and not expected to survive.
        if (bits & GCBitFreed)
            continue;
        // Not traced, but already in seen, so its mark is still checked below.
        if (!gcBlockOf(o)->holdsPointers)
            continue;
        if (bits & GCBitExact) {
            if (*static_cast<void**>(o) == nullptr)
                continue;
            auto* t = static_cast<GCTraceableObject*>(o);
            for (size_t cursor = 0; t->gcTrace(this, cursor); ++cursor) {
            }
        } else {
            scanWords(o, sizeOfObject(o), InteriorPointers::Refused);
        }
    }
    verifyCheckPass = 0;
    tReach = nullptr;
    auto* reached = new std::vector<void*>;
    for (void* o : reach->seen) {
        if (gcBitsOf(o) & GCBitFreed)
            continue;
        // A queued object fails as well, so the mark stack must be drained before this check.
        if (!(gcBitsOf(o) & GCBitMarked)) {
            verifyFailures += 1;
            heapLog("GC verification: reachable object %p is not marked\n", o);
        }
        reached->push_back(o);
    }
    delete reach;
    // Drops a list that no sweep has consumed. The cast gives delete the real type, so that the
    // vector's destructor runs.
    delete static_cast<std::vector<void*>*>(verifyReached);
    verifyReached = reached;
}

// Runs at the end of sweep(): compares the byte counter with a walk of the heap, then checks that
// the objects recorded by verifyReachableMarked are still there. Without a recorded list only the
// bytes are checked.
void GC::verifyAfterSweep() {
    uint64_t counted = bytesInUse(), walked = walkBytesInUse();
    if (counted != walked) {
        verifyFailures += 1;
        heapLog("GC verification: %llu bytes counted in use, %llu found\n",
                static_cast<unsigned long long>(counted), static_cast<unsigned long long>(walked));
    }
    auto* reached = static_cast<std::vector<void*>*>(verifyReached);
    if (!reached)
        return;
    for (void* o : *reached) {
        if (!isLiveObject(o)) {
            verifyFailures += 1;
            heapLog("GC verification: reachable object %p did not survive the sweep\n", o);
        }
    }
    delete reached;
    // The list serves one sweep; later its addresses may belong to freed or reused memory.
    verifyReached = nullptr;
}

}  // namespace tuvo
