// A multicast stream's fragment window and the subscriber's delivery from
// it: messages cut by the publisher's rule arrive equal to the source in
// any arrival order, a message with a part missing is skipped whole when
// the window passes it, heartbeats deliver nothing, the end of the stream
// ends delivery, and the window keeps at most the newest 32768 numbers.
#include <gtest/gtest.h>

#include <vector>

#include "player/net/rtmfp/RtmfpGroupStreamCodec.h"
#include "player/net/rtmfp/RtmfpStreamFragments.h"

namespace tuvo {
namespace {

struct Delivered {
  uint64_t first, count;
  RtmfpBytes bytes;
  bool operator==(const Delivered&) const = default;
};

struct Subscriber {
  RtmfpStreamFragments fragments;
  std::vector<Delivered> messages;
  int ends = 0;
  RtmfpStreamFragments::DeliveryMode mode = RtmfpStreamFragments::kInOrder;
  uint64_t now = 1000;

  Subscriber() {
    fragments.onMessage = [this](uint64_t first, uint64_t count, std::span<const uint8_t> bytes) {
      messages.push_back({first, count, RtmfpBytes(bytes.begin(), bytes.end())});
    };
    fragments.onEnd = [this] { ++ends; };
  }
  RtmfpStreamFragments::AddResult add(uint64_t number, uint8_t flags, uint64_t following, const RtmfpBytes& data = {}) {
    auto result = fragments.add(number, flags, following, data, now);
    if (result == RtmfpStreamFragments::kAdded) fragments.deliver(fragments.find(number), mode);
    return result;
  }
};

RtmfpBytes pattern(size_t length, uint8_t seed) {
  RtmfpBytes out(length);
  for (size_t i = 0; i < length; ++i) out[i] = uint8_t(i * 31 + seed);
  return out;
}

// Numbers the fragments of each message as a publisher does, from 1.
struct Published {
  uint64_t number;
  uint8_t flags;
  uint64_t following;
  RtmfpBytes data;
};
std::vector<Published> publish(const std::vector<RtmfpBytes>& messages) {
  std::vector<Published> out;
  uint64_t number = 1;
  for (const auto& message : messages)
    for (const auto& piece : rtmfpSplitStreamMessage(message.size()))
      out.push_back({number++, piece.flags, piece.following,
                     RtmfpBytes(message.begin() + ptrdiff_t(piece.offset),
                                message.begin() + ptrdiff_t(piece.offset + piece.size))});
  return out;
}

TEST(RtmfpStreamFragments, MessagesArriveEqualToTheSourceInAnyOrder) {
  std::vector<RtmfpBytes> source = {pattern(2050, 1), pattern(10, 2), pattern(0, 3), pattern(5000, 4)};
  auto fragments = publish(source);
  // Fragment 1 first (a subscriber starts at the oldest fragment it holds),
  // then the rest backwards: nothing is whole until fragment 2 comes.
  Subscriber late;
  late.add(fragments.front().number, fragments.front().flags, fragments.front().following, fragments.front().data);
  for (size_t i = fragments.size() - 1; i >= 1; --i)
    ASSERT_EQ(late.add(fragments[i].number, fragments[i].flags, fragments[i].following, fragments[i].data),
              RtmfpStreamFragments::kAdded);
  ASSERT_EQ(late.messages.size(), source.size());
  uint64_t first = 1;
  for (size_t i = 0; i < source.size(); ++i) {
    EXPECT_EQ(late.messages[i].bytes, source[i]) << i;
    EXPECT_EQ(late.messages[i].first, first) << i;
    first += late.messages[i].count;
  }
  EXPECT_EQ(late.fragments.nextNumber(), fragments.size() + 1);
  // A fragment again is a duplicate and delivers nothing more.
  EXPECT_EQ(late.add(2, fragments[1].flags, fragments[1].following, fragments[1].data), RtmfpStreamFragments::kDuplicate);
  EXPECT_EQ(late.messages.size(), source.size());
}

TEST(RtmfpStreamFragments, AsCompleteDeliversAMessageBeforeAnEarlierOneIsWhole) {
  Subscriber s;
  s.mode = RtmfpStreamFragments::kAsComplete;
  s.add(1, 0x30, 1, {1});
  s.add(3, 0x20, 0, {3});
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0].first, 3u);
  s.add(2, 0x00, 0, {2});
  ASSERT_EQ(s.messages.size(), 2u);
  EXPECT_EQ(s.messages[1], (Delivered{1, 2, {1, 2}}));
}

