#pragma once

// A multicast stream in a peer group: numbered fragments from one publisher
// reach every member that plays the stream without a server or a tree.
// Each peer keeps a window of recent fragments (RtmfpStreamFragments) and a
// link to each neighbor (StreamPeerLink): over it the peers tell each
// other which fragments they hold (have-maps), ask each other to push the
// fragments of some residues modulo 8 (push masks), and fetch what nobody
// pushed in time from a neighbor that has it. What is still missing when it
// leaves the window is skipped. RtmfpMulticastStream is the part common to
// the publisher and the subscriber (RtmfpMulticastStreamEnds.h). Network
// thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "player/net/rtmfp/RtmfpAlarms.h"
#include "player/net/rtmfp/RtmfpBitArray.h"
#include "player/net/rtmfp/RtmfpRangeSet.h"
#include "player/net/rtmfp/RtmfpStreamFragments.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

class RtmfpFlow;
class RtmfpGroup;
class GroupNeighbor;
class RtmfpMulticastStream;
class MulticastStreamPublisher;
class MulticastStreamSubscriber;
class RtmfpRecvFlow;
class RtmfpSendFlow;

// The stream's link to one neighbor: a link flow each way ("GR" 17; the
// first message of each is the announcement), and a fragment flow each way
// ("GR" 18) that answers the other side's link flow.
class StreamPeerLink : public std::enable_shared_from_this<StreamPeerLink> {
 public:
  // A link without a send flow is taken to be this far away (ms).
  static constexpr uint32_t kUnknownRoundTrip = 131072;

  StreamPeerLink(std::shared_ptr<RtmfpMulticastStream> stream, std::shared_ptr<GroupNeighbor> neighbor);
  ~StreamPeerLink();

  RtmfpMulticastStream& stream() const { return *stream_; }
  GroupNeighbor& neighbor() const { return *neighbor_; }
  bool closed() const { return closed_; }

  // Opens the link send flow with the announcement first; nothing when it
  // exists already. False when it cannot be opened.
  bool openLinkSendFlow();
  // The peer's link flow (its announcement read); false when the link has
  // one already.
  bool attachLinkReceiveFlow(RtmfpRecvFlow& flow);
  // The peer's fragment flow, answering our link send flow.
  bool attachFragmentReceiveFlow(RtmfpRecvFlow& flow);
  void onLinkMessage(std::span<const uint8_t> message);
  void onFragmentMessage(std::span<const uint8_t> message);

  // The stream's have set as the peer still wants it, when the stream has
  // changed since the last one sent.
  bool sendHaveMap();
  bool sendPushMask();
  bool sendFragment(const RtmfpStreamFragments::StreamFragment& fragment);
  bool requestFragment(uint64_t number);
  // Closes the four flows (the stream's closeLink does the rest).
  void closeFlows();

  // Of the link send flow (kUnknownRoundTrip without one).
  uint32_t srtt() const;
  uint32_t rtoEstimate() const;
  RtmfpSendFlow* linkSendFlow() const { return linkOut_.get(); }
  RtmfpRecvFlow* linkReceiveFlow() const { return linkIn_.get(); }
  RtmfpSendFlow* fragmentSendFlow() const { return fragmentOut_.get(); }
  RtmfpRecvFlow* fragmentReceiveFlow() const { return fragmentIn_.get(); }

  // The residues the peer asked us to push, and those we asked of it.
  RtmfpBitArray peerPushMask;
  RtmfpBitArray ownPushMask{8};
  uint64_t peerWindowStart = 0;
  RtmfpRangeSet peerHave;
  uint64_t lastHaveVersionSent = 0;

 private:
  friend class RtmfpMulticastStream;
  void adopt(RtmfpFlow& flow, uint64_t kind);

  std::shared_ptr<RtmfpMulticastStream> stream_;
  std::shared_ptr<GroupNeighbor> neighbor_;
  std::shared_ptr<RtmfpSendFlow> linkOut_, fragmentOut_;
  std::shared_ptr<RtmfpRecvFlow> linkIn_, fragmentIn_;
  bool closed_ = false;
};

