#include "player/net/rtmfp/RtmfpRangeSet.h"

#include <algorithm>

namespace tuvo {

void RtmfpRangeSet::addRange(uint64_t first, uint64_t last) {
  if (first > last) return;
  // Merge with a range that overlaps or touches on the left.
  auto it = ranges_.upper_bound(first);
  if (it != ranges_.begin()) {
    auto before = std::prev(it);
    if (before->second == UINT64_MAX || before->second + 1 >= first) {
      if (before->second >= last) return;
      first = before->first;
      it = ranges_.erase(before);
    }
  }
  // Swallow every range that starts within [first, last + 1].
  while (it != ranges_.end() && (last == UINT64_MAX || it->first <= last + 1)) {
    if (it->second > last) last = it->second;
    it = ranges_.erase(it);
  }
  ranges_.emplace(first, last);
}

bool RtmfpRangeSet::contains(uint64_t value) const {
  auto it = ranges_.upper_bound(value);
  if (it == ranges_.begin()) return false;
  return std::prev(it)->second >= value;
}

void RtmfpRangeSet::removeUpTo(uint64_t value) {
  while (!ranges_.empty()) {
    auto it = ranges_.begin();
    if (it->first > value) return;
    uint64_t last = it->second;
    ranges_.erase(it);
    if (last > value) {
      ranges_.emplace(value + 1, last);
      return;
    }
  }
}

void RtmfpRangeSet::removeRange(uint64_t first, uint64_t last) {
  if (first > last) return;
  auto it = ranges_.upper_bound(first);
  if (it != ranges_.begin()) {
    auto before = std::prev(it);
    if (before->second >= first) {
      uint64_t start = before->first, end = before->second;
      ranges_.erase(before);
      if (start < first) ranges_.emplace(start, first - 1);
      if (end > last) {
        ranges_.emplace(last + 1, end);
        return;
      }
    }
  }
  it = ranges_.lower_bound(first);
  while (it != ranges_.end() && it->first <= last) {
    uint64_t end = it->second;
    it = ranges_.erase(it);
    if (end > last) {
      ranges_.emplace(last + 1, end);
      return;
    }
  }
}

bool RtmfpRangeSet::intersects(uint64_t first, uint64_t last) const {
  auto it = ranges_.upper_bound(last);
  return it != ranges_.begin() && std::prev(it)->second >= first;
}

bool RtmfpRangeSet::intersects(const RtmfpRangeSet& other) const {
  for (const auto& [first, last] : other.ranges_)
    if (intersects(first, last)) return true;
  return false;
}

RtmfpRangeSet RtmfpRangeSet::intersection(const RtmfpRangeSet& other) const {
  RtmfpRangeSet out;
  auto a = ranges_.begin();
  auto b = other.ranges_.begin();
  while (a != ranges_.end() && b != other.ranges_.end()) {
    uint64_t first = std::max(a->first, b->first), last = std::min(a->second, b->second);
    if (first <= last) out.ranges_.emplace(first, last);
    if (a->second < b->second) ++a;
    else ++b;
  }
  return out;
}

RtmfpRangeSet RtmfpRangeSet::difference(const RtmfpRangeSet& other) const {
  RtmfpRangeSet out = *this;
  for (const auto& [first, last] : other.ranges_) out.removeRange(first, last);
  return out;
}

void RtmfpCountedRangeSet::add(uint64_t low, uint64_t high) {
  if (high < low) return;
  size_t i = 0;
  while (i < ranges_.size()) {
    CountedRange& r = ranges_[i];
    if (r.high < low) {
      ++i;
      continue;
    }
    if (r.low > high) break;
    // The part of [low, high] before this range is new; the part of the
    // range before low keeps its count.
    if (low < r.low) {
      ranges_.insert(ranges_.begin() + std::ptrdiff_t(i), CountedRange{low, ranges_[i].low - 1, 1});
      ++i;
    } else if (low > r.low) {
      CountedRange before{r.low, low - 1, r.count};
      ranges_[i].low = low;
      ranges_.insert(ranges_.begin() + std::ptrdiff_t(i), before);
      ++i;
    }
    CountedRange& hit = ranges_[i];
    ++hit.count;
    if (hit.high > high) {
      CountedRange after{high + 1, hit.high, hit.count - 1};
      hit.high = high;
      ranges_.insert(ranges_.begin() + std::ptrdiff_t(i + 1), after);
      return;
    }
    if (hit.high == UINT64_MAX) return;
    low = hit.high + 1;
    ++i;
    if (low > high) return;
  }
  ranges_.insert(ranges_.begin() + std::ptrdiff_t(i), CountedRange{low, high, 1});
}

void RtmfpCountedRangeSet::addAll(const RtmfpRangeSet& set) {
  set.forEach([&](RtmfpRangeSet::Range r) { add(r.first, r.last); });
}

std::vector<RtmfpCountedRangeSet::CountedRange> RtmfpCountedRangeSet::countsFor(const RtmfpRangeSet& set) const {
  std::vector<CountedRange> out;
  size_t c = 0;
  bool ended = false;
  set.forEach([&](RtmfpRangeSet::Range r) {
    if (ended) return;
    uint64_t lo = r.first, hi = r.last;
    // Counted ranges wholly below this one are done with.
    while (c < ranges_.size() && ranges_[c].high < lo) ++c;
    for (size_t k = c; k < ranges_.size() && ranges_[k].low <= hi; ++k) {
      const CountedRange& counted = ranges_[k];
      if (lo < counted.low) out.push_back({lo, counted.low - 1, 0});
      uint64_t top = std::min(hi, counted.high);
      out.push_back({std::max(lo, counted.low), top, counted.count});
      if (top == UINT64_MAX) {
        ended = true;
        return;
      }
      lo = top + 1;
      if (lo > hi) return;
    }
    out.push_back({lo, hi, 0});
  });
  return out;
}

}  // namespace tuvo
