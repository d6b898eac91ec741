/*
 * Implements growable arrays of plain 4- and 8-byte values on raw FixedMalloc blocks. Most
 * changing operations come in pairs that differ just in the ListFailure they hand to a shared Impl
 * method, which checks the list, tests the limits, gets room through growTo and replaceBuffer,
 * moves the elements and stores the length last. Buffer, capacity, length and check word have to
 * agree at each check(), so storeLength writes length and check word together, and after
 * construction a new buffer enters the list in replaceBuffer. Once destroy has run, the buffer is
 * null and check() halts.
 */
#include "vm/lists/PlainValueList.h"

#include <cstring>

#include "vm/gc/FixedMalloc.h"
#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {
// The collector of the calling thread (null without one).
GC* currentCollector() { return GC::current(); }

// One element's width goes to the header, hence the - 1: a 64-byte block holds 64 / 8 - 1 = 7
// doubles or 64 / 4 - 1 = 15 int32 values. The result can exceed the capacity asked for, as it
// starts from the block's real size.
template <class T>
uint32_t capacityOfBuffer(const void* buffer) {
    return static_cast<uint32_t>(gFixedMalloc->sizeOf(buffer) / sizeof(T) - 1);
}
}  // namespace

template <class T>
PlainValueList<T>::PlainValueList(GC* collector, uint32_t initialCount, const T* initial) : collector_(collector) {
    uint32_t wanted = initialCount > 4 ? initialCount : 4;
    if (wanted > kMaxCapacity)
        abortOnTooLargeAllocation();
    // An initial array sets the length at once, so its count must obey the length limit too.
    // Without one the count is just room, and the length stays 0.
    if (initial && initialCount >= kListLengthLimit)
        abortOnTooLargeAllocation();
    buffer_ = allocateBuffer(wanted, ListFailure::Abort);
    capacity_ = capacityOfBuffer<T>(buffer_);
    if (initial) {
        std::memcpy(elements(), initial, size_t(initialCount) * sizeof(T));
        storeLength(initialCount);
    }
}

template <class T>
PlainValueList<T>::~PlainValueList() {
    // Does nothing if the owner has already destroyed the list. It needs collector_ to give back
    // the charge, so that pointer is cleared afterwards.
    destroy();
    collector_ = nullptr;
    length_ = 0;
}

// Lets the shared Impl methods serve both kinds of caller with one return statement. They must
// come here before changing anything, because false promises an unchanged list.
template <class T>
bool PlainValueList<T>::refuse(ListFailure onFailure) {
    if (onFailure == ListFailure::Abort)
        abortOnTooLargeAllocation();
    return false;
}

// A buffer for at least `capacity` elements, charged to the collector, its
// check word set for length 0. Null only when refusing and no memory is left.
template <class T>
uint32_t* PlainValueList<T>::allocateBuffer(uint32_t capacity, ListFailure onFailure) {
    // Computed in size_t, with one extra element for the header: 4 doubles ask for (4 + 1) * 8 =
    // 40 bytes.
    size_t bytes = (size_t(capacity) + 1) * sizeof(T);
    auto* buffer = static_cast<uint32_t*>(gFixedMalloc->alloc(bytes, FixedZero | (onFailure == ListFailure::Refuse ? FixedMayFail : 0u)));
    if (!buffer)
        return nullptr;
    *buffer = listCookie();
    // The charge is the block's real size, not `bytes`; releaseBuffer subtracts the same sizeOf
    // value, so the two cancel out.
    if (collector_)
        collector_->noteExternalAllocation(gFixedMalloc->sizeOf(buffer), GC::kExternalDataBuffers);
    return buffer;
}

template <class T>
void PlainValueList<T>::releaseBuffer(uint32_t* buffer) {
    if (collector_)
        collector_->noteExternalRelease(gFixedMalloc->sizeOf(buffer), GC::kExternalDataBuffers);
    gFixedMalloc->free(buffer);
}