class RtmfpMulticastStream : public std::enable_shared_from_this<RtmfpMulticastStream> {
 public:
  using StreamFragment = RtmfpStreamFragments::StreamFragment;
  enum AddResult { kAdded = 0, kDuplicate = 1, kRefused = -1 };
  // A stream that ended stays this long to serve its fragments (ms).
  static constexpr uint64_t kLinger = 900000;
  static constexpr uint64_t kPushPeriod = 1950;
  static constexpr uint32_t kRateWindow = 5000;

  // The byte and fragment counts of pushes and fetches, both ways.
  struct Counters {
    uint64_t bytesPushedToPeers = 0, fragmentsPushedToPeers = 0;
    uint64_t bytesRequestedByPeers = 0, fragmentsRequestedByPeers = 0;
    uint64_t bytesPushedFromPeers = 0, fragmentsPushedFromPeers = 0;
    uint64_t bytesRequestedFromPeers = 0, fragmentsRequestedFromPeers = 0;
  };

  virtual ~RtmfpMulticastStream();
  virtual MulticastStreamPublisher* asPublisher() { return nullptr; }
  virtual MulticastStreamSubscriber* asSubscriber() { return nullptr; }
  // A neighbor (or, without a link, a source outside the group) holds
  // these numbers.
  virtual void onHaveMap(StreamPeerLink* link, const RtmfpRangeSet& peerHave);
  // A fragment's data arrived (null: the window moved on).
  virtual void onFragmentAdded(const StreamFragment* fragment) { (void)fragment; }

  // What a lookup does when it finds nothing: Skip answers null, Make adds
  // the fragment or link.
  enum class Missing : uint8_t { Skip, Make };
  // Null below the next number (or when making fails).
  StreamFragment* findFragment(uint64_t number, Missing missing);
  // A fragment from a link, or from no link (our own, or a server's).
  int addFragment(StreamPeerLink* link, uint8_t flags, uint64_t number, uint64_t following,
                  std::span<const uint8_t> data);
  std::shared_ptr<StreamPeerLink> linkFor(GroupNeighbor& neighbor, Missing missing);
  // Once: a link to every established neighbor (later ones get theirs as
  // they become established).
  void linkAllNeighbors();
  bool linkedToAll() const { return linkedAll_; }
  void closeLink(StreamPeerLink& link);
  void closeStream();

  // Parameters (ms). Each setter also runs the alarm that depends on it at
  // once.
  void setWindowDuration(uint64_t ms);
  void setRelayMargin(uint64_t ms);
  void setIdleTimeout(uint64_t ms);
  void setAvailabilityPeriod(uint64_t ms);
  void setFetchPeriod(uint64_t ms);
  void setPushNeighborLimit(uint32_t limit) { pushLimit_ = limit; }
  void setSendToAll(bool all) { sendToAll_ = all; }
  void setServerFetchMargin(uint32_t ms);
  uint64_t windowDuration() const { return window_; }
  uint64_t relayMargin() const { return relayMargin_; }
  uint64_t idleTimeout() const { return idleTimeout_; }
  uint64_t availabilityPeriod() const { return availability_; }
  uint64_t fetchPeriod() const { return fetchPeriod_; }
  uint32_t pushNeighborLimit() const { return pushLimit_; }
  bool sendToAll() const { return sendToAll_; }
  uint32_t serverFetchMargin() const { return serverFetchMargin_; }
  uint32_t flowRateWindow() const { return kRateWindow; }

  RtmfpGroup& group() const { return *group_; }
  void* context() const { return context_; }
  void setContext(void* context) { context_ = context; }
  bool active() const { return active_; }
  bool closed() const { return closed_; }
  const RtmfpBytes& key() const { return key_; }
  const RtmfpBytes& announcement() const { return announcement_; }
  const RtmfpStreamFragments& fragments() const { return fragments_; }
  size_t linkCount() const { return links_.size(); }
  std::vector<std::shared_ptr<StreamPeerLink>> links() const { return allLinks_; }

