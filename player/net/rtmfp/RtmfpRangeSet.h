#pragma once

// A set of unsigned 64-bit numbers kept as disjoint, non-adjacent inclusive
// ranges: the received sequence numbers of a flow, the seen session sequence
// numbers of a replay window. A consecutive run is one entry. Beside it, a
// counted range set: how many times each number was added (how many
// neighbors hold an object), as disjoint ranges of equal count.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace tuvo {

class RtmfpRangeSet {
 public:
  struct Range {
    uint64_t first, last;
  };

  void add(uint64_t value) { addRange(value, value); }
  void addRange(uint64_t first, uint64_t last);
  bool contains(uint64_t value) const;
  // Drops every number up to and including `value`.
  void removeUpTo(uint64_t value);
  void removeRange(uint64_t first, uint64_t last);
  // Whether any number of [first, last] is in the set.
  bool intersects(uint64_t first, uint64_t last) const;
  bool intersects(const RtmfpRangeSet& other) const;
  RtmfpRangeSet intersection(const RtmfpRangeSet& other) const;
  RtmfpRangeSet difference(const RtmfpRangeSet& other) const;
  void clear() { ranges_.clear(); }

  bool empty() const { return ranges_.empty(); }
  size_t rangeCount() const { return ranges_.size(); }
  Range lowest() const { return {ranges_.begin()->first, ranges_.begin()->second}; }
  Range highest() const { return {ranges_.rbegin()->first, ranges_.rbegin()->second}; }
  void removeLowest() { ranges_.erase(ranges_.begin()); }

  template <typename F>
  void forEach(F&& f) const {
    for (const auto& [first, last] : ranges_) f(Range{first, last});
  }

 private:
  std::map<uint64_t, uint64_t> ranges_;  // first -> last
};

class RtmfpCountedRangeSet {
 public:
  struct CountedRange {
    uint64_t low, high;
    int32_t count;
    bool operator==(const CountedRange&) const = default;
  };

  // Adds 1 to the count of every number of [low, high]; nothing when
  // high < low.
  void add(uint64_t low, uint64_t high);
  // add() for every range of the set.
  void addAll(const RtmfpRangeSet& set);
  void clear() { ranges_.clear(); }
  bool empty() const { return ranges_.empty(); }

  // Pieces that cover exactly the numbers of `set`, ascending, each with
  // the count of its numbers here (0 where nothing was added): cut at the
  // boundaries of both sets, neighbouring pieces never merged.
  std::vector<CountedRange> countsFor(const RtmfpRangeSet& set) const;
  const std::vector<CountedRange>& ranges() const { return ranges_; }

 private:
  // Ascending and disjoint; neighbouring ranges are kept apart even when
  // their counts are equal.
  std::vector<CountedRange> ranges_;
};

}  // namespace tuvo
