// Object replication copies numbered objects between members. Each side
// tells its neighbors which indices it has (range-coded have-maps), says
// whether it is interested in a neighbor's objects, and requests from the
// neighbors that unchoked it, at most 4 at a time each, choosing by the
// group's strategy (lowest, highest or rarest index first). Every 10 s the
// manager unchokes three interested neighbors by rate and one at random.

#include <algorithm>
#include <climits>

#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpGroupNeighbor.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"

namespace tuvo {

namespace {

constexpr size_t kMaxOutstanding = 4;
// How soon a pass follows a newly interested neighbor while a slot is free.
constexpr uint64_t kUnchokeSoon = 1000;
// Neighbor counts used by the rarest-first choice may be this old, since recounting the whole ring
// for every request would be costly.
constexpr uint64_t kAvailabilityRefresh = 10000;
// Queued requests from one neighbor beyond this are refused: a peer cannot
// make us hold an unbounded queue.
constexpr size_t kMaxQueuedRequests = 256;

// The first byte of each replication message. Have and have-not carry ranges, object, denial and
// request carry an index first, and the other four are a single byte.
enum : uint8_t {
  kHave = 0x10,
  kHaveNot = 0x11,
  // Not kInterested: inside the link's members that name is its flag.
  kInterestMessage = 0x14,
  kNoInterestMessage = 0x15,
  kChoke = 0x16,
  kUnchoke = 0x17,
  kObject = 0x18,
  kDenied = 0x19,
  kRequest = 0x1a,
};

}  // namespace

// Writes each range as a start and a length less one. The first start is absolute; later ones
// count from two past the previous end, because at least one missing index lies between ranges.
// The set 3-5, 9 becomes 3, 2, 2, 0: the third value is 9 - (5 + 2). Ranges must come in ascending
// order and not touch, or the subtraction would wrap.
void rtmfpEncodeRanges(RtmfpBytes& out, const RtmfpRangeSet& set) {
  bool first = true;
  uint64_t previousLast = 0;
  set.forEach([&](RtmfpRangeSet::Range range) {
    appendRtmfpVlu(out, first ? range.first : range.first - (previousLast + 2));
    appendRtmfpVlu(out, range.last - range.first);
    first = false;
    previousLast = range.last;
  });
}

// Reverses rtmfpEncodeRanges and also takes a lone start as one index, the short form
// sendHaveRange uses. Truncated input is no error: the ranges read up to that point are returned,
// and an empty body gives an empty set.
RtmfpRangeSet rtmfpDecodeRanges(std::span<const uint8_t> bytes) {
  RtmfpRangeSet out;
  RtmfpByteReader reader(bytes);
  uint64_t start;
  if (!reader.vlu(start)) return out;
  if (reader.remaining() == 0) {
    out.add(start);
    return out;
  }
  // The guard bounds the work one message can cause to about a million ranges.
  for (int guard = 0; reader.remaining() > 0 && guard < 1 << 20; ++guard) {
    uint64_t length = 0, gap = 0;
    if (!reader.vlu(length)) break;
    // A length that would wrap past 64 bits is cut to the highest index, and a range ending there
    // also ends the loop.
    uint64_t last = start + length < start ? UINT64_MAX : start + length;
    out.addRange(start, last);
    if (last == UINT64_MAX || !reader.vlu(gap) || last + gap + 2 < last) break;
    start = last + 1 + gap + 1;
  }
  return out;
}

// ---- Group side.

void RtmfpGroup::updateHave(uint64_t first, uint64_t last, RangeChange change) {
  bool add = change == RangeChange::Add;
  if (first > last || closed_) return;
  if (add) {
    have_.addRange(first, last);
    // An index is either held or wanted, not both. The intersection test and the opposite change
    // type keep the two update methods from calling each other endlessly.
    if (want_.intersects(first, last)) updateWant(first, last, RangeChange::Remove);
  } else {
    have_.removeRange(first, last);
  }
  // Loops over a copy, so the ring may change during the sends without upsetting the iteration,
  // and the copied pointers keep the neighbors alive.
  for (const auto& neighbor : std::vector(ring_)) neighbor->sendHaveRange(first, last, add);
}

void RtmfpGroup::updateWant(uint64_t first, uint64_t last, RangeChange change) {
  bool add = change == RangeChange::Add;
  if (first > last || closed_) return;
  if (add) {
    want_.addRange(first, last);
    // Wanting an index we hold gives it up: it leaves the have set, and the neighbors are told so.
    if (have_.intersects(first, last)) updateHave(first, last, RangeChange::Remove);
  } else {
    want_.removeRange(first, last);
  }
  for (const auto& neighbor : std::vector(ring_)) {
    // Interest is settled first because requestObjects does nothing on a link whose interest flag
    // is off.
    neighbor->wantChanged(add);
    neighbor->requestObjects();
  }
}

void RtmfpGroup::refreshAvailability() {
  uint64_t now = nowMs();
  // A time of 0 means the counts were never built, so the first call goes through whatever the
  // clock says.
  if (availabilityTime_ != 0 && now - availabilityTime_ < kAvailabilityRefresh) return;
  availability_.clear();
  for (const auto& neighbor : ring_) availability_.addAll(neighbor->peerHave());
  availabilityTime_ = now;
}

// Candidates must not be empty. With rarest first, if 1-4 are held by three neighbors, 5-7 by one
// and 8-10 by two, the answer is 5. Any strategy value other than the highest and rarest ones acts
// as lowest first.
uint64_t RtmfpGroup::chooseObject(const RtmfpRangeSet& candidates) {
  if (strategy_ == kHighestFirst) return candidates.highest().last;
  if (strategy_ != kRarestFirst) return candidates.lowest().first;
  // The candidates cut where the neighbors' counts change: the first index
  // of the piece fewest neighbors have wins (the earliest on ties).
  uint64_t choice = candidates.lowest().first;
  int32_t fewest = INT32_MAX;
  for (const RtmfpCountedRangeSet::CountedRange& piece : availability_.countsFor(candidates))
    if (piece.count < fewest) fewest = piece.count, choice = piece.low;
  return choice;
}

// Returns false for an index that was not in flight or when the group closed on the way. An object
// the listener rejects goes back to the want set and, no longer in flight, can be requested again
// at once.
bool RtmfpGroup::onObjectArrived(uint64_t index, std::span<const uint8_t> bytes) {
  if (!inFlight_.contains(index)) return false;
  inFlight_.removeRange(index, index);
  updateWant(index, index, RangeChange::Remove);
  // Changing the want set can start new requests, which call the listener, so the group may have
  // been closed by now.
  if (closed_) return false;
  if (!listener_->onObjectReceived(*this, index, bytes)) updateWant(index, index, RangeChange::Add);
  return true;
}

// The index stays wanted and, once out of flight, is a candidate again. The other neighbors get to
// ask for it before the one that denied it, whose have-map may still list it.
void RtmfpGroup::onObjectDenied(GroupNeighbor& from, uint64_t index) {
  if (!inFlight_.contains(index)) return;
  inFlight_.removeRange(index, index);
  listener_->onObjectFetchFailed(*this, index);
  for (const auto& neighbor : std::vector(ring_))
    if (neighbor.get() != &from) neighbor->requestObjects();
  from.requestObjects();
}

// Returns true while the application still owes an answer, false when the request was denied or
// answered inside the callback. The have set is tested here because it may have changed while the
// request was queued.
bool RtmfpGroup::serveRequest(GroupNeighbor& neighbor, uint64_t index) {
  if (closed_ || !have_.contains(index)) {
    neighbor.deny(index);
    return false;
  }
  int32_t id = nextRequestId_++;
  if (nextRequestId_ <= 0) nextRequestId_ = 1;
  // Stored before the listener runs, since it may answer with this id from within the call. The
  // weak pointer lets the link go away while the application holds the request.
  requests_[id] = {neighbor.weak_from_this(), index};
  listener_->onObjectRequested(*this, index, id);
  return requests_.count(id) != 0;
}

// The entry is copied out and erased before sending, so an id can be answered only once. False
// means an unknown id, a vanished neighbor or a failed write.
bool RtmfpGroup::writeRequestedObject(int32_t requestId, std::span<const uint8_t> bytes) {
  auto it = requests_.find(requestId);
  if (it == requests_.end()) return false;
  auto [weak, index] = it->second;
  requests_.erase(it);
  auto neighbor = weak.lock();
  return neighbor && neighbor->sendObject(index, bytes);
}

// Unlike writeRequestedObject, this succeeds for a known id even when the neighbor is gone.
bool RtmfpGroup::denyRequestedObject(int32_t requestId) {
  auto it = requests_.find(requestId);
  if (it == requests_.end()) return false;
  auto [weak, index] = it->second;
  requests_.erase(it);
  if (auto neighbor = weak.lock()) neighbor->deny(index);
  return true;
}

// Slots are shared by the groups of the manager, so the count runs over all their rings.
bool RtmfpGroupManager::unchokeSlotFree() const {
  size_t unchoked = 0;
  for (const auto& [id, group] : groups_)
    for (const auto& neighbor : group->ring()) unchoked += neighbor->unchokedPeer() ? 1 : 0;
  return unchoked < rateUnchokes_ + randomUnchokes_;
}

// Only ever brings the pass forward: one due in 7 s moves to 1 s from now, one due in 400 ms
// stays.
void RtmfpGroupManager::unchokeSoon() {
  uint64_t soon = instance_.now() + kUnchokeSoon;
  if (unchokeAlarm_ && unchokeAlarm_->deadline() > soon) unchokeAlarm_->moveTo(soon);
}

void RtmfpGroupManager::unchokePass() {
  // One wanted object in any group makes the receive rate the measure for every neighbor;
  // otherwise the send rate is used.
  bool downloading = false;
  for (auto& [id, group] : groups_) downloading = downloading || !group->wantSet().empty();
  std::vector<std::shared_ptr<GroupNeighbor>> all, interested;
  for (auto& [id, group] : groups_)
    for (const auto& neighbor : group->ring()) {
      neighbor->setUnchokeKey(random());
      all.push_back(neighbor);
      if (neighbor->peerInterested()) interested.push_back(neighbor);
    }
  std::stable_sort(interested.begin(), interested.end(), [&](const auto& a, const auto& b) {
    return a->replicationRate(downloading) < b->replicationRate(downloading);
  });
  // Raw pointers are enough here because the vector of all neighbors keeps them alive until the
  // end of the pass.
  std::set<const GroupNeighbor*> unchoked;
  size_t i = 0;
  for (; i < interested.size() && i < rateUnchokes_; ++i) unchoked.insert(interested[i].get());
  std::vector<std::shared_ptr<GroupNeighbor>> rest(interested.begin() + long(i), interested.end());
  // Sorting by keys drawn once per pass gives a random order with a consistent comparison; drawing
  // inside the comparison would break std::sort.
  std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a->unchokeKey() < b->unchokeKey(); });
  for (size_t k = 0; k < rest.size() && k < randomUnchokes_; ++k) unchoked.insert(rest[k].get());
  // Uninterested neighbors are visited too and lose their slot. One whose state does not change
  // gets no message, as both calls return early.
  for (const auto& neighbor : all) {
    if (neighbor->closing()) continue;
    if (unchoked.count(neighbor.get())) neighbor->unchoke();
    else neighbor->choke();
  }
}

