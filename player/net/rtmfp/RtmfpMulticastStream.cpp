/*
 * Shares one live stream among the neighbors of a group, with one link per neighbor carrying
 * control messages and fragments on separate flows. A fragment given to the stream is stored,
 * pushed to links whose peer wants that residue, reported to the listener, and later advertised in
 * have maps. Have maps from peers create empty entries for numbers not yet held, and these are
 * requested from a holder if no push fills them within the fetch period. Alarms drive the rest:
 * they advance the window, trim old fragments, send have maps and rotate push masks. Links and
 * stream hold each other through shared pointers, so closing a link or the stream is what breaks
 * the cycle.
 */
#include "player/net/rtmfp/RtmfpMulticastStream.h"

#include <algorithm>

#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpGroupNeighbor.h"
#include "player/net/rtmfp/RtmfpGroupStreamCodec.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpMulticastStreamEnds.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"

namespace tuvo {

namespace {

// A fragment request goes at once or not at all.
constexpr MessageDeadlines kRequestDeadlines{1000, -1};
// Fetching starts this much before a fragment's fetch period is up.
constexpr uint64_t kFetchSlack = 20;

}  // namespace

// ---- StreamPeerLink

StreamPeerLink::StreamPeerLink(std::shared_ptr<RtmfpMulticastStream> stream,
                                         std::shared_ptr<GroupNeighbor> neighbor)
    : stream_(std::move(stream)), neighbor_(std::move(neighbor)) {}

StreamPeerLink::~StreamPeerLink() = default;

void StreamPeerLink::adopt(RtmfpFlow& flow, uint64_t kind) {
  flow.setContext(kind);
  flow.setRatioWindow(stream_->flowRateWindow());
  stream_->group().manager().tagStreamFlow(flow, shared_from_this());
}

// Succeeds at once when the flow is already open, so callers may repeat it. It needs the
// neighbor's open control flow to attach to, and the announcement is the first message written,
// ahead of any have map or mask.
bool StreamPeerLink::openLinkSendFlow() {
  if (linkOut_) return true;
  if (closed_) return false;
  auto* control = neighbor_->controlReceiveFlow();
  if (!control || !control->isOpen()) return false;
  linkOut_ = stream_->group().manager().openGroupFlow(kGroupNumberStreamLink, control, neighbor_->discriminator(), {}, 1,
                                                      kGroupFlowStreamLink, nullptr);
  if (!linkOut_) return false;
  // The flow is untagged before adopt() tags it to this link; in the other order the untagging
  // would undo the new tag.
  stream_->group().manager().untagFlow(*linkOut_);
  adopt(*linkOut_, kGroupFlowStreamLink);
  linkOut_->write(stream_->announcement());
  return true;
}

// A link takes one link flow from the peer. A second one, or one that comes after closing, gets
// false and changes nothing.
bool StreamPeerLink::attachLinkReceiveFlow(RtmfpRecvFlow& flow) {
  if (linkIn_ || closed_) return false;
  linkIn_ = flow.shared_from_this();
  adopt(flow, kGroupFlowStreamLink);
  return true;
}

bool StreamPeerLink::attachFragmentReceiveFlow(RtmfpRecvFlow& flow) {
  if (fragmentIn_ || closed_) return false;
  fragmentIn_ = flow.shared_from_this();
  adopt(flow, kGroupFlowStreamFragment);
  return true;
}

void StreamPeerLink::onLinkMessage(std::span<const uint8_t> message) {
  if (closed_ || message.empty()) return;
  // Handling a message can end in this link being closed and dropped from the stream's lists, so a
  // reference is held until the switch is done.
  auto self = shared_from_this();
  std::span<const uint8_t> body = message.subspan(1);
  switch (message[0]) {
    case kStreamHaveMap:
      stream_->onLinkHaveMap(*this, body);
      break;
    case kStreamPushMask:
      // The mask replaces the previous one as a whole; pushFragment() reads it to decide which
      // residues this peer wants pushed.
      peerPushMask.assignBytes(body);
      break;
    case kStreamWindowStart: {
      RtmfpByteReader reader(body);
      uint64_t start = 0;
      // A start that cannot be read leaves the old window start in place and sends no reply.
      if (!reader.vlu(start)) return;
      peerWindowStart = start;
      // The have map is encoded against the peer's window start, so the start is stored first.
      // Nothing goes out if the peer already has the current version.
      sendHaveMap();
      break;
    }
    case kStreamFragmentRequest: {
      RtmfpByteReader reader(body);
      uint64_t number = 0;
      if (reader.vlu(number)) stream_->onFragmentRequest(*this, number);
      break;
    }
    default:
      // The announcement opens the flow (read when it was accepted); other
      // types are not ours.
      break;
  }
}

void StreamPeerLink::onFragmentMessage(std::span<const uint8_t> message) {
  if (closed_) return;
  auto fragment = decodeRtmfpStreamFragment(message);
  if (!fragment) return;
  auto self = shared_from_this();
  stream_->addFragment(this, fragment->flags, fragment->number, fragment->following, fragment->data);
}

// Sends the have set only if it grew since the last successful send. With version 7 sent and
// haveVersion() still 7 it returns false; after one more fragment, version 8 goes out.
bool StreamPeerLink::sendHaveMap() {
  if (!linkOut_ || closed_ || lastHaveVersionSent >= stream_->haveVersion()) return false;
  RtmfpBytes message;
  if (!encodeRtmfpHaveMap(message, stream_->haveSet(), peerWindowStart)) return false;
  if (!linkOut_->write(message)) return false;
  // Recorded only after a successful write, so a failed send is tried again on the next call.
  lastHaveVersionSent = stream_->haveVersion();
  return true;
}

bool StreamPeerLink::sendPushMask() {
  if (!linkOut_ || closed_) return false;
  RtmfpBytes message{kStreamPushMask};
  message.insert(message.end(), ownPushMask.bytes().begin(), ownPushMask.bytes().end());
  return linkOut_->write(message);
}

// Opens the fragment flow on first use, in association with the peer's incoming link flow; until
// the peer has opened that one, nothing can be sent. An entry without data is refused.
bool StreamPeerLink::sendFragment(const RtmfpStreamFragments::StreamFragment& fragment) {
  if (!linkIn_ || closed_ || !fragment.data) return false;
  if (!fragmentOut_) {
    fragmentOut_ = stream_->group().manager().openGroupFlow(kGroupNumberStreamFragment, linkIn_.get(),
                                                            neighbor_->discriminator(), {}, 1, kGroupFlowStreamFragment,
                                                            nullptr);
    if (!fragmentOut_) return false;
    stream_->group().manager().untagFlow(*fragmentOut_);
    adopt(*fragmentOut_, kGroupFlowStreamFragment);
  }
  RtmfpBytes message;
  encodeRtmfpStreamFragment(message, fragment.flags, fragment.number, fragment.following, *fragment.data);
  // The end of the stream must arrive; any other fragment is worth only
  // its first sending, within a second of the round trip.
  if (fragment.flags & kStreamEndOfStream) return fragmentOut_->write(message);
  // With a smoothed round trip of 200 ms the first deadline is 1200 ms. The sum is made in 64 bits
  // and capped so that the cast to int32_t cannot overflow.
  MessageDeadlines deadlines{int32_t(std::min<uint64_t>(uint64_t(fragmentOut_->srtt()) + 1000, INT32_MAX)), -1};
  return fragmentOut_->write(message, &deadlines);
}

bool StreamPeerLink::requestFragment(uint64_t number) {
  if (!linkOut_ || closed_) return false;
  RtmfpBytes message{kStreamFragmentRequest};
  appendRtmfpVlu(message, number);
  return linkOut_->write(message, &kRequestDeadlines);
}

// Flows this side opened are closed and flows the peer opened are rejected. Each is untagged
// first, so it no longer leads back to this link, and then released, which makes later sends
// return false.
void StreamPeerLink::closeFlows() {
  auto& manager = stream_->group().manager();
  for (auto* flow : {&linkOut_, &fragmentOut_})
    if (*flow) {
      manager.untagFlow(**flow);
      (*flow)->close();
      flow->reset();
    }
  for (auto* flow : {&linkIn_, &fragmentIn_})
    if (*flow) {
      manager.untagFlow(**flow);
      (*flow)->reject();
      flow->reset();
    }
}

// Measured on the link flow, not the fragment flow, because requests travel on it and it exists
// before any fragment is exchanged.
uint32_t StreamPeerLink::srtt() const { return linkOut_ ? linkOut_->srtt() : kUnknownRoundTrip; }

uint32_t StreamPeerLink::rtoEstimate() const { return linkOut_ ? linkOut_->rtoEstimate() : kUnknownRoundTrip; }

// ---- RtmfpMulticastStream

RtmfpMulticastStream::RtmfpMulticastStream(std::shared_ptr<RtmfpGroup> group) : group_(std::move(group)) {
  // A random first residue, 0 to 7, keeps streams from all starting their push requests at the
  // same one.
  pushIndex_ = group_->manager().random() % 8;
  lastFragmentTime_ = nowMs();
  // Keeps sources_ in step with the fragment store: when a fragment is dropped its pending request
  // alarm is cancelled too, so no request is retried for a number that is gone.
  fragments_.onDrop = [this](const StreamFragment& fragment) {
    auto it = sources_.find(fragment.number);
    if (it == sources_.end()) return;
    if (it->second.requestAlarm) it->second.requestAlarm->cancel();
    sources_.erase(it);
  };
}

RtmfpMulticastStream::~RtmfpMulticastStream() {
  for (auto* alarm : {&idleAlarm_, &lingerAlarm_, &windowAlarm_, &relayAlarm_, &fetchAlarm_, &haveMapAlarm_, &pushAlarm_})
    cancel(*alarm);
  for (auto& [number, sources] : sources_)
    if (sources.requestAlarm) sources.requestAlarm->cancel();
}

uint64_t RtmfpMulticastStream::nowMs() const { return group_->nowMs(); }

void RtmfpMulticastStream::cancel(std::shared_ptr<RtmfpAlarm>& alarm) {
  if (alarm) alarm->cancel();
  alarm.reset();
}

// The callback holds the stream weakly, so a pending alarm does not keep it alive; an alarm that
// outlives the stream cancels itself. Don't call this from the constructor, where weak_from_this()
// is still empty and the alarm would do nothing but cancel.
std::shared_ptr<RtmfpAlarm> RtmfpMulticastStream::makeAlarm(uint64_t delay, uint64_t period,
                                                            void (RtmfpMulticastStream::*run)(RtmfpAlarm&)) {
  std::weak_ptr<RtmfpMulticastStream> weak = weak_from_this();
  return group_->instance().addAlarm(delay, period, [weak, run](RtmfpAlarm& alarm) {
    if (auto self = weak.lock()) ((*self).*run)(alarm);
    else alarm.cancel();
  });
}

// Used after a setting changes: the alarm's handler runs now and works out its next time from the
// new value. An alarm that isn't running is left alone, as it will read the value when it is made.
void RtmfpMulticastStream::fireNow(const std::shared_ptr<RtmfpAlarm>& alarm) {
  if (running(alarm)) alarm->moveTo(nowMs());
}

void RtmfpMulticastStream::setWindowDuration(uint64_t ms) {
  // Durations below the announcement's minimum are raised to it.
  window_ = std::max(ms, RtmfpStreamAnnouncement::kMinimumWindow);
  fireNow(windowAlarm_);
}

void RtmfpMulticastStream::setRelayMargin(uint64_t ms) {
  relayMargin_ = ms;
  fireNow(relayAlarm_);
}

void RtmfpMulticastStream::setIdleTimeout(uint64_t ms) {
  idleTimeout_ = ms;
  fireNow(idleAlarm_);
}

void RtmfpMulticastStream::setAvailabilityPeriod(uint64_t ms) {
  availability_ = ms;
  fireNow(haveMapAlarm_);
}

void RtmfpMulticastStream::setFetchPeriod(uint64_t ms) {
  fetchPeriod_ = ms;
  fireNow(fetchAlarm_);
}

void RtmfpMulticastStream::setServerFetchMargin(uint32_t ms) {
  serverFetchMargin_ = ms;
  fireNow(fetchAlarm_);
}

// With Missing::Make an unknown number gets an empty entry, and the growth in size marks the have
// map as changed, which lets runPush() ask for another residue. With Missing::Skip nothing is
// created.
RtmfpMulticastStream::StreamFragment* RtmfpMulticastStream::findFragment(uint64_t number, Missing missing) {
  if (missing == Missing::Skip) return fragments_.find(number);
  size_t before = fragments_.size();
  StreamFragment* fragment = fragments_.findOrCreate(number, nowMs());
  if (fragment && fragments_.size() != before) haveMapChanged_ = true;
  return fragment;
}

// Takes a fragment from a peer, or from elsewhere when link is null. Peer fragments are refused
// when the stream does not accept them, and all are refused once it is closed. The steps run in
// order: settle the request, store, count, schedule the have map, link neighbors, push, then
// notify.
int RtmfpMulticastStream::addFragment(StreamPeerLink* link, uint8_t flags, uint64_t number, uint64_t following,
                                      std::span<const uint8_t> data) {
  if (link && refusesPeerFragments_) return kRefused;
  if (closed_) return kRefused;
  // The listener and the subclass hook are called below and may let go of the stream, so it is
  // kept alive until the return.
  auto self = shared_from_this();
  if (!running(windowAlarm_)) windowAlarm_ = makeAlarm(window_, 0, &RtmfpMulticastStream::runWindow);
  if (!running(relayAlarm_)) relayAlarm_ = makeAlarm(window_ + relayMargin_, 0, &RtmfpMulticastStream::runRelay);
  StreamFragment* fragment = findFragment(number, Missing::Make);
  if (!fragment) return kRefused;
  Sources& sources = sources_[number];
  bool solicited = false;
  if (link) {
    sources.holders.insert(link);
    // Only an answer from the link currently asked counts as solicited. One that arrives after its
    // request expired finds requestedFrom empty and is counted as pushed.
    if (sources.requestedFrom.get() == link) {
      cancel(sources.requestAlarm);
      sources.requestedFrom.reset();
      solicited = true;
    }
  }
  // A link that answered goes to the front of the rotation, so the next fetch tries it first.
  if (solicited) moveToFront(requestRotation_, *link);
  if (fragments_.add(number, flags, following, data, nowMs()) == RtmfpStreamFragments::kDuplicate) {
    // A link that was ever asked for this number is exempt: its copy may be a late answer rather
    // than a needless push.
    if (link && !sources.asked.count(link)) {
      // The peer pushes what we have from elsewhere: it need not push this
      // residue.
      moveToEnd(pushRotation_, *link);
      // With an 8-bit mask, a duplicate of fragment 21 clears bit 5, since 21 % 8 is 5. runPush()
      // can set the bit again later.
      link->ownPushMask.set(false, number % link->ownPushMask.bitLength());
      link->sendPushMask();
    }
    return kDuplicate;
  }
  if (link) {
    if (solicited) {
      counters_.bytesRequestedFromPeers += data.size();
      ++counters_.fragmentsRequestedFromPeers;
    } else {
      counters_.bytesPushedFromPeers += data.size();
      ++counters_.fragmentsPushedFromPeers;
    }
  }
  // Makes every link's last sent version out of date, so sendHaveMap() will send again.
  ++haveVersion_;
  haveMapChanged_ = true;
  lastFragmentTime_ = nowMs();
  if (!running(haveMapAlarm_)) haveMapAlarm_ = makeAlarm(availability_, 0, &RtmfpMulticastStream::runHaveMap);
  linkAllNeighbors();
  // The fragment may have left already (linking can close a link, never a
  // fragment, but the map is looked up again to be sure).
  const StreamFragment* added = fragments_.find(number);
  if (!added) return kAdded;
  pushFragment(*added);
  if (active_ && !group_->closed()) group_->listener().onStreamFragment(*group_, *this, number);
  // Looked up once more because the listener may have closed the stream or caused the fragment to
  // be dropped.
  if ((added = fragments_.find(number))) onFragmentAdded(added);
  return kAdded;
}

// A peer gets the fragment unasked only if the number is in its window, absent from its last have
// map, and in a residue its mask has set. Other peers can still request it. A limit of 0 turns
// pushing off.
void RtmfpMulticastStream::pushFragment(const StreamFragment& fragment) {
  if (pushLimit_ == 0) return;
  uint32_t sent = 0;
  // Iterates over a copy, so a link closed during a send does not invalidate the loop.
  auto links = allLinks_;
  for (const auto& link : links) {
    const RtmfpBitArray& mask = link->peerPushMask;
    uint64_t n = fragment.number;
    // The length test comes before the modulo: a peer that has sent no mask, or an empty one,
    // would otherwise cause a division by zero.
    if (n < link->peerWindowStart || link->peerHave.contains(n) || mask.bitLength() == 0 ||
        !mask.get(n % mask.bitLength()))
      continue;
    if (!link->sendFragment(fragment)) continue;
    counters_.bytesPushedToPeers += fragment.data->size();
    ++counters_.fragmentsPushedToPeers;
    if (++sent > pushLimit_) break;
  }
}

// Finds the neighbor's link, or makes one if asked to, unless the stream or the neighbor is
// closing. Callers must expect null.
std::shared_ptr<StreamPeerLink> RtmfpMulticastStream::linkFor(GroupNeighbor& neighbor, Missing missing) {
  auto it = links_.find(&neighbor);
  if (it != links_.end()) return it->second;
  if (missing == Missing::Skip || closed_ || neighbor.closing()) return nullptr;
  auto link = std::make_shared<StreamPeerLink>(shared_from_this(), neighbor.shared_from_this());
  // Registered before its flow is opened, so a lookup made meanwhile finds this link instead of
  // making a second one.
  links_[&neighbor] = link;
  allLinks_.push_back(link);
  haveMapRotation_.push_back(link);
  // A new link goes to the front of the push and request rotations, so it is tried before links
  // already used, but it waits its turn at the back for periodic have maps.
  pushRotation_.insert(pushRotation_.begin(), link);
  requestRotation_.insert(requestRotation_.begin(), link);
  link->openLinkSendFlow();
  link->sendHaveMap();
  return link;
}

void RtmfpMulticastStream::linkAllNeighbors() {
  if (linkedAll_ || closed_) return;
  // Set before the loop, so a nested call returns at once. The ring is walked only on the first
  // call; linkFor() covers neighbors that come later.
  linkedAll_ = true;
  auto ring = group_->ring();
  for (const auto& neighbor : ring) linkFor(*neighbor, Missing::Make);
}

void RtmfpMulticastStream::moveToEnd(std::vector<std::shared_ptr<StreamPeerLink>>& list,
                                     const StreamPeerLink& link) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& other) { return other.get() == &link; });
  if (it == list.end()) return;
  // A copy of the pointer keeps the link alive between erase and reinsertion.
  auto held = *it;
  list.erase(it);
  list.push_back(held);
}

