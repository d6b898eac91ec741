// Group specifiers, group ids and ring numbers: the classification and
// parse of "G:" texts, the ids derived from their canonical part (against
// python's hashlib), authorizations, and 256-bit ring arithmetic.
#include <gtest/gtest.h>

#include "player/net/rtmfp/RtmfpGroupSpecifier.h"
#include "player/net/rtmfp/RtmfpUInt256.h"
#include "player/net/rtmfp/tests/RtmfpTestSupport.h"

namespace tuvo {
namespace {

using rtmfptest::fromHex;
using rtmfptest::hexOf;
using rtmfptest::oracle;

// Hashes are taken over the characters of the specifier, not the bytes its digits stand for, so
// the text itself is turned to hex for the oracle: "G:" becomes "473a".
std::string hexOfText(const std::string& text) {
  return hexOf({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// 0 means refused: an odd digit count, a non-hex digit, a small g, or a length that runs past the
// end ("05"). 2 needs option type 0d before any zero length byte: "010d" gives 2, but in "00010d"
// the leading 00 comes first and the answer is 1.
TEST(RtmfpGroupSpecifier, Classification) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"G:", 1},       {"G:010d", 2},   {"G:00010d", 1}, {"G:0", 0},       {"G:zz", 0},
               {"g:010d", 0},   {"G:0100", 1},   {"G:05", 0},     {"", 0},          {"G:020d00", 2}};
  for (const Case& c : cases) EXPECT_EQ(rtmfpGroupIdFromSpecifier(c.text), c.expected) << c.text;
}

TEST(RtmfpGroupSpecifier, CanonicalTextAndIdsMatchHashlib) {
  struct Case {
    const char* text;
    // The canonical text stops before the first zero length byte. In the last case 0101 is kept,
    // while 00 and the 11-byte option behind it are dropped.
    const char* canonical;
  } cases[] = {
      {"G:", "G:"},
      {"G:0101010300", "G:01010103"},
      {"G:0101040e0a0b0c", "G:0101040e0a0b0c"},
      {"G:0101000b0a01020304050607080910", "G:0101"},
  };
  for (const Case& c : cases) {
    auto parsed = RtmfpGroupSpecifier::parseGroupSpecifier(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->canonicalText, c.canonical);
    std::string first = oracle("sha256 " + hexOfText(c.canonical));
    EXPECT_EQ(rtmfpHex(parsed->firstDigest()), first) << c.text;
    EXPECT_EQ(parsed->groupKey(), first) << "version 1: the first digest";
    // 32 hex digits, so the cipher key is the first 16 bytes of the digest.
    EXPECT_EQ(rtmfpHex(parsed->multicastCipherKey()), first.substr(0, 32));
  }
  // Version 2 hashes once more; version 3 is refused.
  auto v2 = RtmfpGroupSpecifier::parseGroupSpecifier("G:037f0201");
  ASSERT_TRUE(v2);
  // Option 7f carries the version at the start of its value: 03 7f 02 01 reads as version 2, and
  // the 01 after it does not change that.
  EXPECT_EQ(v2->version, 2u);
  // The second hash runs over the 32 raw digest bytes, not over their hex text.
  EXPECT_EQ(v2->groupKey(), oracle("sha256 " + rtmfpHex(v2->firstDigest())));
  EXPECT_FALSE(RtmfpGroupSpecifier::parseGroupSpecifier("G:027f03"));
  // Upper-case digits are another canonical text, hence another group.
  auto upper = RtmfpGroupSpecifier::parseGroupSpecifier("G:010E");
  auto lower = RtmfpGroupSpecifier::parseGroupSpecifier("G:010e");
  ASSERT_TRUE(upper && lower);
  EXPECT_NE(upper->groupKey(), lower->groupKey());
}

TEST(RtmfpGroupSpecifier, OptionsAndMulticastAddresses) {
  // Six one-byte options set the six flags. Then 00 ends the canonical part, and 07 0a ef010203
  // fc00 gives an address and port, fc00 being 64512. Options behind the 00 are thus still read,
  // though they do not affect the group id.
  auto parsed = RtmfpGroupSpecifier::parseGroupSpecifier("G:0100010101020103011b010c00070aef010203fc00");
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->routing && parsed->multicast && parsed->objectReplication && parsed->posting);
  EXPECT_TRUE(parsed->memberUpdates && parsed->serverChannel);
  ASSERT_EQ(parsed->multicastAddresses.size(), 1u);
  EXPECT_EQ(parsed->multicastAddresses[0].address.toText(), "239.1.2.3:64512");
  EXPECT_FALSE(parsed->multicastAddresses[0].source);

