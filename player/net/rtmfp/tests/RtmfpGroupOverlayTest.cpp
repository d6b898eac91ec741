// Peer groups over real UDP on loopback: members built on the library join
// one group through an introducer (an endpoint that forwards hellos for its
// peers, as a server does), link to each other, keep the ring in order,
// route messages to the member nearest an address (checked against python's
// big integers over the members' digests), flood posts exactly once, heal
// when a member leaves, and replicate numbered objects to a late joiner by
// each fetching strategy.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpGroupNeighbor.h"
#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"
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

using rtmfptest::kGroupId;
using rtmfptest::Member;

class GroupOverlay : public rtmfptest::GroupMembers {};

TEST_F(GroupOverlay, MembersJoinThroughTheIntroducerAndKeepTheRingInOrder) {
  constexpr size_t kMembers = 8;
  for (size_t i = 0; i < kMembers; ++i) addMember();
  for (size_t i = 1; i < kMembers; ++i) join(*members[i]);
  ASSERT_TRUE(net.runUntil([&] { return meshed(); }, 120000));
  expectRingOrder();
  for (auto& member : members) {
    EXPECT_EQ(member->connected, int(kMembers - 1)) << member->index;
    EXPECT_EQ(member->disconnected, 0);
    // The size estimate from the ring spacing is a rough figure.
    EXPECT_GT(member->group->estimatedMemberCount(), 2.0);
  }
}

TEST_F(GroupOverlay, PostsReachEveryMemberOnceAndAMemberLeaving) {
  constexpr size_t kMembers = 8;
  for (size_t i = 0; i < kMembers; ++i) addMember();
  for (size_t i = 1; i < kMembers; ++i) join(*members[i], i - 1);
  ASSERT_TRUE(net.runUntil([&] { return meshed(); }, 120000));

  // A short post travels whole, a long one by announcement and fetch.
  RtmfpBytes shortPost = bytesOfText("hello group");
  RtmfpBytes longPost(3000);
  for (size_t i = 0; i < longPost.size(); ++i) longPost[i] = uint8_t(i * 7);
  ASSERT_TRUE(members[3]->group->post(shortPost));
  ASSERT_TRUE(members[3]->group->post(longPost));
  auto everyoneHas = [&](const RtmfpBytes& post, Member* except) {
    for (auto* member : live())
      if (member != except && member->posts[post] == 0) return false;
    return true;
  };
  ASSERT_TRUE(net.runUntil([&] { return everyoneHas(shortPost, members[3].get()) && everyoneHas(longPost, members[3].get()); },
                           60000));
  // Duplicates from other neighbors arrive later; give them time.
  net.advance(5000);
  for (auto& member : members) {
    EXPECT_EQ(member->posts[shortPost], member->index == 3 ? 0 : 1) << member->index;
    EXPECT_EQ(member->posts[longPost], member->index == 3 ? 0 : 1) << member->index;
  }
  // Posting the same bytes again is not a new post.
  ASSERT_TRUE(members[5]->group->post(longPost));
  net.advance(5000);
  for (auto& member : members) EXPECT_LE(member->posts[longPost], 1) << member->index;

  // A member leaves: every other member sees one disconnection, and posts
  // still reach everyone left.
  Member& leaving = *members[4];
  leaving.group->teardown();
  ASSERT_TRUE(net.runUntil([&] { return meshed(); }, 60000));
  expectRingOrder();
  for (auto* member : live()) EXPECT_EQ(member->disconnected, 1) << member->index;
  RtmfpBytes later = bytesOfText("after one left, a post long enough to be announced by id");
  ASSERT_TRUE(members[0]->group->post(later));
  ASSERT_TRUE(net.runUntil([&] { return everyoneHas(later, members[0].get()); }, 60000));
  EXPECT_EQ(leaving.posts[later], 0);
}

