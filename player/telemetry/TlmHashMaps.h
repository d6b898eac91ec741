// The sampler's open-addressing hash maps: method identities to method
// numbers (TlmWordMap), addresses to addresses or record indexes
// (TlmPointerMap), and stored call stacks to stack ids (TlmStackMap, keys
// that point to arrays of {count, entries...} the map does not own).
//
// Slots hold a key word and a value; the key word 0 marks an empty slot and
// 1 a deleted one (a tombstone), so neither is a key. The slot count is a
// power of two; a lookup starts at hash & (slots - 1) and steps 1, 2, 3 ...
// slots further after each miss (triangular steps). An insert that meets a
// tombstone on its way reuses the first one; one that would fill three
// quarters of the slots (tombstones counting) rehashes first, to twice the
// slots when they are fewer than twice the entries. Removing may shrink the
// map (to half, when it has more than 16 slots and fewer than a fifth in
// use); a shrink that cannot allocate leaves the map as it was.
//
// Not locked: the sampler's thread owns them.
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo {

namespace tlm_maps {

// Slot storage and the probe walk, shared by the three maps; Traits gives
// the hash of a key word and whether two key words are equal.
template <typename Value, typename Traits>
class OpenTable {
public:
    static constexpr uint64_t kEmpty = 0;
    static constexpr uint64_t kDeleted = 1;

    // Allocates that many slots (rounded up to a power of two) while the
    // table has none.
    void preset(uint32_t slots) {
        if (!slots_.empty())
            return;
        uint32_t n = 1;
        while (n < slots)
            n <<= 1;
        slots_.assign(n, Slot{});
    }
    uint32_t slotCount() const { return uint32_t(slots_.size()); }
    uint32_t size() const { return occupied_ - tombstones_; }
    uint32_t occupied() const { return occupied_; }
    uint32_t tombstones() const { return tombstones_; }

    // The value of the key, or `missing`.
    Value find(uint64_t key, Value missing) const {
        int64_t at = locate(key);
        return at < 0 ? missing : slots_[size_t(at)].value;
    }
    bool contains(uint64_t key) const { return locate(key) >= 0; }
    void set(uint64_t key, Value value) {
        if (slots_.empty())
            preset(16);
        uint32_t mask = slotCount() - 1;
        uint32_t at = Traits::hash(key) & mask;
        int64_t tombstone = -1;
        for (uint32_t step = 1;; ++step) {
            Slot& s = slots_[at];
            if (s.key == kEmpty)
                break;
            if (s.key == kDeleted) {
                if (tombstone < 0)
                    tombstone = at;
            } else if (Traits::equal(s.key, key)) {
                s.value = value;
                return;
            }
            at = (at + step) & mask;
        }
        if (tombstone >= 0) {
            slots_[size_t(tombstone)] = Slot{key, value};
            tombstones_ -= 1;
            return;
        }
        if (uint64_t(occupied_) * 4 >= uint64_t(slotCount()) * 3) {
            rehash();
            at = emptySlotFor(key);
        }
        slots_[at] = Slot{key, value};
        occupied_ += 1;
    }
    // Whether the key was there. The slots stay as they are.
    bool remove(uint64_t key) {
        int64_t at = locate(key);
        if (at < 0)
            return false;
        slots_[size_t(at)] = Slot{kDeleted, Value{}};
        tombstones_ += 1;
        return true;
    }
    // As remove, and a map left mostly empty gets fewer slots.
    bool removeAndShrink(uint64_t key) {
        if (!remove(key))
            return false;
        if (uint64_t(size()) * 5 < slotCount())
            rehash();
        return true;
    }
    void clear() {
        slots_.clear();
        occupied_ = tombstones_ = 0;
    }
    // Calls f(key, value&) for every entry.
    template <typename F>
    void forEach(F&& f) {
        for (Slot& s : slots_)
            if (s.key != kEmpty && s.key != kDeleted)
                f(s.key, s.value);
    }

private:
    struct Slot {
        uint64_t key = kEmpty;
        Value value{};
    };

    int64_t locate(uint64_t key) const {
        if (slots_.empty())
            return -1;
        uint32_t mask = slotCount() - 1;
        uint32_t at = Traits::hash(key) & mask;
        for (uint32_t step = 1; step <= slotCount(); ++step) {
            const Slot& s = slots_[at];
            if (s.key == kEmpty)
                return -1;
            if (s.key != kDeleted && Traits::equal(s.key, key))
                return at;
            at = (at + step) & mask;
        }
        return -1;
    }
    uint32_t emptySlotFor(uint64_t key) const {
        uint32_t mask = slotCount() - 1;
        uint32_t at = Traits::hash(key) & mask;
        for (uint32_t step = 1; slots_[at].key != kEmpty; ++step)
            at = (at + step) & mask;
        return at;
    }
    void rehash() {
        uint32_t entries = size();
        uint32_t n = slotCount();
        if (n < 2 * entries)
            n *= 2;
        else if (n > 16 && uint64_t(entries) * 5 < n)
            n /= 2;
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(n, Slot{});
        occupied_ = tombstones_ = 0;
        for (const Slot& s : old)
            if (s.key != kEmpty && s.key != kDeleted) {
                slots_[emptySlotFor(s.key)] = s;
                occupied_ += 1;
            }
    }

    std::vector<Slot> slots_;
    uint32_t occupied_ = 0;
    uint32_t tombstones_ = 0;
};

struct WordTraits {
    static uint32_t hash(uint64_t key) { return uint32_t((key << 29) ^ (key >> 3)); }
    static bool equal(uint64_t a, uint64_t b) { return a == b; }
};

// A key word points to {n, entries...}.
struct StackTraits {
    static const uint32_t* stackOf(uint64_t key) { return reinterpret_cast<const uint32_t*>(uintptr_t(key)); }
    static uint32_t hash(uint64_t key) {
        const uint32_t* s = stackOf(key);
        uint32_t n = s[0];
        uint32_t sum = 0;
        for (uint32_t i = 1; i <= n; ++i)
            sum += s[i];
        sum = n ? sum << 6 : 0;
        return (n << 29) | ((n ^ sum) >> 3);
    }
    static bool equal(uint64_t a, uint64_t b) {
        const uint32_t* x = stackOf(a);
        const uint32_t* y = stackOf(b);
        if (x[0] != y[0])
            return false;
        for (uint32_t i = x[0]; i >= 1; --i)
            if (x[i] != y[i])
                return false;
        return true;
    }
};

}  // namespace tlm_maps

// Method identities (never 0 or 1) to method numbers.
class TlmWordMap : public tlm_maps::OpenTable<int32_t, tlm_maps::WordTraits> {};

// Addresses to addresses (or small numbers kept as such).
class TlmPointerMap : public tlm_maps::OpenTable<uintptr_t, tlm_maps::WordTraits> {
public:
    uintptr_t find(const void* key, uintptr_t missing) const {
        return OpenTable::find(uint64_t(reinterpret_cast<uintptr_t>(key)), missing);
    }
    bool contains(const void* key) const { return OpenTable::contains(uint64_t(reinterpret_cast<uintptr_t>(key))); }
    void set(const void* key, uintptr_t value) { OpenTable::set(uint64_t(reinterpret_cast<uintptr_t>(key)), value); }
    bool remove(const void* key) { return OpenTable::remove(uint64_t(reinterpret_cast<uintptr_t>(key))); }
    bool removeAndShrink(const void* key) {
        return OpenTable::removeAndShrink(uint64_t(reinterpret_cast<uintptr_t>(key)));
    }
};

// Stored stacks ({n, entries...}, kept by the caller) to stack ids.
class TlmStackMap : public tlm_maps::OpenTable<int32_t, tlm_maps::StackTraits> {
public:
    int32_t find(const uint32_t* stack, int32_t missing) const {
        return OpenTable::find(uint64_t(reinterpret_cast<uintptr_t>(stack)), missing);
    }
    void set(const uint32_t* stack, int32_t id) { OpenTable::set(uint64_t(reinterpret_cast<uintptr_t>(stack)), id); }
};

}  // namespace tuvo
