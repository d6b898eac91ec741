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
    // What buffer holds is owner's (a script object's pixels, say): a
    // size change of the buffer is one of the owner.
    virtual void bufferOwnedBy(const void* owner, const void* buffer) {
        (void)owner;
        (void)buffer;
    }
    // Until endMeasure, what is allocated on this heap is added to *counter
    // (and what of it is released later taken off) instead of being
    // watched on its own: the caller learns what a piece of its work
    // allocated. Measures do not nest.
    virtual void beginMeasure(size_t* counter) { (void)counter; }
    virtual void endMeasure() {}
};

// The observer of the calling thread's collector, or null (no collector,
// or none installed).
AllocationObserver* currentAllocationObserver();

// A measure of the calling thread's heap from construction to end() (or
// destruction, however the scope is left).
class AllocationMeasure {
public:
    explicit AllocationMeasure(size_t* counter) : observer_(currentAllocationObserver()) {
        if (observer_)
            observer_->beginMeasure(counter);
    }
    ~AllocationMeasure() { end(); }
    AllocationMeasure(const AllocationMeasure&) = delete;
    AllocationMeasure& operator=(const AllocationMeasure&) = delete;
    void end() {
        if (observer_)
            observer_->endMeasure();
        observer_ = nullptr;
    }

private:
    AllocationObserver* observer_;
};

}  // namespace tuvo