void RtmfpMulticastStream::moveToFront(std::vector<std::shared_ptr<StreamPeerLink>>& list,
                                       const StreamPeerLink& link) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& other) { return other.get() == &link; });
  if (it == list.end()) return;
  auto held = *it;
  list.erase(it);
  list.insert(list.begin(), held);
}

void RtmfpMulticastStream::onLinkHaveMap(StreamPeerLink& link, std::span<const uint8_t> body) {
  // Each have map replaces the last one. One that is empty or can't be decoded therefore leaves
  // the peer with no known fragments, and fetch() won't ask it for any.
  link.peerHave.clear();
  auto have = decodeRtmfpHaveMap(body);
  if (!have || have->empty()) return;
  link.peerHave = *have;
  // Passes a copy, since the link's own set could be replaced while the numbers are worked
  // through.
  RtmfpRangeSet copy = link.peerHave;
  onHaveMap(&link, copy);
}

// Makes entries for the numbers a peer has, or another source if link is null, so that missing
// ones can be fetched.
void RtmfpMulticastStream::onHaveMap(StreamPeerLink* link, const RtmfpRangeSet& peerHave) {
  if (closed_) return;
  auto self = shared_from_this();
  RtmfpRangeSet numbers = peerHave;
  uint64_t next = fragments_.nextNumber();
  // Numbers already passed are of no use. With next number 10 and a peer holding 5 to 12, 10 to 12
  // remain and are visited as 12, 11, 10.
  if (next > 0) numbers.removeUpTo(next - 1);
  if (numbers.empty()) return;
  linkAllNeighbors();
  // Newest first: when the window cannot take them all, the newest count.
  bool stop = false;
  while (!numbers.empty() && !stop) {
    RtmfpRangeSet::Range range = numbers.highest();
    numbers.removeRange(range.first, range.last);
    // The loop ends by the break at range.first, not by a condition: with a range starting at 0,
    // an unsigned n would wrap on the decrement.
    for (uint64_t n = range.last;; --n) {
      StreamFragment* fragment = findFragment(n, Missing::Make);
      if (!fragment) {
        stop = true;
        break;
      }
      Sources& sources = sources_[n];
      // Tested before the link is added as a holder, so the alarm starts for a number without data
      // that nobody was known to hold. The delay gives a push time to arrive before anything is
      // requested.
      if (!refusesPeerFragments_ && !running(fetchAlarm_) && n >= fragments_.nextNumber() && !fragment->data &&
          sources.holders.empty())
        fetchAlarm_ = makeAlarm(fetchPeriod_, 0, &RtmfpMulticastStream::runFetch);
      if (link) sources.holders.insert(link);
      if (n == range.first) break;
    }
  }
}

