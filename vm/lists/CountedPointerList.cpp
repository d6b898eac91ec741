/*
 * Keeps one counted reference for each non-null slot by storing through writeBarrierRef and
 * emptying through clearRef. Insertions let makeRoom open zeroed slots, fill them, and raise the
 * length last. Removals drop the reference before the base class moves the tail or gives up the
 * block.
 */
#include "vm/lists/CountedPointerList.h"

#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

CountedPointerList::CountedPointerList(GC* gc, uint32_t initialCount, RefCountedObject* const* initial)
    : CollectedList(gc, initialCount, FamilyCounted) {
    // Without initial values the length stays 0 and initialCount has only sized the storage.
    if (!initial)
        return;
    // The base constructor bounds the capacity by 2^29, so a count from 2^27 up can get this far
    // and still be too long for a list.
    if (initialCount >= kListLengthLimit)
        abortOnTooLargeAllocation();
    for (uint32_t i = 0; i < initialCount; ++i) {
        if (initial[i])
            writeBarrierRef(gc, storage_, &slots()[i], initial[i]);
    }
    storeLength(initialCount);
}

// destroy returns early on detached storage, so an explicit destroy before this is harmless.
CountedPointerList::~CountedPointerList() {
    destroy();
    length_ = 0;
}

void CountedPointerList::set(uint32_t i, RefCountedObject* value) {
    check();
    if (i >= length_)
        haltOnListMisuse();
    writeBarrierRef(gcOf(storage_), storage_, &slots()[i], value);
}

bool CountedPointerList::tryInsert(uint32_t i, RefCountedObject* value, uint32_t n) {
    // The returned index replaces i because makeRoom clamps it: inserting at 9 into 3 elements
    // stores at 3.
    i = makeRoom(i, n, ListFailure::Refuse);
    if (i == kNoRoom)
        return false;
    GC* gc = gcOf(storage_);
    for (uint32_t k = 0; k < n; ++k)
        writeBarrierRef(gc, storage_, &slots()[i + k], value);
    storeLength(length_ + n);
    return true;
}

void CountedPointerList::insert(uint32_t i, RefCountedObject* value, uint32_t n) {
    i = makeRoom(i, n, ListFailure::Abort);
    GC* gc = gcOf(storage_);
    for (uint32_t k = 0; k < n; ++k)
        writeBarrierRef(gc, storage_, &slots()[i + k], value);
    storeLength(length_ + n);
}

uint32_t CountedPointerList::add(RefCountedObject* value) {
    uint32_t index = length();
    insert(index, value, 1);
    return index;
}

bool CountedPointerList::tryAdd(RefCountedObject* value) { return tryInsert(length(), value, 1); }

RefCountedObject* CountedPointerList::removeAt(uint32_t i) {
    // removeWordAt reads the word before this callback clears the slot, so the pointer can still
    // be returned.
    uint64_t word = removeWordAt(i, [this](uint32_t at) { clearRef(&slots()[at]); });
    return reinterpret_cast<RefCountedObject*>(word);
}

RefCountedObject* CountedPointerList::removeLast() { return removeAt(lastIndex()); }

int32_t CountedPointerList::indexOf(const RefCountedObject* value) const {
    return indexOfWord(reinterpret_cast<uint64_t>(value));
}

void CountedPointerList::dropAll() {
    for (uint32_t i = 0; i < length_; ++i)
        clearRef(&slots()[i]);
}

void CountedPointerList::clear() {
    check();
    // Must run while length_ still has the old count, since shrinkAfterClear sets it to 0.
    dropAll();
    shrinkAfterClear();
}

void CountedPointerList::destroy() {
    if (!storage_)
        return;
    check();
    dropAll();
    detach();
}

}  // namespace tuvo
