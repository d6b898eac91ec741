// How a group chooses its neighbors and keeps its links: every peer links to
// its three nearest successors and predecessors on the ring, to members at
// exponentially shrinking distances (so routing by address converges in a
// logarithmic number of hops), to a few low-latency members and to some
// random ones; links nobody needs are shed, members not heard of forgotten.

#include <algorithm>
#include <cmath>

#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpGroupNeighbor.h"
#include "player/net/rtmfp/RtmfpInstance.h"

namespace tuvo {

namespace {

// Chooses which members deserve a link and moves the group toward that set. selectNeighbors fills
// one list without duplicates: connectPass asks it for eligible members and opens the missing
// links, while maintenancePass asks it for linked members only and queries or closes the links
// left out. Both work on raw pointers into records_, which stay valid only while the record is not
// erased. expirePass erases records without a link, so it must not run while such a list is in
// use.
constexpr size_t kSuccessors = 3, kPredecessors = 3;
constexpr int kLongRangeProbes = 256;
constexpr int64_t kStaleSeconds = 300;
constexpr int64_t kMinimumLinkAge = 45;

bool admitLinked(const GroupPeerRecord& record, int64_t) {
  return record.neighbor && record.neighbor->established();
}
bool admitEligible(const GroupPeerRecord& record, int64_t now) { return !record.inBackoff(now); }
bool admitUnlinked(const GroupPeerRecord& record, int64_t) { return !record.neighbor; }

// A member without a link that we only heard of second hand, or not for a
// while, is not worth a link.
bool unpromising(const GroupPeerRecord& record, int64_t now) {
  // Times are in seconds: an unlinked member last heard at 1000 still passes at 1300 and is
  // dropped from 1301 on.
  return !record.neighbor &&
         ((record.flags & GroupPeerRecord::kHintOnly) || record.lastHeard + kStaleSeconds < now);
}

bool contains(const std::vector<GroupPeerRecord*>& set, const GroupPeerRecord* record) {
  return std::find(set.begin(), set.end(), record) != set.end();
}

}  // namespace

std::vector<GroupPeerRecord*> RtmfpGroup::candidates(bool (*admit)(const GroupPeerRecord&, int64_t),
                                                          int64_t now) {
  std::vector<GroupPeerRecord*> out;
  for (auto& [discriminator, record] : records_)
    if (admit(*record, now)) out.push_back(record.get());
  return out;
}

// Scans all records for the smallest ring distance and returns null when none is admitted. Unlike
// admitEligible, the Eligible mode accepts a member that has a neighbor object even during
// backoff.
GroupPeerRecord* RtmfpGroup::closestRecord(const RtmfpUInt256& address, NeighborPick pick) {
  bool linkedOnly = pick == NeighborPick::LinkedOnly;
  int64_t now = nowSeconds();
  RtmfpUInt256 best = RtmfpUInt256::max();
  GroupPeerRecord* choice = nullptr;
  for (auto& [discriminator, record] : records_) {
    RtmfpUInt256 d = RtmfpUInt256::ringDistance(record->address, address);
    if (!(d < best)) continue;
    if ((record->neighbor && (!linkedOnly || record->neighbor->established())) ||
        (!linkedOnly && !record->neighbor && !record->inBackoff(now))) {
      best = d;
      choice = record.get();
    }
  }
  return choice;
}

bool RtmfpGroup::selectNeighbors(std::vector<GroupPeerRecord*>& result, const RtmfpUInt256& target,
                                 NeighborPick pick) {
  bool linkedOnly = pick == NeighborPick::LinkedOnly;
  int64_t now = nowSeconds();
  bool self = target == ownAddress();
  auto add = [&](GroupPeerRecord* record) {
    if (!contains(result, record)) result.push_back(record);
  };
  // Explicit members are forced in only when choosing for our own address, not when selecting
  // around another target.
  if (self)
    for (auto& [discriminator, record] : records_)
      if ((record->flags & GroupPeerRecord::kExplicit) &&
          (linkedOnly ? admitLinked(*record, now) : admitEligible(*record, now)))
        add(record.get());

  auto ordered = candidates(linkedOnly ? admitLinked : admitEligible, now);
  if (!self) std::erase_if(ordered, [&](auto* record) { return unpromising(*record, now); });
  if (ordered.empty()) return true;
  // The difference wraps around the ring, so this orders by distance going up from the target. On
  // a ring of 100 with target 90, address 95 sorts at 5 and address 10 at 20.
  std::sort(ordered.begin(), ordered.end(),
            [&](auto* a, auto* b) { return a->address - target < b->address - target; });
  GroupPeerRecord* nearest = ordered.front();
  // Copied now because the successor and predecessor steps consume `ordered`.
  std::vector<GroupPeerRecord*> random = ordered;

  // Successors, then predecessors, from what is left.
  size_t added = 0, i = 0;
  for (; i < ordered.size() && added < kSuccessors; ++i)
    if (!(ordered[i]->address == target)) add(ordered[i]), ++added;
  // Removes the successors, and a member at the target itself, so that they are not taken again as
  // predecessors. With four other members, three become successors and one a predecessor.
  ordered.erase(ordered.begin(), ordered.begin() + long(i));
  for (size_t k = 0; k < kPredecessors && !ordered.empty(); ++k) {
    add(ordered.back());
    ordered.pop_back();
  }

  // Long range: the members nearest to target + 2^-k of the ring.
  for (int k = 1; k <= kLongRangeProbes; ++k) {
    RtmfpUInt256 offset;
    {
      std::array<uint8_t, 32> bytes{};
      int bit = 256 - k;  // 2^(256-k)
      // Sets one bit in big-endian order: k = 1 gives bit 255, byte 0 = 0x80, half the ring; k = 9
      // gives bit 247, byte 1 = 0x80.
      bytes[31 - bit / 8] = uint8_t(1u << (bit % 8));
      offset = RtmfpUInt256::fromBytes(bytes);
    }
    auto* record = closestRecord(target + offset, pick);
    // Once a probe lands on the nearest successor, the shorter offsets have nothing new to find.
    if (!record || record == nearest) break;
    add(record);
  }

  // Low latency: the linked members with the shortest round trips.
  auto linked = candidates(admitLinked, now);
  std::stable_sort(linked.begin(), linked.end(), [&](auto* a, auto* b) {
    uint32_t ra = a->neighbor->srtt(), rb = b->neighbor->srtt();
    if (ra != rb) return ra < rb;
    // On equal round trips the member farther from the target comes first.
    return RtmfpUInt256::ringDistance(b->address, target) < RtmfpUInt256::ringDistance(a->address, target);
  });
  uint32_t latencyAdded = 0;
  for (auto* record : linked) {
    if (latencyAdded >= latencyNeighbors_) break;
    if (contains(result, record)) continue;
    // An overloaded peer is skipped for a foreign target, but still taken nine times in ten when
    // choosing our own neighbors.
    if (!record->neighbor->peerOverloaded() || (self && manager_.random01() < 0.9)) {
      add(record);
      ++latencyAdded;
    }
  }

  // Random links, about as many as the latency step left unused.
  std::erase_if(random, [&](auto* record) { return unpromising(*record, now); });
  size_t e = random.size(), f = result.size();
  // With 6 latency neighbors wanted and 4 added, u is 3. If e is 50 and f is 20, each remaining
  // member is then taken with probability 3 / 30, and the loop stops at three.
  double u = double(latencyNeighbors_) - double(latencyAdded) + 1;
  if (e > f) {
    size_t randomAdded = 0;
    for (auto* record : random) {
      if (double(randomAdded) >= u) break;
      if (contains(result, record) || (record->neighbor && record->neighbor->peerOverloaded())) continue;
      if (manager_.random01() < u / double(e - f)) add(record), ++randomAdded;
    }
  }
  return true;
}

void RtmfpGroup::connectPass() {
  if (closed_) return;
  std::vector<GroupPeerRecord*> wanted;
  if (!selectNeighbors(wanted, ownAddress(), NeighborPick::Eligible)) return;
  for (auto* record : wanted) {
    if (record->neighbor || record->address == ownAddress() || findNeighbor(record->discriminator)) continue;
    if (auto neighbor = makeNeighbor(record->discriminator)) neighbor->start(nullptr);
    // Starting a neighbor may close the group, so this is checked after each one.
    if (closed_) return;
  }
}

void RtmfpGroup::onNeighborList() {
  // Only the first two neighbor lists trigger a pass at once; later growth is left to
  // maintenancePass.
  if (++neighborListCount_ <= 2) connectPass();
}

void RtmfpGroup::maintenancePass() {
  if (closed_) return;
  uint64_t now = nowMs();
  uint64_t since = now - lastMaintenance_;
  uint64_t wait = since >= 15000 ? 0 : 15000 - since;
  // If the last pass was 6 s ago, wait is 9000 and the next one comes 9 to 24 s from now; after 15
  // s or more it comes within 15 s.
  maintenanceAlarm_->moveTo(now + std::min<uint64_t>(wait, 15000) + uint64_t(manager_.random01() * 15000));
  lastMaintenance_ = now;
  connectPass();
  if (closed_) return;

  // Refresh one neighbor's view of us, chosen at random.
  if (!ring_.empty()) {
    size_t pick = size_t(manager_.random01() * double(ring_.size()));
    size_t seen = 0;
    for (auto& [discriminator, neighbor] : neighbors_)
      if (neighbor->established() && seen++ == pick) {
        neighbor->sendNeighborList(ListReply::Asked);
        break;
      }
  }

  // Trim: links to members we would not choose now are queried or shed.
  std::vector<GroupPeerRecord*> wanted;
  if (!selectNeighbors(wanted, ownAddress(), NeighborPick::LinkedOnly)) return;
  std::set<const GroupNeighbor*> keep;
  for (auto* record : wanted)
    if (record->neighbor) keep.insert(record->neighbor.get());
  double links = double(neighbors_.size());
  // With 10 links to keep, we count as overloaded above 25 links and start shedding above 30.
  overloaded_ = double(keep.size()) * 2.5 < links;
  double shed = double(keep.size()) * 3 < links ? 0.1 : 0;
  int64_t seconds = nowSeconds();
  // Iterates over a copy, since closing a neighbor may change ring_.
  for (auto& neighbor : std::vector(ring_)) {
    if (keep.count(neighbor.get())) continue;
    // With shed at 0 this is never true and each surplus link is queried. Otherwise about one in
    // ten is picked, and closed only if it is at least 45 s old.
    if (manager_.random01() < shed) {
      if (seconds - neighbor->establishedTime() >= kMinimumLinkAge) neighbor->close();
    } else {
      neighbor->sendPruneQuery();
    }
  }
}

void RtmfpGroup::expirePass() {
  if (closed_) return;
  int64_t now = nowSeconds();
  auto unlinked = candidates(admitUnlinked, now);
  std::sort(unlinked.begin(), unlinked.end(), [](auto* a, auto* b) { return a->lastHeard < b->lastHeard; });
  size_t c = unlinked.size();
  // Early removal needs at least 20 unlinked records and twice as many as neighbors; a zero c
  // leaves only true expiry.
  if (c < 20 || c < 2 * neighbors_.size()) c = 0;
  // Rounds the expiry up to whole seconds: 1500 becomes 2.
  int64_t limit = now - (int64_t(recordExpiry_) + 999) / 1000;
  size_t removed = 0;
  for (auto* record : unlinked) {
    if (record->flags & GroupPeerRecord::kExplicit) continue;
    bool expired = record->lastHeard < limit;
    // The list is oldest first, so early removal falls on the longest unheard. With c = 40 it
    // stops once 5 records are gone, expired ones included.
    if (expired || (removed < c / 8 && manager_.random() < uint32_t(0.25 * RtmfpGroupManager::randomModulus()))) {
      ++removed;
      // The key is copied because erasing destroys the record that holds it.
      RtmfpBytes key = record->discriminator;
      records_.erase(key);
    }
  }
}

}  // namespace tuvo