// A fragment that isn't held gets no reply; on the asking side the request alarm moves on to
// another holder. Only fragments accepted for sending are counted.
void RtmfpMulticastStream::onFragmentRequest(StreamPeerLink& link, uint64_t number) {
  const StreamFragment* fragment = fragments_.find(number);
  if (!fragment || !fragment->data) return;
  if (!link.sendFragment(*fragment)) return;
  counters_.bytesRequestedByPeers += fragment->data->size();
  ++counters_.fragmentsRequestedByPeers;
}

// Asks one holder for a missing fragment, with at most one request outstanding per number. Once
// fetchDone is set the number is not tried again.
void RtmfpMulticastStream::fetch(uint64_t number, uint64_t now) {
  const StreamFragment* fragment = fragments_.find(number);
  if (!fragment || fragment->data) return;
  Sources& sources = sources_[number];
  if (sources.requestedFrom || sources.fetchDone) return;
  uint64_t deadline = fragment->created + window_;
  // Peers are asked only while more than the margin is left. For an entry created at 5000 with a
  // window of 8000 and a margin of 2000, the deadline is 13000 and peers are asked until just
  // before 11000.
  if (now + serverFetchMargin_ < deadline) {
    auto rotation = requestRotation_;
    for (const auto& link : rotation) {
      // A link is passed over if one round trip would already reach the deadline, as the answer
      // would come too late to use.
      if (link->closed() || now + link->srtt() >= deadline || !link->peerHave.contains(number)) continue;
      if (!link->requestFragment(number)) continue;
      sources.requestedFrom = link;
      sources.asked.insert(link.get());
      std::weak_ptr<RtmfpMulticastStream> weak = weak_from_this();
      // Waits a second plus two retransmission timeouts: with an estimate of 250 ms the next
      // holder is tried after 1500 ms.
      sources.requestAlarm = group_->instance().addAlarm(1000 + 2 * uint64_t(link->rtoEstimate()), 0,
                                                         [weak, number](RtmfpAlarm&) {
                                                           if (auto self = weak.lock()) self->onRequestExpired(number);
                                                         });
      // Moved back at once, so requests made in a row are spread over the holders instead of all
      // going to the first.
      moveToEnd(requestRotation_, *link);
      return;
    }
  }
  // Too late, or nobody has it: the window will pass it over.
  sources.fetchDone = true;
  if (active_ && serverFetchMargin_ != 0 && asSubscriber() && !group_->closed())
    group_->listener().onStreamFetchFailed(*group_, *this, number);
}

