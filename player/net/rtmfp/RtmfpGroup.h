#pragma once

// This peer's membership in one peer group. Every member sits on a ring of
// 2^256 places (its group address, RtmfpGroupManager::groupAddressOf); the
// group keeps a record of every member it heard of, links to a few of them
// (GroupNeighbor) chosen so that routing by address converges in few
// hops, routes messages one hop towards an address, floods posts, and
// reports what happens through its listener. Network thread only.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpAlarms.h"
#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/rtmfp/RtmfpRangeSet.h"
#include "player/net/rtmfp/RtmfpSocketAddress.h"
#include "player/net/rtmfp/RtmfpUInt256.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

class RtmfpGroup;
class RtmfpGroupManager;
class GroupNeighbor;
class RtmfpInstance;
class RtmfpMulticastStream;
class MulticastStreamSubscriber;
class RtmfpRecvFlow;
class RtmfpSendFlow;

// A neighbor's two posting flows: the posts' data, and the control flow
// that announces and asks for posts.
enum class PostingFlow : uint8_t { Data, Control };

// What a lookup does when it finds no entry: Skip answers null, Make adds
// the entry.
enum class RtmfpMissing : uint8_t { Skip, Make };
// Which members a choice of neighbors draws from: Eligible takes the
// members it may link to, LinkedOnly the neighbors linked now.
enum class NeighborPick : uint8_t { Eligible, LinkedOnly };
// A change to the indices held or wanted: the range goes in or out.
enum class RangeChange : uint8_t { Add, Remove };

// What a group reports. The defaults are what a group without a listener
// does: posts up to 16384 bytes are relayed, longer ones only kept.
class RtmfpGroupListener {
 public:
  virtual ~RtmfpGroupListener() = default;
  // The instance is closing (not when the group is left).
  virtual void onGroupClosed(RtmfpGroup& group) { (void)group; }
  virtual void onNeighborConnected(RtmfpGroup& group, const RtmfpUInt256& address, const RtmfpDigest& peerId) {
    (void)group, (void)address, (void)peerId;
  }
  virtual void onNeighborDisconnected(RtmfpGroup& group, const RtmfpUInt256& address, const RtmfpDigest& peerId) {
    (void)group, (void)address, (void)peerId;
  }
  virtual void onCoverageChanged(RtmfpGroup& group) { (void)group; }
  // One hop of a routed message: `from` is the neighbor it came from, or
  // our own address with `fromLocal` when no neighbor is nearer the target.
  virtual void onRoutedMessage(RtmfpGroup& group, const RtmfpUInt256& from, bool fromLocal,
                               std::span<const uint8_t> message) {
    (void)group, (void)from, (void)fromLocal, (void)message;
  }
  // Object replication. May we ask a neighbor for this index (false drops
  // it from the want set)?
  virtual bool onMayFetchObject(RtmfpGroup& group, uint64_t index) {
    (void)group, (void)index;
    return true;
  }
  virtual void onObjectFetchFailed(RtmfpGroup& group, uint64_t index) { (void)group, (void)index; }
  // A neighbor asks for an object we have: answer with writeRequestedObject
  // or denyRequestedObject (now or later).
  virtual void onObjectRequested(RtmfpGroup& group, uint64_t index, int32_t requestId);
  // False wants the object again.
  virtual bool onObjectReceived(RtmfpGroup& group, uint64_t index, std::span<const uint8_t> object) {
    (void)group, (void)index, (void)object;
    return true;
  }
  // A post new to this peer; true relays it to the neighbors.
  virtual bool onPostReceived(RtmfpGroup& group, std::span<const uint8_t> message) {
    (void)group;
    return message.size() <= 16384;
  }
  // Multicast streams. A neighbor announced a stream new to this peer:
  // attach to play it; a subscriber left alone relays it, one closed here
  // (what a group without a listener does) neither plays nor relays it.
  virtual void onStreamAnnounced(RtmfpGroup& group, MulticastStreamSubscriber& stream);
  // A complete message of an attached stream: its first fragment number
  // and fragment count.
  virtual void onStreamMessage(RtmfpGroup& group, RtmfpMulticastStream& stream, uint64_t first, uint64_t count,
                               std::span<const uint8_t> bytes) {
    (void)group, (void)stream, (void)first, (void)count, (void)bytes;
  }
  // The end of the stream arrived, or nothing did for its idle time-out.
  virtual void onStreamEnded(RtmfpGroup& group, RtmfpMulticastStream& stream, bool timedOut) {
    (void)group, (void)stream, (void)timedOut;
  }
  // A fragment's data arrived at an active stream.
  virtual void onStreamFragment(RtmfpGroup& group, RtmfpMulticastStream& stream, uint64_t number) {
    (void)group, (void)stream, (void)number;
  }
  // No neighbor could give a fragment in time while a server feeds the
  // stream: ask the server.
  virtual void onStreamFetchFailed(RtmfpGroup& group, RtmfpMulticastStream& stream, uint64_t number) {
    (void)group, (void)stream, (void)number;
  }
};

