#pragma once

// The numbered fragments one peer keeps of a multicast stream in a group,
// and the subscriber's delivery from them: a window of fragments (with or
// without their data yet), the set of numbers held, trimming of the oldest,
// and the reassembly of messages in number order, a message whose start or
// any part was lost being skipped whole. The stream's links and alarms
// decide when fragments come and when the window moves on; this keeps the
// numbers right.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>

#include "player/net/rtmfp/RtmfpRangeSet.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

class RtmfpStreamFragments {
 public:
  struct StreamFragment {
    uint64_t number = 0;
    uint8_t flags = 0;  // RtmfpStreamFragmentFlag
    uint64_t following = 0;
    std::optional<RtmfpBytes> data;
    uint64_t created = 0;  // ms
  };
  enum AddResult { kAdded = 0, kDuplicate = 1, kRefused = -1 };
  enum DeliveryMode { kInOrder = 0, kAsComplete = 1 };
  // Beyond this many numbers below the highest seen, fragments are
  // trimmed.
  static constexpr uint64_t kKeptNumbers = 32768;

  // A complete message (its first number and fragment count), and the end
  // of the stream.
  std::function<void(uint64_t first, uint64_t count, std::span<const uint8_t> bytes)> onMessage;
  std::function<void()> onEnd;
  // A fragment leaves the window (trimmed); called before it goes.
  std::function<void(const StreamFragment&)> onDrop;

  StreamFragment* find(uint64_t number);
  // Makes the fragment when absent; null below the next number to deliver.
  StreamFragment* findOrCreate(uint64_t number, uint64_t now);
  // Stores a fragment's data: kDuplicate when its data was there already.
  AddResult add(uint64_t number, uint8_t flags, uint64_t following, std::span<const uint8_t> data, uint64_t now);
  // Drops every fragment numbered up to `last`.
  void trimUpTo(uint64_t last);

  // The subscriber's delivery after a fragment arrived (`added`) or the
  // window moved (null): complete messages from the next number on, in
  // order (or `added`'s message at once in kAsComplete), nothing once the
  // end was seen.
  void deliver(const StreamFragment* added, DeliveryMode mode);
  // The window passed `number` (a fragment with data): delivery moves over
  // everything up to it, skipping what is missing.
  void advancePast(uint64_t number, DeliveryMode mode);

  // Delivery starts at `number` (a subscriber joining a running stream
  // starts at its newest fragment): everything below is dropped.
  void startAt(uint64_t number);
  bool started() const { return started_; }
  // The publisher's next number is the last one it added.
  void setNextNumber(uint64_t number) { next_ = number; }

  const RtmfpRangeSet& have() const { return have_; }
  uint64_t nextNumber() const { return next_; }
  // The lowest number kept (0 before anything was trimmed).
  uint64_t windowStart() const { return windowStart_; }
  uint64_t highestSeen() const { return highest_; }
  bool endSeen() const { return endSeen_; }
  size_t size() const { return fragments_.size(); }
  const std::map<uint64_t, StreamFragment>& fragments() const { return fragments_; }

 private:
  // The message `fragment` belongs to: its fragment count, 0 while a part
  // is missing; with Deliver it is handed on too.
  enum class Assembly : uint8_t { CountOnly, Deliver };
  uint64_t assemble(const StreamFragment& fragment, Assembly assembly);

  std::map<uint64_t, StreamFragment> fragments_;
  RtmfpRangeSet have_;
  uint64_t windowStart_ = 0, next_ = 1, highest_ = 0;
  bool started_ = false, endSeen_ = false;
};

}  // namespace tuvo