TEST_F(GroupOverlay, RoutingReachesTheMemberNearestTheTarget) {
  constexpr size_t kMembers = 8;
  for (size_t i = 0; i < kMembers; ++i) addMember();
  for (size_t i = 1; i < kMembers; ++i) join(*members[i]);
  ASSERT_TRUE(net.runUntil([&] { return meshed(); }, 120000));

  EXPECT_LE(routeAndCheck(6), 1) << "a fully meshed group routes in one hop";

  // Bounds: a target outside the arc has no route even when a neighbor
  // holds it exactly; inside an arc that holds no neighbor it is ours.
  for (auto& member : members) member->arrivals.clear();
  RtmfpUInt256 own = addressOf(*members[0]);
  EXPECT_EQ(members[0]->group->sendToNearest(addressOf(*members[1]), own, own, bytesOfText("x")), RtmfpGroup::kNoRoute);
  RtmfpUInt256 nowhere = own + RtmfpUInt256::one();
  EXPECT_EQ(members[0]->group->sendToNearest(nowhere, nowhere, nowhere, bytesOfText("y")),
            RtmfpGroup::kDeliveredLocally);
  EXPECT_EQ(members[0]->arrivals, std::vector<RtmfpBytes>{bytesOfText("y")});

  // To every neighbor: each other member gets it once.
  for (auto& member : members) member->forward = false, member->arrivals.clear();
  EXPECT_EQ(members[2]->group->sendToNeighbor(RtmfpGroup::kAllNeighbors, bytesOfText("to all")), RtmfpGroup::kSent);
  ASSERT_TRUE(net.runUntil(
      [&] {
        for (auto& member : members)
          if (member->index != 2 && member->arrivals.empty()) return false;
        return true;
      },
      10000));
  for (auto& member : members) EXPECT_EQ(member->arrivals.size(), member->index == 2 ? 0u : 1u);
  // The nearest successor alone.
  for (auto& member : members) member->arrivals.clear();
  EXPECT_EQ(members[2]->group->sendToNeighbor(RtmfpGroup::kSuccessor, bytesOfText("next")), RtmfpGroup::kSent);
  net.advance(2000);
  const RtmfpUInt256 successor = members[2]->group->ring().front()->address();
  for (auto& member : members) EXPECT_EQ(member->arrivals.size(), addressOf(*member) == successor ? 1u : 0u);
}

// A member leaves while a message is on its way to it: the sender hears of
// the leaving only after it wrote the message to that link (the link's
// routed flow new, or already open), so the message goes again by the best
// route left and reaches the nearest member that stayed.
TEST_F(GroupOverlay, AMessageRoutedToAMemberThatJustLeftTakesAnotherRoute) {
  constexpr size_t kMembers = 6;
  for (size_t i = 0; i < kMembers; ++i) addMember();
  for (size_t i = 1; i < kMembers; ++i) join(*members[i]);
  ASSERT_TRUE(net.runUntil([&] { return meshed(); }, 120000));
  Member& origin = *members[0];
  struct Leaving {
    size_t member;
    bool flowOpen;
  };
  for (Leaving leaving : {Leaving{1, false}, Leaving{2, true}}) {
    Member& gone = *members[leaving.member];
    RtmfpUInt256 target = addressOf(gone);
    auto targetBytes = target.toBytes();
    RtmfpBytes message(targetBytes.begin(), targetBytes.end());
    message.push_back(uint8_t(leaving.member));
    if (leaving.flowOpen) {
      // Routed once while it is there: its link's routed flow is open.
      ASSERT_EQ(origin.group->sendToNearest(target, RtmfpUInt256(), RtmfpUInt256::max(), message), RtmfpGroup::kSent);
      ASSERT_TRUE(net.runUntil([&] { return !gone.arrivals.empty(); }, 10000));
      // Its acknowledgement back: a message the sender cannot know arrived
      // would go again.
      net.advance(1000);
    }
    gone.group->teardown();
    ASSERT_EQ(origin.group->sendToNearest(target, RtmfpUInt256(), RtmfpUInt256::max(), message), RtmfpGroup::kSent)
        << "the member that left is still linked";
    auto all = live();
    std::string discriminators;
    for (auto* member : all) discriminators += " " + hexOf(member->endpoint->peerIdDiscriminator());
    Member& nearest = *all[std::stoul(oracle("nearest " + hexOf(RtmfpBytes(targetBytes.begin(), targetBytes.end())) + discriminators))];
    for (auto& member : members) member->arrivals.clear();
    ASSERT_TRUE(net.runUntil([&] { return !nearest.arrivals.empty(); }, 10000)) << "member " << leaving.member;
    net.advance(2000);
    for (auto& member : members)
      EXPECT_EQ(member->arrivals.size(), member.get() == &nearest ? 1u : 0u) << "member " << member->index;
  }
}