// What the group knows of one member.
struct GroupPeerRecord {
  enum : uint8_t { kLinked = 0x01, kHeard = 0x02, kExplicit = 0x04, kHintOnly = 0x08 };
  RtmfpBytes discriminator;
  RtmfpUInt256 address;
  std::shared_ptr<GroupNeighbor> neighbor;
  std::set<RtmfpSocketAddress> addresses;
  int64_t lastHeard = 0;    // seconds
  int64_t failureTime = 0;  // seconds; 0: never failed
  int64_t backoff = 64;     // seconds
  uint8_t flags = 0;

  bool inBackoff(int64_t now) const { return !neighbor && failureTime != 0 && now < failureTime + backoff; }
};

// One post a group knows of, by its message id (the first 8 bytes of the
// digest of its bytes).
struct PostRecord {
  RtmfpBytes id;
  std::optional<RtmfpBytes> data;
  uint64_t created = 0;  // ms
  std::shared_ptr<GroupNeighbor> fetchSource;
  std::shared_ptr<RtmfpAlarm> fetchAlarm;
  // The members known to have the post (they announced or sent it), by
  // peer-id discriminator.
  std::set<RtmfpBytes> sources;
  bool queued = false;
};

class RtmfpGroup : public std::enable_shared_from_this<RtmfpGroup> {
 public:
  // Results of the routed sends.
  static constexpr int kDeliveredLocally = 1, kSent = 0, kNoRoute = -1, kError = -2;
  enum NeighborMode { kSuccessor = 0, kAllNeighbors = 2, kPredecessor = 1 };
  enum ReceiveMode { kReceiveExact = 0, kReceiveNearest = 1 };
  enum AddPeerMode { kOrdinary = 0, kExplicitNeighbor = 1, kHint = 2 };
  enum Strategy { kLowestFirst = 0, kHighestFirst = 1, kRarestFirst = 2 };

  RtmfpGroup(RtmfpGroupManager& manager, std::string groupId, std::optional<RtmfpBytes> joinKey,
             RtmfpGroupListener* listener);
  ~RtmfpGroup();
  // Starts the maintenance and record expiry alarms; false when they
  // cannot be made.
  bool start();

  const std::string& groupId() const { return groupId_; }
  const std::optional<RtmfpBytes>& joinKey() const { return joinKey_; }
  bool closed() const { return closed_; }
  RtmfpGroupManager& manager() const { return manager_; }
  RtmfpInstance& instance() const;
  RtmfpGroupListener& listener() const { return *listener_; }
  const RtmfpUInt256& ownAddress() const;
  size_t neighborCount() const { return ring_.size(); }
  // The established neighbors, nearest successor first, nearest
  // predecessor last.
  const std::vector<std::shared_ptr<GroupNeighbor>>& ring() const { return ring_; }
  double estimatedMemberCount() const;
  int receiveMode() const { return receiveMode_; }
  void setReceiveMode(int mode);
  std::pair<RtmfpUInt256, RtmfpUInt256> localCoverage() const { return {coverageFrom_, coverageTo_}; }
  void setRecordExpiry(uint32_t ms) { recordExpiry_ = ms; }
  uint32_t recordExpiry() const { return recordExpiry_; }
  bool overloaded() const { return overloaded_; }
  void addOwnAddress(const RtmfpSocketAddress& address) { ownAddresses_.insert(address); }
  const std::set<RtmfpSocketAddress>& ownAddresses() const { return ownAddresses_; }
  size_t recordCount() const { return records_.size(); }

