#include "player/net/rtmfp/RtmfpStreamFragments.h"

#include <algorithm>

#include "player/net/rtmfp/RtmfpGroupStreamCodec.h"

namespace tuvo {

RtmfpStreamFragments::StreamFragment* RtmfpStreamFragments::find(uint64_t number) {
  auto it = fragments_.find(number);
  return it == fragments_.end() ? nullptr : &it->second;
}

RtmfpStreamFragments::StreamFragment* RtmfpStreamFragments::findOrCreate(uint64_t number, uint64_t now) {
  if (auto* fragment = find(number)) return fragment;
  if (number < next_ || number == 0) return nullptr;
  StreamFragment& fragment = fragments_[number];
  fragment.number = number;
  fragment.created = now;
  highest_ = std::max(highest_, number);
  if (highest_ > kKeptNumbers && fragments_.size() > kKeptNumbers) {
    trimUpTo(highest_ - kKeptNumbers);
    return find(number);
  }
  return &fragment;
}

RtmfpStreamFragments::AddResult RtmfpStreamFragments::add(uint64_t number, uint8_t flags, uint64_t following,
                                                          std::span<const uint8_t> data, uint64_t now) {
  StreamFragment* fragment = findOrCreate(number, now);
  if (!fragment) return kRefused;
  if (fragment->data) return kDuplicate;
  fragment->data = RtmfpBytes(data.begin(), data.end());
  fragment->flags = flags;
  fragment->following = following;
  have_.add(number);
  return kAdded;
}

void RtmfpStreamFragments::trimUpTo(uint64_t last) {
  while (!fragments_.empty() && fragments_.begin()->first <= last) {
    uint64_t number = fragments_.begin()->first;
    if (onDrop) onDrop(fragments_.begin()->second);
    have_.removeRange(number, number);
    fragments_.erase(fragments_.begin());
    windowStart_ = fragments_.empty() ? number + 1 : fragments_.begin()->first;
  }
  // The window starts at the lowest number kept: past `last` even when no
  // fragment was there to drop (else delivery would wait at `last`).
  windowStart_ = std::max(windowStart_, last + 1);
  next_ = std::max(next_, windowStart_);
}

uint64_t RtmfpStreamFragments::assemble(const StreamFragment& fragment, Assembly assembly) {
  // Back to the message's first fragment, then on to its last; every one
  // in between must be here with its data.
  auto at = fragments_.find(fragment.number);
  if (at == fragments_.end() || !at->second.data) return 0;
  auto start = at;
  while (!(start->second.flags & kStreamFirstOfMessage)) {
    if (start == fragments_.begin()) return 0;
    auto previous = std::prev(start);
    if (previous->first != start->first - 1 || !previous->second.data) return 0;
    start = previous;
  }
  auto end = at;
  while (end->second.following != 0) {
    auto next = std::next(end);
    if (next == fragments_.end() || next->first != end->first + 1 || !next->second.data) return 0;
    end = next;
  }
  uint64_t count = end->first - start->first + 1;
  if (assembly == Assembly::CountOnly) return count;
  uint64_t total = 0;
  bool ends = false;
  for (auto it = start;; ++it) {
    total += it->second.data->size();
    ends |= bool(it->second.flags & kStreamEndOfStream);
    if (it == end) break;
  }
  bool usable = total <= UINT32_MAX && !(start->second.flags & kStreamFiller);
  if (ends) endSeen_ = true;
  if (usable && !(ends && total == 0)) {
    RtmfpBytes bytes;
    bytes.reserve(size_t(total));
    for (auto it = start;; ++it) {
      bytes.insert(bytes.end(), it->second.data->begin(), it->second.data->end());
      if (it == end) break;
    }
    if (onMessage) onMessage(start->first, count, bytes);
  }
  if (ends && onEnd) onEnd();
  return count;
}

void RtmfpStreamFragments::startAt(uint64_t number) {
  started_ = true;
  if (number > 1) trimUpTo(number - 1);
}

void RtmfpStreamFragments::deliver(const StreamFragment* added, DeliveryMode mode) {
  if (endSeen_) return;
  // A subscriber starts with the oldest fragment it has.
  if (!started_ && !fragments_.empty()) startAt(fragments_.begin()->first);
  if (mode == kAsComplete && added) assemble(*added, Assembly::Deliver);
  for (StreamFragment* at = find(next_); at && !endSeen_; at = find(next_)) {
    if (!at->data) return;
    // The rest of a message whose start was lost is passed over.
    uint64_t count = (at->flags & kStreamFirstOfMessage) ? assemble(*at, mode == kInOrder ? Assembly::Deliver : Assembly::CountOnly) : at->following + 1;
    if (count == 0) return;
    next_ += count;
  }
}

void RtmfpStreamFragments::advancePast(uint64_t number, DeliveryMode mode) {
  deliver(nullptr, mode);
  while (next_ < number && !endSeen_) {
    ++next_;
    if (!find(next_)) {
      auto after = fragments_.lower_bound(next_);
      next_ = after == fragments_.end() ? number : std::min(after->first, number);
    }
    deliver(nullptr, mode);
  }
}

}  // namespace tuvo
