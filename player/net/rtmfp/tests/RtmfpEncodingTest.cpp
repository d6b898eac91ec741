// The number, option, address and range encodings, with the byte values of
// the wire format.
#include <gtest/gtest.h>

#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpRangeSet.h"
#include "player/net/rtmfp/RtmfpSocketAddress.h"
#include "player/net/rtmfp/RtmfpVlu.h"
#include "player/net/rtmfp/tests/RtmfpTestSupport.h"

namespace tuvo {
namespace {

using rtmfptest::fromHex;
using rtmfptest::hexOf;
using rtmfptest::oracle;

// Seven bits go in each byte, high group first, and the top bit marks every byte but the last. 128
// is 1 * 128 + 0, so 81 00; 16383 is 127 * 128 + 127, so ff 7f. The largest 64-bit value takes ten
// bytes, the first carrying a single bit.
TEST(RtmfpVlu, EncodesMinimally) {
  struct Case {
    uint64_t value;
    const char* hex;
  } cases[] = {{0, "00"}, {127, "7f"}, {128, "8100"}, {16383, "ff7f"}, {16384, "818000"},
               {~uint64_t(0), "81ffffffffffffffff7f"}};
  for (const Case& c : cases) {
    uint8_t out[kRtmfpVluMaxBytes];
    size_t n = encodeRtmfpVlu(c.value, out);
    EXPECT_EQ(rtmfpHex({out, n}), c.hex) << c.value;
    uint64_t back = 0;
    EXPECT_EQ(decodeRtmfpVlu(out, out + n, &back), n);
    EXPECT_EQ(back, c.value);
  }
}

TEST(RtmfpVlu, DecodingStopsAtTheEndAndSaturates) {
  uint8_t truncated[] = {0x81};
  uint64_t value = 0;
  // 0x81 promises another byte that is not there. Zero can stand for failure because a real number
  // takes at least one byte.
  EXPECT_EQ(decodeRtmfpVlu(truncated, truncated + 1, &value), 0u);
  std::vector<uint8_t> overlong(11, 0xff);
  overlong.push_back(0x7f);
  // Twelve bytes of seven bits hold 84 bits, more than the value can. The decoder still consumes
  // all twelve, so a caller stays in step with the data, and pins the value at the maximum instead
  // of wrapping.
  EXPECT_EQ(decodeRtmfpVlu(overlong.data(), overlong.data() + overlong.size(), &value), 12u);
  EXPECT_EQ(value, ~uint64_t(0));
}

TEST(RtmfpVlu, OptionsAndTheirReader) {
  RtmfpBytes list;
  appendRtmfpOption(list, 0x0a, std::vector<uint8_t>{1, 2, 3});
  // The leading length counts the type and the value but not itself: 1 + 3 = 4.
  EXPECT_EQ(rtmfpHex(list), "040a010203");
  list.push_back(0);  // an empty option
  // The type is a variable-length number too: 0x2000 takes two bytes. An option with a type and no
  // value differs from the empty option before it, which has no type at all.
  appendRtmfpOption(list, 0x2000, std::vector<uint8_t>{});
  RtmfpOptionReader reader(list);
  RtmfpOptionReader::Option option;
  ASSERT_TRUE(reader.next(option));
  EXPECT_EQ(option.type, 0x0au);
  EXPECT_EQ(option.value.size(), 3u);
  ASSERT_TRUE(reader.next(option));
  EXPECT_TRUE(option.empty);
  ASSERT_TRUE(reader.next(option));
  EXPECT_EQ(option.type, 0x2000u);
  EXPECT_FALSE(reader.next(option));
  EXPECT_FALSE(reader.failed());

  // Length 5 claims a type and four value bytes, but only four bytes follow it. next() returns
  // false both here and at a proper end, so failed() is what tells the two apart.
  std::vector<uint8_t> overrun = {0x05, 0x0a, 1, 2, 3};
  RtmfpOptionReader bad(overrun);
  EXPECT_FALSE(bad.next(option));
  EXPECT_TRUE(bad.failed());
}

TEST(RtmfpVlu, ChecksumMatchesTheOracle) {
  // An odd last byte is added as it is, not shifted into the high half: 0x0001 + 0x00f2 = 0x00f3,
  // whose complement is 0xff0c.
  EXPECT_EQ(rtmfpChecksum(fromHex("0001f2").data(), 3), 0xff0c);
  // Empty, odd and even lengths; the long ones sum far past 16 bits, so the carries have to be
  // folded back in.
  for (size_t size : {0, 1, 2, 3, 255, 1000, 8191}) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(0xff - i * 5);
    char hex[5];
    snprintf(hex, sizeof hex, "%04x", rtmfpChecksum(data.data(), data.size()));
    EXPECT_EQ(hex, oracle("checksum " + hexOf(data))) << size;
  }
}

TEST(RtmfpSocketAddress, CompactFormAndText) {
  RtmfpSocketAddress address;
  ASSERT_TRUE(RtmfpSocketAddress::parse("192.0.2.1", 1935, address));
  address.setOrigin(2);
  uint8_t out[RtmfpSocketAddress::kMaxWireSize];
  ASSERT_EQ(address.encode(out), 7u);
  // One byte of origin (02), four of address (c0000201) and two of port, high byte first: 1935 is
  // 0x078f.
  EXPECT_EQ(rtmfpHex({out, 7}), "02c0000201078f");
  EXPECT_EQ(address.toText(), "192.0.2.1:1935");

  RtmfpSocketAddress decoded;
  // One byte short of the port is refused whole with 0.
  EXPECT_EQ(decoded.decode(out, out + 6), 0u);
  EXPECT_EQ(decoded.decode(out, out + 7), 7u);
  EXPECT_EQ(decoded, address);
  EXPECT_EQ(decoded.origin(), 2);

  RtmfpSocketAddress v6;
  ASSERT_TRUE(RtmfpSocketAddress::parse("2001:db8:0:0:1:0:0:1", 443, v6));
  // Two runs of two zero groups are equally long; the text shortens the first and spells out the
  // second.
  EXPECT_EQ(v6.toText(), "[2001:db8::1:0:0:1]:443");
  v6.setOrigin(3);
  ASSERT_EQ(v6.encode(out), 19u);
  // The top bit marks IPv6 and the low bits keep the origin: 0x80 | 3. The size is 1 + 16 + 2 =
  // 19.
  EXPECT_EQ(out[0], 0x83);
  // decoded still holds the IPv4 address from above, so decoding has to replace the family and the
  // origin as well.
  EXPECT_EQ(decoded.decode(out, out + 19), 19u);
  EXPECT_TRUE(decoded.isV6());
  EXPECT_EQ(decoded.origin(), 3);
}

TEST(RtmfpSocketAddress, UnusableTargets) {
  struct Case {
    const char* host;
    uint16_t port;
    bool unusable;
  } cases[] = {{"127.0.0.1", 1935, false}, {"0.0.0.0", 1935, true},       {"224.0.0.1", 1935, true},
               {"255.255.255.255", 9, true}, {"10.0.0.1", 0, true},       {"::", 1935, true},
               {"ff02::1", 1935, true},      {"::ffff:239.1.1.1", 5, true}, {"2001:db8::1", 5, false}};
  // Unspecified, multicast and broadcast addresses and port 0 cannot be sent to as a peer. An IPv4
  // address mapped into IPv6 is judged by the IPv4 address inside it. Parsing accepts them all;
  // whether a target is usable is a separate question.
  for (const Case& c : cases) {
    RtmfpSocketAddress address;
    ASSERT_TRUE(RtmfpSocketAddress::parse(c.host, c.port, address)) << c.host;
    EXPECT_EQ(address.isUnusableTarget(), c.unusable) << c.host;
  }
}

TEST(RtmfpRangeSet, MergesAndDrops) {
  RtmfpRangeSet set;
  // 5 and 7 start apart and 6 joins them into 5-7; 11 extends 10; 3 stands alone until 4 bridges
  // it to 5-7, giving 3-7.
  for (uint64_t n : {5, 7, 6, 10, 3, 11, 4}) set.add(n);
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  set.forEach([&](RtmfpRangeSet::Range r) { ranges.emplace_back(r.first, r.last); });
  EXPECT_EQ(ranges, (std::vector<std::pair<uint64_t, uint64_t>>{{3, 7}, {10, 11}}));
  EXPECT_TRUE(set.contains(6));
  EXPECT_FALSE(set.contains(8));
  // 8-9 fills the gap exactly, touching both neighbours, so three pieces become 3-11.
  set.addRange(8, 9);
  EXPECT_EQ(set.rangeCount(), 1u);
  // The bound is included and may fall inside a range: 3-11 loses 3 to 5 and keeps 6-11.
  set.removeUpTo(5);
  EXPECT_EQ(set.lowest().first, 6u);
  EXPECT_EQ(set.lowest().last, 11u);
  // The range ends at the largest value, where a neighbour test written as last + 1 would wrap to
  // 0.
  set.addRange(0, ~uint64_t(0));
  EXPECT_EQ(set.rangeCount(), 1u);
}

// Counts of each number over the sets added, labelled onto another set:
// pieces cut where either set changes, never merged.
TEST(RtmfpCountedRangeSet, CountsAndLabels) {
  using Piece = RtmfpCountedRangeSet::CountedRange;
  constexpr uint64_t kMax = ~uint64_t(0);
  // counted is what the added ranges alone should give, as low, high, count; labels is the same
  // count cut to the labelled set, with count 0 for labelled numbers that were never added.
  struct Case {
    std::vector<std::pair<uint64_t, uint64_t>> added;
    std::vector<std::pair<uint64_t, uint64_t>> labelled;
    std::vector<Piece> counted, labels;
  } cases[] = {
      {{{1, 10}, {5, 15}}, {{0, 20}}, {{1, 4, 1}, {5, 10, 2}, {11, 15, 1}},
       {{0, 0, 0}, {1, 4, 1}, {5, 10, 2}, {11, 15, 1}, {16, 20, 0}}},
      {{{1, 10}, {1, 10}}, {{0, 2}, {4, 12}}, {{1, 10, 2}}, {{0, 0, 0}, {1, 2, 2}, {4, 10, 2}, {11, 12, 0}}},
      {{{0, 20}, {0, 20}, {0, 20}}, {{1, 5}, {8, 10}}, {{0, 20, 3}}, {{1, 5, 3}, {8, 10, 3}}},
      // Equal counts side by side stay apart; a range ending at the top.
      {{{1, 3}, {4, 6}, {kMax - 1, kMax}, {kMax, kMax}}, {{2, 5}, {kMax - 2, kMax}},
       {{1, 3, 1}, {4, 6, 1}, {kMax - 1, kMax - 1, 1}, {kMax, kMax, 2}},
       {{2, 3, 1}, {4, 5, 1}, {kMax - 2, kMax - 2, 0}, {kMax - 1, kMax - 1, 1}, {kMax, kMax, 2}}},
      // Added out of order, over and across earlier ranges.
      {{{10, 12}, {1, 2}, {0, 30}, {11, 11}}, {{11, 11}},
       {{0, 0, 1}, {1, 2, 2}, {3, 9, 1}, {10, 10, 2}, {11, 11, 3}, {12, 12, 2}, {13, 30, 1}}, {{11, 11, 3}}},
  };
  for (const Case& c : cases) {
    RtmfpCountedRangeSet counts;
    for (auto [low, high] : c.added) counts.add(low, high);
    counts.add(5, 4);  // high below low: nothing
    EXPECT_EQ(counts.ranges(), c.counted);
    RtmfpRangeSet set;
    for (auto [low, high] : c.labelled) set.addRange(low, high);
    EXPECT_EQ(counts.countsFor(set), c.labels);
  }
  RtmfpRangeSet have;
  have.addRange(1, 10);
  RtmfpCountedRangeSet counts;
  // Each call counts every number of the set once more, so adding the same set twice gives 2.
  counts.addAll(have);
  counts.addAll(have);
  EXPECT_EQ(counts.ranges(), (std::vector<Piece>{{1, 10, 2}}));
  EXPECT_TRUE(counts.countsFor(RtmfpRangeSet()).empty());
}

TEST(RtmfpCertificate, CanonicalPartAndGroups) {
  // Only an empty option: canonical length 0, the peer id is SHA-256 of
  // nothing.
  RtmfpCertificate empty;
  ASSERT_TRUE(empty.parse(std::vector<uint8_t>{0}));
  EXPECT_EQ(empty.canonical().size(), 0u);
  EXPECT_EQ(rtmfpHex(empty.peerId()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  RtmfpBytes odd;
  appendRtmfpOption(odd, 0x1d, std::vector<uint8_t>{7, 1, 2, 3});
  RtmfpCertificate seven;
  ASSERT_TRUE(seven.parse(odd));
  // The first value byte is the group and the rest the key, so this option speaks for group 7 and
  // none of those asked for.
  for (int group : {2, 5, 14}) EXPECT_FALSE(seven.supportsGroup(group));

  RtmfpBytes staticKey;
  appendRtmfpOption(staticKey, 0x1d, std::vector<uint8_t>{2, 9, 9});
  size_t canonical = staticKey.size();
  // The empty option ends the canonical part, so the size is taken before it is added. The key for
  // group 14 comes after it and must not count as supported.
  staticKey.push_back(0);
  appendRtmfpOption(staticKey, 0x1d, std::vector<uint8_t>{14, 8, 8});
  RtmfpCertificate withKey;
  ASSERT_TRUE(withKey.parse(staticKey));
  EXPECT_EQ(withKey.canonical().size(), canonical);
  EXPECT_TRUE(withKey.supportsGroup(2));
  EXPECT_FALSE(withKey.supportsGroup(14));
  EXPECT_EQ(rtmfpHex(withKey.staticKeyFor(2)), "0909");
}

TEST(RtmfpCertificate, DiscriminatorMatching) {
  RtmfpBytes bytes;
  appendRtmfpOption(bytes, 0x0a, {});
  std::string host = "example.test";
  appendRtmfpOption(bytes, 0x00, {reinterpret_cast<const uint8_t*>(host.data()), host.size()});
  RtmfpCertificate certificate;
  ASSERT_TRUE(certificate.parse(bytes));

  RtmfpEndpointDiscriminator byId;
  byId.peerId = certificate.peerId();
  EXPECT_TRUE(RtmfpEndpointDiscriminator::matches(byId.encode(), certificate));
  // 0x21 is the length 33, one type byte (0f) and the 32 bytes of the SHA-256 peer id.
  EXPECT_EQ(rtmfpHex(rtmfpPeerIdDiscriminator(certificate)).substr(0, 4), "210f");
  RtmfpEndpointDiscriminator otherId;
  // 64 hex digits make the 32 bytes, in either case. 63 digits fail, and so do 64 characters when
  // one is not a digit.
  ASSERT_TRUE(otherId.setPeerIdFromHex(std::string(64, 'A')));
  EXPECT_FALSE(RtmfpEndpointDiscriminator::matches(otherId.encode(), certificate));
  EXPECT_FALSE(otherId.setPeerIdFromHex(std::string(63, 'a')));
  EXPECT_FALSE(otherId.setPeerIdFromHex(std::string(63, 'a') + "g"));

  RtmfpEndpointDiscriminator ancillary;
  // Set but empty still counts as present, so the encoded discriminator is not the empty one,
  // which matches nothing.
  ancillary.ancillaryData = RtmfpBytes{};
  EXPECT_TRUE(RtmfpEndpointDiscriminator::matches(ancillary.encode(), certificate));
  RtmfpEndpointDiscriminator hostname;
  hostname.requiredHostname = "other.test";
  EXPECT_FALSE(RtmfpEndpointDiscriminator::matches(hostname.encode(), certificate));
  hostname.requiredHostname = host;
  EXPECT_TRUE(RtmfpEndpointDiscriminator::matches(hostname.encode(), certificate));
  EXPECT_FALSE(RtmfpEndpointDiscriminator::matches({}, certificate));
}

}  // namespace
}  // namespace tuvo