TEST_F(GroupOverlay, ALargerGroupRoutesInFewHopsAndFloodsPosts) {
  constexpr size_t kMembers = 24;
  for (size_t i = 0; i < kMembers; ++i) addMember();
  for (size_t i = 1; i < kMembers; ++i) join(*members[i], (i - 1) / 2);
  ASSERT_TRUE(net.runUntil([&] { return ringHealthy(); }, 300000));
  size_t fewest = kMembers;
  for (auto& member : members) fewest = std::min(fewest, member->group->neighborCount());
  EXPECT_GE(fewest, 6u) << "three successors and three predecessors at least";
  EXPECT_LE(routeAndCheck(12), 4);

  RtmfpBytes post(500, 0x5a);
  ASSERT_TRUE(members[7]->group->post(post));
  ASSERT_TRUE(net.runUntil(
      [&] {
        for (auto& member : members)
          if (member->index != 7 && member->posts[post] == 0) return false;
        return true;
      },
      60000));
  net.advance(5000);
  for (auto& member : members) EXPECT_EQ(member->posts[post], member->index == 7 ? 0 : 1) << member->index;

  // Two members leave: the ring heals around them (the maintenance passes
  // link the new nearest successors and predecessors) and routing finds
  // the nearest of those left.
  members[5]->group->teardown();
  members[11]->group->teardown();
  ASSERT_TRUE(net.runUntil([&] { return ringHealthy(); }, 300000));
  EXPECT_LE(routeAndCheck(8), 4);
}

// A late joiner wants objects 0 to 19 and member 0 has them all; the
// strategy decides what member 0 is asked for first. In the rarest case
// members 1 and 2 say they have 0 to 9 (but refuse every request), so 10
// to 19 are the rarest.
struct StrategyCase {
  const char* name;
  int strategy;
  bool othersHaveSome;
  uint64_t firstAskedOfMember0;
};
void PrintTo(const StrategyCase& c, std::ostream* os) { *os << c.name; }

class GroupReplication : public GroupOverlay, public ::testing::WithParamInterface<StrategyCase> {};

TEST_P(GroupReplication, ALateJoinerGetsEveryObjectOnce) {
  const StrategyCase& c = GetParam();
  for (size_t i = 0; i < 4; ++i) addMember();
  for (size_t i = 1; i < 4; ++i) join(*members[i]);
  ASSERT_TRUE(net.runUntil([&] { return meshed(); }, 120000));
  members[0]->group->updateHave(0, 19, RangeChange::Add);
  if (c.othersHaveSome)
    for (size_t i : {1, 2}) {
      members[i]->denyRequests = true;
      members[i]->group->updateHave(0, 9, RangeChange::Add);
    }
  net.advance(2000);

  Member& late = addMember();
  late.group->setStrategy(c.strategy);
  late.group->updateWant(0, 19, RangeChange::Add);
  join(late);
  auto done = [&] {
    for (uint64_t i = 0; i < 20; ++i)
      if (late.objects[i].empty()) return false;
    return true;
  };
  ASSERT_TRUE(net.runUntil(done, 120000));
  net.advance(5000);
  for (uint64_t i = 0; i < 20; ++i) {
    ASSERT_EQ(late.objects[i].size(), 1u) << "object " << i;
    EXPECT_EQ(late.objects[i][0], Member::objectBytes(i));
  }
  EXPECT_TRUE(late.group->wantSet().empty());
  EXPECT_TRUE(late.group->inFlightSet().empty());
  ASSERT_FALSE(members[0]->requested.empty());
  EXPECT_EQ(members[0]->requested.front(), c.firstAskedOfMember0);
  // Nobody was asked for an object it lacks.
  for (uint64_t index : members[1]->requested) EXPECT_LE(index, 9u);
}

