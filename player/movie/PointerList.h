// A growable array of pointers embedded in its owner (the items are not
// owned). It grows by 7/4 with a granule of 8 entries, so appends are
// amortised constant time.
#pragma once

#include <cstdint>

namespace tuvo {

class PointerList {
public:
    PointerList() { reserve(16); }
    ~PointerList();
    PointerList(const PointerList&) = delete;
    PointerList& operator=(const PointerList&) = delete;

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    // Room for n items: the capacity becomes (max(n, capacity * 7 / 4)
    // rounded down to a multiple of 8) + 8 when it is below n.
    void reserve(int32_t n);
    // The item, or null when i is out of range.
    void* at(int32_t i) const { return i < 0 || i >= count_ ? nullptr : items_[i]; }
    // The first index holding p, or -1.
    int32_t indexOf(const void* p) const;
    // Stores p at i and returns the old item; null (nothing stored) when i
    // is out of range.
    void* replaceAt(int32_t i, void* p);
    // False when i < 0 or i > count; otherwise moves the items from i up.
    bool insertAt(int32_t i, void* p);
    // The new item's index, or -1.
    int32_t append(void* p) { return insertAt(count_, p) ? count_ - 1 : -1; }
    // The removed item, or null when i is out of range.
    void* removeAt(int32_t i);

private:
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    void** items_ = nullptr;
};

}  // namespace tuvo
