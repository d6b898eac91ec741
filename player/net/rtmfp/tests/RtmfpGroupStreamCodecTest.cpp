// The multicast stream messages: how a message is cut into fragments, the
// fragment message, the announcement (its clamps and refusals) and the
// have-map, whose bytes are checked against python's own encoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpGroupStreamCodec.h"
#include "player/net/rtmfp/tests/RtmfpTestSupport.h"

namespace tuvo {
namespace {

using rtmfptest::fromHex;
using rtmfptest::oracle;

TEST(RtmfpGroupStreamSplit, FragmentSizesFlagsAndFollowingCounts) {
  struct Case {
    const char* name;
    size_t length;
    std::vector<RtmfpStreamPiece> pieces;
  } cases[] = {
      {"empty message", 0, {{0x20, 0, 0, 0}}},
      {"one full fragment", 1024, {{0x20, 0, 0, 1024}}},
      {"just over one", 1025, {{0x30, 1, 0, 512}, {0x00, 0, 512, 513}}},
      {"three", 2050, {{0x30, 2, 0, 683}, {0x10, 1, 683, 683}, {0x00, 0, 1366, 684}}},
      // The spare bytes go to the fragments where the running remainder
      // passes the count.
      {"four, two spare bytes", 4002, {{0x30, 3, 0, 1000}, {0x10, 2, 1000, 1000}, {0x10, 1, 2000, 1001}, {0x00, 0, 3001, 1001}}},
      {"four, nearly full", 4095, {{0x30, 3, 0, 1023}, {0x10, 2, 1023, 1024}, {0x10, 1, 2047, 1024}, {0x00, 0, 3071, 1024}}},
  };
  for (const Case& c : cases) {
    auto pieces = rtmfpSplitStreamMessage(c.length);
    ASSERT_EQ(pieces.size(), c.pieces.size()) << c.name;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].flags, c.pieces[i].flags) << c.name << " " << i;
      EXPECT_EQ(pieces[i].following, c.pieces[i].following) << c.name << " " << i;
      EXPECT_EQ(pieces[i].offset, c.pieces[i].offset) << c.name << " " << i;
      EXPECT_EQ(pieces[i].size, c.pieces[i].size) << c.name << " " << i;
    }
  }
  // Every length: the pieces cover the message exactly, none is over the
  // limit, and their sizes differ by at most one byte.
  for (size_t length = 0; length <= 20 * 1024; length += 7) {
    auto pieces = rtmfpSplitStreamMessage(length);
    size_t at = 0, smallest = SIZE_MAX, largest = 0;
    for (const auto& piece : pieces) {
      ASSERT_EQ(piece.offset, at) << length;
      at += piece.size;
      smallest = std::min(smallest, piece.size);
      largest = std::max(largest, piece.size);
    }
    ASSERT_EQ(at, length);
    ASSERT_LE(largest, kStreamFragmentLimit) << length;
    ASSERT_LE(largest - smallest, 1u) << length;
    ASSERT_EQ(pieces.size(), std::max<size_t>(1, (length + 1023) / 1024)) << length;
  }
}

TEST(RtmfpGroupStreamFragment, WireFormAndRefusals) {
  RtmfpBytes data{'a', 'b', 'c'}, out;
  encodeRtmfpStreamFragment(out, kStreamFirstOfMessage, 300, 2, data);
  EXPECT_EQ(rtmfpHex(out), "30822c02616263");
  auto back = decodeRtmfpStreamFragment(out);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->flags, 0x30);
  EXPECT_EQ(back->number, 300u);
  EXPECT_EQ(back->following, 2u);
  EXPECT_EQ(RtmfpBytes(back->data.begin(), back->data.end()), data);
  // The last fragment of a message carries no following count, even when
  // the flag is passed in.
  out.clear();
  encodeRtmfpStreamFragment(out, kStreamHasFollowing | kStreamEndOfStream, 7, 0, {});
  EXPECT_EQ(rtmfpHex(out), "0107");
  back = decodeRtmfpStreamFragment(out);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->following, 0u);
  EXPECT_TRUE(back->data.empty());
  for (const char* hex : {"", "30", "3005", "2080", "2000"})
    EXPECT_FALSE(decodeRtmfpStreamFragment(fromHex(hex))) << hex;
}

