// Barriers, weak references and the collection entry points.
#include <cstring>

#include "platform/linux/port/VMPlatform.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/GCAllocators.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// Barriers

void GC::barrierPushSlow(const void* container, uint8_t& bits) {
    // While the final mark and the sweep run nothing is queued: the
    // container simply stays black.
    if (collecting_)
        return;
    bits = static_cast<uint8_t>((bits & ~GCBitMarked) | GCBitQueued);
    if (barrierStack.push(container))
        return;
    if (markStack_.push(container))
        return;
    bits &= static_cast<uint8_t>(~GCBitQueued);
    overflow = 1;
}

void* GC::findContainer(const void* slot) {
    return findObjectStart(slot, InteriorPointers::Allowed);
}

void GC::writeBarrierInterior(const void* address) {
    if (void* container = findContainer(address))
        barrierOnContainer(container);
}

// Moving pointers inside a small object can hide nothing (small objects are
// never scanned in parts); a black big object that holds pointers is queued
// again.
void GC::barrierForMove(GC* gc, void* container) {
    if (!gc->marking_ || !gcIsBig(container))
        return;
    GCBigHeader* h = gcBigHeaderOf(container);
    if (h->holdsPointers && (h->bits & GCBitsFree) == GCBitMarked)
        gc->barrierPushSlow(container, h->bits);
}

void GC::moveSlots(GC* gc, void* container, size_t destination, size_t source, size_t count, VacatedSlots vacated) {
    if (count == 0 || destination == source)
        return;
    barrierForMove(gc, container);
    auto* slots = static_cast<uintptr_t*>(container);
    std::memmove(slots + destination, slots + source, count * sizeof(uintptr_t));
    if (vacated == VacatedSlots::Kept)
        return;
    if (destination < source) {
        size_t from = destination + count > source ? destination + count : source;
        std::memset(slots + from, 0, (source + count - from) * sizeof(uintptr_t));
    } else {
        size_t to = source + count < destination ? source + count : destination;
        std::memset(slots + source, 0, (to - source) * sizeof(uintptr_t));
    }
}

void GC::reverseSlots(GC* gc, void* container, size_t offset, size_t count) {
    if (count < 2)
        return;
    barrierForMove(gc, container);
    auto* slots = static_cast<uintptr_t*>(container) + offset;
    for (size_t i = 0, j = count - 1; i < j; ++i, --j) {
        uintptr_t t = slots[i];
        slots[i] = slots[j];
        slots[j] = t;
    }
}

// ---------------------------------------------------------------------------
// Weak references

bool GC::diesInRunningSweep(const void* object) {
    if (!collecting_ || (gcBitsOf(object) & GCBitMarked))
        return false;
    // Big survivors keep their marks until the big-object sweep ends.
    if (gcIsBig(object))
        return true;
    // A block the sweep has passed has this cycle's epoch; unless it awaits
    // the lazy sweep (which keeps the survivors' marks), its survivors' marks
    // are cleared already and every object in it lives.
    GCBlock* b = gcBlockOf(object);
    return b->epoch != epoch || b->allocator->awaitsSweep(b);
}

GCWeakRef* GC::getWeakRef(const void* object) {
    if (!object)
        return nullWeakRef;
    if (gcBitsOf(object) & GCBitWeakRef) {
        if (auto* existing = static_cast<GCWeakRef*>(weakRefs.get(object)))
            return existing;
    }
    if (diesInRunningSweep(object))
        return nullWeakRef;
    auto* w = new (this, 0) GCWeakRef(const_cast<void*>(object));
    weakRefs.put(object, w);
    gcBitsOf(object) |= GCBitWeakRef;
    if (!gcIsBig(object))
        gcBlockOf(object)->flags |= GCBlockHadWeakRef;
    return w;
}

GCWeakRef* GC::clearWeakRef(const void* object, HeapShrink tableShrink) {
    auto* w = static_cast<GCWeakRef*>(weakRefs.remove(object));
    gcBitsOf(object) &= static_cast<uint8_t>(~GCBitWeakRef);
    if (w)
        w->target = nullptr;
    if (tableShrink == HeapShrink::Allowed && weakRefs.liveCount() * 5 < weakRefs.capacity())
        weakRefs.rehash(NoMemory::Fail);
    return w;
}

