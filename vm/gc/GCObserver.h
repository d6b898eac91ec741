// Told when the collector sweeps and reaps. The collector keeps its
// observers in a list, newest first, and calls them in that order.
#pragma once

namespace tuvo {

class GC;

class GCObserver {
public:
    explicit GCObserver(GC* gc);
    virtual ~GCObserver();
    GCObserver(const GCObserver&) = delete;
    GCObserver& operator=(const GCObserver&) = delete;

    virtual void presweep() {}
    virtual void postsweep() {}
    virtual void prereap() {}
    virtual void postreap() {}
    // A reap is about to destroy object.
    virtual void reapedObject(void* object) { (void)object; }
    // Set by an observer that overrides reapedObject to hear of dead young
    // objects that a reap reclaims in their blocks (no other observer is
    // called for them).
    bool watchesReapedObjects = false;

    // Detaches from the collector without destroying the observer.
    void unlink();

    GC* gc;
    GCObserver* next = nullptr;
    GCObserver* previous = nullptr;
};

}  // namespace tuvo