// Moves the elements into a buffer for `capacity` (keeping min(length,
// capacity) of them).
template <class T>
bool PlainValueList<T>::replaceBuffer(uint32_t capacity, ListFailure onFailure) {
    // The new buffer is obtained first: if that fails, the list still owns its old one, untouched.
    uint32_t* fresh = allocateBuffer(capacity, onFailure);
    if (!fresh)
        return false;
    check();
    uint32_t freshCapacity = capacityOfBuffer<T>(fresh);
    // A smaller buffer cuts the list: length 10 moved to a buffer for 7 keeps elements 0 to 6.
    uint32_t keep = length_ < freshCapacity ? length_ : freshCapacity;
    std::memcpy(reinterpret_cast<char*>(fresh) + kHeaderBytes, elements(), size_t(keep) * sizeof(T));
    uint32_t* old = buffer_;
    buffer_ = fresh;
    capacity_ = freshCapacity;
    // storeLength writes the check word through buffer_, so it must follow the switch to the fresh
    // buffer.
    storeLength(keep);
    releaseBuffer(old);
    return true;
}

template <class T>
bool PlainValueList<T>::growTo(uint32_t n, ListFailure onFailure) {
    uint32_t c;
    // Asking for 100 elements yields 100 + 25 = 125, so a run of appends does not reallocate each
    // time. A failed computation and a result above kMaxCapacity are both treated as a passed
    // limit.
    if (!listGrowthCapacity(n, &c) || c > kMaxCapacity)
        return refuse(onFailure);
    return replaceBuffer(c, onFailure);
}

template <class T>
void PlainValueList<T>::grow(uint32_t n) {
    check();
    growTo(n, ListFailure::Abort);
}

template <class T>
bool PlainValueList<T>::tryGrow(uint32_t n) {
    check();
    return growTo(n, ListFailure::Refuse);
}

template <class T>
void PlainValueList<T>::setLengthRaw(uint32_t n) {
    // The check word is rewritten along with the length, so the next check() still finds them in
    // agreement.
    storeLength(n);
}

template <class T>
bool PlainValueList<T>::insertImpl(uint32_t i, T value, uint32_t n, ListFailure onFailure) {
    check();
    // The sum is 64 bits wide so that a huge n cannot wrap around and slip under the limit.
    uint64_t newLength = uint64_t(length_) + n;
    if (newLength >= kListLengthLimit)
        return refuse(onFailure);
    if (newLength > capacity() && !growTo(static_cast<uint32_t>(newLength), onFailure))
        return false;
    // Clamping makes an index past the end append, leaving no gap of unset elements.
    if (i > length_)
        i = length_;
    T* e = elements();
    // The two ranges may overlap, which memmove allows. With length 5, i = 2 and n = 3, elements 2
    // to 4 move to 5 to 7 and the copies of value fill 2 to 4.
    std::memmove(e + i + n, e + i, size_t(length_ - i) * sizeof(T));
    for (uint32_t k = 0; k < n; ++k)
        e[i + k] = value;
    storeLength(static_cast<uint32_t>(newLength));
    return true;
}

template <class T>
bool PlainValueList<T>::tryAdd(T value) {
    return insertImpl(length(), value, 1, ListFailure::Refuse);
}
template <class T>
void PlainValueList<T>::insert(uint32_t i, T value, uint32_t n) {
    insertImpl(i, value, n, ListFailure::Abort);
}
template <class T>
bool PlainValueList<T>::tryInsert(uint32_t i, T value, uint32_t n) {
    return insertImpl(i, value, n, ListFailure::Refuse);
}

template <class T>
bool PlainValueList<T>::setLengthImpl(uint32_t n, ListFailure onFailure) {
    check();
    if (n == length_)
        return true;
    if (n >= kListLengthLimit)
        return refuse(onFailure);
    if (n > capacity() && !growTo(n, onFailure))
        return false;
    // Going from 8 to 5 and from 5 to 8 both zero elements 5 to 7: shrinking leaves no stale
    // values behind, and growing exposes zeros whatever the room held before.
    uint32_t from = n < length_ ? n : length_;
    uint32_t to = n < length_ ? length_ : n;
    std::memset(static_cast<void*>(elements() + from), 0, size_t(to - from) * sizeof(T));
    storeLength(n);
    return true;
}

