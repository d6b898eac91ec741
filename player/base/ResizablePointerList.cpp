/*
 * Keeps a zero-filled array of pointers that resize alone enlarges; append goes through it, while
 * removeAt closes the gap in place. The list frees its array but not what the entries point to.
 */
#include "player/base/ResizablePointerList.h"

#include <cstring>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

constexpr uint64_t kMaxEntries = uint64_t(1) << 29;

}  // namespace

ResizablePointerList::ResizablePointerList(uint32_t capacity) {
    if (capacity >= kMaxEntries)
        abortOnTooLargeAllocation();
    if (capacity) {
        entries_ = static_cast<void**>(systemMalloc(size_t(capacity) * sizeof(void*), SystemZero));
        capacity_ = capacity;
    }
}

ResizablePointerList::~ResizablePointerList() { systemFree(entries_); }

void ResizablePointerList::resize(uint32_t length) {
    if (capacity_ < length) {
        // The result exceeds length because the division rounds down before the 1 is added:
        // capacity 4 and length 5 give 8, length 20 gives 8 * (1 + 2) = 24. The 64-bit arithmetic
        // keeps the doubling from wrapping before the limit check.
        uint64_t cap = capacity_ == 0
                           ? uint64_t(length)
                           : 2 * uint64_t(capacity_) * (1 + uint64_t(length) / (2 * uint64_t(capacity_)));
        if (cap >= kMaxEntries)
            abortOnTooLargeAllocation();
        auto* fresh = static_cast<void**>(systemMalloc(size_t(cap) * sizeof(void*), SystemZero));
        if (entries_)
            std::memcpy(fresh, entries_, size_t(capacity_) * sizeof(void*));
        systemFree(entries_);
        entries_ = fresh;
        capacity_ = uint32_t(cap);
    }
    length_ = length;
}

void ResizablePointerList::append(void* p) {
    uint32_t n = length_;
    resize(n + 1);
    entries_[n] = p;
}

void* ResizablePointerList::removeAt(uint32_t i) {
    if (i >= length_)
        return nullptr;
    void* p = entries_[i];
    // The ranges overlap, hence memmove; removing the last entry moves zero bytes.
    std::memmove(entries_ + i, entries_ + i + 1, size_t(length_ - i - 1) * sizeof(void*));
    length_ -= 1;
    return p;
}

int32_t ResizablePointerList::indexOf(const void* p) const {
    for (uint32_t i = 0; i < length_; ++i)
        if (entries_[i] == p)
            return int32_t(i);
    return -1;
}

}  // namespace tuvo
