// Peer groups over real UDP on loopback: members built on the library join
// one group through an introducer (an endpoint that forwards hellos for its
// peers, as a server does), link to each other, keep the ring in order,
// route messages to the member nearest an address (checked against python's
// big integers over the members' digests), flood posts exactly once, and
// heal when a member leaves.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpGroupNeighbor.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"
#include "player/net/rtmfp/tests/RtmfpLoopback.h"
#include "player/net/rtmfp/tests/RtmfpTestSupport.h"

namespace tuvo {
namespace {

using rtmfptest::bytesOfText;
using rtmfptest::hexOf;
using rtmfptest::LoopbackEndpoint;
using rtmfptest::LoopbackNet;
using rtmfptest::oracle;

const std::string kGroupId(64, 'a');

struct Member : RtmfpGroupListener {
  std::unique_ptr<LoopbackEndpoint> endpoint;
  std::shared_ptr<RtmfpGroup> group;
  size_t index = 0;
  int connected = 0, disconnected = 0;
  std::map<RtmfpBytes, int> posts;  // post -> times delivered
  std::vector<RtmfpBytes> arrivals;  // routed messages that ended here
  int routedHops = 0;
  bool forward = true;

  void onNeighborConnected(RtmfpGroup&, const RtmfpUInt256&, const RtmfpDigest&) override { ++connected; }
  void onNeighborDisconnected(RtmfpGroup&, const RtmfpUInt256&, const RtmfpDigest&) override { ++disconnected; }
  bool onPostReceived(RtmfpGroup& g, std::span<const uint8_t> message) override {
    ++posts[RtmfpBytes(message.begin(), message.end())];
    return RtmfpGroupListener::onPostReceived(g, message);
  }
  // A routed message starts with the 32-byte target; each hop sends it on
  // until no neighbor is nearer than the member it reached.
  void onRoutedMessage(RtmfpGroup& g, const RtmfpUInt256&, bool fromLocal, std::span<const uint8_t> message) override {
    ++routedHops;
    if (fromLocal || !forward) {
      arrivals.emplace_back(message.begin(), message.end());
      return;
    }
    if (message.size() < 32) return;
    auto target = RtmfpUInt256::fromBytes(std::span<const uint8_t, 32>(message.data(), 32));
    g.sendToNearest(target, RtmfpUInt256(), RtmfpUInt256::max(), message);
  }
};

class GroupOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    introducer = std::make_unique<LoopbackEndpoint>(net);
    introducer->introduces = true;
    net.codec = &codec;
  }
  void TearDown() override {
    for (auto& member : members)
      if (member->group) member->group->teardown();
    members.clear();
    introducer.reset();
  }

  // A member connected to the introducer (as a client to its server).
  Member& addMember(std::optional<RtmfpBytes> joinKey = bytesOfText("G:0101")) {
    auto member = std::make_unique<Member>();
    member->index = members.size();
    member->endpoint = std::make_unique<LoopbackEndpoint>(net);
    auto server = member->endpoint->openTo(*introducer, true, "member");
    EXPECT_TRUE(server);
    serverFlows.push_back(server);
    EXPECT_TRUE(net.runUntil([&] { return server->bound() && server->session()->isOpen(); }, 30000));
    auto* manager = member->endpoint->instance->groupManager();
    EXPECT_TRUE(manager);
    member->group = manager->createGroup(kGroupId, joinKey, member.get());
    EXPECT_TRUE(member->group);
    members.push_back(std::move(member));
    return *members.back();
  }

  // Joins through the introducer: the first member is asked for by peer id
  // at the introducer's address.
  void join(Member& member, size_t bootstrap = 0) {
    ASSERT_TRUE(member.group->addPeer(members[bootstrap]->endpoint->peerIdDiscriminator(), {introducer->address},
                                      RtmfpGroup::kOrdinary));
  }

  std::vector<Member*> live() {
    std::vector<Member*> out;
    for (auto& member : members)
      if (member->group && !member->group->closed()) out.push_back(member.get());
    return out;
  }

  // Every live member links to every other one (small groups are fully
  // meshed by the successor, predecessor and latency choices).
  bool meshed() {
    auto all = live();
    for (auto* member : all)
      if (member->group->neighborCount() != all.size() - 1) return false;
    return true;
  }

