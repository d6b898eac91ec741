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

}  // namespace tuvo