TEST(RtmfpStreamFragments, AMessageMissingItsMiddleIsSkippedWholeWhenTheWindowPasses) {
  Subscriber s;
  s.add(1, 0x30, 2, {1});
  s.add(3, 0x00, 0, {3});
  s.add(4, 0x20, 0, {4});
  EXPECT_TRUE(s.messages.empty()) << "in order, 4 waits for 1 to 3";
  s.fragments.advancePast(4, s.mode);
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0], (Delivered{4, 1, {4}}));
  EXPECT_EQ(s.fragments.nextNumber(), 5u);
  // The part that comes too late is refused.
  EXPECT_EQ(s.add(2, 0x10, 1, {2}), RtmfpStreamFragments::kRefused);
  EXPECT_EQ(s.messages.size(), 1u);

  // A subscriber that first sees the rest of a message passes over it.
  Subscriber joined;
  joined.add(7, 0x10, 1, {7});
  joined.add(8, 0x00, 0, {8});
  joined.add(9, 0x20, 0, {9});
  ASSERT_EQ(joined.messages.size(), 1u);
  EXPECT_EQ(joined.messages[0], (Delivered{9, 1, {9}}));
  EXPECT_EQ(joined.fragments.add(5, 0x20, 0, RtmfpBytes{5}, 0), RtmfpStreamFragments::kRefused) << "below the start";
}

TEST(RtmfpStreamFragments, HeartbeatsDeliverNothingAndTheEndEndsDelivery) {
  Subscriber s;
  s.add(1, 0x20, 0, {1});
  s.add(2, uint8_t(kStreamFirstOfMessage | kStreamFiller), 0);
  s.add(3, 0x20, 0, {3});
  ASSERT_EQ(s.messages.size(), 2u);
  EXPECT_EQ(s.messages[1].first, 3u);
  s.add(4, uint8_t(kStreamFirstOfMessage | kStreamEndOfStream), 0);
  EXPECT_EQ(s.ends, 1);
  EXPECT_TRUE(s.fragments.endSeen());
  EXPECT_EQ(s.messages.size(), 2u) << "the empty final fragment is no message";
  s.add(5, 0x20, 0, {5});
  EXPECT_EQ(s.messages.size(), 2u);
  EXPECT_EQ(s.ends, 1);
}

TEST(RtmfpStreamFragments, TheWindowKeepsTheNewest32768Numbers) {
  RtmfpStreamFragments fragments;
  constexpr uint64_t kLast = RtmfpStreamFragments::kKeptNumbers + 100;
  for (uint64_t n = 1; n <= kLast; ++n) ASSERT_TRUE(fragments.findOrCreate(n, 0)) << n;
  EXPECT_LE(fragments.size(), RtmfpStreamFragments::kKeptNumbers);
  EXPECT_EQ(fragments.fragments().begin()->first, kLast - RtmfpStreamFragments::kKeptNumbers + 1);
  EXPECT_EQ(fragments.nextNumber(), fragments.windowStart());
  EXPECT_FALSE(fragments.findOrCreate(50, 0));
  EXPECT_EQ(fragments.add(kLast, 0x20, 0, RtmfpBytes{1}, 0), RtmfpStreamFragments::kAdded);
  EXPECT_TRUE(fragments.have().contains(kLast));
  fragments.trimUpTo(kLast);
  EXPECT_FALSE(fragments.have().contains(kLast));
  EXPECT_EQ(fragments.size(), 0u);
}

}  // namespace
}  // namespace tuvo
