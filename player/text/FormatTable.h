// An interning table of format records. Characters carry 16-bit indexes into
// it, so it holds at most kMaxEntries records; lookups go through a hash of
// the record, not a walk of the table.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tuvo {

template <typename Format>
class FormatTable {
public:
    static constexpr uint32_t kMaxEntries = 65536;

    // The index of a record equal to format, appending a copy when there is
    // none. A full table answers the last entry for a new record: the table
    // never hands out an index that a 16-bit field would truncate (the
    // owner empties it when the whole text is replaced).
    uint16_t intern(const Format& format) {
        size_t key = format.hash();
        auto range = index_.equal_range(key);
        for (auto it = range.first; it != range.second; ++it)
            if (entries_[it->second].sameFormat(format))
                return uint16_t(it->second);
        if (entries_.size() >= kMaxEntries)
            return uint16_t(kMaxEntries - 1);
        uint32_t index = uint32_t(entries_.size());
        entries_.push_back(format);
        index_.emplace(key, index);
        return uint16_t(index);
    }

    Format& operator[](uint16_t index) { return entries_[index]; }
    const Format& operator[](uint16_t index) const { return entries_[index]; }
    uint32_t count() const { return uint32_t(entries_.size()); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

    void clear() {
        entries_.clear();
        index_.clear();
    }

private:
    std::vector<Format> entries_;
    std::unordered_multimap<size_t, uint32_t> index_;
};

}  // namespace tuvo
