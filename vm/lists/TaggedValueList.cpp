/*
 * Implements a list of tagged 64-bit values that holds a counted reference for each object, string
 * or namespace value in it. Block, length and check word come from CollectedList; the code here
 * mainly keeps the reference counts right. Stores go through the value write barrier, and dropped
 * values are released by releaseRange, by an overwriting store or by a direct decrement.
 * Insertions make room, fill the slots and raise the length last. Growth can replace storage_, so
 * storage_ and slots() are read again after it.
 */
#include "vm/lists/TaggedValueList.h"

#include <cstring>

#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

TaggedValueList::TaggedValueList(GC* gc, uint32_t initialCount, const uint64_t* initial)
    : CollectedList(gc, initialCount, FamilyTagged) {
    if (!initial)
        return;
    if (initialCount >= kListLengthLimit)
        abortOnTooLargeAllocation();
    // The slots of the new block hold no earlier value to release, so the Init form of the barrier
    // does the stores. The length is raised once they are filled.
    for (uint32_t i = 0; i < initialCount; ++i)
        writeBarrierValueInit(gc, storage_, &slots()[i], initial[i]);
    storeLength(initialCount);
}

TaggedValueList::~TaggedValueList() {
    destroy();
    length_ = 0;
}

// Each value in [from, to) loses the list's reference; the slot becomes the
// null value.
void TaggedValueList::releaseRange(uint32_t from, uint32_t to) {
    uint64_t* s = slots();
    for (uint32_t i = from; i < to; ++i) {
        uint64_t old = s[i];
        // The slot is overwritten before the count drops, so the list never shows a value whose
        // reference it has already given up.
        s[i] = kNullValue;
        barrier_detail::decrementValue(old);
    }
}

void TaggedValueList::set(uint32_t i, uint64_t value) {
    check();
    if (i >= length_)
        haltOnListMisuse();
    // The barrier is given the slot's address as well as the value, since it also has to release
    // what the slot held.
    writeBarrierValue(gcOf(storage_), storage_, &slots()[i], value);
}

bool TaggedValueList::insertImpl(uint32_t i, uint64_t value, uint32_t n, ListFailure onFailure) {
    // makeRoom answers with the index to use, or kNoRoom on failure. It leaves length_ alone, so
    // the length is raised below, after the slots are filled.
    i = makeRoom(i, n, onFailure);
    if (i == kNoRoom)
        return false;
    GC* gc = gcOf(storage_);
    for (uint32_t k = 0; k < n; ++k)
        writeBarrierValue(gc, storage_, &slots()[i + k], value);
    storeLength(length_ + n);
    return true;
}

bool TaggedValueList::tryAppend(uint64_t value) {
    uint32_t n;
    // slotsWithLength checks the list and gives slots and length in one go. The cast is needed
    // because it returns read-only slots, while the value is stored through s below.
    uint64_t* s = const_cast<uint64_t*>(slotsWithLength(&n));
    // A full block grows by the lists' one rule (to n + n/4).
    if (__builtin_expect(capacityOfStorage(storage_) <= n, 0))
        return insertImpl(n, value, 1, ListFailure::Refuse);
    // The slot at the length is outside the list until storeLength, so nothing is released there;
    // the value goes in first and the length follows.
    writeBarrierValueInit(gcOf(storage_), storage_, s + n, value);
    storeLength(n + 1);
    return true;
}

void TaggedValueList::add(uint64_t value) { insertImpl(length(), value, 1, ListFailure::Abort); }
bool TaggedValueList::tryAdd(uint64_t value) { return insertImpl(length(), value, 1, ListFailure::Refuse); }
void TaggedValueList::insert(uint32_t i, uint64_t value, uint32_t n) { insertImpl(i, value, n, ListFailure::Abort); }
bool TaggedValueList::tryInsert(uint32_t i, uint64_t value, uint32_t n) { return insertImpl(i, value, n, ListFailure::Refuse); }

