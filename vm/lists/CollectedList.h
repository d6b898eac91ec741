// The shape shared by the VM lists whose storage lives in the collected heap
// (TracedPointerList, CountedPointerList, WeakPointerList, TaggedValueList).
//
// The list object is two words, embedded in its owner (a collected object, a
// stack frame or uncollected memory): the storage block and the length. The
// storage block is one collected object of the list's collector, traced
// exactly:
//
//   offset 0   class word: the family's storage class (its tracer)
//   offset 8   check word: length XOR the list cookie
//   offset 16  the elements, 8 bytes each
//
// The capacity is never stored: it is what fits in the block's usable size
// after the header. A block that the list gives up (growth, clear) is not
// freed but abandoned: its check word is set to the cookie, so that it traces
// as empty if something still reaches it, and the collector reclaims it.
//
// An owner whose object is traced exactly calls markStorage from its tracer;
// on the stack or in a conservatively scanned object the storage pointer is
// found by the scan.
//
// Invariants after every operation: length <= capacity; the check word
// equals length XOR cookie; slots at and past the length hold no references.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/lists/ListSupport.h"

namespace tuvo {

class GC;

class CollectedList {
public:
    CollectedList(const CollectedList&) = delete;
    CollectedList& operator=(const CollectedList&) = delete;

    uint32_t length() const {
        check();
        return length_;
    }
    bool isEmpty() const { return length() == 0; }
    uint32_t capacity() const;
    // The slots a storage block's usable size holds.
    static uint32_t capacityOfStorage(const void* storage);
    bool isDestroyed() const { return storage_ == nullptr; }
    // The collector that holds the storage.
    GC* collector() const;

    // Stores n as the length and its check word without touching an element
    // or checking; for owners that filled the slots themselves (n must not
    // pass capacity()).
    void setLengthRaw(uint32_t n);

    // Marks the storage block; an owner's exact tracer calls it.
    void markStorage(GC* gc) const;

    // Layout facts, for tests and for code that sizes lists.
    static constexpr size_t kHeaderBytes = 16;
    static constexpr uint32_t kMaxCapacity = 0x20000000u;
    static constexpr uint32_t kTraceChunk = 250;

    enum Family : uint8_t { FamilyTraced, FamilyCounted, FamilyWeak, FamilyTagged };

    // The check word of a storage block; tests and the tracer read it.
    static uint32_t checkWordOf(const void* storage) {
        return *reinterpret_cast<const uint32_t*>(static_cast<const char*>(storage) + 8);
    }
    const void* storage() const { return storage_; }

protected:
    CollectedList(GC* gc, uint32_t initialCount, Family family);
    ~CollectedList() = default;

    void check() const {
        if (!storage_ || (length_ ^ listCookie()) != checkWordOf(storage_))
            haltOnListCorruption();
    }
    uint64_t* slots() const { return reinterpret_cast<uint64_t*>(static_cast<char*>(storage_) + kHeaderBytes); }
    void storeLength(uint32_t n) {
        length_ = n;
        *reinterpret_cast<uint32_t*>(static_cast<char*>(storage_) + 8) = n ^ listCookie();
    }
    bool refuse(ListFailure onFailure) const;
    // Room for n elements by the growth rule, keeping the elements.
    bool growTo(uint32_t n, ListFailure onFailure);
    // A new block for `capacity` elements replaces the storage, keeping the
    // first min(length, capacity) elements; the length follows.
    bool replaceStorage(uint32_t capacity, ListFailure onFailure);
    // Checks the length limit for length + n, grows, and moves the elements
    // from index i up by n slots (vacated slots zeroed). i past the length is
    // taken as the length; returns the index used, or kNoRoom.
    static constexpr uint32_t kNoRoom = 0xffffffffu;
    uint32_t makeRoom(uint32_t i, uint32_t n, ListFailure onFailure);
    // Moves the elements from i + n down to i; the vacated tail is zeroed.
    // The caller has dropped the elements i .. i + n - 1.
    void closeGap(uint32_t i, uint32_t n);
    // Removes element i (past the length stops the process): `release`
    // drops the slot's reference before the tail moves down. Returns the
    // element's word as it was.
    template <class Release>
    uint64_t removeWordAt(uint32_t i, Release release) {
        check();
        if (i >= length_)
            haltOnListMisuse();
        uint64_t word = slots()[i];
        release(i);
        closeGap(i, 1);
        storeLength(length_ - 1);
        return word;
    }
    // The index of the last element (an empty list stops the process).
    uint32_t lastIndex() const {
        check();
        if (length_ == 0)
            haltOnListMisuse();
        return length_ - 1;
    }
    // The first index whose element word equals `word`, or -1.
    int32_t indexOfWord(uint64_t word) const;
    // clear and destroy for families whose elements hold no counted
    // references: the slots are zeroed, nothing is released.
    void clearWithoutReferences();
    void destroyWithoutReferences();
    // After the elements were dropped: abandons the storage and detaches it.
    void detach();
    // Length 0 and, on the owning thread, a minimal block.
    void shrinkAfterClear();
    void reverseSlots();

    void* storage_ = nullptr;
    uint32_t length_ = 0;
    Family family_;
};

}  // namespace tuvo
