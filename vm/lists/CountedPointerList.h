// CountedPointerList: a VM list of pointers to reference-counted collected
// objects (null allowed). Each element holds one counted reference; removing
// an element, clear, destroy and the destructor give it back (an object whose
// count drops to zero goes to the zero-count table).
#pragma once

#include "vm/lists/CollectedList.h"

namespace tuvo {

class RefCountedObject;

class CountedPointerList : public CollectedList {
public:
    // initialCount elements from `initial` (null entries count in the length
    // but hold no reference), or room for initialCount (at least 4).
    CountedPointerList(GC* gc, uint32_t initialCount = 0, RefCountedObject* const* initial = nullptr);
    ~CountedPointerList();

    RefCountedObject* get(uint32_t i) const {
        check();
        if (i >= length_)
            haltOnListMisuse();
        return reinterpret_cast<RefCountedObject*>(slots()[i]);
    }
    void set(uint32_t i, RefCountedObject* value);

    // Returns the new element's index.
    uint32_t add(RefCountedObject* value);
    bool tryAdd(RefCountedObject* value);
    void insert(uint32_t i, RefCountedObject* value, uint32_t n = 1);
    bool tryInsert(uint32_t i, RefCountedObject* value, uint32_t n = 1);
    // The returned element has lost the list's reference: the caller holds
    // it only as a temporary (a stack reference, which deferred counting
    // respects).
    RefCountedObject* removeAt(uint32_t i);
    RefCountedObject* removeLast();
    int32_t indexOf(const RefCountedObject* value) const;
    void clear();
    void destroy();

private:
    void dropAll();
};

}  // namespace tuvo
