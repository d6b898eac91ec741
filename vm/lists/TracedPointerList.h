// TracedPointerList: a VM list of pointers to collected objects, stored with
// the write barrier. Removing an element only zeroes its slot.
#pragma once

#include "vm/lists/CollectedList.h"

namespace tuvo {

class TracedPointerList : public CollectedList {
public:
    // initialCount elements from `initial`, or room for initialCount (at
    // least 4) when `initial` is null.
    TracedPointerList(GC* gc, uint32_t initialCount = 0, void* const* initial = nullptr);
    ~TracedPointerList();

    void* get(uint32_t i) const {
        check();
        if (i >= length_)
            haltOnListMisuse();
        return reinterpret_cast<void*>(slots()[i]);
    }
    void set(uint32_t i, const void* value);

    void add(const void* value);
    bool tryAdd(const void* value);
    // n copies of value at i; an index at or past the length appends.
    void insert(uint32_t i, const void* value, uint32_t n = 1);
    bool tryInsert(uint32_t i, const void* value, uint32_t n = 1);
    void* removeAt(uint32_t i);
    void* removeFirst() { return removeAt(0); }
    void* removeLast();
    int32_t indexOf(const void* value) const;
    int32_t lastIndexOf(const void* value) const;
    void clear();
    void destroy();
};

}  // namespace tuvo
