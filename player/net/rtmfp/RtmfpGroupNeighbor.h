#pragma once

// This peer's link to one other member of a group. Both ends open a control
// flow to each other whose first message is a join (the group id, a proof
// of the join key over the session nonce, the intended peer); once both
// flows exist and a control message arrived the link is established: the
// ends exchange neighbor lists (member gossip) and receive modes, and open
// routed and posting flows on the same session when they need them. The
// link owns all of its flows and closes them together.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "player/net/rtmfp/RtmfpAlarms.h"
#include "player/net/rtmfp/RtmfpRangeSet.h"
#include "player/net/rtmfp/RtmfpSocketAddress.h"
#include "player/net/rtmfp/RtmfpUInt256.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

enum class PostingFlow : uint8_t;  // RtmfpGroup.h
// An address list with every address, or with only those a peer can use.
enum class AddressFilter : uint8_t { All, UsableOnly };
// A neighbor list that asks the peer for its own in return, or does not.
enum class ListReply : uint8_t { NotAsked, Asked };

class RtmfpGroup;
class RtmfpRecvFlow;
class RtmfpSendFlow;
struct PostRecord;

// Where a routed message was headed: the target and the arc it must stay
// in, so that it can be sent again by another route.
struct RtmfpGroupRoute {
  RtmfpUInt256 target, from, to;
};

class GroupNeighbor : public std::enable_shared_from_this<GroupNeighbor> {
 public:
  enum : uint16_t {
    kEstablished = 0x001,
    kClosing = 0x002,
    kJoinSent = 0x004,
    kHelloSent = 0x008,
    kPeerOverloaded = 0x010,
    kPeerNearest = 0x020,
    kInterested = 0x040,       // in the peer's objects
    kPeerInterested = 0x080,   // in ours
    kUnchokedPeer = 0x100,     // we serve its requests
    kUnchokedByPeer = 0x200,   // it serves ours
    kReplyWaiting = 0x400,     // a request handed to the application
  };
  enum Message : uint8_t {
    kJoin = 0x01,
    kHello = 0x02,
    kNeighborList = 0x0a,
    kPruneQuery = 0x0c,
    kModeExact = 0x0e,
    kModeNearest = 0x0f,
  };
  // A link that is not established by then is closed.
  static constexpr uint64_t kEstablishTimeout = 120000;

  GroupNeighbor(RtmfpGroup& group, RtmfpBytes discriminator);
  ~GroupNeighbor();

  // Opens the control flow (on the session of `incoming`, else towards the
  // peer at `addresses`) and asks to write the join; false (and closed)
  // when it cannot be opened.
  bool start(RtmfpRecvFlow* incoming, const std::vector<RtmfpSocketAddress>& addresses = {});
  bool attachControlReceiveFlow(RtmfpRecvFlow& flow);
  bool tryEstablish();
  bool sendNeighborList(ListReply reply);
  void sendPruneQuery();
  void sendReceiveMode();
  void close();

  const RtmfpBytes& discriminator() const { return discriminator_; }
  const RtmfpUInt256& address() const { return address_; }
  bool established() const { return flags_ & kEstablished; }
  bool closing() const { return flags_ & kClosing; }
  bool peerNearest() const { return flags_ & kPeerNearest; }
  bool peerOverloaded() const { return flags_ & kPeerOverloaded; }
  int64_t establishedTime() const { return establishedTime_; }
  const std::optional<RtmfpSocketAddress>& observedOwnAddress() const { return observedOwn_; }
  // The far end's round trip (ms) on the control flow; large when unknown.
  uint32_t srtt() const;
  RtmfpSendFlow* controlSendFlow() const { return control_.get(); }
  RtmfpRecvFlow* controlReceiveFlow() const { return controlIn_.get(); }
  RtmfpGroup& group() const { return group_; }

  // Manager events by kind.
  void onControlMessage(std::span<const uint8_t> message);
  void onControlWritable();
  // A further flow the peer opened; false leaves it unaccepted.
  bool acceptFlow(RtmfpRecvFlow& flow, uint64_t kind);
  void onRoutedFlowClosed(RtmfpRecvFlow& flow);
  // Stream link flows the peer opened whose announcement is still to come.
  void removePendingStreamFlow(const RtmfpRecvFlow& flow);