// Called when an answer is overdue and when the asked link closes. It clears the request, which
// fetch() requires before it will ask again, and retries only if the window hasn't passed the
// number.
void RtmfpMulticastStream::onRequestExpired(uint64_t number) {
  auto it = sources_.find(number);
  if (it == sources_.end()) return;
  auto link = std::move(it->second.requestedFrom);
  it->second.requestedFrom.reset();
  it->second.requestAlarm.reset();
  if (closed_) return;
  if (link && !link->closed()) moveToEnd(requestRotation_, *link);
  if (number >= fragments_.nextNumber()) fetch(number, nowMs());
}

void RtmfpMulticastStream::runFetch(RtmfpAlarm& alarm) {
  if (closed_) return alarm.cancel();
  uint64_t now = nowMs();
  uint64_t due = now + fetchPeriod_;
  bool pending = false;
  // Numbers are collected first, since fetch() can call the listener, which may change the map
  // being walked.
  std::vector<uint64_t> numbers;
  for (const auto& [number, fragment] : fragments_.fragments()) {
    if (number < fragments_.nextNumber() || fragment.data) continue;
    auto it = sources_.find(number);
    if (it != sources_.end() && (it->second.requestedFrom || it->second.fetchDone)) continue;
    pending = true;
    // With a fetch period of 2500, an entry created at 10000 is due at 12500. At 12470 the alarm
    // is set for that time; at 12490 it is within the slack and fetched now.
    if (fragment.created + fetchPeriod_ > now + kFetchSlack) due = std::min(due, fragment.created + fetchPeriod_);
    else numbers.push_back(number);
  }
  auto self = shared_from_this();
  for (uint64_t number : numbers) fetch(number, now);
  // With nothing pending the alarm is not set again; onHaveMap() makes a new one when a new number
  // turns up.
  if (pending && !closed_) alarm.moveTo(due);
}

