/*
 * Keeps this peer's place in a group: the member records, the links to neighbors and one-hop
 * routing over them. A link enters neighbors_ when it is made and joins ring_, sorted clockwise
 * from our own address, only once established; coverage, routing, the size estimate and the rate
 * sums work from ring_. Listener calls may re-enter the group, so the state they could look at is
 * updated first. The group must be owned by a shared_ptr before start, and teardown ends it for
 * good.
 */
#include "player/net/rtmfp/RtmfpGroup.h"

#include <algorithm>

#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpGroupNeighbor.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"

namespace tuvo {

namespace {

// One instance serves every group made without a listener, so listener_ is never null and needs no
// test before a call.
RtmfpGroupListener& defaultListener() {
  static RtmfpGroupListener listener;
  return listener;
}

}  // namespace

// The default still answers, so the request does not stay pending when a listener leaves this
// event alone.
void RtmfpGroupListener::onObjectRequested(RtmfpGroup& group, uint64_t, int32_t requestId) {
  group.denyRequestedObject(requestId);
}

namespace {

// Falls back to a value-initialized digest when the discriminator cannot be parsed or carries no
// peer id.
RtmfpDigest peerIdOf(const GroupNeighbor& neighbor) {
  RtmfpEndpointDiscriminator parsed;
  if (parsed.parse(neighbor.discriminator()) && parsed.peerId) return *parsed.peerId;
  return {};
}

}  // namespace

RtmfpGroup::RtmfpGroup(RtmfpGroupManager& manager, std::string groupId, std::optional<RtmfpBytes> joinKey,
                       RtmfpGroupListener* listener)
    : manager_(manager),
      groupId_(std::move(groupId)),
      joinKey_(std::move(joinKey)),
      listener_(listener ? listener : &defaultListener()) {
  lastMaintenance_ = nowMs() - 1;
  // Computed directly rather than through updateCoverage, so the listener is not called with a
  // half-built group. The ring is still empty here, so the arc is the whole ring.
  computeCoverage(coverageFrom_, coverageTo_);
}

RtmfpGroup::~RtmfpGroup() {
  for (auto* alarm : {&maintenanceAlarm_, &expiryAlarm_, &fetchAlarm_, &announceAlarm_, &postExpiryAlarm_})
    if (*alarm) (*alarm)->cancel();
}

// Separate from the constructor because weak_from_this yields an empty pointer until a shared_ptr
// owns the group. The alarms hold only that weak pointer: they do not keep the group alive, and
// they cancel themselves once it is gone or closed.
bool RtmfpGroup::start() {
  std::weak_ptr<RtmfpGroup> weak = weak_from_this();
  maintenanceAlarm_ = instance().addAlarm(15000, 15000, [weak](RtmfpAlarm& alarm) {
    auto self = weak.lock();
    if (!self || self->closed_) return alarm.cancel();
    self->maintenancePass();
  });
  expiryAlarm_ = instance().addAlarm(16381, 16381, [weak](RtmfpAlarm& alarm) {
    auto self = weak.lock();
    if (!self || self->closed_) return alarm.cancel();
    self->expirePass();
  });
  return maintenanceAlarm_ && expiryAlarm_;
}

RtmfpInstance& RtmfpGroup::instance() const { return manager_.instance(); }
const RtmfpUInt256& RtmfpGroup::ownAddress() const { return manager_.ownGroupAddress(); }
uint64_t RtmfpGroup::nowMs() const { return instance().now(); }
int64_t RtmfpGroup::nowSeconds() const { return int64_t(instance().secondsTick()); }

// An empty discriminator never gets a record, so even Make can return null. The map owns each
// record through a unique_ptr, so a returned pointer stays valid while other records are added.
GroupPeerRecord* RtmfpGroup::findRecord(const RtmfpBytes& discriminator, RtmfpMissing missing) {
  auto it = records_.find(discriminator);
  if (it != records_.end()) return it->second.get();
  if (missing == RtmfpMissing::Skip || discriminator.empty()) return nullptr;
  auto record = std::make_unique<GroupPeerRecord>();
  record->discriminator = discriminator;
  record->address = RtmfpGroupManager::groupAddressOf(discriminator);
  record->lastHeard = nowSeconds();
  auto* raw = record.get();
  records_[discriminator] = std::move(record);
  return raw;
}

// The time a new record starts with is only a placeholder until kHeard is set, so the first report
// is taken even if older: a record made at 100 accepts 40. After that only a strictly later time
// counts, and a second 40 returns false.
bool RtmfpGroup::updateLastHeard(GroupPeerRecord& record, int64_t seconds) {
  if ((record.flags & GroupPeerRecord::kHeard) && seconds <= record.lastHeard) return false;
  record.lastHeard = seconds;
  record.flags = uint8_t((record.flags | GroupPeerRecord::kHeard) & ~GroupPeerRecord::kHintOnly);
  return true;
}

std::shared_ptr<GroupNeighbor> RtmfpGroup::findNeighbor(const RtmfpBytes& discriminator) const {
  auto it = neighbors_.find(discriminator);
  return it == neighbors_.end() ? nullptr : it->second;
}

// Returns the existing link if there is one, so a member has at most one entry in neighbors_. Null
// when the group is closed or the discriminator is our own, which keeps the peer from linking to
// itself.
std::shared_ptr<GroupNeighbor> RtmfpGroup::makeNeighbor(const RtmfpBytes& discriminator) {
  if (closed_ || instance().crypto().matchesOwnCertificate(discriminator)) return nullptr;
  if (auto existing = findNeighbor(discriminator)) return existing;
  auto neighbor = std::make_shared<GroupNeighbor>(*this, discriminator);
  neighbors_[discriminator] = neighbor;
  if (auto* record = findRecord(discriminator, RtmfpMissing::Make)) record->neighbor = neighbor;
  return neighbor;
}

bool RtmfpGroup::addPeer(const RtmfpBytes& discriminator, const std::vector<RtmfpSocketAddress>& addresses, int mode) {
  if (closed_) return false;
  auto* record = findRecord(discriminator, RtmfpMissing::Make);
  if (!record) return false;
  // The given addresses only fill a record that has none and no link; they never replace known
  // ones. The link below gets them in either case.
  if (!record->neighbor && record->addresses.empty()) record->addresses.insert(addresses.begin(), addresses.end());
  // Once a member has been heard from, it can no longer be demoted to a mere hint.
  if (!(record->flags & GroupPeerRecord::kHeard)) {
    if (mode == kHint) record->flags |= GroupPeerRecord::kHintOnly;
    else record->flags &= uint8_t(~GroupPeerRecord::kHintOnly);
  }
  // The latest call decides: adding an explicit neighbor again in another mode clears the flag.
  if (mode == kExplicitNeighbor) record->flags |= GroupPeerRecord::kExplicit;
  else record->flags &= uint8_t(~GroupPeerRecord::kExplicit);
  if (mode == kHint) return true;
  auto neighbor = makeNeighbor(discriminator);
  return neighbor && neighbor->start(nullptr, addresses);
}

void RtmfpGroup::onNeighborEstablished(GroupNeighbor& neighbor) {
  auto* record = findRecord(neighbor.discriminator(), RtmfpMissing::Make);
  if (record) {
    record->backoff = 64;
    updateLastHeard(*record, nowSeconds());
    record->flags |= GroupPeerRecord::kLinked;
    record->neighbor = neighbor.shared_from_this();
  }
  auto held = neighbor.shared_from_this();
  RtmfpUInt256 distance = neighbor.address() - ownAddress();
  // Subtraction wraps around the ring, so the distance is measured clockwise. With our address at
  // 10, a neighbor at 15 has distance 5, while one at 5 has 2^256 - 5 and goes to the back as
  // nearest predecessor.
  auto at = std::find_if(ring_.begin(), ring_.end(),
                         [&](const auto& other) { return distance <= other->address() - ownAddress(); });
  ring_.insert(at, held);
  sourceRotation_.push_back(held);
  announceRotation_.push_back(held);
  if (!closed_) listener_->onNeighborConnected(*this, neighbor.address(), peerIdOf(neighbor));
  // The listener may have closed the group or this neighbor in the call above, so both are tested
  // again before streams are linked.
  if (!closed_ && !neighbor.closing()) linkStreams(neighbor);
}

// Also drops rotation entries whose neighbor no longer exists, since those weak pointers cannot be
// matched to anyone.
void RtmfpGroup::removeFromRing(const GroupNeighbor& neighbor) {
  std::erase_if(ring_, [&](const auto& other) { return other.get() == &neighbor; });
  auto same = [&](const std::weak_ptr<GroupNeighbor>& other) {
    auto locked = other.lock();
    return !locked || locked.get() == &neighbor;
  };
  std::erase_if(sourceRotation_, same);
  std::erase_if(announceRotation_, same);
}

void RtmfpGroup::onNeighborClosed(GroupNeighbor& neighbor, bool wasEstablished) {
  auto it = neighbors_.find(neighbor.discriminator());
  // Only the link registered under this discriminator may remove the entry; another object with
  // the same discriminator must not evict it.
  if (it == neighbors_.end() || it->second.get() != &neighbor) return updateCoverage();
  // Keeps the neighbor alive through the rest of this method, after its map entry and record
  // reference are gone.
  auto held = it->second;
  neighbors_.erase(it);
  unlinkStreams(neighbor);
  if (auto* record = findRecord(neighbor.discriminator(), RtmfpMissing::Skip)) {
    if (record->neighbor.get() == &neighbor) record->neighbor.reset();
    if (!wasEstablished) {
      // Only a link that never got established counts as a failure. Starting from 64, repeated
      // failures give waits of 128, 256, 512 and then 900 seconds; onNeighborEstablished sets it
      // back to 64.
      record->backoff = std::min<int64_t>(record->backoff * 2, 900);
      record->failureTime = nowSeconds();
    }
  }
  if (wasEstablished) {
    removeFromRing(neighbor);
    if (!closed_) listener_->onNeighborDisconnected(*this, neighbor.address(), peerIdOf(neighbor));
  }
  updateCoverage();
}

void RtmfpGroup::deliverRouted(const RtmfpUInt256& from, std::span<const uint8_t> message) {
  if (!closed_) listener_->onRoutedMessage(*this, from, false, message);
}

// Finds the arc of addresses this peer answers for, both ends included. In exact mode that is our
// own address alone.
void RtmfpGroup::computeCoverage(RtmfpUInt256& from, RtmfpUInt256& to) const {
  const RtmfpUInt256& own = ownAddress();
  if (receiveMode_ == kReceiveExact) {
    from = to = own;
    return;
  }
  // The ring is sorted clockwise, so the first match is the nearest successor and the last the
  // nearest predecessor; a single match serves as both. With us at 100 and neighbors at 80 and
  // 140, the arc is 90 to 120.
  const GroupNeighbor *next = nullptr, *previous = nullptr;
  for (const auto& neighbor : ring_)
    if (neighbor->peerNearest()) {
      if (!next) next = neighbor.get();
      previous = neighbor.get();
    }
  if (!next) {
    // With no such neighbor the arc starts opposite us and ends one place before its start, which
    // is the whole ring.
    from = own + RtmfpUInt256::half();
    to = from - RtmfpUInt256::one();
    return;
  }
  // Halfway to the nearest members on either side that take routed
  // messages for their own surroundings.
  from = own - (own - previous->address()).halved();
  to = own + (next->address() - own).halved();
}

void RtmfpGroup::updateCoverage() {
  if (closed_) return;
  RtmfpUInt256 from, to;
  computeCoverage(from, to);
  // Callers may ask for an update at any time; the listener hears only of a real change.
  if (from == coverageFrom_ && to == coverageTo_) return;
  coverageFrom_ = from;
  coverageTo_ = to;
  listener_->onCoverageChanged(*this);
}

void RtmfpGroup::setReceiveMode(int mode) {
  if (mode != receiveMode_) {
    receiveMode_ = mode;
    for (const auto& neighbor : ring_) neighbor->sendReceiveMode();
  }
  updateCoverage();
}

double RtmfpGroup::estimatedMemberCount() const {
  size_t n = ring_.size();
  // The span below needs two distinct neighbors on each side: with 3 neighbors both indices would
  // be 1 and the span 0. Small rings are simply counted, plus ourselves.
  if (n < 4) return double(n + 1);
  // The second successor and second predecessor span about 4 / N of the
  // ring.
  double f = (ring_[1]->address() - ring_[n - 2]->address()).toFraction();
  // A span of 0.04 of the ring gives 4 / 0.04 + 1 = 101 members. A zero span falls back to the
  // count and avoids dividing by zero.
  return f > 0 ? 4 / f + 1 : double(n + 1);
}

std::set<RtmfpSocketAddress> RtmfpGroup::advertisedAddresses() const {
  std::set<RtmfpSocketAddress> out = ownAddresses_;
  for (const auto& neighbor : ring_)
    if (neighbor->observedOwnAddress()) out.insert(*neighbor->observedOwnAddress());
  return out;
}

int RtmfpGroup::sendToNearest(const RtmfpUInt256& target, const RtmfpUInt256& from, const RtmfpUInt256& to,
                              std::span<const uint8_t> message) {
  if (closed_) return kError;
  // Inside [from, to], going clockwise from `from`.
  auto inArc = [&](const RtmfpUInt256& x) { return x - from <= to - from; };
  // The largest value stands for no candidate yet. When we are eligible, our own distance replaces
  // it and a neighbor has to be strictly nearer, so a tie stays here.
  RtmfpUInt256 best = RtmfpUInt256::max();
  bool selfEligible = false;
  if (inArc(target) && (receiveMode_ == kReceiveNearest || target == ownAddress())) {
    best = RtmfpUInt256::ringDistance(target, ownAddress());
    selfEligible = true;
  }
  GroupNeighbor* choice = nullptr;
  for (const auto& neighbor : ring_) {
    if (!inArc(neighbor->address())) continue;
    RtmfpUInt256 d = RtmfpUInt256::ringDistance(target, neighbor->address());
    // A neighbor exactly at the target is chosen even if it does not take messages for its
    // surroundings; others must do so to qualify.
    if (d.isZero() || (neighbor->peerNearest() && d < best)) {
      choice = neighbor.get();
      best = d;
    }
  }
  RtmfpGroupRoute route{target, from, to};
  // A failed send is reported as an error; neither the next best neighbor nor local delivery is
  // tried.
  if (choice) return choice->sendRouted(message, &route) ? kSent : kError;
  if (!selfEligible) return kNoRoute;
  listener_->onRoutedMessage(*this, ownAddress(), true, message);
  return kDeliveredLocally;
}

int RtmfpGroup::sendToNeighbor(int mode, std::span<const uint8_t> message) {
  if (closed_) return kError;
  if (ring_.empty()) return kNoRoute;
  if (mode == kAllNeighbors) {
    bool any = false;
    // Iterates over a copy, so a link dropped from ring_ during a send cannot invalidate the loop.
    // The send stands left of the || so that it runs for each neighbor, even after one has
    // succeeded.
    for (const auto& neighbor : std::vector(ring_)) any = neighbor->sendRouted(message) || any;
    return any ? kSent : kNoRoute;
  }
  auto& neighbor = mode == kSuccessor ? ring_.front() : ring_.back();
  return neighbor->sendRouted(message) ? kSent : kError;
}

namespace {
// Calls the given member function on each neighbor of the ring, so links still being established
// add nothing. The posting rates take a flow argument and therefore have loops of their own.
template <typename Rate>
double sumOver(const std::vector<std::shared_ptr<GroupNeighbor>>& ring, Rate rate) {
  double sum = 0;
  for (const auto& neighbor : ring) sum += ((*neighbor).*rate)();
  return sum;
}
}  // namespace

double RtmfpGroup::routingSendRate() const { return sumOver(ring_, &GroupNeighbor::routedSendRate); }
double RtmfpGroup::routingReceiveRate() const { return sumOver(ring_, &GroupNeighbor::routedReceiveRate); }
double RtmfpGroup::postingSendRate(PostingFlow flow) const {
  double sum = 0;
  for (const auto& neighbor : ring_) sum += neighbor->postingSendRate(flow);
  return sum;
}
double RtmfpGroup::postingReceiveRate(PostingFlow flow) const {
  double sum = 0;
  for (const auto& neighbor : ring_) sum += neighbor->postingReceiveRate(flow);
  return sum;
}
double RtmfpGroup::replicationSendRate() const { return sumOver(ring_, &GroupNeighbor::replicationSendRate); }
double RtmfpGroup::replicationReceiveRate() const {
  return sumOver(ring_, &GroupNeighbor::replicationReceiveRate);
}

void RtmfpGroup::close() {
  if (!closed_) {
    // Set before the event, so calls the listener makes back into the group already find it
    // closed, and a second close raises no second event.
    closed_ = true;
    listener_->onGroupClosed(*this);
  }
  teardown();
}

void RtmfpGroup::teardown() {
  closed_ = true;
  // removeGroup at the end may drop the last other reference, so this one keeps the group alive
  // until the method returns. It also means teardown cannot run from the destructor, which cancels
  // the alarms itself.
  auto self = shared_from_this();
  closeStreams();
  // Closing a neighbor can come back through onNeighborClosed, which erases from neighbors_; the
  // copy keeps this loop valid.
  auto neighbors = neighbors_;
  for (auto& [discriminator, neighbor] : neighbors) neighbor->close();
  neighbors_.clear();
  ring_.clear();
  // The records themselves stay, but they must let go of their links.
  for (auto& [discriminator, record] : records_) record->neighbor.reset();
  for (auto* alarm : {&maintenanceAlarm_, &expiryAlarm_, &fetchAlarm_, &announceAlarm_, &postExpiryAlarm_})
    if (*alarm) {
      (*alarm)->cancel();
      alarm->reset();
    }
  // Each post has its own alarm, which has to be cancelled while the record that refers to it
  // still exists.
  for (auto& [id, record] : posts_)
    if (record->fetchAlarm) record->fetchAlarm->cancel();
  posts_.clear();
  postBytes_ = 0;
  requests_.clear();
  availability_.clear();
  fetchQueue_.clear();
  postAges_.clear();
  sourceRotation_.clear();
  announceRotation_.clear();
  manager_.removeGroup(*this);
}

}  // namespace tuvo