template <class T>
void PlainValueList<T>::setLength(uint32_t n) {
    setLengthImpl(n, ListFailure::Abort);
}
template <class T>
bool PlainValueList<T>::trySetLength(uint32_t n) {
    return setLengthImpl(n, ListFailure::Refuse);
}

template <class T>
bool PlainValueList<T>::setCapacityImpl(uint32_t n, ListFailure onFailure) {
    check();
    uint32_t c = n > 4 ? n : 4;
    if (c > kMaxCapacity)
        return refuse(onFailure);
    if (capacity() == c)
        return true;
    // If the new buffer is too small for the present length, replaceBuffer also shortens the list.
    return replaceBuffer(c, onFailure);
}

template <class T>
void PlainValueList<T>::setCapacity(uint32_t n) {
    setCapacityImpl(n, ListFailure::Abort);
}
template <class T>
bool PlainValueList<T>::trySetCapacity(uint32_t n) {
    return setCapacityImpl(n, ListFailure::Refuse);
}

template <class T>
bool PlainValueList<T>::spliceImpl(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const T* values,
                                   ListFailure onFailure) {
    check();
    // The second test subtracts because start + deleteCount could wrap; the first test keeps that
    // subtraction from going below 0.
    if (start > length_ || deleteCount > length_ - start)
        haltOnListMisuse();
    uint64_t newLength = uint64_t(length_) + insertCount - deleteCount;
    if (newLength >= kListLengthLimit)
        return refuse(onFailure);
    if (newLength > capacity() && !growTo(static_cast<uint32_t>(newLength), onFailure))
        return false;
    // Fetched after growTo, which frees the old buffer. For the same reason `values` must not
    // point into this list.
    T* e = elements();
    // With length 10, start 2, 3 deleted and 5 inserted, the tail is 10 - 2 - 3 = 5 elements,
    // which move from index 5 to index 7; the new length is 12.
    uint32_t tail = length_ - start - deleteCount;
    if (insertCount != deleteCount)
        std::memmove(e + start + insertCount, e + start + deleteCount, size_t(tail) * sizeof(T));
    // After a net removal the old end still holds copies of moved elements: 3 deleted and 1
    // inserted in a list of 10 zeroes elements 8 and 9.
    if (newLength < length_)
        std::memset(static_cast<void*>(e + newLength), 0, size_t(length_ - newLength) * sizeof(T));
    if (values)
        std::memcpy(e + start, values, size_t(insertCount) * sizeof(T));
    else
        std::memset(static_cast<void*>(e + start), 0, size_t(insertCount) * sizeof(T));
    storeLength(static_cast<uint32_t>(newLength));
    return true;
}

template <class T>
void PlainValueList<T>::splice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const T* values) {
    spliceImpl(start, insertCount, deleteCount, values, ListFailure::Abort);
}
template <class T>
bool PlainValueList<T>::trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount, const T* values) {
    return spliceImpl(start, insertCount, deleteCount, values, ListFailure::Refuse);
}

namespace {
// The inserted values of a splice from a list, copied out first when the
// source is the list being changed (the splice moves them).
template <class T>
class SpliceSource {
public:
    SpliceSource(const PlainValueList<T>& other, uint32_t otherStart, uint32_t count, bool copy, ListFailure onFailure) {
        if (otherStart > other.length() || count > other.length() - otherStart)
            haltOnListMisuse();
        // Values of another list are read in place, so that list must not change while this object
        // is in use.
        values_ = other.data() + otherStart;
        if (copy && count > 0) {
            copy_ = static_cast<T*>(systemMalloc(size_t(count) * sizeof(T), onFailure == ListFailure::Refuse ? SystemMayFail : 0u));
            if (copy_)
                std::memcpy(copy_, values_, size_t(count) * sizeof(T));
            // A failed copy leaves null here, which trySpliceFromList takes as lack of memory.
            values_ = copy_;
        }
    }
    ~SpliceSource() {
        if (copy_)
            systemFree(copy_);
    }
    SpliceSource(const SpliceSource&) = delete;
    SpliceSource& operator=(const SpliceSource&) = delete;
    const T* values() const { return values_; }

private:
    const T* values_ = nullptr;
    T* copy_ = nullptr;
};
}  // namespace