bool TaggedValueList::insertValuesImpl(uint32_t i, const uint64_t* values, uint32_t n, ListFailure onFailure) {
    i = makeRoom(i, n, onFailure);
    if (i == kNoRoom)
        return false;
    // Without an array the slots stay as makeRoom left them. With one, it must lie outside this
    // list's block, which makeRoom may shift or replace before the values are read.
    if (values) {
        GC* gc = gcOf(storage_);
        for (uint32_t k = 0; k < n; ++k)
            writeBarrierValueInit(gc, storage_, &slots()[i + k], values[k]);
    }
    storeLength(length_ + n);
    return true;
}

void TaggedValueList::insertValues(uint32_t i, const uint64_t* values, uint32_t n) {
    insertValuesImpl(i, values, n, ListFailure::Abort);
}
bool TaggedValueList::tryInsertValues(uint32_t i, const uint64_t* values, uint32_t n) {
    return insertValuesImpl(i, values, n, ListFailure::Refuse);
}

void TaggedValueList::addAll(const TaggedValueList& other) {
    check();
    // Appending a list to itself would read from the block being grown, so it becomes a splice at
    // the end, which copies the values first: length 3 inserts its own 3 values at index 3 and
    // ends with 6.
    if (&other == this) {
        spliceFromListImpl(length_, length_, 0, other, 0, ListFailure::Abort);
        return;
    }
    insertValuesImpl(length_, other.data(), other.length(), ListFailure::Abort);
}

bool TaggedValueList::tryAddAll(const TaggedValueList& other) {
    check();
    if (&other == this)
        return spliceFromListImpl(length_, length_, 0, other, 0, ListFailure::Refuse);
    return insertValuesImpl(length_, other.data(), other.length(), ListFailure::Refuse);
}

bool TaggedValueList::spliceImpl(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                 const uint64_t* values, ListFailure onFailure) {
    check();
    if (start > length_ || deleteCount > length_ - start)
        haltOnListMisuse();
    // Cannot go below 0, as deleteCount was just shown to be at most length_.
    uint64_t newLength = uint64_t(length_) + insertCount - deleteCount;
    if (newLength >= kListLengthLimit)
        return refuse(onFailure);
    uint32_t tail = length_ - start - deleteCount;
    if (insertCount > deleteCount) {
        if (newLength > capacity() && !growTo(static_cast<uint32_t>(newLength), onFailure))
            return false;
        // Slot k is word 2 + k of the block. With length 10, start 2, 3 deleted and 5 inserted,
        // slots 5 to 9 move to 7 to 11. Slots 5 and 6 must be zeroed: they would otherwise keep
        // copies of moved values, and the overwriting loop below would release those although the
        // list still holds them.
        GC::moveSlots(gcOf(storage_), storage_, 2 + start + insertCount, 2 + start + deleteCount, tail, VacatedSlots::Zeroed);
    } else if (insertCount < deleteCount) {
        // Just the deleted slots that no new value will overwrite are released here. With length
        // 10, start 2, 3 deleted and 1 inserted, these are slots 3 and 4; slot 2 is released by
        // the store below.
        releaseRange(start + insertCount, start + deleteCount);
        GC::moveSlots(gcOf(storage_), storage_, 2 + start + insertCount, 2 + start + deleteCount, tail, VacatedSlots::Kept);
        // In that example slots 5 to 9 have moved to 3 to 7, so 8 and 9 hold leftover copies. They
        // are cleared without a decrement, because their references moved along with the values.
        std::memset(slots() + newLength, 0, size_t(length_ - newLength) * 8);
    }
    // Overwrites release what the slots held (the deleted values not yet
    // released above).
    GC* gc = gcOf(storage_);
    for (uint32_t k = 0; k < insertCount; ++k)
        writeBarrierValue(gc, storage_, &slots()[start + k], values ? values[k] : 0);
    storeLength(static_cast<uint32_t>(newLength));
    return true;
}

void TaggedValueList::splice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const uint64_t* values) {
    spliceImpl(start, insertCount, deleteCount, values, ListFailure::Abort);
}
bool TaggedValueList::trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                const uint64_t* values) {
    return spliceImpl(start, insertCount, deleteCount, values, ListFailure::Refuse);
}