// ---- Neighbor side.

RtmfpSendFlow* GroupNeighbor::replicationFlow() {
  if (!replicationOut_) openReplicationFlow();
  return replicationOut_.get();
}

bool GroupNeighbor::openReplicationFlow() {
  if (replicationOut_ || !established() || closing()) return false;
  replicationOut_ = openReturnFlow(kGroupNumberReplication, 0, kGroupFlowReplication);
  if (!replicationOut_) return false;
  // A new flow starts with the whole have set, left out when empty, and later changes follow as
  // single ranges. Sending interest from here does not open a second flow, because replicationOut_
  // is already set.
  RtmfpBytes have{kHave};
  rtmfpEncodeRanges(have, group_.haveSet());
  if (!group_.haveSet().empty()) replicationOut_->write(have);
  sendInterest(group_.wantSet().intersects(peerHave_));
  return true;
}

void GroupNeighbor::sendHaveRange(uint64_t first, uint64_t last, bool add) {
  // The have set was changed before this call, so the map sent on opening already contains the
  // range and must not be followed by it.
  if (!replicationOut_) {
    openReplicationFlow();
    return;
  }
  RtmfpBytes message{add ? kHave : kHaveNot};
  // 7-9 is sent as 7, 2 and 7 alone as just 7, which rtmfpDecodeRanges reads as one index.
  appendRtmfpVlu(message, first);
  if (last > first) appendRtmfpVlu(message, last - first);
  replicationOut_->write(message);
}

