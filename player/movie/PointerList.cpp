#include "player/movie/PointerList.h"

#include <algorithm>
#include <cstring>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

PointerList::~PointerList() {
    systemFree(items_);
    items_ = nullptr;
    count_ = capacity_ = 0;
}

void PointerList::reserve(int32_t n) {
    if (capacity_ >= n)
        return;
    int64_t grown = std::max<int64_t>(n, static_cast<int64_t>(capacity_) * 7 / 4);
    grown = (grown & ~int64_t{7}) + 8;
    if (grown > INT32_MAX)
        abortOnTooLargeAllocation();
    auto* bigger = static_cast<void**>(systemMalloc(checkedSizeMultiply(static_cast<size_t>(grown), sizeof(void*))));
    if (count_)
        std::memcpy(bigger, items_, static_cast<size_t>(count_) * sizeof(void*));
    systemFree(items_);
    items_ = bigger;
    capacity_ = static_cast<int32_t>(grown);
}

int32_t PointerList::indexOf(const void* p) const {
    for (int32_t i = 0; i < count_; ++i) {
        if (items_[i] == p)
            return i;
    }
    return -1;
}

void* PointerList::replaceAt(int32_t i, void* p) {
    if (i < 0 || i >= count_)
        return nullptr;
    void* old = items_[i];
    items_[i] = p;
    return old;
}

bool PointerList::insertAt(int32_t i, void* p) {
    if (i < 0 || i > count_)
        return false;
    reserve(count_ + 1);
    std::memmove(items_ + i + 1, items_ + i, static_cast<size_t>(count_ - i) * sizeof(void*));
    items_[i] = p;
    ++count_;
    return true;
}

void* PointerList::removeAt(int32_t i) {
    if (i < 0 || i >= count_)
        return nullptr;
    void* old = items_[i];
    std::memmove(items_ + i, items_ + i + 1, static_cast<size_t>(count_ - i - 1) * sizeof(void*));
    --count_;
    return old;
}

}  // namespace tuvo
