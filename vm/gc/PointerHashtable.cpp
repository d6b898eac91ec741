/*
 * Maps pointers to pointers in a power-of-two slot array, probing linearly from the key's hash.
 * Lookup, insertion and removal all start with findSlot, whose result may be a match, a free slot
 * or null, so callers compare its key. Removal leaves a marker that still counts in used_, and
 * only a rebuild lowers that count.
 */
#include "vm/gc/PointerHashtable.h"

#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

const void* const PointerHashtable::kDeleted = reinterpret_cast<const void*>(uintptr_t(1));

PointerHashtable::PointerHashtable(uint32_t capacity) {
    uint32_t c = 4;
    while (c < capacity)
        c <<= 1;
    slots_ = static_cast<Slot*>(systemMalloc(sizeof(Slot) * c, SystemZero));
    capacity_ = c;
}

PointerHashtable::~PointerHashtable() {
    systemFree(slots_);
}

PointerHashtable::Slot* PointerHashtable::findSlot(const void* key) const {
    uint32_t mask = capacity_ - 1;
    uint32_t i = hash(key) & mask;
    Slot* firstDeleted = nullptr;
    for (uint32_t n = 0; n < capacity_; ++n) {
        Slot* s = &slots_[i];
        if (s->key == key)
            return s;
        if (!s->key)
            return firstDeleted ? firstDeleted : s;
        // Only remembered: the key may still sit further along, past the marker.
        if (s->key == kDeleted && !firstDeleted)
            firstDeleted = s;
        i = (i + 1) & mask;
    }
    return firstDeleted;  // full of live and deleted entries
}

void* PointerHashtable::get(const void* key) const {
    Slot* s = findSlot(key);
    return s && s->key == key ? s->value : nullptr;
}

void PointerHashtable::put(const void* key, void* value) {
    Slot* s = findSlot(key);
    if (s && s->key == key) {
        s->value = value;
        return;
    }
    // Counts markers too, so an empty slot remains to end probes. At capacity 16 with 12 used, 13
    // * 4 > 48 rebuilds first; s then points into the freed array and is looked up again.
    if (!s || (used_ + 1) * 4 > capacity_ * 3) {
        rehash(NoMemory::Abort);
        s = findSlot(key);
    }
    if (!s->key)
        used_ += 1;
    s->key = key;
    s->value = value;
    live_ += 1;
    if (used_ * 4 > capacity_ * 3)
        rehash(NoMemory::Abort);
}

void* PointerHashtable::remove(const void* key) {
    Slot* s = findSlot(key);
    if (!s || s->key != key)
        return nullptr;
    void* v = s->value;
    // A null key here would cut the probe path to entries placed beyond this slot.
    s->key = kDeleted;
    s->value = nullptr;
    live_ -= 1;
    return v;
}

bool PointerHashtable::rehash(NoMemory noMemory) {
    uint32_t c = capacity_;
    if (live_ * 2 > capacity_)
        c = capacity_ * 2;
    else if (capacity_ > 16 && live_ * 5 < capacity_)
        c = capacity_ / 2;
    return rebuild(c, noMemory);
}

bool PointerHashtable::rebuild(uint32_t newCapacity, NoMemory noMemory) {
    bool mayFail = noMemory == NoMemory::Fail;
    if (mayFail && gPageHeap && gPageHeap->status == MemoryAbort)
        return false;
    auto* fresh = static_cast<Slot*>(
        systemMalloc(sizeof(Slot) * newCapacity, SystemZero | (mayFail ? uint32_t(SystemMayFail) : 0u)));
    if (!fresh)
        return false;
    Slot* old = slots_;
    uint32_t oldCapacity = capacity_;
    slots_ = fresh;
    capacity_ = newCapacity;
    live_ = used_ = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (isLive(old[i])) {
            // Probes the new array, since slots_ and capacity_ are already switched.
            Slot* s = findSlot(old[i].key);
            *s = old[i];
            live_ += 1;
            used_ += 1;
        }
    }
    systemFree(old);
    return true;
}

}  // namespace tuvo