  // Routing and posting. A message sent towards a target (`route` given)
  // that the peer has not acknowledged when the link closes goes again by
  // the best route left (the peer may have left the group with it unread;
  // one it read but whose acknowledgement was still on its way arrives
  // twice).
  bool sendRouted(std::span<const uint8_t> message, const RtmfpGroupRoute* route = nullptr);
  RtmfpSendFlow* postingFlow(PostingFlow which);
  // Ids of posts to announce to this neighbor.
  std::vector<RtmfpBytes> pendingAnnouncements;

  // Replication.
  bool openReplicationFlow();
  void sendHaveRange(uint64_t first, uint64_t last, bool add);
  void sendInterest(bool interested);
  void wantChanged(bool added);
  void requestObjects();
  void onReplicationMessage(std::span<const uint8_t> message);
  bool serveQueuedRequest();
  bool sendObject(uint64_t index, std::span<const uint8_t> object);
  void deny(uint64_t index);
  void unchoke();
  void choke();
  const RtmfpRangeSet& peerHave() const { return peerHave_; }
  bool peerInterested() const { return flags_ & kPeerInterested; }
  bool unchokedPeer() const { return flags_ & kUnchokedPeer; }
  size_t outstandingRequests() const { return outstanding_.size(); }
  uint32_t unchokeKey() const { return unchokeKey_; }
  void setUnchokeKey(uint32_t key) { unchokeKey_ = key; }
  double replicationRate(bool receiving) const;

  // Flow rates, bytes per second.
  double routedSendRate() const;
  double routedReceiveRate() const;
  // Posting data (the posts) or control (announcements and fetches).
  double postingSendRate(PostingFlow which) const;
  double postingReceiveRate(PostingFlow which) const;
  double replicationSendRate() const;
  double replicationReceiveRate() const;

 private:
  // The link just became established: the group hears of it, the neighbor
  // gets our list, and replication starts when we have or want objects.
  void onEstablished();
  bool sendJoin();
  void onNeighborList(std::span<const uint8_t> body);
  void onPruneQuery();
  std::shared_ptr<RtmfpSendFlow> openReturnFlow(uint64_t number, int priority, uint64_t kind);
  RtmfpSendFlow* replicationFlow();
  void failOutstanding();
  void rerouteUnacknowledged();

  // A message routed towards a target, its last fragment's sequence number
  // on the routed flow.
  struct RoutedMessage {
    uint64_t lastSequence;
    RtmfpGroupRoute route;
    RtmfpBytes bytes;
  };

  RtmfpGroup& group_;
  RtmfpBytes discriminator_;
  RtmfpUInt256 address_;
  std::shared_ptr<RtmfpSendFlow> control_, routedOut_, postControlOut_, postDataOut_, replicationOut_;
  std::shared_ptr<RtmfpRecvFlow> controlIn_, postControlIn_, postDataIn_, replicationIn_;
  RtmfpRangeSet peerHave_;
  std::set<uint64_t> outstanding_;
  std::deque<uint64_t> queued_;
  uint32_t denyCounter_ = 0, unchokeKey_ = UINT32_MAX;
  std::set<std::shared_ptr<RtmfpRecvFlow>> routedIn_, pendingStreamIn_;
  std::deque<RoutedMessage> routedUnacknowledged_;
  std::shared_ptr<RtmfpAlarm> establishAlarm_;
  std::optional<RtmfpSocketAddress> observedOwn_;
  int64_t lastPruneQuery_ = 0, establishedTime_ = 0;
  uint16_t flags_ = 0;
};

// Address lists as the overlay's messages carry them: 7- or 19-byte wire
// addresses back to back. IPv6 link-local addresses are not usable.
bool rtmfpUsableGroupAddress(const RtmfpSocketAddress& address);
void appendRtmfpAddresses(RtmfpBytes& out, const std::set<RtmfpSocketAddress>& addresses, AddressFilter filter);
// False when an address cannot be read; at most `limit` are kept.
bool parseRtmfpAddresses(std::span<const uint8_t> bytes, std::vector<RtmfpSocketAddress>& out, size_t limit);

// Have-maps as replication messages carry them: the first index, the first
// range's length - 1, then for each further range the gap - 1 and its
// length - 1, all VLUs. A lone VLU names one index.
void rtmfpEncodeRanges(RtmfpBytes& out, const RtmfpRangeSet& set);
RtmfpRangeSet rtmfpDecodeRanges(std::span<const uint8_t> bytes);

}  // namespace tuvo