// Raises the next number to the given one and never lowers it.
void RtmfpMulticastStream::advancePast(uint64_t number) {
  if (fragments_.nextNumber() < number) fragments_.setNextNumber(number);
}

// Gives up waiting for gaps older than the window. It walks from the newest number down and stops
// at the first held fragment that has expired, since advancing to it covers all lower numbers.
void RtmfpMulticastStream::runWindow(RtmfpAlarm& alarm) {
  if (closed_) return alarm.cancel();
  auto self = shared_from_this();
  uint64_t now = nowMs();
  uint64_t due = now + window_;
  std::optional<uint64_t> expired;
  const auto& all = fragments_.fragments();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (!it->second.data) continue;
    // With a window of 8000 at time 20000, a fragment created at 15000 sets the next run to 23000,
    // while one created at 11000 has expired.
    if (it->second.created + window_ > now) {
      due = std::min(due, it->second.created + window_);
      continue;
    }
    expired = it->first;
    break;
  }
  if (expired) advancePast(*expired);
  if (!closed_) alarm.moveTo(due);
}

// Keeps fragments for the relay margin beyond the window, so peers can still request them, then
// trims them.
void RtmfpMulticastStream::runRelay(RtmfpAlarm& alarm) {
  if (closed_) return alarm.cancel();
  uint64_t now = nowMs();
  uint64_t span = window_ + relayMargin_;
  uint64_t due = now + span;
  std::optional<uint64_t> expired;
  const auto& all = fragments_.fragments();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const StreamFragment& fragment = it->second;
    // Entries without data, numbers beyond the next one and the end of the stream never set the
    // trim point, so nothing still to be consumed is trimmed on their account.
    if (!fragment.data || it->first > fragments_.nextNumber() || (fragment.flags & kStreamEndOfStream)) continue;
    if (fragment.created + span > now) {
      due = std::min(due, fragment.created + span);
      continue;
    }
    expired = it->first;
    break;
  }
  if (expired) trimUpTo(*expired);
  alarm.moveTo(due);
}

