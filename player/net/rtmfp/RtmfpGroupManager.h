#pragma once

// The registry of an instance's peer groups and the flow handler of every
// flow the group overlay opens or accepts. Group flows name their kind in
// their metadata ("GR" and a number); locally each carries a kind as its
// context, and the manager knows which neighbor link each belongs to, so
// every later flow event goes to the right link by kind.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpAlarms.h"
#include "player/net/rtmfp/RtmfpHost.h"
#include "player/net/rtmfp/RtmfpSocketAddress.h"
#include "player/net/rtmfp/RtmfpUInt256.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

class RtmfpFlow;
class RtmfpGroup;
class RtmfpGroupListener;
class GroupNeighbor;
class RtmfpInstance;
class StreamPeerLink;

// The local kinds of group flows (a flow's context) and the "GR" numbers
// on the wire.
enum RtmfpGroupFlowKind : uint64_t {
  kGroupFlowJoin = 256,       // an incoming control flow before its join is accepted
  kGroupFlowControl = 272,    // "GR" 28
  kGroupFlowRouted = 288,     // "GR" 29
  kGroupFlowReplication = 304,  // "GR" 21
  kGroupFlowPostControl = 368,  // "GR" 24
  kGroupFlowPostData = 384,     // "GR" 25
  kGroupFlowStreamPending = 320,   // a stream link flow before its announcement
  kGroupFlowStreamLink = 336,      // "GR" 17
  kGroupFlowStreamFragment = 352,  // "GR" 18
};
enum RtmfpGroupFlowNumber : uint64_t {
  kGroupNumberControl = 28,
  kGroupNumberRouted = 29,
  kGroupNumberReplication = 21,
  kGroupNumberPostControl = 24,
  kGroupNumberPostData = 25,
  kGroupNumberStreamLink = 17,
  kGroupNumberStreamFragment = 18,
};

// Receive buffers the group flows are accepted with.
inline constexpr uint32_t kGroupControlBuffer = 0x1fc00;
inline constexpr uint32_t kGroupDataBuffer = 0xfffc00;

class RtmfpGroupManager : public RtmfpFlowHandler {
 public:
  // Null when its random generator cannot be seeded or its alarm made.
  static std::unique_ptr<RtmfpGroupManager> create(RtmfpInstance& instance);
  ~RtmfpGroupManager() override;

  // Null when a group with this id exists (or the instance is closing).
  // The listener must outlive the group; null: the default listener.
  std::shared_ptr<RtmfpGroup> joinGroup(const std::string& groupId, std::optional<RtmfpBytes> joinKey,
                                          RtmfpGroupListener* listener);
  std::shared_ptr<RtmfpGroup> group(const std::string& groupId) const;
  // Removes the entry only when it is this very group.
  void removeGroup(const RtmfpGroup& group);
  void closeAll();

  // Opens a group flow on the session of `existing` (a return flow) or
  // towards the peer named by `discriminator` at `addresses`; the manager
  // becomes its handler, `kind` its context and `tag` the link it serves.
  std::shared_ptr<RtmfpSendFlow> openGroupFlow(uint64_t number, RtmfpRecvFlow* existing, const RtmfpBytes& discriminator,
                                               const std::vector<RtmfpSocketAddress>& addresses, int priority,
                                               uint64_t kind, const std::shared_ptr<GroupNeighbor>& tag);
  // Makes `tag` the link of a flow (a flow accepted by a link).
  void tagFlow(const RtmfpFlow& flow, const std::shared_ptr<GroupNeighbor>& tag);
  // Forgets either kind of tag.
  void untagFlow(const RtmfpFlow& flow);
  std::shared_ptr<GroupNeighbor> tagOf(const RtmfpFlow& flow) const;
  // The flows of a multicast stream's link to a neighbor.
  void tagStreamFlow(const RtmfpFlow& flow, const std::shared_ptr<StreamPeerLink>& link);
  std::shared_ptr<StreamPeerLink> streamTagOf(const RtmfpFlow& flow) const;

  // The shared generator of every randomised choice in the overlay (no
  // secrecy needed): 1 .. 2^31 - 2, and that over 2^31 - 1.
  uint32_t random();
  double random01();
  static constexpr uint32_t randomModulus() { return ParkMillerGenerator::kMax; }
  const RtmfpUInt256& ownGroupAddress() const { return ownAddress_; }
  RtmfpInstance& instance() const { return instance_; }

  // The flow handler of every group flow.
  void onIncomingFlow(RtmfpRecvFlow& flow) override;
  void onFlowData(RtmfpRecvFlow& flow, std::span<const uint8_t> message, uint64_t firstSequence,
                 uint32_t fragments) override;
  bool onSendFlowWritable(RtmfpSendFlow& flow) override;
  void onRecvFlowClosed(RtmfpRecvFlow& flow, bool aborted) override;
  void onSendFlowClosed(RtmfpSendFlow& flow, uint64_t code) override;

  // A member's place on the ring: the digest of its peer-id discriminator.
  static RtmfpUInt256 groupAddressOf(std::span<const uint8_t> discriminator);
  // Every 10 s: unchoke the three interested neighbors with the lowest
  // replication rate and one at random, choke the others.
  void unchokePass();
  // Fewer neighbors are unchoked than the pass would unchoke.
  bool unchokeSlotFree() const;
  // Brings the next pass forward to a second from now.
  void unchokeSoon();

 private:
  explicit RtmfpGroupManager(RtmfpInstance& instance);
  void onJoin(RtmfpRecvFlow& flow, std::span<const uint8_t> message);

  RtmfpInstance& instance_;
  RtmfpUInt256 ownAddress_;
  ParkMillerGenerator random_;
  std::map<std::string, std::shared_ptr<RtmfpGroup>> groups_;
  std::map<const RtmfpFlow*, std::weak_ptr<GroupNeighbor>> tags_;
  std::map<const RtmfpFlow*, std::weak_ptr<StreamPeerLink>> streamTags_;
  std::shared_ptr<RtmfpAlarm> unchokeAlarm_;
  uint32_t rateUnchokes_ = 3, randomUnchokes_ = 1;
};

}  // namespace tuvo
