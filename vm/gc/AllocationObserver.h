// A watcher of the memory that heap objects hold outside the heap (decoded
// pixels, bitmap surfaces, sound data): a collector holds at most one, none
// by default. The holders report what they allocate and release under the
// owner they hold it for; the observer only takes note (it must not
// allocate from the heap or call back into the holders), so reports may
// come from inside allocation paths.
#pragma once

#include <cstddef>

namespace tuvo {

class AllocationObserver {
public:
    virtual ~AllocationObserver() = default;
    // bytes were allocated for owner; label names what they are (a
    // telemetry label such as ".mem.bitmap.image", or "" for memory that
    // has none).
    virtual void allocated(const void* owner, const char* label, size_t bytes) = 0;
    // bytes that were reported allocated for owner were released.
    virtual void released(const void* owner, size_t bytes) = 0;
    // What owner holds changed size (the observer asks it again if it
    // wants the figure).
    virtual void sizeChanged(const void* owner) = 0;
    // owner is destroyed; nothing more comes for it.
    virtual void gone(const void* owner) = 0;
};

// The observer of the calling thread's collector, or null (no collector,
// or none installed).
AllocationObserver* currentAllocationObserver();

}  // namespace tuvo