// Sends the have map to one link per period, or to every link in one run with sendToAll_. Links
// that are up to date are passed over without using up the turn. If no single send ends the run,
// the alarm isn't moved, and addFragment() starts another with the next new fragment.
void RtmfpMulticastStream::runHaveMap(RtmfpAlarm& alarm) {
  if (closed_ || fragments_.have().empty()) return;
  auto rotation = haveMapRotation_;
  for (const auto& link : rotation) {
    if (!link->sendHaveMap() || sendToAll_) continue;
    moveToEnd(haveMapRotation_, *link);
    alarm.moveTo(nowMs() + availability_);
    return;
  }
}

void RtmfpMulticastStream::startPushAlarm() {
  if (!running(pushAlarm_)) pushAlarm_ = makeAlarm(kPushPeriod, 0, &RtmfpMulticastStream::runPush);
}

// Asks one link per run to push one more residue, and only if the have map changed since the last
// such request. Over eight runs each residue gets its turn.
void RtmfpMulticastStream::runPush(RtmfpAlarm& alarm) {
  if (closed_) return alarm.cancel();
  if (haveMapChanged_) {
    uint32_t residue = pushIndex_ % 8;
    auto rotation = pushRotation_;
    for (const auto& link : rotation) {
      if (!link->linkSendFlow() || link->ownPushMask.get(residue)) continue;
      link->ownPushMask.set(true, residue);
      if (!link->sendPushMask()) continue;
      haveMapChanged_ = false;
      moveToEnd(pushRotation_, *link);
      break;
    }
    // The next residue next time, also when every link pushes this one
    // already (else a residue some link has stopped pushing would never be
    // asked of it again).
    ++pushIndex_;
  }
  // Up to 99 ms of random delay keeps peers from falling into step.
  alarm.moveTo(nowMs() + kPushPeriod + group_->manager().random() % 100);
}