void GroupNeighbor::sendInterest(bool interested) {
  // The flag records what the peer was last told, so repeats are not sent. Without a flow it stays
  // as it was and a later call can try again.
  if (interested == bool(flags_ & kInterested)) return;
  auto* flow = replicationFlow();
  if (!flow) return;
  uint8_t message = interested ? kInterestMessage : kNoInterestMessage;
  flow->write({&message, 1});
  if (interested) flags_ |= kInterested;
  else flags_ &= uint16_t(~kInterested);
}

void GroupNeighbor::wantChanged(bool added) {
  if (!replicationOut_) {
    openReplicationFlow();
    return;
  }
  // Added wants can only turn interest on and removed ones only off, so the sets are compared just
  // when the flag could flip.
  if (bool(flags_ & kInterested) != added) sendInterest(group_.wantSet().intersects(peerHave_));
}

void GroupNeighbor::requestObjects() {
  if ((flags_ & (kUnchokedByPeer | kInterested)) != (kUnchokedByPeer | kInterested) || closing() || !replicationOut_ ||
      outstanding_.size() >= kMaxOutstanding)
    return;
  // Listener calls below may drop the link from the ring; this reference keeps it alive until the
  // method returns.
  auto self = shared_from_this();
  if (group_.strategy() == RtmfpGroup::kRarestFirst) group_.refreshAvailability();
  // Leaving out what is in flight with any neighbor keeps the same object from being picked twice.
  RtmfpRangeSet candidates = group_.wantSet().difference(group_.inFlightSet()).intersection(peerHave_);
  // The conditions are tested again on each turn because the listener may close the group or the
  // link, and updateWant re-enters this method and can fill the slots.
  for (int guard = 0; guard < 64 && (flags_ & kInterested) && !candidates.empty() &&
                      outstanding_.size() < kMaxOutstanding && !group_.closed() && !closing();
       ++guard) {
    uint64_t index = group_.chooseObject(candidates);
    candidates.removeRange(index, index);
    if (group_.listener().onMayFetchObject(group_, index)) {
      RtmfpBytes request{kRequest};
      appendRtmfpVlu(request, index);
      // Written before it is recorded, so a failed write leaves no index stuck in flight.
      if (!replicationOut_ || !replicationOut_->write(request)) return;
      outstanding_.insert(index);
      group_.markInFlight(index);
    } else {
      // An object the listener declines is no longer wanted from any neighbor.
      group_.updateWant(index, index, RangeChange::Remove);
    }
  }
}