  // Each live member's nearest successor and predecessor are linked and at
  // the ends of its ring list.
  bool ringHealthy() {
    auto all = live();
    for (auto* member : all) {
      RtmfpUInt256 own = addressOf(*member);
      RtmfpUInt256 next = RtmfpUInt256::max(), previous;
      for (auto* other : all)
        if (other != member) {
          next = std::min(next, addressOf(*other) - own);
          previous = std::max(previous, addressOf(*other) - own);
        }
      const auto& ring = member->group->ring();
      if (ring.empty() || !(ring.front()->address() - own == next) || !(ring.back()->address() - own == previous))
        return false;
    }
    return true;
  }

  // Routes a message from `origin` to the target of each case and checks
  // that it ends at the member python finds nearest; returns the most hops.
  int routeAndCheck(int cases) {
    std::string discriminators;
    for (auto& member : members) discriminators += " " + hexOf(member->endpoint->peerIdDiscriminator());
    int most = 0;
    for (int t = 0; t < cases; ++t) {
      RtmfpDigest digest = rtmfpSha256(bytesOfText("target " + std::to_string(t)));
      RtmfpBytes message(digest.begin(), digest.end());
      message.push_back(uint8_t(t));
      size_t expected = std::stoul(oracle("nearest " + hexOf(RtmfpBytes(digest.begin(), digest.end())) + discriminators));
      for (auto& member : members) member->arrivals.clear(), member->routedHops = 0;
      Member& origin = *members[size_t(t) % members.size()];
      auto target = RtmfpUInt256::fromBytes(std::span<const uint8_t, 32>(digest.data(), 32));
      int result = origin.group->sendToNearest(target, RtmfpUInt256(), RtmfpUInt256::max(), message);
      EXPECT_EQ(result, origin.index == expected ? RtmfpGroup::kDeliveredLocally : RtmfpGroup::kSent);
      EXPECT_TRUE(net.runUntil([&] { return !members[expected]->arrivals.empty(); }, 10000)) << "target " << t;
      net.advance(1000);
      int hops = 0;
      for (auto& member : members) {
        EXPECT_EQ(member->arrivals.size(), member->index == expected ? 1u : 0u)
            << "target " << t << " member " << member->index;
        hops += member->routedHops;
      }
      most = std::max(most, hops - 1);  // the last event is the local delivery
    }
    return most;
  }

  RtmfpUInt256 addressOf(const Member& member) const {
    return RtmfpGroupManager::groupAddressOf(member.endpoint->peerIdDiscriminator());
  }

  // The ring list: nearest successor first, nearest predecessor last, as
  // the members' own addresses say.
  void expectRingOrder() {
    auto all = live();
    for (auto* member : all) {
      RtmfpUInt256 own = addressOf(*member);
      std::vector<RtmfpUInt256> others;
      for (auto* other : all)
        if (other != member) others.push_back(addressOf(*other) - own);
      std::sort(others.begin(), others.end());
      const auto& ring = member->group->ring();
      ASSERT_EQ(ring.size(), others.size());
      for (size_t i = 0; i < ring.size(); ++i) EXPECT_EQ(ring[i]->address() - own, others[i]) << "member " << member->index;
    }
  }

  LoopbackNet net;
  RtmfpStreamMetadataCodec codec;
  std::unique_ptr<LoopbackEndpoint> introducer;
  std::vector<std::unique_ptr<Member>> members;
  std::vector<std::shared_ptr<RtmfpSendFlow>> serverFlows;
};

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

TEST(RtmfpGroupCore, CoverageAndEstimateWithoutNeighbors) {
  LoopbackNet net;
  RtmfpStreamMetadataCodec codec;
  net.codec = &codec;
  LoopbackEndpoint endpoint(net);
  auto* manager = endpoint.instance->groupManager();
  ASSERT_TRUE(manager);
  auto group = manager->createGroup(kGroupId, std::nullopt, nullptr);
  ASSERT_TRUE(group);
  EXPECT_FALSE(manager->createGroup(kGroupId, std::nullopt, nullptr)) << "one group per id";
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