void RtmfpMulticastStream::closeLink(StreamPeerLink& link) {
  if (link.closed_) return;
  // Set before the flows are closed, so a nested call returns at the first line and no message is
  // sent or handled on the way.
  link.closed_ = true;
  // The erasures below may drop the last other reference to the link.
  auto held = link.shared_from_this();
  auto self = shared_from_this();
  link.closeFlows();
  for (auto* list : {&allLinks_, &pushRotation_, &requestRotation_, &haveMapRotation_})
    std::erase_if(*list, [&](const auto& other) { return other.get() == &link; });
  links_.erase(&link.neighbor());
  // What was asked of this link is asked of the next holder at once.
  std::vector<uint64_t> waiting;
  for (auto& [number, sources] : sources_) {
    // holders and asked are keyed by plain pointers, so they must forget the link before it is
    // destroyed.
    sources.holders.erase(&link);
    sources.asked.erase(&link);
    if (sources.requestedFrom.get() == &link) {
      cancel(sources.requestAlarm);
      waiting.push_back(number);
    }
  }
  // Done after the walk, because a retry can change sources_. The closed link is already out of
  // the request rotation, so it can't be chosen again.
  for (uint64_t number : waiting) onRequestExpired(number);
  fireNow(pushAlarm_);
}

void RtmfpMulticastStream::closeAllLinks() {
  // closeLink() removes entries from allLinks_, hence the copy.
  auto links = allLinks_;
  for (const auto& link : links) closeLink(*link);
}

