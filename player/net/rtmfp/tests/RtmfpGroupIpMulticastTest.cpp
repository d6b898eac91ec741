// The IP multicast side of a group on the virtual clock, with a stand-in
// for the host's multicast sockets: the sealed datagrams against the python
// oracle (AES-CBC and HMAC-SHA-256 of the cryptography package and hashlib),
// their length and tag rules, the announcement schedule, what an
// announcement heard does, and that a source-specific join only listens.
#include <gtest/gtest.h>

#include <algorithm>

#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupIpMulticast.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpGroupStreamCodec.h"
#include "player/net/rtmfp/RtmfpMulticastStreamEnds.h"
#include "player/net/rtmfp/tests/RtmfpGroupMembers.h"
#include "player/net/rtmfp/tests/RtmfpLoopback.h"
#include "player/net/rtmfp/tests/RtmfpTestSupport.h"

namespace tuvo {
namespace {

using rtmfptest::bytesOfText;
using rtmfptest::hexOf;
using rtmfptest::LoopbackEndpoint;
using rtmfptest::LoopbackNet;
using rtmfptest::oracle;

// What the group asked of the host's multicast sockets.
struct StandInMulticastHost : RtmfpMulticastHost {
  struct Join {
    RtmfpSocketAddress group;
    std::optional<RtmfpSocketAddress> source;
    Receiver receiver;
    bool open = true;
  };
  std::vector<Join> joins;
  std::vector<std::pair<RtmfpBytes, RtmfpSocketAddress>> sent;
  int openMulticastSocket(const RtmfpSocketAddress& group, const std::optional<RtmfpSocketAddress>& source,
                          Receiver receiver) override {
    joins.push_back({group, source, std::move(receiver)});
    return int(joins.size()) + 3;
  }
  void closeMulticastSocket(int id) override { joins.at(size_t(id - 4)).open = false; }
  void sendMulticast(std::span<const uint8_t> datagram, const RtmfpSocketAddress& group) override {
    sent.emplace_back(RtmfpBytes(datagram.begin(), datagram.end()), group);
  }
};

// Routing and member updates; after the canonical portion, 239.255.77.1:30000
// (any source) and 239.255.77.2:30001 from 10.0.0.7.
const std::string kIpMulticastSpecifier = "G:0100011b00070aefff4d017530" "0b0aefff4d027531" "0a000007";
const std::string kIpMulticastCanonical = "G:0100011b";

RtmfpBytes announcementOf(const RtmfpDigest& peerId, bool query) {
  RtmfpBytes content;
  appendRtmfpOption(content, GroupIpMulticast::kMemberAnnouncement, peerId);
  if (query) appendRtmfpOption(content, GroupIpMulticast::kQuery, {});
  return content;
}

RtmfpDigest peerIdOf(int n) { return rtmfpSha256(bytesOfText("member " + std::to_string(n))); }

RtmfpBytes discriminatorOf(const RtmfpDigest& peerId) {
  RtmfpEndpointDiscriminator discriminator;
  discriminator.peerId = peerId;
  return discriminator.encode();
}

RtmfpSocketAddress address(const char* text, uint16_t port) {
  RtmfpSocketAddress out;
  EXPECT_TRUE(RtmfpSocketAddress::parse(text, port, out));
  return out;
}

struct IpMulticastRig {
  LoopbackNet net;
  LoopbackEndpoint endpoint{net};
  StandInMulticastHost host;
  RtmfpGroupSpecifier specifier;
  // Plays every stream announced to the group.
  rtmfptest::Member listener;
  std::shared_ptr<RtmfpGroup> group;
  std::unique_ptr<GroupIpMulticast> member;

