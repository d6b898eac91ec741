// ChainedHashTable: the player's map from a machine word to a machine word
// with separate chaining. Key behaviour comes from virtual operations, so
// the base class maps pointers and StringKeyedHashTable maps C strings.
// The table has no lock: owners guard shared tables with a
// CriticalSectionLocker on their own section.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

class ChainedHashTable {
public:
    struct Entry {
        Entry* next;
        uintptr_t key;
        uintptr_t value;
    };

    // A table of n buckets; 0 buckets (or a failed allocation) gives a table
    // that refuses inserts. n of 2^29 or more is a too-large allocation.
    explicit ChainedHashTable(uint32_t buckets);
    virtual ~ChainedHashTable();
    ChainedHashTable(const ChainedHashTable&) = delete;
    ChainedHashTable& operator=(const ChainedHashTable&) = delete;

    // True when stored; false without a bucket array or an entry. Grows to
    // twice the buckets once the entries reach half the bucket count.
    bool insert(uintptr_t key, uintptr_t value);
    bool lookup(uintptr_t key, uintptr_t* valueOut) const;
    bool remove(uintptr_t key);
    void removeAll();

    // Visit buckets in index order, each chain from its head.
    void forEachValue(void (*fn)(uintptr_t value, void* user), void* user) const;
    void forEachEntry(void (*fn)(uintptr_t key, uintptr_t value, void* user), void* user) const;
    // Stops at the first call that returns false.
    void forEachEntryWhile(bool (*fn)(uintptr_t key, uintptr_t value, void* user), void* user) const;

    uint32_t count() const { return count_; }
    uint32_t bucketCount() const { return bucketCount_; }

protected:
    virtual Entry* newEntry();
    virtual void freeEntry(Entry* e);
    virtual Entry** newBuckets(uint32_t n);
    virtual void freeBuckets(Entry** buckets);
    virtual uint32_t hash(uintptr_t key) const { return uint32_t(key ^ (uint64_t(key) >> 32)); }
    virtual bool equals(uintptr_t entryKey, uintptr_t key) const { return entryKey == key; }
    // Before an entry's key and value are dropped or replaced.
    virtual void releaseEntry(uintptr_t key, uintptr_t value) {
        (void)key;
        (void)value;
    }
    // Derived destructors call this: the base destructor cannot reach their
    // releaseEntry.
    void destroyEntries();

private:
    void grow();

    Entry** buckets_ = nullptr;
    uint32_t count_ = 0;
    uint32_t bucketCount_ = 0;
    bool destroyed_ = false;
};

// The string hash: h = (h rotated left by 4) XOR (the byte, upper-cased).
uint32_t hashStringNoCase(const char* text);

// A table keyed by C strings: hashStringNoCase, comparison with or without
// case, and optionally owning (and freeing) its keys.
class StringKeyedHashTable : public ChainedHashTable {
public:
    enum Flags : uint8_t {
        kCaseSensitive = 1,  // clear: keys compare without ASCII case
        kOwnsKeys = 2,       // keys are systemMalloc copies freed by the table
    };
    StringKeyedHashTable(uint32_t buckets, uint8_t flags) : ChainedHashTable(buckets), flags_(flags) {}
    ~StringKeyedHashTable() override;

    bool insert(const char* key, uintptr_t value) { return ChainedHashTable::insert(uintptr_t(key), value); }
    bool lookup(const char* key, uintptr_t* valueOut) const {
        return ChainedHashTable::lookup(uintptr_t(key), valueOut);
    }
    bool remove(const char* key) { return ChainedHashTable::remove(uintptr_t(key)); }

protected:
    uint32_t hash(uintptr_t key) const override;
    bool equals(uintptr_t entryKey, uintptr_t key) const override;
    void releaseEntry(uintptr_t key, uintptr_t value) override;

private:
    uint8_t flags_;
};

}  // namespace tuvo