void RtmfpMulticastStream::closeStream() {
  auto self = shared_from_this();
  // Set before the links are closed: closeLink() hands its open requests to onRequestExpired(),
  // which would otherwise send them to the remaining links.
  closed_ = true;
  active_ = false;
  closeAllLinks();
  for (auto* alarm : {&idleAlarm_, &lingerAlarm_, &windowAlarm_, &relayAlarm_, &fetchAlarm_, &haveMapAlarm_, &pushAlarm_})
    cancel(*alarm);
  for (auto& [number, sources] : sources_)
    if (sources.requestAlarm) sources.requestAlarm->cancel();
  sources_.clear();
  // The hook is cleared before the store is replaced, so discarding the fragments calls nothing
  // back.
  fragments_.onDrop = nullptr;
  fragments_ = RtmfpStreamFragments();
  group_->removeStream(*this);
}

// Closes the stream after a delay. A second call while the alarm runs does not extend it.
void RtmfpMulticastStream::startLingering() {
  if (running(lingerAlarm_)) return;
  std::weak_ptr<RtmfpMulticastStream> weak = weak_from_this();
  lingerAlarm_ = group_->instance().addAlarm(kLinger, 0, [weak](RtmfpAlarm&) {
    if (auto self = weak.lock()) self->closeStream();
  });
}

namespace {

// Adds up the rate of one flow per link, chosen by the callback; a link without that flow adds
// nothing, and no links give 0.
template <typename Rate>
double sumRates(const std::vector<std::shared_ptr<StreamPeerLink>>& links, Rate rate) {
  double sum = 0;
  for (const auto& link : links)
    if (const RtmfpFlow* flow = rate(*link)) sum += flow->rate();
  return sum;
}

}  // namespace

// Data rates come from the fragment flows, control rates from the link flows that carry have maps,
// masks and requests.
double RtmfpMulticastStream::sendDataBytesPerSecond() const {
  return sumRates(allLinks_, [](const StreamPeerLink& l) -> const RtmfpFlow* { return l.fragmentSendFlow(); });
}

double RtmfpMulticastStream::sendControlBytesPerSecond() const {
  return sumRates(allLinks_, [](const StreamPeerLink& l) -> const RtmfpFlow* { return l.linkSendFlow(); });
}

double RtmfpMulticastStream::receiveDataBytesPerSecond() const {
  return sumRates(allLinks_, [](const StreamPeerLink& l) -> const RtmfpFlow* { return l.fragmentReceiveFlow(); });
}

double RtmfpMulticastStream::receiveControlBytesPerSecond() const {
  return sumRates(allLinks_, [](const StreamPeerLink& l) -> const RtmfpFlow* { return l.linkReceiveFlow(); });
}

}  // namespace tuvo