void GroupNeighbor::onReplicationMessage(std::span<const uint8_t> message) {
  if (message.empty()) return;
  auto self = shared_from_this();
  std::span<const uint8_t> body = message.subspan(1);
  switch (message[0]) {
    case kHave:
    case kHaveNot: {
      bool add = message[0] == kHave;
      RtmfpRangeSet ranges = rtmfpDecodeRanges(body);
      ranges.forEach([&](RtmfpRangeSet::Range r) {
        if (add) peerHave_.addRange(r.first, r.last);
        else peerHave_.removeRange(r.first, r.last);
      });
      if (add != bool(flags_ & kInterested)) sendInterest(group_.wantSet().intersects(peerHave_));
      requestObjects();
      break;
    }
    case kInterestMessage:
      flags_ |= kPeerInterested;
      // While a slot is free the next pass comes within a second (the
      // have-maps of a new link arrive meanwhile) rather than in ten.
      if (group_.manager().unchokeSlotFree()) group_.manager().unchokeSoon();
      break;
    case kNoInterestMessage:
      flags_ &= uint16_t(~kPeerInterested);
      break;
    // Only new requests stop. Those outstanding stay listed, since the peer still answers them
    // with an object or a denial.
    case kChoke:
      flags_ &= uint16_t(~kUnchokedByPeer);
      break;
    case kUnchoke:
      flags_ |= kUnchokedByPeer;
      requestObjects();
      break;
    case kObject:
    case kDenied: {
      RtmfpByteReader reader(body);
      uint64_t index;
      // Answers to questions we did not ask this neighbor are dropped, as are repeated ones.
      if (!reader.vlu(index) || !outstanding_.count(index)) return;
      outstanding_.erase(index);
      if (message[0] == kObject) {
        group_.onObjectArrived(index, reader.rest());
        if (!closing()) requestObjects();
      } else {
        group_.onObjectDenied(*this, index);
      }
      break;
    }
    case kRequest: {
      RtmfpByteReader reader(body);
      uint64_t index;
      if (!reader.vlu(index)) return;
      // A refused request is still answered, so that the requester gets its slot back.
      if (!(flags_ & kUnchokedPeer) || queued_.size() >= kMaxQueuedRequests) return deny(index);
      queued_.push_back(index);
      // While the application holds a request, sendObject or deny will ask for the next writable
      // event instead.
      if (!(flags_ & kReplyWaiting) && replicationOut_) replicationOut_->requestWritable();
      break;
    }
    default:
      break;
  }
}

