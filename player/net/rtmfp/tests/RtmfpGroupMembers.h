// Members of one peer group over real UDP on loopback, as the group tests
// use them: each member is an endpoint on the shared virtual clock, linked
// to an introducer (an endpoint that forwards hellos for its peers, as a
// server does), with a listener that records what the group reports.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpGroupNeighbor.h"
#include "player/net/rtmfp/RtmfpMulticastStreamEnds.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"
#include "player/net/rtmfp/tests/RtmfpLoopback.h"
#include "player/net/rtmfp/tests/RtmfpTestSupport.h"

namespace tuvo::rtmfptest {

inline const std::string kGroupId(64, 'a');

struct Member : RtmfpGroupListener {
  std::unique_ptr<LoopbackEndpoint> endpoint;
  std::shared_ptr<RtmfpGroup> group;
  size_t index = 0;
  int connected = 0, disconnected = 0;
  std::map<RtmfpBytes, int> posts;  // post -> times delivered
  std::vector<RtmfpBytes> arrivals;  // routed messages that ended here
  int routedHops = 0;
  bool forward = true;
  // Replication: what we were asked for (in order), and what arrived.
  std::vector<uint64_t> requested;
  std::map<uint64_t, std::vector<RtmfpBytes>> objects;

  static RtmfpBytes objectBytes(uint64_t index) { return bytesOfText("object " + std::to_string(index)); }
  bool denyRequests = false;
  void onObjectRequested(RtmfpGroup& g, uint64_t index, int32_t requestId) override {
    requested.push_back(index);
    if (denyRequests) g.denyRequestedObject(requestId);
    else g.writeRequestedObject(requestId, objectBytes(index));
  }
  bool onObjectReceived(RtmfpGroup& g, uint64_t index, std::span<const uint8_t> object) override {
    objects[index].emplace_back(object.begin(), object.end());
    g.updateHave(index, index, RangeChange::Add);
    return true;
  }

  void onNeighborConnected(RtmfpGroup&, const RtmfpUInt256&, const RtmfpDigest&) override { ++connected; }
  void onNeighborDisconnected(RtmfpGroup&, const RtmfpUInt256&, const RtmfpDigest&) override { ++disconnected; }
  // Multicast streams: what the member does with a stream announced to it,
  // and what it played.
  enum StreamAnswer { kPlay, kRelayOnly, kRefuse };
  StreamAnswer streamAnswer = kPlay;
  RtmfpStreamFragments::DeliveryMode streamMode = RtmfpStreamFragments::kInOrder;
  std::vector<std::shared_ptr<MulticastStreamSubscriber>> streams;
  std::vector<RtmfpBytes> streamMessages;
  std::vector<uint64_t> streamFirstNumbers;
  int streamEnds = 0, streamTimeouts = 0;
  void onStreamAnnounced(RtmfpGroup& g, MulticastStreamSubscriber& stream) override {
    if (streamAnswer == kRefuse) return RtmfpGroupListener::onStreamAnnounced(g, stream);
    streams.push_back(std::static_pointer_cast<MulticastStreamSubscriber>(stream.shared_from_this()));
    if (streamAnswer == kPlay) {
      EXPECT_TRUE(stream.attach(this, streamMode));
    }
  }
  void onStreamMessage(RtmfpGroup&, RtmfpMulticastStream& stream, uint64_t first, uint64_t,
                       std::span<const uint8_t> bytes) override {
    EXPECT_EQ(stream.context(), this);
    streamMessages.emplace_back(bytes.begin(), bytes.end());
    streamFirstNumbers.push_back(first);
  }
  void onStreamEnded(RtmfpGroup&, RtmfpMulticastStream&, bool timedOut) override {
    ++(timedOut ? streamTimeouts : streamEnds);
  }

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

class GroupMembers : public ::testing::Test {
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
    member->group = manager->joinGroup(kGroupId, joinKey, member.get());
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
    auto all = live();
    std::string discriminators;
    for (auto* member : all) discriminators += " " + hexOf(member->endpoint->peerIdDiscriminator());
    int most = 0;
    for (int t = 0; t < cases; ++t) {
      RtmfpDigest digest = rtmfpSha256(bytesOfText("target " + std::to_string(t)));
      RtmfpBytes message(digest.begin(), digest.end());
      message.push_back(uint8_t(t));
      size_t expected = all[std::stoul(oracle("nearest " + hexOf(RtmfpBytes(digest.begin(), digest.end())) + discriminators))]->index;
      for (auto& member : members) member->arrivals.clear(), member->routedHops = 0;
      Member& origin = *all[size_t(t) % all.size()];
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

}  // namespace tuvo::rtmfptest
