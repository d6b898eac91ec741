// The growable arrays of the GL layer and the GPU renderer (target stacks,
// pools, registries, kept names): trivially copyable elements in memory from
// the runtime's allocator. Growth goes to the larger of count + 1 and twice
// the capacity, never below 16 entries; 2^29 entries or more is a too-large
// allocation, which aborts the heap.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

template <typename T>
class RenderArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    RenderArray() = default;
    ~RenderArray() {
        if (items_)
            systemFree(items_);
    }
    RenderArray(const RenderArray&) = delete;
    RenderArray& operator=(const RenderArray&) = delete;

    uint32_t size() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    bool empty() const { return count_ == 0; }
    T& operator[](uint32_t i) { return items_[i]; }
    const T& operator[](uint32_t i) const { return items_[i]; }
    T& back() { return items_[count_ - 1]; }
    T* begin() { return items_; }
    T* end() { return items_ + count_; }
    const T* begin() const { return items_; }
    const T* end() const { return items_ + count_; }

    void push(const T& value) {
        if (count_ == capacity_)
            grow();
        items_[count_++] = value;
    }
    T pop() { return items_[--count_]; }
    void clear() { count_ = 0; }
    // Removes entry i, closing the gap.
    void removeAt(uint32_t i) {
        std::memmove(items_ + i, items_ + i + 1, (count_ - i - 1) * sizeof(T));
        --count_;
    }
    // Removes entry i by moving the last entry into its place.
    void removeSwapLast(uint32_t i) {
        items_[i] = items_[count_ - 1];
        --count_;
    }
    int64_t indexOf(const T& value) const {
        for (uint32_t i = 0; i < count_; ++i)
            if (items_[i] == value)
                return i;
        return -1;
    }

private:
    void grow() {
        uint64_t wanted = uint64_t(capacity_) * 2;
        if (wanted < uint64_t(count_) + 1)
            wanted = uint64_t(count_) + 1;
        if (wanted < 16)
            wanted = 16;
        if (wanted >= (uint64_t(1) << 29))
            abortOnTooLargeAllocation();
        T* fresh = static_cast<T*>(systemMalloc(static_cast<size_t>(wanted) * sizeof(T), 0));
        if (items_) {
            std::memcpy(fresh, items_, count_ * sizeof(T));
            systemFree(items_);
        }
        items_ = fresh;
        capacity_ = static_cast<uint32_t>(wanted);
    }

    T* items_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

}  // namespace tuvo
