/*
 * Wraps each stored object in its GCWeakRef, and unwraps it again on every read, so callers deal
 * in plain object pointers. The slots are written through storeWeak, which expects the room to
 * exist already; adding therefore runs makeRoom, storeWeak and storeLength in that order. A
 * collected target leaves its entry in place, and the length drops only on removal, compact, clear
 * or destroy.
 */
#include "vm/lists/WeakPointerList.h"

#include <cstring>

#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {
void* targetOf(uint64_t slot) {
    auto* weak = reinterpret_cast<GCWeakRef*>(slot);
    return weak ? weak->get() : nullptr;
}
}  // namespace

WeakPointerList::WeakPointerList(GC* gc, uint32_t initialCount) : CollectedList(gc, initialCount, FamilyWeak) {}

WeakPointerList::~WeakPointerList() {
    destroy();
    length_ = 0;
}

// Checks neither the index nor the length, because add uses it on the slot just past the current
// length. Callers must have checked the index or made room.
void WeakPointerList::storeWeak(uint32_t i, const void* object) {
    GC* gc = gcOf(storage_);
    GCWeakRef* weak = object ? gc->getWeakRef(object) : nullptr;
    writeBarrier(gc, storage_, &slots()[i], weak);
}

void* WeakPointerList::get(uint32_t i) const {
    check();
    if (i >= length_)
        haltOnListMisuse();
    return targetOf(slots()[i]);
}

void WeakPointerList::set(uint32_t i, const void* object) {
    check();
    if (i >= length_)
        haltOnListMisuse();
    storeWeak(i, object);
}

void WeakPointerList::add(const void* object) {
    uint32_t i = makeRoom(length(), 1, ListFailure::Abort);
    storeWeak(i, object);
    storeLength(length_ + 1);
}

bool WeakPointerList::tryAdd(const void* object) {
    uint32_t i = makeRoom(length(), 1, ListFailure::Refuse);
    if (i == kNoRoom)
        return false;
    storeWeak(i, object);
    storeLength(length_ + 1);
    return true;
}

bool WeakPointerList::addAllImpl(const WeakPointerList& other, ListFailure onFailure) {
    // The count is taken before makeRoom, while other.slots() is read afterwards in the loop: when
    // both lists are the same, the storage may have been replaced by then.
    uint32_t n = other.length();
    uint32_t at = makeRoom(length(), n, onFailure);
    if (at == kNoRoom)
        return false;
    // `other` may be this list: its first n elements are the ones to copy,
    // and they stay where they are.
    for (uint32_t k = 0; k < n; ++k)
        storeWeak(at + k, targetOf(other.slots()[k]));
    storeLength(length_ + n);
    return true;
}

void WeakPointerList::addAll(const WeakPointerList& other) { addAllImpl(other, ListFailure::Abort); }
bool WeakPointerList::tryAddAll(const WeakPointerList& other) { return addAllImpl(other, ListFailure::Refuse); }

void* WeakPointerList::removeAt(uint32_t i) {
    return targetOf(removeWordAt(i, [this](uint32_t at) { slots()[at] = 0; }));
}

void* WeakPointerList::removeLast() { return removeAt(lastIndex()); }

int32_t WeakPointerList::indexOf(const void* object) const {
    check();
    for (uint32_t i = 0; i < length_; ++i) {
        // Looking for null finds the first entry that is null or whose target was collected.
        if (targetOf(slots()[i]) == object)
            return static_cast<int32_t>(i);
    }
    return -1;
}

uint32_t WeakPointerList::compact() {
    check();
    // kept is the next slot to fill and never passes i, so no unread entry is overwritten. With
    // {a, collected, b, null}, b moves from slot 2 to slot 1, kept ends at 2 and 2 is returned.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < length_; ++i) {
        void* target = targetOf(slots()[i]);
        if (!target)
            continue;
        if (kept != i)
            storeWeak(kept, target);
        ++kept;
    }
    uint32_t removed = length_ - kept;
    // The vacated tail still holds old weak references, so it is zeroed before the length stops
    // covering it.
    std::memset(slots() + kept, 0, size_t(removed) * 8);
    storeLength(kept);
    return removed;
}

void WeakPointerList::clear() { clearWithoutReferences(); }

void WeakPointerList::destroy() { destroyWithoutReferences(); }

}  // namespace tuvo
