#include "player/net/rtmfp/RtmfpRangeSet.h"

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

}  // namespace tuvo