TEST(RtmfpGroupStreamAnnouncement, RoundTripClampsAndRefusals) {
  RtmfpStreamAnnouncement a;
  a.metadata = RtmfpBytes{'l', 'i', 'v', 'e'};
  a.key = RtmfpBytes(32, 0x5c);
  a.push = true;
  a.windowDuration = 8000;
  a.idleTimeout = 300000;
  RtmfpBytes bytes = a.encode();
  // 0x21, metadata, key, push, window, idle, availability, fetch.
  EXPECT_EQ(rtmfpHex(bytes), "21" "05006c697665" "2101" + rtmfpHex(a.key) + "0102" "0303be40" "040492a760" "020564" "03079344");
  auto back = RtmfpStreamAnnouncement::parse(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->metadata, a.metadata);
  EXPECT_EQ(back->key, a.key);
  EXPECT_TRUE(back->push);
  EXPECT_FALSE(back->haveMapsToAll);
  EXPECT_EQ(back->windowDuration, 8000u);
  EXPECT_EQ(back->idleTimeout, 300000u);
  EXPECT_EQ(back->availabilityPeriod, 100u);
  EXPECT_EQ(back->fetchPeriod, 2500u);

  // A window of 10 ms reads as 40, an idle time-out of 600 s as 450 s;
  // an unknown option is passed over.
  RtmfpStreamAnnouncement clamped;
  clamped.key = {1};
  clamped.windowDuration = 10;
  clamped.idleTimeout = 600000;
  clamped.haveMapsToAll = true;
  RtmfpBytes withUnknown = clamped.encode();
  appendRtmfpOption(withUnknown, 9, RtmfpBytes{1, 2});
  back = RtmfpStreamAnnouncement::parse(withUnknown);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->windowDuration, 40u);
  EXPECT_EQ(back->idleTimeout, 450000u);
  EXPECT_TRUE(back->haveMapsToAll);
  EXPECT_FALSE(back->push);
  EXPECT_FALSE(back->metadata);

  struct Refused {
    const char* name;
    const char* hex;
  } refused[] = {
      {"empty", ""},
      {"not an announcement", "22020101"},
      {"no key", "21020364"},
      {"two keys", "210201aa0201bb"},
      {"an option past the end", "210501aa"},
      {"a window that is no VLU", "210201aa020380"},
  };
  for (const Refused& r : refused) EXPECT_FALSE(RtmfpStreamAnnouncement::parse(fromHex(r.hex))) << r.name;
}

std::string rangesText(const RtmfpRangeSet& set) {
  std::string out;
  set.forEach([&](RtmfpRangeSet::Range r) {
    out += (out.empty() ? "" : ",") + std::to_string(r.first) + "-" + std::to_string(r.last);
  });
  return out;
}

TEST(RtmfpGroupStreamHaveMap, BytesAsPythonWritesThemAndReadBack) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    uint64_t windowStart;
    const char* readBack;  // what the map names
  } cases[] = {
      {"the highest alone", {{5, 5}}, 0, "5-5"},
      {"a gap", {{1, 3}, {6, 9}}, 0, "1-3,6-9"},
      {"below the window start left out", {{1, 3}, {6, 9}}, 7, "7-9"},
      {"10000 and all before: 8192 bits", {{1, 10000}}, 0, "1808-10000"},
      {"far below the highest", {{2, 2}, {9000, 9000}}, 0, "9000-9000"},
  };
  for (const Case& c : cases) {
    RtmfpRangeSet have;
    std::string arguments;
    for (auto [first, last] : c.ranges) {
      have.addRange(first, last);
      arguments += " " + std::to_string(first) + "-" + std::to_string(last);
    }
    RtmfpBytes map;
    ASSERT_TRUE(encodeRtmfpHaveMap(map, have, c.windowStart)) << c.name;
    EXPECT_EQ(rtmfpHex(map), oracle("havemap " + std::to_string(c.windowStart) + arguments)) << c.name;
    auto back = decodeRtmfpHaveMap(std::span<const uint8_t>(map).subspan(1));
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(rangesText(*back), c.readBack) << c.name;
  }
  EXPECT_EQ(rtmfpHex([] {
              RtmfpBytes map;
              RtmfpRangeSet all;
              all.addRange(1, 10000);
              encodeRtmfpHaveMap(map, all, 0);
              return RtmfpBytes(map.begin(), map.begin() + 3);
            }()),
            "22ce10");
  // Nothing to say: no map.
  RtmfpBytes none;
  RtmfpRangeSet low;
  low.addRange(1, 4);
  EXPECT_FALSE(encodeRtmfpHaveMap(none, low, 5));
  EXPECT_TRUE(none.empty());
  // A highest number of 0 names nothing; bits that would name 0 are
  // ignored; an unreadable VLU refuses the map.
  EXPECT_TRUE(decodeRtmfpHaveMap(fromHex("00ff"))->empty());
  EXPECT_EQ(rangesText(*decodeRtmfpHaveMap(fromHex("03ff"))), "1-3");
  EXPECT_FALSE(decodeRtmfpHaveMap(fromHex("80")));
}

}  // namespace
}  // namespace tuvo