void GC::fixWeakReferences() {
    PointerHashtable::Slot* slots = weakRefs.slots();
    uint32_t capacity = weakRefs.capacity();
    for (uint32_t i = 0; i < capacity; ++i) {
        PointerHashtable::Slot& s = slots[i];
        if (!PointerHashtable::isLive(s))
            continue;
        auto* w = static_cast<GCWeakRef*>(s.value);
        const void* t = s.key;
        if (!w->target || (gcBitsOf(t) & GCBitMarked)) {
            uint8_t& bits = gcBitsOf(w);
            if (!(bits & (GCBitMarked | GCBitQueued)))
                countMarked(w, gcBlockOf(w)->size);
            bits = static_cast<uint8_t>((bits | GCBitMarked) & ~GCBitQueued);
        } else {
            clearWeakRef(t, HeapShrink::Keep);
        }
    }
    if (weakRefs.liveCount() * 5 < weakRefs.capacity())
        weakRefs.rehash(NoMemory::Fail);
}

// ---------------------------------------------------------------------------
// Collection entry points

void GC::collectionWork() {
    TelemetrySpan span(".gc.CollectionWork", telemetry);
    if (disabled)
        return;
    if (!incremental) {
        collect(StackScan::Conservative, HeapShrink::Allowed);
        return;
    }
    if (collecting_ || zct_.reaping || markDepth)
        return;
    if (!marking_) {
        // Blocks the last sweep left must be swept before marking starts;
        // when many remain, that is done in steps of one increment's length
        // so that the cycle's start stays short.
        if (lazySweepPending()) {
            uint32_t ms = shortSlices ? 1 : static_cast<uint32_t>(CollectionPolicy::kIncrementSeconds * 1000);
            sweepLazilyUntil(monotonicTicks() + uint64_t(ms) * ticksPerSecond() / 1000);
            policy.grantSweepStep();
            return;
        }
        startIncrementalMark();
    } else if (policy.finalMarkDue()) {
        // The pages of wholly dead blocks go back after this pause, with the
        // lazy sweeps that precede the next cycle.
        deferPageReturn = 1;
        finishCollection(StackScan::Conservative, HeapShrink::Allowed);
        deferPageReturn = 0;
    }
    else
        incrementalMarkStep();
}

void GC::collect(StackScan stack, HeapShrink shrink) {
    TelemetrySpan span(".gc.Collect", telemetry);
    if (disabled || markDepth || collecting_ || zct_.reaping)
        return;
    zct_.reap(stack);
    givingMemoryBack = shrink == HeapShrink::Allowed ? 1 : 0;
    if (!marking_)
        startIncrementalMark();
    finishCollection(stack, shrink);
    finishLazySweeps();
    givingMemoryBack = 0;
    collectionRequested.store(0);
}

void GC::collectIfBudgetUsed(double fraction) {
    if (fraction < 0.25)
        fraction = 0.25;
    if (policy.fractionUsed() > (fraction < 1.0 ? fraction : 1.0))
        collect(StackScan::Conservative, HeapShrink::Keep);
}

// ---------------------------------------------------------------------------
// Reference-counted objects

void RefCountedObject::recordNewType(SamplerHook* hook, uintptr_t type) {
    hook->recordObjectType(this, type);
}

RefCountedObject::~RefCountedObject() {
    if (composite & kRCInZCT)
        gcOf(this)->zct().remove(this, composite);
    // Later decrements (from objects dying in the same sweep) skip it, and
    // so does a reap's pin scan that meets a stale word to it before the
    // lazy sweep takes its item back. The store must outlive the
    // destructor, which the compiler may drop as a store to an object
    // whose lifetime ends here: it is made through a volatile access.
    *const_cast<volatile uint32_t*>(&composite) = 0;
}

}  // namespace tuvo
