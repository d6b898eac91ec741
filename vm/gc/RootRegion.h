// Registered roots of a collector: ranges scanned conservatively, or objects
// traced exactly. Roots may be created and destroyed on any thread; the
// collector walks its list under the roots lock.
//
// RootRegion objects live in FixedMalloc memory (their operator new); the
// plain RootRegion(gc) covers the whole FixedMalloc block that holds it, so a
// subclass's own fields are scanned.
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

    // Unregisters; the root is no longer scanned.
    void detach();

    GC* gc;
    RootRegion* next = nullptr;
    RootRegion* previous = nullptr;
    const void* start = nullptr;
    size_t sizeWord = 0;
    uintptr_t* pendingSentinel = nullptr;  // the root's sentinel on the mark stack

protected:
    struct Raw {};
    RootRegion(GC* gc, const void* start, size_t sizeWord, Raw);
    void registerWithGC();
};

// A root traced exactly in both phases.
class ExactRootRegion : public RootRegion {
public:
    explicit ExactRootRegion(GC* gc);
    bool trace(GC* gc, size_t cursor) override = 0;
};

// A root whose range changes; scanned in the stack phase (or traced exactly).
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