  explicit IpMulticastRig(const std::string& text = kIpMulticastSpecifier)
      : specifier(*RtmfpGroupSpecifier::parseGroupSpecifier(text)) {
    group = endpoint.instance->groupManager()->joinGroup(specifier.groupKey(),
                                                           bytesOfText(specifier.canonicalText), &listener);
    member = std::make_unique<GroupIpMulticast>(*group, host, specifier, std::nullopt);
  }
  ~IpMulticastRig() {
    member.reset();
    group->teardown();
  }
  // The contents of the announcements sent so far, read with the group's
  // keys (the stand-in sent each to every address that was sent to).
  std::vector<RtmfpBytes> contents() {
    std::vector<RtmfpBytes> out;
    for (auto& [datagram, to] : host.sent) {
      auto plain = GroupIpMulticast::unseal(specifier, datagram);
      EXPECT_TRUE(plain);
      if (plain) out.push_back(*plain);
    }
    return out;
  }
  void hear(const RtmfpBytes& content, const RtmfpSocketAddress& from) {
    RtmfpBytes datagram = GroupIpMulticast::seal(specifier, content);
    host.joins.at(0).receiver(datagram, from);
  }
};

TEST(GroupIpMulticast, SealedDatagramsMatchTheOracleAndTheirLimits) {
  auto specifier = *RtmfpGroupSpecifier::parseGroupSpecifier(kIpMulticastSpecifier);
  ASSERT_EQ(specifier.canonicalText, kIpMulticastCanonical);
  for (size_t size : {0u, 1u, 15u, 16u, 35u, 8176u}) {
    SCOPED_TRACE(size);
    RtmfpBytes content(size);
    for (size_t i = 0; i < size; ++i) content[i] = uint8_t(i * 13 + 1);
    RtmfpBytes sealed = GroupIpMulticast::seal(specifier, content);
    EXPECT_EQ(hexOf(sealed), oracle("seal " + hexOf(bytesOfText(kIpMulticastCanonical)) + " " + (size ? hexOf(content) : "-")));
    auto opened = GroupIpMulticast::unseal(specifier, sealed);
    ASSERT_TRUE(opened);
    RtmfpBytes padded = content;
    padded.resize((size + 15) / 16 * 16, 0);
    EXPECT_EQ(*opened, padded);
    // Any changed byte fails the tag.
    if (!sealed.empty()) {
      RtmfpBytes forged = sealed;
      forged[forged.size() / 2] ^= 0x40;
      EXPECT_FALSE(GroupIpMulticast::unseal(specifier, forged));
    }
  }
  // Sealed under another group's keys: refused.
  auto other = *RtmfpGroupSpecifier::parseGroupSpecifier("G:0101011b");
  EXPECT_FALSE(GroupIpMulticast::unseal(other, GroupIpMulticast::seal(specifier, RtmfpBytes{1, 2, 3})));
  // Lengths: 8 (no ciphertext) up to 8184; not 8200, not a broken block.
  struct Length {
    size_t size;
    bool accepted;
  } lengths[] = {{8, true}, {24, true}, {8184, true}, {8200, false}, {7, false}, {30, false}, {0, false}};
  for (auto [size, accepted] : lengths) {
    SCOPED_TRACE(size);
    RtmfpBytes datagram = size >= 8 ? GroupIpMulticast::seal(specifier, RtmfpBytes(size - 8, 0x11)) : RtmfpBytes(size);
    if (datagram.size() != size) datagram.resize(size);  // the broken lengths
    EXPECT_EQ(GroupIpMulticast::unseal(specifier, datagram).has_value(), accepted);
  }
}

TEST(GroupIpMulticast, AnnouncesTwiceWithAQueryThenEveryHalfMinute) {
  IpMulticastRig rig;
  uint64_t start = rig.net.clock;
  rig.member->addMulticastAddresses(rig.specifier.multicastAddresses);
  ASSERT_EQ(rig.host.joins.size(), 2u);
  EXPECT_EQ(rig.host.joins[0].group.toText(), "239.255.77.1:30000");
  EXPECT_FALSE(rig.host.joins[0].source);
  EXPECT_EQ(rig.host.joins[1].group.toText(), "239.255.77.2:30001");
  ASSERT_TRUE(rig.host.joins[1].source);
  EXPECT_EQ(rig.host.joins[1].source->toText(), "10.0.0.7:0");
  uint64_t first = rig.member->nextAnnouncementAt();
  EXPECT_GE(first, start + 20);
  EXPECT_LT(first, start + 80);
  // The same addresses again add nothing.
  rig.member->addMulticastAddresses(rig.specifier.multicastAddresses);
  EXPECT_EQ(rig.host.joins.size(), 2u);

  RtmfpDigest own = rig.endpoint.instance->crypto().ownPeerId();
  std::vector<uint64_t> times;
  for (int i = 0; i < 3; ++i) {
    size_t before = rig.host.sent.size();
    ASSERT_TRUE(rig.net.runUntil([&] { return rig.host.sent.size() > before; }, 40000));
    times.push_back(rig.net.clock);
  }
  // Only the any-source address is sent to.
  for (auto& [datagram, to] : rig.host.sent) EXPECT_EQ(to.toText(), "239.255.77.1:30000");
  auto contents = rig.contents();
  ASSERT_EQ(contents.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    RtmfpBytes expected = announcementOf(own, i < 2);
    expected.resize((expected.size() + 15) / 16 * 16, 0);
    EXPECT_EQ(contents[size_t(i)], expected) << i;
  }
  EXPECT_EQ(times[0], first);
  EXPECT_EQ(times[1] - times[0], 1000u);
  EXPECT_GE(times[2] - times[1], 25000u);
  EXPECT_LT(times[2] - times[1], 30000u);
}

TEST(GroupIpMulticast, AnnouncementsHeardAddMembersAndMoveOurs) {
  IpMulticastRig rig;
  rig.member->addMulticastAddresses(rig.specifier.multicastAddresses);
  // Past the two query rounds.
  ASSERT_TRUE(rig.net.runUntil([&] { return rig.host.sent.size() == 2; }, 5000));
  rig.net.advance(10);
  ASSERT_EQ(rig.member->pendingQueryRounds(), 0u);

  // Our own announcement (looped back): no member, no announcer.
  size_t records = rig.group->recordCount();
  rig.hear(announcementOf(rig.endpoint.instance->crypto().ownPeerId(), true), address("127.0.0.1", 40000));
  EXPECT_EQ(rig.member->announcersAdded(), 0u);
  EXPECT_EQ(rig.group->recordCount(), records);
  // ... and its query does not bring ours forward.
  EXPECT_GE(rig.member->nextAnnouncementAt() - rig.net.clock, 20000u);

  // Eleven members announce themselves: the first ten are linked, the
  // eleventh only remembered; each pushes our announcement to 15-30 s.
  for (int n = 1; n <= 11; ++n) {
    rig.hear(announcementOf(peerIdOf(n), false), address("127.0.0.1", uint16_t(40000 + n)));
    uint64_t next = rig.member->nextAnnouncementAt() - rig.net.clock;
    EXPECT_GE(next, 15000u) << n;
    EXPECT_LT(next, 30000u) << n;
  }
  EXPECT_EQ(rig.member->announcersAdded(), 10u);
  for (int n = 1; n <= 11; ++n) {
    auto* record = rig.group->findRecord(discriminatorOf(peerIdOf(n)), RtmfpMissing::Skip);
    ASSERT_TRUE(record) << n;
    EXPECT_EQ(record->addresses.count(address("127.0.0.1", uint16_t(40000 + n))), 1u) << n;
    EXPECT_EQ((record->flags & GroupPeerRecord::kHintOnly) != 0, n == 11) << n;
  }
  // One heard again is no new announcer.
  rig.hear(announcementOf(peerIdOf(3), false), address("127.0.0.1", 40003));
  EXPECT_EQ(rig.member->announcersAdded(), 10u);

  // A query from another member brings ours to 125-499 ms; the next five
  // announcements heard leave it there.
  rig.hear(announcementOf(peerIdOf(12), true), address("127.0.0.1", 40012));
  uint64_t answer = rig.member->nextAnnouncementAt() - rig.net.clock;
  EXPECT_GE(answer, 125u);
  EXPECT_LT(answer, 500u);
  for (int n = 13; n < 18; ++n) rig.hear(announcementOf(peerIdOf(n), false), address("127.0.0.1", uint16_t(40000 + n)));
  EXPECT_EQ(rig.member->nextAnnouncementAt() - rig.net.clock, answer);
  rig.hear(announcementOf(peerIdOf(18), false), address("127.0.0.1", 40018));
  EXPECT_GE(rig.member->nextAnnouncementAt() - rig.net.clock, 15000u);

  // Content sealed for another group is dropped whole.
  auto other = *RtmfpGroupSpecifier::parseGroupSpecifier("G:0101011b");
  rig.host.joins[0].receiver(GroupIpMulticast::seal(other, announcementOf(peerIdOf(30), false)),
                             address("127.0.0.1", 40030));
  EXPECT_FALSE(rig.group->findRecord(discriminatorOf(peerIdOf(30)), RtmfpMissing::Skip));

  // Closed: the addresses are left and datagrams ignored.
  auto receiver = rig.host.joins[0].receiver;
  rig.member->close();
  EXPECT_FALSE(rig.host.joins[0].open);
  EXPECT_FALSE(rig.host.joins[1].open);
  receiver(GroupIpMulticast::seal(rig.specifier, announcementOf(peerIdOf(31), false)), address("127.0.0.1", 40031));
  EXPECT_FALSE(rig.group->findRecord(discriminatorOf(peerIdOf(31)), RtmfpMissing::Skip));
}

TEST(GroupIpMulticast, SourcesAnnouncedAndFedThroughMulticast) {
  // Multicast enabled (0x01) beside member updates.
  IpMulticastRig rig("G:0101011b00070aefff4d017530");
  rig.member->addMulticastAddresses(rig.specifier.multicastAddresses);
  RtmfpStreamAnnouncement announcement;
  announcement.key = bytesOfText("a stream key");
  RtmfpBytes content;
  appendRtmfpOption(content, GroupIpMulticast::kSourceAnnouncement, announcement.encode());
  rig.hear(content, address("127.0.0.1", 40001));
  ASSERT_TRUE(rig.group->findStream(announcement.key));
  ASSERT_EQ(rig.listener.streams.size(), 1u);

  // Two messages of one fragment each for that source, in one datagram; a
  // message for a source the group does not know is dropped.
  RtmfpBytes fragments;
  appendRtmfpOption(fragments, GroupIpMulticast::kSourceKey, announcement.key);
  uint64_t bytes = 0;
  for (uint64_t number : {1u, 2u}) {
    RtmfpBytes fragment;
    encodeRtmfpStreamFragment(fragment, kStreamFirstOfMessage, number, 0, bytesOfText("message " + std::to_string(number)));
    appendRtmfpOption(fragments, GroupIpMulticast::kSourceMessage, fragment);
    bytes += fragment.size();
  }
  rig.hear(fragments, address("127.0.0.1", 40001));
  rig.net.advance(100);
  EXPECT_EQ(rig.listener.streamMessages, (std::vector<RtmfpBytes>{bytesOfText("message 1"), bytesOfText("message 2")}));
  const auto* counters = rig.member->countersOf(announcement.key);
  ASSERT_TRUE(counters);
  EXPECT_EQ(counters->messages, 2u);
  EXPECT_EQ(counters->bytes, bytes);
  RtmfpBytes stray;
  appendRtmfpOption(stray, GroupIpMulticast::kSourceKey, bytesOfText("another key"));
  appendRtmfpOption(stray, GroupIpMulticast::kSourceMessage, RtmfpBytes{kStreamFirstOfMessage, 3, 'x'});
  rig.hear(stray, address("127.0.0.1", 40001));
  EXPECT_FALSE(rig.member->countersOf(bytesOfText("another key")));

  // Without multicast in the specifier, source announcements are ignored.
  IpMulticastRig plain;
  plain.member->addMulticastAddresses(plain.specifier.multicastAddresses);
  plain.hear(content, address("127.0.0.1", 40001));
  EXPECT_FALSE(plain.group->findStream(announcement.key));
}

}  // namespace
}  // namespace tuvo