  // A member named by the application or the join: mode kExplicitNeighbor
  // is always linked, kHint only remembered. False when no link can start.
  bool addPeer(const RtmfpBytes& discriminator, const std::vector<RtmfpSocketAddress>& addresses, int mode);

  // Routing, one hop (the listener decides whether to send it on).
  int sendToNearest(const RtmfpUInt256& target, const RtmfpUInt256& from, const RtmfpUInt256& to,
                    std::span<const uint8_t> message);
  int sendToNeighbor(int mode, std::span<const uint8_t> message);

  // Posting: false when the group is closed.
  bool post(std::span<const uint8_t> message);
  size_t postCount() const { return posts_.size(); }
  // The post of that id this group knows of (null when none); while its
  // data is fetched, and after, `fetchSource` is the neighbor asked.
  const PostRecord* findPost(const RtmfpBytes& id) const {
    auto it = posts_.find(id);
    return it == posts_.end() ? nullptr : it->second.get();
  }
  static RtmfpBytes postId(std::span<const uint8_t> message);

  // Object replication: the indices we have and want (inclusive ranges),
  // the order of fetching, and the answers to requests.
  void updateHave(uint64_t first, uint64_t last, RangeChange change);
  void updateWant(uint64_t first, uint64_t last, RangeChange change);
  void setStrategy(int strategy) { strategy_ = strategy; }
  int strategy() const { return strategy_; }
  const RtmfpRangeSet& haveSet() const { return have_; }
  const RtmfpRangeSet& wantSet() const { return want_; }
  const RtmfpRangeSet& inFlightSet() const { return inFlight_; }
  // False for a request id that is not pending.
  bool writeRequestedObject(int32_t requestId, std::span<const uint8_t> object);
  bool denyRequestedObject(int32_t requestId);

  // Multicast streams by key (publishers and subscribers).
  std::shared_ptr<RtmfpMulticastStream> findStream(const RtmfpBytes& key) const;
  void insertStream(const std::shared_ptr<RtmfpMulticastStream>& stream);
  // Removes the entry only when it is this very stream.
  void removeStream(const RtmfpMulticastStream& stream);
  size_t streamCount() const { return streams_.size(); }
  // A stream a neighbor announced: the stream this peer has under its key,
  // or a new subscriber (reported to the listener); null when the
  // announcement cannot be read.
  std::shared_ptr<RtmfpMulticastStream> onStreamAnnouncement(std::span<const uint8_t> announcement);
  // The first message of a neighbor's stream link flow.
  void onStreamLinkFlow(GroupNeighbor& neighbor, RtmfpRecvFlow& flow, std::span<const uint8_t> message);

  // The instance is closing: event onGroupClosed, then teardown.
  void close();
  // Leaves the group without the event.
  void teardown();

  // Rate sums over the neighbors, bytes per second.
  double routingSendRate() const;
  double routingReceiveRate() const;
  double postingSendRate(PostingFlow flow) const;
  double postingReceiveRate(PostingFlow flow) const;
  double replicationSendRate() const;
  double replicationReceiveRate() const;

  // ---- Used by the links and the manager.
  GroupPeerRecord* findRecord(const RtmfpBytes& discriminator, RtmfpMissing missing);
  bool updateLastHeard(GroupPeerRecord& record, int64_t seconds);
  std::shared_ptr<GroupNeighbor> findNeighbor(const RtmfpBytes& discriminator) const;
  std::shared_ptr<GroupNeighbor> makeNeighbor(const RtmfpBytes& discriminator);
  void onNeighborEstablished(GroupNeighbor& neighbor);
  void onNeighborClosed(GroupNeighbor& neighbor, bool wasEstablished);
  void onNeighborList();
  void deliverRouted(const RtmfpUInt256& from, std::span<const uint8_t> message);
  void updateCoverage();
  int64_t nowSeconds() const;
  uint64_t nowMs() const;
  // The members a peer at `target` should link to, drawn from `pick`;
  // false on failure.
  bool selectNeighbors(std::vector<GroupPeerRecord*>& result, const RtmfpUInt256& target, NeighborPick pick);
  void connectPass();
  void maintenancePass();
  void expirePass();
  GroupPeerRecord* closestRecord(const RtmfpUInt256& address, NeighborPick pick);
  // The addresses we advertise: what our neighbors observe of us and our
  // own, each once.
  std::set<RtmfpSocketAddress> advertisedAddresses() const;