template <class T>
void PlainValueList<T>::spliceFromList(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                       const PlainValueList& other, uint32_t otherStart) {
    SpliceSource<T> source(other, otherStart, insertCount, &other == this, ListFailure::Abort);
    spliceImpl(start, insertCount, deleteCount, source.values(), ListFailure::Abort);
}

template <class T>
bool PlainValueList<T>::trySpliceFromList(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                          const PlainValueList& other, uint32_t otherStart) {
    SpliceSource<T> source(other, otherStart, insertCount, &other == this, ListFailure::Refuse);
    // Without this test spliceImpl would read the null of a failed copy as a request for zeros.
    if (insertCount > 0 && !source.values())
        return false;
    return spliceImpl(start, insertCount, deleteCount, source.values(), ListFailure::Refuse);
}

template <class T>
void PlainValueList<T>::reverse() {
    check();
    T* e = elements();
    // j is one past the upper partner, and comparing i + 1 with j avoids computing length_ - 1 on
    // an empty list. Length 5 swaps 0 with 4 and 1 with 3, then stops at the middle.
    for (uint32_t i = 0, j = length_; i + 1 < j; ++i, --j) {
        T t = e[i];
        e[i] = e[j - 1];
        e[j - 1] = t;
    }
}

template <class T>
int32_t PlainValueList<T>::indexOf(T x) const {
    check();
    const T* e = elements();
    for (uint32_t i = 0; i < length_; ++i) {
        if (e[i] == x)
            return static_cast<int32_t>(i);
    }
    return -1;
}

template <class T>
T PlainValueList<T>::removeAt(uint32_t i) {
    check();
    if (i >= length_)
        haltOnListMisuse();
    T* e = elements();
    T value = e[i];
    // Removing index 1 of 5 moves the 3 elements behind it down by one; the last slot, now a
    // duplicate, is then zeroed.
    std::memmove(e + i, e + i + 1, size_t(length_ - i - 1) * sizeof(T));
    std::memset(static_cast<void*>(e + length_ - 1), 0, sizeof(T));
    storeLength(length_ - 1);
    return value;
}

template <class T>
T PlainValueList<T>::removeLast() {
    check();
    // On an empty list length_ - 1 would wrap to 0xffffffff.
    if (length_ == 0)
        haltOnListMisuse();
    return removeAt(length_ - 1);
}

template <class T>
void PlainValueList<T>::clear() {
    check();
    std::memset(static_cast<void*>(elements()), 0, size_t(length_) * sizeof(T));
    // The length drops to 0 before the buffer is replaced, so replaceBuffer has no elements to
    // copy.
    storeLength(0);
    // Only the thread whose collector owns the list may give it a new
    // buffer (the charge goes to that collector).
    if (capacity() > 4 && collector_ == currentCollector())
        replaceBuffer(4, ListFailure::Abort);
}

template <class T>
void PlainValueList<T>::destroy() {
    if (!buffer_)
        return;
    check();
    std::memset(static_cast<void*>(elements()), 0, size_t(length_) * sizeof(T));
    releaseBuffer(buffer_);
    // A null buffer_ is the mark of a destroyed list, tested by isDestroyed(), check() and a
    // repeated destroy().
    buffer_ = nullptr;
    capacity_ = 0;
}

// The member bodies live here and the header declares these instantiations extern, so a new
// element type needs a line in both places.
template class PlainValueList<void*>;
template class PlainValueList<int32_t>;
template class PlainValueList<uint32_t>;
template class PlainValueList<float>;
template class PlainValueList<double>;

}  // namespace tuvo
