// PlainValueList: a VM list of values that hold no references the collector
// must see (raw pointers, int32, uint32, float, double). Its buffer is a
// FixedMalloc block outside the collected heap; the buffer's size is charged
// to a collector as external memory so that heap policy still sees it.
//
// Buffer layout: a 32-bit check word (length XOR the list cookie), then the
// elements: right after the check word for 4-byte elements, at offset 8 for
// 8-byte ones. One element's room is the header, so the capacity is the
// buffer's usable size / element size - 1. The capacity is never stored: a
// size class larger than asked for yields extra room.
//
// Two kinds of operations change the length: the plain ones (add, insert,
// setLength, splice, ...) end the heap with abortOnTooLargeAllocation when a
// limit is passed (internal callers whose sizes cannot come from a script),
// and the try* ones answer false and change nothing, so that callers acting
// for a script raise a catchable error. The try* operations also answer false
// when memory for the buffer cannot be had.
//
// Operations trust their callers as to indices in the sense that a bad index
// is a fault of the caller: it stops the process (haltOnListMisuse) instead of
// touching memory outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/lists/ListSupport.h"

namespace tuvo {

class GC;

template <class T>
class PlainValueList {
    static_assert(sizeof(T) == 4 || sizeof(T) == 8, "elements are 4 or 8 bytes");

public:
    // A list of `initialCount` elements copied from `initial`, or an empty
    // list with room for `initialCount` when `initial` is null (at least 4).
    // `collector` (may be null) is charged with the buffer's size.
    explicit PlainValueList(GC* collector, uint32_t initialCount = 0, const T* initial = nullptr);
    ~PlainValueList();
    PlainValueList(const PlainValueList&) = delete;
    PlainValueList& operator=(const PlainValueList&) = delete;

    uint32_t length() const {
        check();
        return length_;
    }
    uint32_t capacity() const {
        check();
        return capacity_;
    }
    bool isEmpty() const { return length() == 0; }
    bool isDestroyed() const { return buffer_ == nullptr; }
    GC* collector() const { return collector_; }

    T get(uint32_t i) const {
        check();
        if (i >= length_)
            haltOnListMisuse();
        return elements()[i];
    }
    void set(uint32_t i, T value) {
        check();
        if (i >= length_)
            haltOnListMisuse();
        elements()[i] = value;
    }
    // The elements, for bulk reads and writes below length().
    T* data() {
        check();
        return elements();
    }
    const T* data() const {
        check();
        return elements();
    }

    // The elements and the length after one check, for code that bounds
    // its own indexes against that length (compiled element access).
    T* elementsWithLength(uint32_t* length) const {
        // The list exists, so the cookie was read: no first-use test.
        uint32_t* buffer = buffer_;
        uint32_t n = length_;
        uint32_t cookie = __atomic_load_n(&existingListCookie, __ATOMIC_RELAXED);
        if (!buffer || (n ^ cookie) != *buffer)
            haltOnPlainListCorruption();
        *length = n;
        return reinterpret_cast<T*>(reinterpret_cast<char*>(buffer) + kHeaderBytes);
    }

    // Stores n as the length without touching an element or checking; for
    // owners that filled the elements themselves (n must not pass capacity()).
    void setLengthRaw(uint32_t n);

    // Appends; the common case (room left) is inline.
    void add(T value) {
        check();
        if (length_ < capacity_ && length_ + 1 < kListLengthLimit) {
            elements()[length_] = value;
            storeLength(length_ + 1);
            return;
        }
        insertImpl(length_, value, 1, ListFailure::Abort);
    }
    bool tryAdd(T value);
    // n copies of value at index i; an index at or past the length appends.
    void insert(uint32_t i, T value, uint32_t n = 1);
    bool tryInsert(uint32_t i, T value, uint32_t n = 1);
    // Elements between the old and the new length are zeroed, both ways.
    void setLength(uint32_t n);
    bool trySetLength(uint32_t n);
    // A buffer for exactly max(n, 4) elements (as the size class rounds);
    // the length becomes min(length, capacity).
    void setCapacity(uint32_t n);
    bool trySetCapacity(uint32_t n);
    // Room for at least n elements, by the growth rule (n + n/4).
    void grow(uint32_t n);
    bool tryGrow(uint32_t n);
    // Replaces deleteCount elements at start by insertCount elements from
    // values (zeros without values). start + deleteCount <= length.
    void splice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const T* values);
    bool trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const T* values);
    // The same with the values taken from `other` from index otherStart.
    void spliceFromList(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const PlainValueList& other,
                        uint32_t otherStart);
    bool trySpliceFromList(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                           const PlainValueList& other, uint32_t otherStart);
    void reverse();
    // First index whose element equals x, or -1. Floating-point elements
    // compare as numbers: NaN is never found, 0 finds -0.
    int32_t indexOf(T x) const;
    T removeAt(uint32_t i);
    T removeLast();
    // Length 0; a buffer of capacity 5 or more is replaced by a minimal one
    // when the collector is the current thread's.
    void clear();
    // Zeroes and releases the buffer; the list is then destroyed (only the
    // destructor may follow). Does nothing on a destroyed list.
    void destroy();
    // The buffer holds nothing to trace.
    void markStorage(GC*) const {}

    // Layout facts, for tests and for code that sizes lists.
    static constexpr size_t kHeaderBytes = sizeof(T);
    static constexpr uint32_t kMaxCapacity = sizeof(T) == 8 ? 0x1ffffffeu : 0x3ffffffeu;

private:
    void check() const {
        if (!buffer_ || (length_ ^ listCookie()) != *buffer_)
            haltOnPlainListCorruption();
    }
    T* elements() const { return reinterpret_cast<T*>(reinterpret_cast<char*>(buffer_) + kHeaderBytes); }
    void storeLength(uint32_t n) {
        length_ = n;
        *buffer_ = n ^ listCookie();
    }
    // False (onFailure) or abort (unchecked) when a limit is passed.
    bool refuse(ListFailure onFailure);
    uint32_t* allocateBuffer(uint32_t capacity, ListFailure onFailure);
    void releaseBuffer(uint32_t* buffer);
    bool replaceBuffer(uint32_t capacity, ListFailure onFailure);
    bool growTo(uint32_t n, ListFailure onFailure);
    bool insertImpl(uint32_t i, T value, uint32_t n, ListFailure onFailure);
    bool setLengthImpl(uint32_t n, ListFailure onFailure);
    bool setCapacityImpl(uint32_t n, ListFailure onFailure);
    bool spliceImpl(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const T* values, ListFailure onFailure);

    uint32_t* buffer_ = nullptr;
    GC* collector_;
    uint32_t length_ = 0;
    // What the buffer holds, derived from its block size whenever the buffer
    // changes (asking FixedMalloc for a large block's size takes the page
    // heap's lock). Sits in what would be padding.
    uint32_t capacity_ = 0;
};

using PointerValueList = PlainValueList<void*>;
using IntValueList = PlainValueList<int32_t>;
using UintValueList = PlainValueList<uint32_t>;
using FloatValueList = PlainValueList<float>;
using DoubleValueList = PlainValueList<double>;

extern template class PlainValueList<void*>;
extern template class PlainValueList<int32_t>;
extern template class PlainValueList<uint32_t>;
extern template class PlainValueList<float>;
extern template class PlainValueList<double>;

}  // namespace tuvo