INSTANTIATE_TEST_SUITE_P(Strategies, GroupReplication,
                         ::testing::Values(StrategyCase{"LowestFirst", RtmfpGroup::kLowestFirst, false, 0},
                                           StrategyCase{"HighestFirst", RtmfpGroup::kHighestFirst, false, 19},
                                           StrategyCase{"RarestFirst", RtmfpGroup::kRarestFirst, true, 10}),
                         [](const ::testing::TestParamInfo<StrategyCase>& info) { return std::string(info.param.name); });

TEST(RtmfpGroupReplicationCoding, HaveMapsAsRanges) {
  RtmfpRangeSet set;
  set.addRange(1, 5);
  set.add(10);
  set.addRange(12, 20);
  RtmfpBytes coded;
  rtmfpEncodeRanges(coded, set);
  EXPECT_EQ(coded, (RtmfpBytes{1, 4, 3, 0, 0, 8}));
  RtmfpRangeSet back = rtmfpDecodeRanges(coded);
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  back.forEach([&](RtmfpRangeSet::Range r) { ranges.emplace_back(r.first, r.last); });
  EXPECT_EQ(ranges, (std::vector<std::pair<uint64_t, uint64_t>>{{1, 5}, {10, 10}, {12, 20}}));
  // A lone VLU names one index.
  RtmfpRangeSet single = rtmfpDecodeRanges(RtmfpBytes{7});
  EXPECT_TRUE(single.contains(7));
  EXPECT_EQ(single.rangeCount(), 1u);
  EXPECT_FALSE(single.contains(8));
  // Set arithmetic the requests are chosen with.
  RtmfpRangeSet want;
  want.addRange(0, 30);
  RtmfpRangeSet candidates = want.difference(set);
  EXPECT_FALSE(candidates.contains(3));
  EXPECT_TRUE(candidates.contains(11));
  EXPECT_TRUE(candidates.contains(21));
  EXPECT_EQ(want.intersection(set).rangeCount(), 3u);
  EXPECT_TRUE(set.intersects(9, 11));
  EXPECT_FALSE(set.intersects(6, 9));
}

TEST_F(GroupOverlay, AJoinWithoutTheKeyIsRefused) {
  addMember();
  Member& stranger = addMember(bytesOfText("G:0102"));
  join(stranger);
  net.advance(20000);
  EXPECT_EQ(members[0]->group->neighborCount(), 0u);
  EXPECT_EQ(stranger.group->neighborCount(), 0u);
  EXPECT_EQ(stranger.connected, 0);
}