// Takes the oldest queued request. True means it was answered at once and the caller may go on;
// false means the queue is empty or an answer is pending.
bool GroupNeighbor::serveQueuedRequest() {
  if (queued_.empty()) {
    flags_ &= uint16_t(~kReplyWaiting);
    return false;
  }
  uint64_t index = queued_.front();
  queued_.pop_front();
  auto self = shared_from_this();
  // While the application holds a request the next one waits; one answered
  // at once lets the next be served now.
  bool pending = group_.serveRequest(*this, index);
  if (pending) flags_ |= kReplyWaiting;
  else flags_ &= uint16_t(~kReplyWaiting);
  return !pending;
}

bool GroupNeighbor::sendObject(uint64_t index, std::span<const uint8_t> bytes) {
  if (!replicationOut_) return false;
  RtmfpBytes message{kObject};
  appendRtmfpVlu(message, index);
  message.insert(message.end(), bytes.begin(), bytes.end());
  bool written = replicationOut_->write(message);
  // Done even when the write failed, or the requests still queued would never be served.
  flags_ &= uint16_t(~kReplyWaiting);
  replicationOut_->requestWritable();
  return written;
}

void GroupNeighbor::deny(uint64_t index) {
  if (!replicationOut_) return;
  RtmfpBytes message{kDenied};
  appendRtmfpVlu(message, index);
  replicationOut_->write(message);
  // The third denial since the last unchoke chokes the peer. That call denies the queued requests
  // through this method again.
  if (++denyCounter_ > 2) choke();
  flags_ &= uint16_t(~kReplyWaiting);
  if (replicationOut_) replicationOut_->requestWritable();
}

void GroupNeighbor::unchoke() {
  if (flags_ & kUnchokedPeer) return;
  auto* flow = replicationFlow();
  if (!flow) return;
  uint8_t message = kUnchoke;
  flow->write({&message, 1});
  flags_ |= kUnchokedPeer;
  denyCounter_ = 0;
}

void GroupNeighbor::choke() {
  if (!(flags_ & kUnchokedPeer) || !replicationOut_) return;
  uint8_t message = kChoke;
  replicationOut_->write({&message, 1});
  // Cleared before the denials below: deny may call choke again, which then returns at once
  // instead of recursing.
  flags_ &= uint16_t(~kUnchokedPeer);
  // The queue is moved out so that the loop works on a list nothing else touches.
  auto queued = std::move(queued_);
  queued_.clear();
  for (uint64_t index : queued) deny(index);
}

double GroupNeighbor::replicationRate(bool receiving) const {
  if (receiving) return replicationIn_ ? replicationIn_->rate() : 0;
  return replicationOut_ ? replicationOut_->rate() : 0;
}

void GroupNeighbor::failOutstanding() {
  // Cleared first, because onObjectDenied ends by asking this same link for more, and the indices
  // would go straight back to it.
  flags_ &= uint16_t(~kUnchokedByPeer);
  auto outstanding = std::move(outstanding_);
  outstanding_.clear();
  for (uint64_t index : outstanding) group_.onObjectDenied(*this, index);
}

}  // namespace tuvo
