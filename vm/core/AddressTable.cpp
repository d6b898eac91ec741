/*
 * Maps addresses to values by open addressing, with probe as the search shared by find, insert and
 * remove. Removal leaves a marker that keeps probe paths intact, and rehash clears the markers
 * while choosing a new size. Keys 0 and 1 mark empty and deleted entries, so callers must not use
 * them as addresses.
 */
#include "vm/core/AddressTable.h"

#include <cstring>

#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

namespace {
// The storage of every empty table of the initial size: never written (an
// insert into it rehashes first).
constexpr uint32_t kEmptyCapacity = 4;
// Being const, it may lie in read-only memory, which is why writes and frees check
// sharesEmptyStorage first.
const uint64_t kSharedEmpty[2 * kEmptyCapacity] = {};
}  // namespace

AddressTable::AddressTable(uint32_t capacity) : capacity_(capacity < kEmptyCapacity ? kEmptyCapacity : capacity) {
    if (capacity_ == kEmptyCapacity) {
        entries_ = reinterpret_cast<Entry*>(const_cast<uint64_t*>(kSharedEmpty));
        return;
    }
    // Zeroed memory is a valid empty table, since key 0 means empty.
    entries_ = static_cast<Entry*>(systemMalloc(checkedSizeMultiply(capacity_, sizeof(Entry)), SystemZero));
}

AddressTable::~AddressTable() {
    if (!sharesEmptyStorage())
        systemFree(entries_);
}

bool AddressTable::sharesEmptyStorage() const {
    return entries_ == reinterpret_cast<const Entry*>(kSharedEmpty);
}

uint32_t AddressTable::probe(uintptr_t key, int64_t* firstDeleted) const {
    // Works as a modulo only for a power of two. With capacity 8 and start 6 the probe visits 6,
    // 7, 1, 4, 0, 5, 3, 2.
    uint32_t mask = capacity_ - 1;
    uint32_t i = hashOf(key) & mask;
    if (firstDeleted)
        *firstDeleted = -1;
    // At most three quarters of the entries are used: an empty one ends
    // every probe, and the growing steps visit every entry of a power of
    // two.
    for (uint32_t step = 1;; ++step) {
        uintptr_t k = entries_[i].key;
        if (k == key || k == kEmpty)
            return i;
        // A deleted entry is noted but passed, as the key may lie beyond it.
        if (k == kDeleted && firstDeleted && *firstDeleted < 0)
            *firstDeleted = i;
        i = (i + step) & mask;
    }
}

bool AddressTable::find(uintptr_t key, uint64_t* value) const {
    uint32_t i = probe(key, nullptr);
    if (entries_[i].key != key)
        return false;
    *value = entries_[i].value;
    return true;
}

void AddressTable::insert(uintptr_t key, uint64_t value) {
    int64_t reuse;
    uint32_t i = probe(key, &reuse);
    if (entries_[i].key == key) {
        entries_[i].value = value;
        return;
    }
    if (reuse >= 0) {
        entries_[reuse] = {value, key};
        // The entry was already counted in used_, so only the deleted count changes and no growth
        // check is needed.
        deleted_ -= 1;
        return;
    }
    if (sharesEmptyStorage() || 4 * uint64_t(used_ + 1) > 3 * uint64_t(capacity_)) {
        rehash(Resize::Grow);
        // The earlier index belonged to the old storage.
        i = probe(key, nullptr);
    }
    entries_[i] = {value, key};
    used_ += 1;
}

void AddressTable::remove(uintptr_t key, Shrink shrink) {
    uint32_t i = probe(key, nullptr);
    if (entries_[i].key != key)
        return;
    entries_[i] = {0, kDeleted};
    deleted_ += 1;
    if (shrink == Shrink::MayShrink && 5 * uint64_t(used_ - deleted_) < capacity_)
        rehash(Resize::Shrink);
}

void AddressTable::clear() {
    if (!sharesEmptyStorage())
        systemFree(entries_);
    entries_ = reinterpret_cast<Entry*>(const_cast<uint64_t*>(kSharedEmpty));
    capacity_ = kEmptyCapacity;
    used_ = 0;
    deleted_ = 0;
}

void AddressTable::rehash(Resize resize) {
    bool isShrink = resize == Resize::Shrink;
    // No shrinking while the heap aborts: nothing may be asked of memory.
    if (isShrink && gPageHeap && gPageHeap->status == MemoryAbort)
        return;
    uint32_t live = used_ - deleted_;
    uint64_t capacity = capacity_;
    // Three live entries of 4 give 8. The first insert into shared storage has none live and gets
    // its own table of 4. Where deleted entries filled the table, the size stays and they are just
    // dropped.
    if (capacity < 2 * uint64_t(live))
        capacity *= 2;
    else if (isShrink && capacity > 16 && capacity > 5 * uint64_t(live))
        capacity /= 2;
    if (capacity > 0x40000000u)
        abortOnTooLargeAllocation();
    size_t bytes = size_t(capacity) * sizeof(Entry);
    auto* fresh = static_cast<Entry*>(systemMalloc(bytes, uint32_t(SystemZero) | (isShrink ? uint32_t(SystemMayFail) : 0u)));
    if (!fresh)
        return;  // a shrink keeps the old table
    uint32_t mask = uint32_t(capacity) - 1;
    for (uint32_t e = 0; e < capacity_; ++e) {
        uintptr_t k = entries_[e].key;
        if (k == kEmpty || k == kDeleted)
            continue;
        // Keys are unique and the new table has no deleted entries, so the first empty entry will
        // do.
        uint32_t i = hashOf(k) & mask;
        for (uint32_t step = 1; fresh[i].key != kEmpty; ++step)
            i = (i + step) & mask;
        fresh[i] = entries_[e];
    }
    if (!sharesEmptyStorage())
        systemFree(entries_);
    entries_ = fresh;
    capacity_ = uint32_t(capacity);
    used_ = live;
    deleted_ = 0;
}

}  // namespace tuvo