bool TaggedValueList::spliceFromListImpl(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                         const TaggedValueList& other, uint32_t otherStart, ListFailure onFailure) {
    uint32_t otherLength = other.length();
    if (otherStart > otherLength || insertCount > otherLength - otherStart)
        haltOnListMisuse();
    // With nothing to insert no value is read from the source, so even this same list needs no
    // copy.
    if (&other != this || insertCount == 0)
        return spliceImpl(start, insertCount, deleteCount, other.slots() + otherStart, onFailure);
    // The source is this list, which the splice moves: copy the values out
    // first, into scratch memory (a root while it lives).
    GC* gc = gcOf(storage_);
    ScratchScope scratch(gc, size_t(insertCount) * 8);
    auto* copy = static_cast<uint64_t*>(scratch.memory());
    // A raw copy that counts no references; the barrier in spliceImpl counts each value when it is
    // stored.
    std::memcpy(copy, slots() + otherStart, size_t(insertCount) * 8);
    return spliceImpl(start, insertCount, deleteCount, copy, onFailure);
}

void TaggedValueList::spliceFromList(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                     const TaggedValueList& other, uint32_t otherStart) {
    spliceFromListImpl(start, insertCount, deleteCount, other, otherStart, ListFailure::Abort);
}
bool TaggedValueList::trySpliceFromList(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                        const TaggedValueList& other, uint32_t otherStart) {
    return spliceFromListImpl(start, insertCount, deleteCount, other, otherStart, ListFailure::Refuse);
}

bool TaggedValueList::setLengthImpl(uint32_t n, ListFailure onFailure) {
    check();
    if (n == length_)
        return true;
    if (n >= kListLengthLimit)
        return refuse(onFailure);
    if (n > capacity() && !growTo(n, onFailure))
        return false;
    // Both directions use releaseRange, as it leaves kNullValue in each slot: growing from 3 to 6
    // sets slots 3 to 5 to 1. It also decrements what it finds, so room past the length must never
    // hold a counted reference.
    if (n < length_)
        releaseRange(n, length_);
    else
        releaseRange(length_, n);
    storeLength(n);
    return true;
}

void TaggedValueList::setLength(uint32_t n) { setLengthImpl(n, ListFailure::Abort); }
bool TaggedValueList::trySetLength(uint32_t n) { return setLengthImpl(n, ListFailure::Refuse); }

bool TaggedValueList::setCapacityImpl(uint32_t n, ListFailure onFailure) {
    check();
    uint32_t c = n > 4 ? n : 4;
    if (c > kMaxCapacity)
        return refuse(onFailure);
    if (capacity() == c)
        return true;
    // Length and slots are saved first because replaceStorage changes both. If a list of 10 gets a
    // block for 6, the loop below releases old slots 6 to 9; the kept values retain their
    // references.
    uint32_t oldLength = length_;
    uint64_t* oldSlots = slots();
    if (!replaceStorage(c, onFailure))
        return false;
    // The values the smaller block could not keep lose their reference; the
    // abandoned block still holds them and is only reclaimed later.
    for (uint32_t i = length_; i < oldLength; ++i) {
        uint64_t old = oldSlots[i];
        oldSlots[i] = 0;
        barrier_detail::decrementValue(old);
    }
    return true;
}

void TaggedValueList::setCapacity(uint32_t n) { setCapacityImpl(n, ListFailure::Abort); }
bool TaggedValueList::trySetCapacity(uint32_t n) { return setCapacityImpl(n, ListFailure::Refuse); }

void TaggedValueList::reverse() {
    check();
    if (length_ < 2)
        return;
    reverseSlots();
}

uint64_t TaggedValueList::removeAt(uint32_t i) {
    // The callback adds what is special to tagged values: giving up the reference held by the
    // removed slot. A caller that keeps the returned value must take its own.
    return removeWordAt(i, [this](uint32_t at) { releaseRange(at, at + 1); });
}

uint64_t TaggedValueList::removeLast() { return removeAt(lastIndex()); }

void TaggedValueList::clear() {
    check();
    releaseRange(0, length_);
    // releaseRange left the null value 1 in each slot; this turns them into zero words. Both steps
    // need the old length_, so shrinkAfterClear comes last.
    std::memset(slots(), 0, size_t(length_) * 8);
    shrinkAfterClear();
}

void TaggedValueList::destroy() {
    if (!storage_)
        return;
    check();
    // The references must go while the slots can still be reached, that is, before detach().
    releaseRange(0, length_);
    detach();
}

}  // namespace tuvo