  RtmfpMulticastAddress item;
  EXPECT_FALSE(rtmfpParseMulticastAddress(fromHex("ef01020303ff"), item));  // port 1023
  EXPECT_TRUE(rtmfpParseMulticastAddress(fromHex("ef0102030400"), item));   // port 1024
  // Four more bytes after the port are the source address. It has no port of its own, hence the
  // ":0" below.
  EXPECT_TRUE(rtmfpParseMulticastAddress(fromHex("ef0102030400c0000201"), item));
  ASSERT_TRUE(item.source);
  EXPECT_EQ(item.source->toText(), "192.0.2.1:0");
  EXPECT_FALSE(rtmfpParseMulticastAddress(fromHex("ef01020304"), item));
  EXPECT_TRUE(rtmfpParseMulticastAddress(fromHex("ff0e00000000000000000000000000010400"), item));
  EXPECT_TRUE(item.address.isV6());
  // A multicast record with a low port fails the whole parse.
  EXPECT_FALSE(RtmfpGroupSpecifier::parseGroupSpecifier("G:070aef01020303ff"));
}

TEST(RtmfpGroupSpecifier, Authorizations) {
  std::string password = "secret";
  RtmfpBytes salt = {1, 2, 3};
  // The salt goes before the password in the hashed bytes, and the option value is the salt
  // followed by the digest, here 3 + 32 bytes.
  RtmfpBytes salted = salt;
  salted.insert(salted.end(), password.begin(), password.end());
  RtmfpDigest digest = rtmfpSha256(salted);
  EXPECT_EQ(rtmfpHex(digest), oracle("sha256 " + hexOf(salted)));
  RtmfpBytes value = salt;
  value.insert(value.end(), digest.begin(), digest.end());
  RtmfpBytes options;
  appendRtmfpOption(options, 0x01, {});
  appendRtmfpOption(options, 0x05, value);
  std::string text = "G:" + rtmfpHex(options);
  auto without = RtmfpGroupSpecifier::parseGroupSpecifier(text);
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->mayPublish());
  // The zero byte ends the canonical part, so the password added behind it opens publishing but
  // leaves the group key as it was. Without it the holder of the password would land in a
  // different group.
  options.push_back(0);
  appendRtmfpOption(options, 0x15, {reinterpret_cast<const uint8_t*>(password.data()), password.size()});
  auto with = RtmfpGroupSpecifier::parseGroupSpecifier("G:" + rtmfpHex(options));
  ASSERT_TRUE(with);
  EXPECT_TRUE(with->mayPublish());
  EXPECT_EQ(with->groupKey(), without->groupKey());
  // Multicast on without a password: publishing is open; multicast off:
  // nobody publishes.
  EXPECT_TRUE(RtmfpGroupSpecifier::parseGroupSpecifier("G:0101")->mayPublish());
  EXPECT_FALSE(RtmfpGroupSpecifier::parseGroupSpecifier("G:0103")->mayPublish());
  // Posting has its own option, 03, and stays open here although publishing is not.
  EXPECT_TRUE(RtmfpGroupSpecifier::parseGroupSpecifier("G:0103")->mayPost());
  // A digest needs 32 bytes.
  EXPECT_FALSE(RtmfpGroupSpecifier::parseGroupSpecifier("G:0305aabb"));
}

TEST(RtmfpUInt256, RingArithmetic) {
  RtmfpUInt256 zero, one = RtmfpUInt256::one(), max = RtmfpUInt256::max(), half = RtmfpUInt256::half();
  EXPECT_TRUE((max + one).isZero());
  EXPECT_EQ(zero - one, max);
  EXPECT_EQ(RtmfpUInt256::ringDistance(zero, max), one);
  EXPECT_EQ(RtmfpUInt256::ringDistance(max, zero), one);
  // Opposite points are 2^255 apart both ways round, the largest distance there is.
  EXPECT_EQ(RtmfpUInt256::ringDistance(zero, half), half);
  RtmfpUInt256 ten = RtmfpUInt256::fromFraction(0) - RtmfpUInt256::one();  // 2^256 - 1
  RtmfpUInt256 from = zero;
  for (int i = 0; i < 10; ++i) from = from - one;  // 2^256 - 10
  RtmfpUInt256 five;
  for (int i = 0; i < 5; ++i) five = five + one;
  // Counting up from 2^256 - 10, ten is 9 steps on and five is 15, past the wrap at zero. The
  // distances differ, so just one order of the two arguments may hold.
  EXPECT_TRUE(RtmfpUInt256::noFartherClockwise(from, five, ten));
  EXPECT_FALSE(RtmfpUInt256::noFartherClockwise(from, ten, five));
  EXPECT_DOUBLE_EQ(half.toFraction(), 0.5);
  EXPECT_EQ(RtmfpUInt256::fromFraction(0.5), half);
  // 1.0 would be 2^256, which does not fit; it is held at the maximum instead of wrapping to zero.
  EXPECT_EQ(RtmfpUInt256::fromFraction(1.0), max);
  std::array<uint8_t, 32> bytes{};
  // Byte 31 is the lowest: the byte form is big-endian.
  bytes[31] = 1;
  EXPECT_EQ(RtmfpUInt256::fromBytes(bytes), one);
  EXPECT_EQ(half.halved().toBytes()[0], 0x40);
  // 2^255 + 2^254 sets the top two bits, 0xc0 in the first byte.
  EXPECT_EQ((half + half.halved()).toBytes()[0], 0xc0);
}

TEST(RtmfpUInt256, ParkMillerSequence) {
  // The minimal standard generator from state 1: 16807, 282475249, ... and
  // 1043618065 as the 10000th value.
  ParkMillerGenerator generator(1);
  EXPECT_EQ(generator.next(), 16807u);
  EXPECT_EQ(generator.next(), 282475249u);
  // The first value that needs the modulus: 16807 squared is still below 2^31 - 1, its cube is
  // not.
  EXPECT_EQ(generator.next(), 1622650073u);
  // A fresh generator, since the first has already moved three steps and the 10000th value is
  // counted from state 1.
  ParkMillerGenerator again(1);
  uint64_t value = 0;
  for (int i = 0; i < 10000; ++i) value = again.next();
  EXPECT_EQ(value, 1043618065u);
}

}  // namespace
}  // namespace tuvo
