// A table from object addresses to 64-bit values in platform memory (the
// sampler's object ids and type-sample positions). Open addressing: key 0 is
// an empty entry, key 1 a deleted one; probes step 1, 2, 3, ... entries
// further (wrapping); the table keeps at most three quarters of its entries
// used (deleted entries count until a rehash drops them).
#pragma once

#include <cstdint>

namespace tuvo {

class AddressTable {
public:
    // capacity: a power of two (at least 4).
    explicit AddressTable(uint32_t capacity);
    ~AddressTable();
    AddressTable(const AddressTable&) = delete;
    AddressTable& operator=(const AddressTable&) = delete;

    bool find(uintptr_t key, uint64_t* value) const;
    // A present key gets the new value; a new key reuses the first deleted
    // entry its probe passed, else takes an empty one (growing first when
    // the table is three quarters full). Growth that finds no memory is an
    // out-of-memory abort.
    void insert(uintptr_t key, uint64_t value);
    // Marks the key's entry deleted; with MayShrink, a table whose live
    // entries fell below a fifth of it is rebuilt smaller (when memory for
    // that can be had and the heap is not aborting).
    enum class Shrink { Keep, MayShrink };
    void remove(uintptr_t key, Shrink shrink);
    // Drops every entry and the storage: back to an empty table of 4.
    void clear();

    uint32_t capacity() const { return capacity_; }
    uint32_t used() const { return used_; }
    uint32_t deleted() const { return deleted_; }
    uint32_t live() const { return used_ - deleted_; }

private:
    struct Entry {
        uint64_t value;
        uintptr_t key;
    };
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kDeleted = 1;

    static uint32_t hashOf(uintptr_t key) { return static_cast<uint32_t>((key >> 3) ^ (key << 29)); }
    // The entry of key, or (absent) the empty entry where its probe ends.
    uint32_t probe(uintptr_t key, int64_t* firstDeleted) const;
    enum class Resize { Grow, Shrink };
    void rehash(Resize resize);
    bool sharesEmptyStorage() const;

    Entry* entries_;
    uint32_t capacity_;
    uint32_t used_ = 0;
    uint32_t deleted_ = 0;
};

}  // namespace tuvo
