/*
 * Stores pointers to collected objects as 64-bit words in storage managed by CollectedList. A
 * mutation first checks the index or makes room through the base, then writes the slots through
 * writeBarrier, and changes the length last. The aborting and refusing operations differ in the
 * ListFailure value they hand to makeRoom.
 */
#include "vm/lists/TracedPointerList.h"

#include <cstring>

#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

TracedPointerList::TracedPointerList(GC* gc, uint32_t initialCount, void* const* initial)
    : CollectedList(gc, initialCount, FamilyTraced) {
    // Without initial values the count only sizes the storage; no slot is filled and no length is
    // stored here.
    if (!initial)
        return;
    if (initialCount >= kListLengthLimit)
        abortOnTooLargeAllocation();
    for (uint32_t i = 0; i < initialCount; ++i)
        writeBarrier(gc, storage_, &slots()[i], initial[i]);
    storeLength(initialCount);
}

TracedPointerList::~TracedPointerList() {
    destroy();
    length_ = 0;
}

void TracedPointerList::set(uint32_t i, const void* value) {
    check();
    if (i >= length_)
        haltOnListMisuse();
    writeBarrier(gcOf(storage_), storage_, &slots()[i], value);
}

bool TracedPointerList::tryInsert(uint32_t i, const void* value, uint32_t n) {
    // makeRoom returns the index to write at, which can differ from the one asked for: inserting
    // at 100 in a four-element list writes slot 4.
    i = makeRoom(i, n, ListFailure::Refuse);
    if (i == kNoRoom)
        return false;
    GC* gc = gcOf(storage_);
    for (uint32_t k = 0; k < n; ++k)
        writeBarrier(gc, storage_, &slots()[i + k], value);
    storeLength(length_ + n);
    return true;
}

void TracedPointerList::insert(uint32_t i, const void* value, uint32_t n) {
    i = makeRoom(i, n, ListFailure::Abort);
    GC* gc = gcOf(storage_);
    for (uint32_t k = 0; k < n; ++k)
        writeBarrier(gc, storage_, &slots()[i + k], value);
    storeLength(length_ + n);
}

void TracedPointerList::add(const void* value) { insert(length(), value, 1); }
bool TracedPointerList::tryAdd(const void* value) { return tryInsert(length(), value, 1); }

void* TracedPointerList::removeAt(uint32_t i) {
    // The callback zeroes the slot it is given with a plain store, since null leaves no object to
    // record.
    uint64_t word = removeWordAt(i, [this](uint32_t at) { slots()[at] = 0; });
    return reinterpret_cast<void*>(word);
}

void* TracedPointerList::removeLast() { return removeAt(lastIndex()); }

int32_t TracedPointerList::indexOf(const void* value) const {
    return indexOfWord(reinterpret_cast<uint64_t>(value));
}

int32_t TracedPointerList::lastIndexOf(const void* value) const {
    check();
    auto word = reinterpret_cast<uint64_t>(value);
    // i stays one above the slot examined, so the unsigned counter can end at 0. For {a, b, a, b},
    // looking for a tests slots 3 and 2 and returns 2.
    for (uint32_t i = length_; i > 0; --i) {
        if (slots()[i - 1] == word)
            return static_cast<int32_t>(i - 1);
    }
    return -1;
}

void TracedPointerList::clear() { clearWithoutReferences(); }

void TracedPointerList::destroy() { destroyWithoutReferences(); }

}  // namespace tuvo
