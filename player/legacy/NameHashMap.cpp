/*
 * Keeps a table keyed by interned name pointers. Lookup, insertion and removal all start with
 * findSlot, which yields the matching slot or the empty one that ended the probe. Because a probe
 * ends in no other way, insertion rebuilds the table before it fills up. Removal leaves a marker,
 * and used slots are given back only by a rebuild or by releaseAll.
 */
#include "player/legacy/NameHashMap.h"

#include <cstring>

#include "player/legacy/WideString.h"
#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

constexpr uint32_t kMaxSlots = 268435456;
constexpr size_t kHeaderBytes = 24;
const WideString* const kDeletedName = reinterpret_cast<const WideString*>(uintptr_t(1));

bool isLiveName(const WideString* n) { return uintptr_t(n) > 1; }

}  // namespace

uint32_t nameTableCapacity(uint32_t n) {
    if (n > kMaxSlots)
        abortOnTooLargeAllocation();
    // Rounds up by doubling: 5 gives 8, and 0 gives 2. The limit above keeps the shift from
    // overflowing.
    uint32_t c = 2;
    while (c < n)
        c <<= 1;
    return c;
}

uint32_t nameHashStart(const WideString* name, uint32_t capacity) {
    const WideString* key = name->folded() ? name->folded() : name;
    // The mask works as a remainder only because the capacity is a power of two. Address 0x1048 in
    // 16 slots gives 0x209 & 15, slot 9.
    return uint32_t(reinterpret_cast<uintptr_t>(key) >> 3) & (capacity - 1);
}

bool namesMatch(const WideString* a, const WideString* b, NameCase mode) {
    if (a == b)
        return true;
    if (mode == NameCase::Sensitive || !isLiveName(a) || !isLiveName(b))
        return false;
    // A name without a folded link matches only itself, in either mode.
    return a->folded() && a->folded() == b->folded();
}

NameHashMap::NameHashMap(GC* gc, uint32_t capacityHint) : gc_(gc), capacity_(nameTableCapacity(capacityHint)) {
    storage_ = gc_->alloc(kHeaderBytes + checkedSizeMultiply(capacity_, sizeof(Entry)), AllocWithPointers | AllocZeroed);
}

NameHashMap::Entry* NameHashMap::entries() const {
    return reinterpret_cast<Entry*>(static_cast<char*>(storage_) + kHeaderBytes);
}

uint32_t NameHashMap::findSlot(const WideString* name, NameCase mode) const {
    Entry* e = entries();
    uint32_t mask = capacity_ - 1;
    uint32_t i = nameHashStart(name, capacity_);
    // Steps that grow by one reach every slot of a power-of-two table, so the loop ends as long as
    // one slot is empty.
    for (uint32_t step = 7;; ++step) {
        const WideString* n = e[i].name;
        if (!n || (n != kDeletedName && namesMatch(n, name, mode)))
            return i;
        i = (i + step) & mask;
    }
}

bool NameHashMap::lookup(const WideString* name, void** out, NameCase mode) const {
    uint32_t i = findSlot(name, mode);
    Entry& e = entries()[i];
    if (!e.name)
        return false;
    if (out)
        *out = e.value;
    return true;
}

void NameHashMap::rebuild(uint32_t newCapacity) {
    // Taken before storage_ changes, since entries() follows storage_.
    Entry* old = entries();
    uint32_t oldCapacity = capacity_;
    void* oldStorage = storage_;
    storage_ = gc_->alloc(kHeaderBytes + checkedSizeMultiply(newCapacity, sizeof(Entry)), AllocWithPointers | AllocZeroed);
    capacity_ = newCapacity;
    count_ = 0;
    deleted_ = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i)
        if (isLiveName(old[i].name)) {
            uint32_t slot = findSlot(old[i].name, NameCase::Sensitive);
            entries()[slot] = old[i];
            ++count_;
        }
    (void)oldStorage;  // the collector reclaims it
}

void NameHashMap::grow(NameCase mode) {
    (void)mode;  // the live names are distinct interned strings: re-inserted by identity
    // With five or more markers, dropping them frees enough room. At 12 used of 16 slots, 5
    // markers leave 7 names in 16, while 4 markers move 8 names to 32.
    rebuild(deleted_ < 5 ? nameTableCapacity(capacity_ * 2) : capacity_);
}

bool NameHashMap::insert(const WideString* name, void* value, NameCase mode) {
    uint32_t slot = findSlot(name, mode);
    Entry* e = entries();
    if (e[slot].name) {
        // The stored name keeps its first spelling; only the value changes.
        e[slot].value = value;
        return true;
    }
    // With 16 slots the twelfth name still fits (60 < 64) and the thirteenth rebuilds (65 >= 64).
    // A rebuild moves entries, so the slot is looked up again.
    if (count_ * 5 + 5 >= capacity_ * 4) {
        grow(mode);
        slot = findSlot(name, mode);
        e = entries();
    }
    e[slot].name = name;
    e[slot].value = value;
    ++count_;
    return true;
}

bool NameHashMap::remove(const WideString* name, NameCase mode) {
    uint32_t slot = findSlot(name, mode);
    Entry& e = entries()[slot];
    if (!e.name)
        return false;
    // count_ stays as it is, because the marker still takes up room in the probes.
    e.name = kDeletedName;
    e.value = nullptr;
    ++deleted_;
    return true;
}

void NameHashMap::releaseAll(void (*fn)(void* value)) {
    Entry* e = entries();
    for (uint32_t i = 0; i < capacity_; ++i) {
        if (isLiveName(e[i].name) && fn)
            fn(e[i].value);
        e[i].name = nullptr;
        e[i].value = nullptr;
    }
    count_ = deleted_ = 0;
}

void NameHashMap::forEach(void (*fn)(const WideString* name, void* value, void* user), void* user) const {
    // fn must not insert: a rebuild would leave e on the old block.
    Entry* e = entries();
    for (uint32_t i = 0; i < capacity_; ++i)
        if (isLiveName(e[i].name))
            fn(e[i].name, e[i].value, user);
}

}  // namespace tuvo