  // Posting, per neighbor.
  bool handlePost(std::span<const uint8_t> message, GroupNeighbor* from);
  void onPostControl(GroupNeighbor& neighbor, std::span<const uint8_t> message);
  void onPostData(GroupNeighbor& neighbor, std::span<const uint8_t> message) { handlePost(message, &neighbor); }
  void forgetPostNeighbor(GroupNeighbor& neighbor);

  // Replication, per neighbor.
  void refreshAvailability();
  uint64_t chooseObject(const RtmfpRangeSet& candidates);
  void markInFlight(uint64_t index) { inFlight_.add(index); }
  bool onObjectArrived(uint64_t index, std::span<const uint8_t> object);
  void onObjectDenied(GroupNeighbor& from, uint64_t index);
  bool serveRequest(GroupNeighbor& neighbor, uint64_t index);

 private:
  void computeCoverage(RtmfpUInt256& from, RtmfpUInt256& to) const;
  // Streams follow the neighbors: a link to each new one, none to one gone.
  void linkStreams(GroupNeighbor& neighbor);
  void unlinkStreams(GroupNeighbor& neighbor);
  void closeStreams();
  void removeFromRing(const GroupNeighbor& neighbor);
  std::vector<GroupPeerRecord*> candidates(bool (*admit)(const GroupPeerRecord&, int64_t), int64_t now);
  PostRecord* findPostRecord(const RtmfpBytes& id, RtmfpMissing missing);
  void scheduleFetch(PostRecord& record);
  void startFetch(PostRecord& record);
  bool requestPost(GroupNeighbor& neighbor, PostRecord& record);
  size_t announce(GroupNeighbor& neighbor);
  void runAnnouncements();
  void runFetchQueue();
  void expirePosts();
  void dropOldestPost();
  void armAnnouncements();
  bool needsFetch(const PostRecord& record) const;

  RtmfpGroupManager& manager_;
  std::string groupId_;
  std::optional<RtmfpBytes> joinKey_;
  RtmfpGroupListener* listener_;
  std::map<RtmfpBytes, std::shared_ptr<GroupNeighbor>> neighbors_;
  std::map<RtmfpBytes, std::unique_ptr<GroupPeerRecord>> records_;
  std::vector<std::shared_ptr<GroupNeighbor>> ring_;
  std::set<RtmfpSocketAddress> ownAddresses_;
  uint64_t lastMaintenance_ = 0;
  uint64_t neighborListCount_ = 0;
  uint32_t latencyNeighbors_ = 6;
  uint32_t recordExpiry_ = 3600000;
  bool closed_ = false;
  bool overloaded_ = false;
  int receiveMode_ = kReceiveNearest;
  RtmfpUInt256 coverageFrom_, coverageTo_;
  std::shared_ptr<RtmfpAlarm> maintenanceAlarm_, expiryAlarm_;

  // Replication.
  RtmfpRangeSet want_, have_, inFlight_;
  int strategy_ = kLowestFirst;
  // How many neighbors have each index (rarest first), refreshed every
  // 10 s.
  RtmfpCountedRangeSet availability_;
  uint64_t availabilityTime_ = 0;
  std::map<int32_t, std::pair<std::weak_ptr<GroupNeighbor>, uint64_t>> requests_;
  int32_t nextRequestId_ = 1;

  std::map<RtmfpBytes, std::shared_ptr<RtmfpMulticastStream>> streams_;

  // Posting.
  std::map<RtmfpBytes, std::unique_ptr<PostRecord>> posts_;
  std::deque<RtmfpBytes> fetchQueue_;  // ids
  std::deque<RtmfpBytes> postAges_;    // ids, oldest first
  size_t postBytes_ = 0;
  std::vector<std::weak_ptr<GroupNeighbor>> sourceRotation_, announceRotation_;
  std::shared_ptr<RtmfpAlarm> fetchAlarm_, announceAlarm_, postExpiryAlarm_;
  uint32_t fetchDelay_ = 350, announceSpacing_ = 100;
};

}  // namespace tuvo