// A hand-driven peer speaks the overlay's messages to one member: its join
// and hello make a link; a neighbor list with twelve addresses, an expired
// entry, a link-local address and a truncated entry is taken as far as it is
// sound; posts go out pushed (16 bytes) or announced by id (17 bytes, the
// id being the first 8 bytes of python's SHA-256 of the post); an
// announcement of 20 bytes names two posts; a fetch of an unknown id is
// answered "not available".
TEST(RtmfpGroupWire, AHandDrivenPeerSeesTheMessageFormats) {
  LoopbackNet net;
  LoopbackEndpoint peer(net);  // the library's default codec: it takes every flow
  RtmfpStreamMetadataCodec codec;
  net.codec = &codec;
  LoopbackEndpoint member(net);
  Member listener;
  auto group = member.instance->groupManager()->joinGroup(kGroupId, std::nullopt, &listener);
  ASSERT_TRUE(group);

  auto groupFlowMetadata = [](uint8_t number) { return RtmfpBytes{'G', 'R', number}; };
  RtmfpFlowRequest request;
  request.addresses = {member.address};
  request.discriminator = member.peerIdDiscriminator();
  request.metadata = groupFlowMetadata(28);
  auto control = peer.instance->openFlow(request);
  ASSERT_TRUE(control);
  ASSERT_TRUE(net.runUntil([&] { return control->bound() && control->session()->isOpen(); }, 30000));
  RtmfpBytes join{0x01};
  appendRtmfpOption(join, 0, bytesOfText(kGroupId));
  appendRtmfpOption(join, 3, member.peerIdDiscriminator());
  ASSERT_TRUE(control->write(join));
  // The member answers on a control flow of its own: its join first.
  auto firstByteSeen = [&](uint8_t type) {
    for (auto& m : peer.messages)
      if (!m.empty() && m[0] == type) return true;
    return false;
  };
  ASSERT_TRUE(net.runUntil([&] { return firstByteSeen(0x01) && firstByteSeen(0x02); }, 10000));
  RtmfpRecvFlow* fromMember = nullptr;
  for (auto& flow : peer.flows)
    if (flow->metadata() == groupFlowMetadata(28)) fromMember = flow.get();
  ASSERT_TRUE(fromMember);
  ASSERT_TRUE(control->write(RtmfpBytes{0x02}));
  ASSERT_TRUE(net.runUntil([&] { return group->neighborCount() == 1; }, 10000));
  EXPECT_EQ(listener.connected, 1);

  // Twelve addresses of the sender: the observed one and the first seven
  // are kept.
  RtmfpBytes list{0x0a};
  RtmfpBytes own;
  for (int i = 0; i < 12; ++i) {
    RtmfpSocketAddress a;
    ASSERT_TRUE(RtmfpSocketAddress::parse("192.0.2." + std::to_string(i + 1), 1000, a));
    uint8_t wire[RtmfpSocketAddress::kMaxWireSize];
    own.insert(own.end(), wire, wire + a.encode(wire));
  }
  appendRtmfpOption(list, 10, own);
  list.push_back(0);
  auto entry = [&](const RtmfpBytes& discriminator, uint64_t age, const std::vector<std::string>& hosts) {
    appendRtmfpVlu(list, discriminator.size());
    list.insert(list.end(), discriminator.begin(), discriminator.end());
    appendRtmfpVlu(list, age);
    RtmfpBytes addresses;
    for (const auto& host : hosts) {
      RtmfpSocketAddress a;
      RtmfpSocketAddress::parse(host, 2000, a);
      uint8_t wire[RtmfpSocketAddress::kMaxWireSize];
      addresses.insert(addresses.end(), wire, wire + a.encode(wire));
    }
    appendRtmfpOption(list, 10, addresses);
    list.push_back(0);
  };
  RtmfpEndpointDiscriminator x, y;
  x.peerId = rtmfpSha256(bytesOfText("x"));
  y.peerId = rtmfpSha256(bytesOfText("y"));
  entry(x.encode(), 3601, {"198.51.100.1"});                // older than the record expiry
  entry(y.encode(), 5, {"fe80::1", "198.51.100.2"});        // the link-local address is dropped
  list.insert(list.end(), {0x05, 0x21});                    // a truncated entry ends the list
  ASSERT_TRUE(control->write(list));
  ASSERT_TRUE(net.runUntil([&] { return group->findRecord(y.encode(), RtmfpMissing::Skip) != nullptr; }, 10000));
  auto* sender = group->findRecord(peer.peerIdDiscriminator(), RtmfpMissing::Skip);
  ASSERT_TRUE(sender);
  EXPECT_EQ(sender->addresses.size(), 8u);
  EXPECT_FALSE(group->findRecord(x.encode(), RtmfpMissing::Skip));
  auto* yRecord = group->findRecord(y.encode(), RtmfpMissing::Skip);
  ASSERT_EQ(yRecord->addresses.size(), 1u);
  EXPECT_EQ(yRecord->addresses.begin()->toText(), "198.51.100.2:2000");

  // Posts from the member: 16 bytes pushed whole, 17 announced by id.
  RtmfpBytes pushed(16, 'p'), announced(17, 'a');
  ASSERT_TRUE(group->post(pushed));
  ASSERT_TRUE(group->post(announced));
  RtmfpBytes announcement{0x30};
  RtmfpBytes id = rtmfptest::fromHex(oracle("sha256 " + hexOf(announced)).substr(0, 16));
  announcement.insert(announcement.end(), id.begin(), id.end());
  auto received = [&](const RtmfpBytes& message) {
    return std::find(peer.messages.begin(), peer.messages.end(), message) != peer.messages.end();
  };
  ASSERT_TRUE(net.runUntil([&] { return received(pushed) && received(announcement); }, 10000));

  // Our posting control flow, in return to the member's control flow: an
  // announcement of two ids and four stray bytes, and a fetch of an id the
  // member does not know.
  RtmfpFlowRequest postingRequest;
  postingRequest.metadata = groupFlowMetadata(24);
  auto posting = peer.instance->openReturnFlow(*fromMember, postingRequest);
  ASSERT_TRUE(posting);
  size_t before = group->postCount();
  RtmfpBytes two{0x30};
  for (int i = 0; i < 20; ++i) two.push_back(uint8_t(0x40 + i));
  ASSERT_TRUE(posting->write(two));
  RtmfpBytes unknown{0x3a, 9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_TRUE(posting->write(unknown));
  RtmfpBytes notAvailable{0x3e, 9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_TRUE(net.runUntil([&] { return received(notAvailable); }, 10000));
  EXPECT_EQ(group->postCount(), before + 2);
  EXPECT_EQ(group->neighborCount(), 1u) << "nothing here breaks the link";

  // Replication: the member wants 0 to 9 and we say we have 0 to 4 on a
  // replication flow of ours; it answers "interested" (0x14).
  group->updateWant(0, 9, RangeChange::Add);
  RtmfpFlowRequest replicationRequest;
  replicationRequest.metadata = groupFlowMetadata(21);
  auto replication = peer.instance->openReturnFlow(*fromMember, replicationRequest);
  ASSERT_TRUE(replication);
  RtmfpRangeSet have;
  have.addRange(0, 4);
  RtmfpBytes haveMessage{0x10};
  rtmfpEncodeRanges(haveMessage, have);
  ASSERT_TRUE(replication->write(haveMessage));
  ASSERT_TRUE(net.runUntil([&] { return received(RtmfpBytes{0x14}); }, 10000));
  group->teardown();
}

// Flows and joins a member refuses: the refused flow's sender learns it
// (its flow ends with the member's exception); a join meant for another
// peer is refused, but the member still links to its sender.
TEST(RtmfpGroupWire, FlowsAndJoinsTheMemberRefuses) {
  struct Case {
    const char* name;
    uint8_t number;
    std::string groupId;
    bool withGroupId, namesOther, refused, linksBack;
  } cases[] = {
      {"an unknown group flow number", 19, kGroupId, true, false, true, false},
      {"a join for another group", 28, std::string(64, 'b'), true, false, true, false},
      {"a join without the group id", 28, kGroupId, false, false, true, false},
      {"a join meant for another peer", 28, kGroupId, true, true, true, true},
      {"a sound join", 28, kGroupId, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackNet net;
    LoopbackEndpoint peer(net);
    RtmfpStreamMetadataCodec codec;
    net.codec = &codec;
    LoopbackEndpoint member(net);
    Member listener;
    auto group = member.instance->groupManager()->joinGroup(kGroupId, std::nullopt, &listener);
    ASSERT_TRUE(group);
    RtmfpFlowRequest request;
    request.addresses = {member.address};
    request.discriminator = member.peerIdDiscriminator();
    request.metadata = RtmfpBytes{'G', 'R', c.number};
    auto flow = peer.instance->openFlow(request);
    ASSERT_TRUE(flow);
    ASSERT_TRUE(net.runUntil([&] { return flow->bound() && flow->session()->isOpen(); }, 30000));
    RtmfpBytes join{0x01};
    if (c.withGroupId) appendRtmfpOption(join, 0, bytesOfText(c.groupId));
    RtmfpEndpointDiscriminator other;
    other.peerId = rtmfpSha256(bytesOfText("someone else"));
    appendRtmfpOption(join, 3, c.namesOther ? other.encode() : member.peerIdDiscriminator());
    ASSERT_TRUE(flow->write(join));
    net.advance(3000);
    EXPECT_EQ(!peer.sendClosedCodes.empty(), c.refused);
    bool linkedBack = false;
    for (auto& incoming : peer.flows)
      if (incoming->metadata() == RtmfpBytes({'G', 'R', 28})) linkedBack = true;
    EXPECT_EQ(linkedBack, c.linksBack);
    group->teardown();
  }
}

TEST(RtmfpGroupCore, CoverageAndEstimateWithoutNeighbors) {
  LoopbackNet net;
  RtmfpStreamMetadataCodec codec;
  net.codec = &codec;
  LoopbackEndpoint endpoint(net);
  auto* manager = endpoint.instance->groupManager();
  ASSERT_TRUE(manager);
  auto group = manager->joinGroup(kGroupId, std::nullopt, nullptr);
  ASSERT_TRUE(group);
  EXPECT_FALSE(manager->joinGroup(kGroupId, std::nullopt, nullptr)) << "one group per id";
  RtmfpUInt256 own = manager->ownGroupAddress();
  auto [from, to] = group->localCoverage();
  EXPECT_EQ(from, own + RtmfpUInt256::half());
  EXPECT_EQ(to, own + RtmfpUInt256::half() - RtmfpUInt256::one());
  EXPECT_EQ(group->estimatedMemberCount(), 1.0);
  // Alone in nearest mode every target is ours; in exact mode only our own
  // address is.
  RtmfpUInt256 elsewhere = own + RtmfpUInt256::half();
  EXPECT_EQ(group->sendToNearest(elsewhere, RtmfpUInt256(), RtmfpUInt256::max(), bytesOfText("m")),
            RtmfpGroup::kDeliveredLocally);
  group->setReceiveMode(RtmfpGroup::kReceiveExact);
  EXPECT_EQ(group->localCoverage().first, own);
  EXPECT_EQ(group->localCoverage().second, own);
  EXPECT_EQ(group->sendToNearest(elsewhere, RtmfpUInt256(), RtmfpUInt256::max(), bytesOfText("m")), RtmfpGroup::kNoRoute);
  EXPECT_EQ(group->sendToNearest(own, RtmfpUInt256(), RtmfpUInt256::max(), bytesOfText("m")),
            RtmfpGroup::kDeliveredLocally);
  // A bounded arc that leaves out the target: not ours either.
  group->setReceiveMode(RtmfpGroup::kReceiveNearest);
  EXPECT_EQ(group->sendToNearest(elsewhere, own, own, bytesOfText("m")), RtmfpGroup::kNoRoute);
  EXPECT_EQ(group->sendToNeighbor(RtmfpGroup::kAllNeighbors, bytesOfText("m")), RtmfpGroup::kNoRoute);
  group->teardown();
  EXPECT_EQ(group->sendToNearest(own, RtmfpUInt256(), RtmfpUInt256::max(), bytesOfText("m")), RtmfpGroup::kError);
  EXPECT_FALSE(group->post(bytesOfText("m")));
  EXPECT_FALSE(manager->group(kGroupId)) << "a group left is no longer registered";
}

}  // namespace
}  // namespace tuvo
