// WeakPointerList: a VM list of weak references to collected objects. Each
// slot holds the object's GCWeakRef (null for a null element), so an element
// reads as null once its object was collected; compact removes such entries.
#pragma once

#include "vm/lists/CollectedList.h"

namespace tuvo {

class WeakPointerList : public CollectedList {
public:
    explicit WeakPointerList(GC* gc, uint32_t initialCount = 0);
    ~WeakPointerList();

    // The element's object, or null when it was null or has been collected.
    void* get(uint32_t i) const;
    void set(uint32_t i, const void* object);

    void add(const void* object);
    bool tryAdd(const void* object);
    // Appends the current targets of another weak list (a collected target
    // appends null).
    void addAll(const WeakPointerList& other);
    bool tryAddAll(const WeakPointerList& other);
    void* removeAt(uint32_t i);
    void* removeLast();
    // First index whose current target is `object`, or -1.
    int32_t indexOf(const void* object) const;
    // Removes the entries whose target is gone (null entries too), keeping
    // the order of the others; returns the number removed.
    uint32_t compact();
    void clear();
    void destroy();

private:
    bool addAllImpl(const WeakPointerList& other, ListFailure onFailure);
    void storeWeak(uint32_t i, const void* object);
};

}  // namespace tuvo