  // Statistics: the counters, and rates (bytes per second) summed over the
  // links' fragment and link flows.
  const Counters& counters() const { return counters_; }
  double sendDataBytesPerSecond() const;
  double sendControlBytesPerSecond() const;
  double receiveDataBytesPerSecond() const;
  double receiveControlBytesPerSecond() const;

  // ---- Used by the links.
  void onLinkHaveMap(StreamPeerLink& link, std::span<const uint8_t> body);
  void onFragmentRequest(StreamPeerLink& link, uint64_t number);
  uint64_t haveVersion() const { return haveVersion_; }
  // The residue the next push run asks for (mod 8).
  uint32_t pushIndex() const { return pushIndex_ % 8; }
  const RtmfpRangeSet& haveSet() const { return fragments_.have(); }
  uint64_t nowMs() const;

 protected:
  explicit RtmfpMulticastStream(std::shared_ptr<RtmfpGroup> group);
  // The window moved past `number`: the subscriber delivers what it can
  // and skips the rest.
  virtual void advancePast(uint64_t number);
  void trimUpTo(uint64_t last) { fragments_.trimUpTo(last); }
  void startLingering();
  void closeAllLinks();
  std::shared_ptr<RtmfpAlarm> makeAlarm(uint64_t delay, uint64_t period, void (RtmfpMulticastStream::*run)(RtmfpAlarm&));
  static void cancel(std::shared_ptr<RtmfpAlarm>& alarm);
  static bool running(const std::shared_ptr<RtmfpAlarm>& alarm) { return alarm && alarm->scheduled(); }
  void startPushAlarm();

  std::shared_ptr<RtmfpGroup> group_;
  void* context_ = nullptr;
  RtmfpBytes key_, announcement_;
  RtmfpStreamFragments fragments_;
  bool active_ = false, closed_ = false, endSeen_ = false, announcementReady_ = false;
  bool refusesPeerFragments_ = false, haveMapChanged_ = false;
  uint64_t lastFragmentTime_ = 0;
  std::shared_ptr<RtmfpAlarm> idleAlarm_, lingerAlarm_;
  Counters counters_;

 private:
  // What the stream knows of who has, and who was asked for, a fragment.
  struct Sources {
    std::set<const StreamPeerLink*> holders, asked;
    std::shared_ptr<StreamPeerLink> requestedFrom;
    std::shared_ptr<RtmfpAlarm> requestAlarm;
    bool fetchDone = false;
  };

  void pushFragment(const StreamFragment& fragment);
  void fetch(uint64_t number, uint64_t now);
  void onRequestExpired(uint64_t number);
  void runFetch(RtmfpAlarm& alarm);
  void runWindow(RtmfpAlarm& alarm);
  void runRelay(RtmfpAlarm& alarm);
  void runHaveMap(RtmfpAlarm& alarm);
  void runPush(RtmfpAlarm& alarm);
  static void moveToEnd(std::vector<std::shared_ptr<StreamPeerLink>>& list, const StreamPeerLink& link);
  static void moveToFront(std::vector<std::shared_ptr<StreamPeerLink>>& list, const StreamPeerLink& link);
  void fireNow(const std::shared_ptr<RtmfpAlarm>& alarm);

  std::map<const GroupNeighbor*, std::shared_ptr<StreamPeerLink>> links_;
  std::vector<std::shared_ptr<StreamPeerLink>> allLinks_, pushRotation_, requestRotation_, haveMapRotation_;
  std::map<uint64_t, Sources> sources_;
  uint64_t haveVersion_ = 0;
  bool linkedAll_ = false;
  uint32_t pushIndex_ = 0;
  std::shared_ptr<RtmfpAlarm> windowAlarm_, relayAlarm_, fetchAlarm_, haveMapAlarm_, pushAlarm_;
  uint64_t window_ = 8000, relayMargin_ = 2000, idleTimeout_ = 120000, availability_ = 100, fetchPeriod_ = 2500;
  uint32_t pushLimit_ = 0, serverFetchMargin_ = 0;
  bool sendToAll_ = false;
};

}  // namespace tuvo
