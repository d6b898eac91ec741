// Registered roots of a collector: ranges scanned conservatively, or objects
// traced exactly. Roots may be created and destroyed on any thread; the
// collector walks its list under the roots lock.
//
// RootRegion objects live in FixedMalloc memory (their operator new); the
// plain RootRegion(gc) covers the whole FixedMalloc block that holds it, so a
// subclass's own fields are scanned.
//
// A root joins the collector's list only once everything the collector reads
// of it exists. The two range constructors have it all and register at once
// (a conservative scan of a block still being filled finds at worst stale
// words). A root traced by a subclass (ExactRootRegion, the Raw constructor)
// is scanned through state its base cannot see: the most-derived constructor
// calls attach() as its last step, so that no collection, on this thread or
// another, meets a half-built tracer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

class GC;

class RootRegion {
public:
    // Size-word flags.
    static constexpr size_t kSizedByOperation = 1;  // size from regionSize(); scanned in the stack phase
    static constexpr size_t kExact = 2;             // traced through trace()

    static void* operator new(size_t size);
    static void operator delete(void* p);

    explicit RootRegion(GC* gc);
    RootRegion(GC* gc, const void* start, size_t size);
    virtual ~RootRegion();
    RootRegion(const RootRegion&) = delete;
    RootRegion& operator=(const RootRegion&) = delete;

    // Exact roots: marks their references; true while more remains.
    virtual bool trace(GC* gc, size_t cursor) {
        (void)gc;
        (void)cursor;
        return false;
    }
    virtual size_t regionSize() const { return sizeWord & ~size_t(3); }

    // Registers a root made without registering (see above); once only.
    void attach();
    // Unregisters; the root is no longer scanned.
    void detach();

    GC* gc;
    RootRegion* next = nullptr;
    RootRegion* previous = nullptr;
    const void* start = nullptr;
    size_t sizeWord = 0;
    uintptr_t* pendingSentinel = nullptr;  // the root's sentinel on the mark stack

protected:
    // Sets the fields without registering: the subclass attaches.
    struct Raw {};
    RootRegion(GC* gc, const void* start, size_t sizeWord, Raw);

private:
    bool attached_ = false;
};

// A root traced exactly in both phases. The subclass's constructor ends
// with attach().
class ExactRootRegion : public RootRegion {
public:
    explicit ExactRootRegion(GC* gc);
    bool trace(GC* gc, size_t cursor) override = 0;
};

// A root whose range changes; scanned in the stack phase. An exact one is
// traced by a subclass, whose constructor ends with attach(); a range one
// registers in its own constructor.
class ResizableRootRegion : public RootRegion {
public:
    ResizableRootRegion(GC* gc, const void* start, size_t size, bool exact = false);
    void setRange(const void* start, size_t size);
    size_t regionSize() const override { return size_; }

private:
    size_t size_;
};

// Roots over stack-like memory (scratch segments, a thread's stack while it
// runs outside the collector): scanned in the stack phase and pinned from in
// every reap.
class StackLikeRoot : public RootRegion {
public:
    StackLikeRoot(GC* gc, const void* start, size_t size);
    ~StackLikeRoot() override;
    size_t regionSize() const override { return size_; }

    StackLikeRoot* nextLike = nullptr;
    StackLikeRoot* previousLike = nullptr;

private:
    size_t size_;
};

}  // namespace tuvo
