// The reference tables of an object coder: each key gets the index of its
// first appearance (0, 1, 2, ... in order of entry), found again by hash and
// equality. An open-addressed table of one block, linear probing, at most
// half full: no allocation per entry and one probe for most lookups.
//
// Keys are not held: the coder keeps what it enters alive by other means.
// Same says whether two keys with the same hash are the same key.
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo {

template <class Key, class Same>
class FirstAppearanceTable {
public:
    // The index of key, or -1 when it was never entered.
    int64_t find(Key key, uint32_t hash) const {
        if (slots_.empty())
            return -1;
        const uint32_t mask = uint32_t(slots_.size() - 1);
        for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (!s.key)
                return -1;
            if (s.hash == hash && Same()(s.key, key))
                return s.index;
        }
    }
    // Enters a key not in the table with the next index; returns it.
    uint32_t add(Key key, uint32_t hash) {
        if (2 * (count_ + 1) > slots_.size())
            grow();
        const uint32_t index = count_++;
        place(Slot{key, hash, index});
        return index;
    }
    uint32_t size() const { return count_; }

private:
    struct Slot {
        Key key;
        uint32_t hash;
        uint32_t index;
    };
    void place(const Slot& slot) {
        const uint32_t mask = uint32_t(slots_.size() - 1);
        uint32_t i = slot.hash & mask;
        while (slots_[i].key)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
    void grow() {
        std::vector<Slot> old(slots_.empty() ? 32 : 2 * slots_.size(), Slot{nullptr, 0, 0});
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.key)
                place(s);
    }

    std::vector<Slot> slots_;
    uint32_t count_ = 0;
};

}  // namespace tuvo
