// The player core's lists of pointer-sized entries (uncollected memory) that
// are sized by length (resize) with their own growth rule, and the player's
// locked list. Capacities of 2^29 entries or more are too-large allocations
// (the heap's abort). The movie code's append-and-insert list with its 7/4
// growth is PointerList (player/movie/PointerList.h).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/linux/shell/PlatformCriticalSection.h"

namespace tuvo {

class ResizablePointerList {
public:
    ResizablePointerList() = default;
    explicit ResizablePointerList(uint32_t capacity);
    virtual ~ResizablePointerList();
    ResizablePointerList(const ResizablePointerList&) = delete;
    ResizablePointerList& operator=(const ResizablePointerList&) = delete;

    uint32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }
    void* at(uint32_t i) const { return i < length_ ? entries_[i] : nullptr; }
    void replaceAt(uint32_t i, void* p) {
        if (i < length_)
            entries_[i] = p;
    }
    // Sets the length; growing the capacity by the rule: the given length
    // from 0, else twice the capacity times (1 + length / (2 x capacity)).
    // Shrinking never frees.
    void resize(uint32_t length);
    void append(void* p);
    void* removeAt(uint32_t i);
    int32_t indexOf(const void* p) const;

private:
    void** entries_ = nullptr;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
};

// A ResizablePointerList under its own recursive lock (the player's locked list).
class LockedPointerList : public ResizablePointerList {
public:
    explicit LockedPointerList(uint32_t capacity)
        : ResizablePointerList(capacity), lock_(std::make_unique<PlatformCriticalSection>()) {}
    PlatformCriticalSection& lock() { return *lock_; }

private:
    std::unique_ptr<PlatformCriticalSection> lock_;
};

}  // namespace tuvo
