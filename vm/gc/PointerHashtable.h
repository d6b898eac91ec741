// An open-addressing table from pointer keys to pointer values (linear
// probing). Keys are never null; a removed entry leaves a deleted marker that
// a later put may reuse. The slot array comes from systemMalloc.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/GCModes.h"

namespace tuvo {

class PointerHashtable {
public:
    // capacity is rounded up to a power of two, at least 4.
    explicit PointerHashtable(uint32_t capacity = 16);
    ~PointerHashtable();
    PointerHashtable(const PointerHashtable&) = delete;
    PointerHashtable& operator=(const PointerHashtable&) = delete;

    struct Slot {
        const void* key;  // null: empty; kDeleted: removed
        void* value;
    };
    static const void* const kDeleted;

    // The slot holding key, or the free slot where it would go (the first
    // deleted slot on its probe path when there is one).
    Slot* findSlot(const void* key) const;
    void* get(const void* key) const;
    // Enters or replaces; grows when the table becomes 75 percent full.
    void put(const void* key, void* value);
    // Removes the entry; returns its value or null.
    void* remove(const void* key);
    // Doubles when live × 2 exceeds the capacity, halves when the capacity is
    // above 16 and live × 5 falls below it, else rebuilds at the same size
    // (dropping deleted markers). With NoMemory::Fail, a failed allocation
    // (or a heap in its abort state) leaves the table as it was; returns
    // false then.
    bool rehash(NoMemory noMemory);

    uint32_t liveCount() const { return live_; }
    uint32_t capacity() const { return capacity_; }
    Slot* slots() const { return slots_; }
    static bool isLive(const Slot& s) { return s.key && s.key != kDeleted; }

private:
    static uint32_t hash(const void* key) {
        auto a = reinterpret_cast<uintptr_t>(key) >> 3;
        a ^= a >> 17;
        a *= 0x9E3779B97F4A7C15ull;
        return static_cast<uint32_t>(a >> 32);
    }
    bool rebuild(uint32_t newCapacity, NoMemory noMemory);

    Slot* slots_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t live_ = 0;
    uint32_t used_ = 0;  // live + deleted
};

}  // namespace tuvo
