#include "player/base/ChainedHashTable.h"

#include <cstring>

#include "player/base/CStringHelpers.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

constexpr uint32_t kMaxBuckets = 1u << 29;

}  // namespace

ChainedHashTable::ChainedHashTable(uint32_t buckets) {
    if (buckets >= kMaxBuckets)
        abortOnTooLargeAllocation();
    if (buckets == 0)
        return;
    buckets_ = static_cast<Entry**>(systemMalloc(size_t(buckets) * sizeof(Entry*), SystemZero | SystemMayFail));
    bucketCount_ = buckets_ ? buckets : 0;
}

ChainedHashTable::~ChainedHashTable() {
    // The derived releaseEntry is gone by now; a derived destructor that
    // owns anything has called destroyEntries already.
    destroyEntries();
}

void ChainedHashTable::destroyEntries() {
    if (destroyed_)
        return;
    destroyed_ = true;
    removeAll();
    if (buckets_)
        freeBuckets(buckets_);
    buckets_ = nullptr;
    bucketCount_ = 0;
}

ChainedHashTable::Entry* ChainedHashTable::newEntry() {
    return static_cast<Entry*>(systemMalloc(sizeof(Entry), SystemMayFail));
}

void ChainedHashTable::freeEntry(Entry* e) { systemFree(e); }

ChainedHashTable::Entry** ChainedHashTable::newBuckets(uint32_t n) {
    if (n >= kMaxBuckets)
        abortOnTooLargeAllocation();
    return static_cast<Entry**>(systemMalloc(size_t(n) * sizeof(Entry*), SystemZero | SystemMayFail));
}

void ChainedHashTable::freeBuckets(Entry** buckets) { systemFree(buckets); }

bool ChainedHashTable::insert(uintptr_t key, uintptr_t value) {
    if (!buckets_ || !bucketCount_)
        return false;
    uint32_t b = hash(key) % bucketCount_;
    for (Entry* e = buckets_[b]; e; e = e->next)
        if (equals(e->key, key)) {
            releaseEntry(e->key, e->value);
            e->key = key;
            e->value = value;
            return true;
        }
    Entry* e = newEntry();
    if (!e)
        return false;
    e->key = key;
    e->value = value;
    e->next = buckets_[b];
    buckets_[b] = e;
    count_ += 1;
    if (count_ >= bucketCount_ / 2)
        grow();
    return true;
}

void ChainedHashTable::grow() {
    uint64_t n = uint64_t(bucketCount_) * 2;
    if (n >= kMaxBuckets)
        abortOnTooLargeAllocation();
    Entry** fresh = newBuckets(uint32_t(n));
    if (!fresh)
        return;
    for (uint32_t i = 0; i < bucketCount_; ++i) {
        Entry* e = buckets_[i];
        while (e) {
            Entry* next = e->next;
            uint32_t b = hash(e->key) % uint32_t(n);
            e->next = fresh[b];
            fresh[b] = e;
            e = next;
        }
    }
    freeBuckets(buckets_);
    buckets_ = fresh;
    bucketCount_ = uint32_t(n);
}

bool ChainedHashTable::lookup(uintptr_t key, uintptr_t* valueOut) const {
    if (!buckets_ || !bucketCount_)
        return false;
    for (Entry* e = buckets_[hash(key) % bucketCount_]; e; e = e->next)
        if (equals(e->key, key)) {
            if (valueOut)
                *valueOut = e->value;
            return true;
        }
    return false;
}

bool ChainedHashTable::remove(uintptr_t key) {
    if (!buckets_ || !bucketCount_)
        return false;
    for (Entry** link = &buckets_[hash(key) % bucketCount_]; *link; link = &(*link)->next) {
        Entry* e = *link;
        if (equals(e->key, key)) {
            *link = e->next;
            releaseEntry(e->key, e->value);
            freeEntry(e);
            count_ -= 1;
            return true;
        }
    }
    return false;
}

void ChainedHashTable::removeAll() {
    if (!count_)
        return;
    for (uint32_t i = 0; i < bucketCount_; ++i)
        while (Entry* e = buckets_[i]) {
            buckets_[i] = e->next;
            releaseEntry(e->key, e->value);
            freeEntry(e);
        }
    count_ = 0;
}

void ChainedHashTable::forEachValue(void (*fn)(uintptr_t, void*), void* user) const {
    if (!count_)
        return;
    for (uint32_t i = 0; i < bucketCount_; ++i)
        for (Entry* e = buckets_[i]; e; e = e->next)
            fn(e->value, user);
}

void ChainedHashTable::forEachEntry(void (*fn)(uintptr_t, uintptr_t, void*), void* user) const {
    if (!count_)
        return;
    for (uint32_t i = 0; i < bucketCount_; ++i)
        for (Entry* e = buckets_[i]; e; e = e->next)
            fn(e->key, e->value, user);
}

void ChainedHashTable::forEachEntryWhile(bool (*fn)(uintptr_t, uintptr_t, void*), void* user) const {
    if (!count_)
        return;
    for (uint32_t i = 0; i < bucketCount_; ++i)
        for (Entry* e = buckets_[i]; e; e = e->next)
            if (!fn(e->key, e->value, user))
                return;
}

uint32_t hashStringNoCase(const char* text) {
    uint32_t h = 0;
    if (!text)
        return 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
        uint32_t c = *p >= 'a' && *p <= 'z' ? uint32_t(*p - 32) : *p;
        h = ((h << 4) | (h >> 28)) ^ c;
    }
    return h;
}

StringKeyedHashTable::~StringKeyedHashTable() { destroyEntries(); }

uint32_t StringKeyedHashTable::hash(uintptr_t key) const {
    return hashStringNoCase(reinterpret_cast<const char*>(key));
}

bool StringKeyedHashTable::equals(uintptr_t entryKey, uintptr_t key) const {
    return equalsMaybeNoCase(reinterpret_cast<const char*>(entryKey), reinterpret_cast<const char*>(key),
                             flags_ & kCaseSensitive);
}

void StringKeyedHashTable::releaseEntry(uintptr_t key, uintptr_t value) {
    (void)value;
    if (flags_ & kOwnsKeys)
        systemFree(reinterpret_cast<void*>(key));
}

}  // namespace tuvo
