// TaggedValueList: a VM list of tagged 64-bit values (the dense part of every
// Array, the storage of object and untyped vectors). Stores go through the
// value write barrier, which also counts the references of object, string
// and namespace values; dropped values lose their reference and their slot
// becomes 1 (the null object value).
//
// As with PlainValueList, the plain operations end the heap with
// abortOnTooLargeAllocation past a limit, and the try* operations answer
// false and change nothing (for callers acting for a script, which raise a
// catchable error instead). A values array passed in must not point into this
// list's own storage.
#pragma once

#include "vm/lists/CollectedList.h"

namespace tuvo {

class TaggedValueList : public CollectedList {
public:
    // The null object value, which fills dropped slots and new slots of a
    // longer length.
    static constexpr uint64_t kNullValue = 1;

    // initialCount values from `initial`, or room for initialCount (at least
    // 4) when `initial` is null.
    TaggedValueList(GC* gc, uint32_t initialCount = 0, const uint64_t* initial = nullptr);
    ~TaggedValueList();

    uint64_t get(uint32_t i) const {
        check();
        if (i >= length_)
            haltOnListMisuse();
        return slots()[i];
    }
    void set(uint32_t i, uint64_t value);
    // The slots, for reading below length().
    const uint64_t* data() const {
        check();
        return slots();
    }
    // The slots and the length after one check, for code that bounds its
    // own indexes against that length (compiled element access).
    const uint64_t* slotsWithLength(uint32_t* length) const {
        // The list exists, so the cookie was read: no first-use test.
        void* storage = storage_;
        uint32_t n = length_;
        uint32_t cookie = __atomic_load_n(&existingListCookie, __ATOMIC_RELAXED);
        if (!storage || (n ^ cookie) != checkWordOf(storage))
            haltOnListCorruption();
        *length = n;
        return reinterpret_cast<const uint64_t*>(static_cast<const char*>(storage) + kHeaderBytes);
    }

    void add(uint64_t value);
    bool tryAdd(uint64_t value);
    // Appends one value, as tryAdd, for owners that grow by appends (an
    // Array's push): a store at the length while the block has room, else
    // tryAdd's growth. False, nothing changed, at the length limit or when
    // memory is short.
    bool tryAppend(uint64_t value);
    void addAll(const TaggedValueList& other);
    bool tryAddAll(const TaggedValueList& other);
    void insert(uint32_t i, uint64_t value, uint32_t n = 1);
    bool tryInsert(uint32_t i, uint64_t value, uint32_t n = 1);
    // n values from `values` at i (no array: only the room is made, zero
    // words).
    void insertValues(uint32_t i, const uint64_t* values, uint32_t n);
    bool tryInsertValues(uint32_t i, const uint64_t* values, uint32_t n);
    // Replaces deleteCount values at start by insertCount values (the zero
    // word each without an array). start + deleteCount <= length.
    void splice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const uint64_t* values);
    bool trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const uint64_t* values);
    void spliceFromList(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const TaggedValueList& other,
                        uint32_t otherStart);
    bool trySpliceFromList(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                           const TaggedValueList& other, uint32_t otherStart);
    // Dropped values are released; new slots hold kNullValue.
    void setLength(uint32_t n);
    bool trySetLength(uint32_t n);
    // A block for exactly max(n, 4) elements (as the size class rounds);
    // the length becomes min(length, capacity).
    void setCapacity(uint32_t n);
    bool trySetCapacity(uint32_t n);
    void reverse();
    // The returned value has lost the list's reference (a temporary for the
    // caller).
    uint64_t removeAt(uint32_t i);
    uint64_t removeLast();
    void clear();
    void destroy();

private:
    void releaseRange(uint32_t from, uint32_t to);
    bool insertImpl(uint32_t i, uint64_t value, uint32_t n, ListFailure onFailure);
    bool insertValuesImpl(uint32_t i, const uint64_t* values, uint32_t n, ListFailure onFailure);
    bool spliceImpl(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const uint64_t* values,
                    ListFailure onFailure);
    bool spliceFromListImpl(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                            const TaggedValueList& other, uint32_t otherStart, ListFailure onFailure);
    bool setLengthImpl(uint32_t n, ListFailure onFailure);
    bool setCapacityImpl(uint32_t n, ListFailure onFailure);
};

}  // namespace tuvo
