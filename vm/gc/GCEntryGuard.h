// Entering a collector for the life of a scope.
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

// Enters a collector for the life of the scope (the collector's abort
// unwinding runs when a heap abort passes it). A guard for the thread's
// current collector does nothing.
class GCEntryGuard : public AbortUnwindObject {
public:
    explicit GCEntryGuard(GC* gc, EntryWait wait = EntryWait::Block);
    // The outermost leave does housekeeping (a reap or a requested
    // collection); an abort there propagates to the frame.
    ~GCEntryGuard() noexcept(false) override;
    GCEntryGuard(const GCEntryGuard&) = delete;
    GCEntryGuard& operator=(const GCEntryGuard&) = delete;
    void unwind() override;

    bool entered() const { return gc != nullptr; }

    GC* gc = nullptr;
    GC* previous = nullptr;
};

}  // namespace tuvo
