// TouchPointMap: the touch points that are down, by id, each with the
// record of what it is bound to. The ids are kept sorted ascending in one
// array and the records in a parallel one (the record at index i belongs to
// the id at index i), so that a lookup is a binary search over plain
// integers.
//
// The map has a fixed capacity and holds its records inline: the player
// reports at most that many touch points, and a holder that lives in a
// conservatively scanned root keeps the records' weak references alive.
#pragma once

#include <cstdint>

namespace tuvo {

template <class Record, int32_t Capacity>
class TouchPointMap {
public:
    static_assert(Capacity > 0);

    int32_t size() const { return count_; }
    bool full() const { return count_ == Capacity; }
    int32_t idAt(int32_t index) const { return ids_[index]; }
    Record& recordAt(int32_t index) { return records_[index]; }

    // The index of `id` when present, else the one's complement of the
    // index it would be inserted at (a negative number; an empty map
    // answers ~0 = -1).
    int32_t find(int32_t id) const {
        int32_t lo = 0, hi = count_ - 1;
        while (lo <= hi) {
            int32_t mid = int32_t((uint32_t(lo) + uint32_t(hi)) / 2);
            if (ids_[mid] < id)
                lo = mid + 1;
            else if (ids_[mid] > id)
                hi = mid - 1;
            else
                return mid;
        }
        return ~lo;
    }
    // The record of `id`, or null.
    Record* recordOf(int32_t id) {
        int32_t at = find(id);
        return at >= 0 ? &records_[at] : nullptr;
    }
    // The record of `id`, a fresh one inserted in order when the id was
    // not present; null when it was not and the map is full.
    Record* insert(int32_t id) {
        int32_t at = find(id);
        if (at >= 0)
            return &records_[at];
        if (full())
            return nullptr;
        at = ~at;
        for (int32_t i = count_; i > at; --i) {
            ids_[i] = ids_[i - 1];
            records_[i] = records_[i - 1];
        }
        ids_[at] = id;
        records_[at] = Record{};
        ++count_;
        return &records_[at];
    }
    // Forgets `id` and its record; false when it was not present.
    bool remove(int32_t id) {
        int32_t at = find(id);
        if (at < 0)
            return false;
        for (int32_t i = at + 1; i < count_; ++i) {
            ids_[i - 1] = ids_[i];
            records_[i - 1] = records_[i];
        }
        --count_;
        records_[count_] = Record{};
        return true;
    }
    void clear() {
        for (Record& r : records_)
            r = Record{};
        count_ = 0;
    }

private:
    int32_t ids_[Capacity] = {};
    Record records_[Capacity] = {};
    int32_t count_ = 0;
};

}  // namespace tuvo
