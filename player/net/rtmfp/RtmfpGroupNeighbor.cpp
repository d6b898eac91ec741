/*
 * Runs the state machine of one link between this peer and another group member, from opening the
 * control flow to tearing everything down. Progress is held in flags_: the join goes out first,
 * the hello waits until the peer's control flow is attached, and the link counts as established on
 * the first control message or further flow after that. From then on incoming control messages
 * update the group's peer records, while routed and posting flows are opened on first use. Calls
 * into the group can close the link midway, so several methods hold a shared reference to
 * themselves and test closing() again afterwards. Closing hands unacknowledged routed messages and
 * pending post fetches back to the group, so they can take another path.
 */
#include "player/net/rtmfp/RtmfpGroupNeighbor.h"

#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSessionCrypto.h"

namespace tuvo {

namespace {

// Addresses per message that a member's record takes.
constexpr size_t kMaxAddresses = 8;
// Neighbor list header options.
constexpr uint64_t kOptionReplyRequested = 0, kOptionAddresses = 10, kOptionObserved = 13, kOptionOverloaded = 15;

}  // namespace

// The mask keeps the top two bits of the second byte, so the test covers the ten-bit prefix
// fe80::/10. fe80 and febf both give 0x80 and are refused, while fec0 gives 0xc0 and passes. IPv4
// addresses pass without a look at their bytes.
bool rtmfpUsableGroupAddress(const RtmfpSocketAddress& address) {
  const uint8_t* bytes = address.addressBytes();
  return !(address.isV6() && bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80);
}

// UsableOnly is for addresses of third members passed on to a peer; our own advertised list goes
// out with All.
void appendRtmfpAddresses(RtmfpBytes& out, const std::set<RtmfpSocketAddress>& addresses, AddressFilter filter) {
  uint8_t wire[RtmfpSocketAddress::kMaxWireSize];
  for (const auto& address : addresses)
    if (filter == AddressFilter::All || rtmfpUsableGroupAddress(address)) out.insert(out.end(), wire, wire + address.encode(wire));
}

// The limit caps what is stored, not what is read: later addresses are still decoded, so a broken
// one past the limit fails the whole list. On false, out keeps the addresses read before the bad
// one.
bool parseRtmfpAddresses(std::span<const uint8_t> bytes, std::vector<RtmfpSocketAddress>& out, size_t limit) {
  const uint8_t* at = bytes.data();
  const uint8_t* end = at + bytes.size();
  while (at < end) {
    RtmfpSocketAddress address;
    size_t used = address.decode(at, end);
    // Zero bytes used means the address could not be read. Going on would leave the position
    // unchanged and the loop would not end.
    if (used == 0) return false;
    at += used;
    if (out.size() < limit) out.push_back(address);
  }
  return true;
}

// address_ is derived from the member discriminator_, since the parameter has been moved from by
// then; this relies on the declaration order in the class. Starting lastPruneQuery_ at the present
// time holds back the first prune query for a full interval.
GroupNeighbor::GroupNeighbor(RtmfpGroup& group, RtmfpBytes discriminator)
    : group_(group),
      discriminator_(std::move(discriminator)),
      address_(RtmfpGroupManager::groupAddressOf(discriminator_)),
      lastPruneQuery_(group.nowSeconds()),
      establishedTime_(group.nowSeconds()) {}

GroupNeighbor::~GroupNeighbor() = default;

// May be called repeatedly: once control_ exists, a further call only asks for another writable
// event. The object must already be owned by a shared_ptr, because the flow and the alarm are
// given references made from it.
bool GroupNeighbor::start(RtmfpRecvFlow* incoming, const std::vector<RtmfpSocketAddress>& addresses) {
  if (closing()) return false;
  if (!control_) {
    std::vector<RtmfpSocketAddress> candidates = addresses;
    // With an incoming flow its session is used, so remembered addresses are merged in only when
    // we are the side that opens the link. Duplicates are left out and the caller's addresses stay
    // first.
    if (!incoming)
      if (auto* record = group_.findRecord(discriminator_, RtmfpMissing::Skip))
        for (const auto& address : record->addresses)
          if (std::find(candidates.begin(), candidates.end(), address) == candidates.end()) candidates.push_back(address);
    control_ = group_.manager().openGroupFlow(kGroupNumberControl, incoming, discriminator_, candidates, 3,
                                              kGroupFlowControl, shared_from_this());
    if (!control_) {
      close();
      return false;
    }
    // The alarm holds a weak reference, as the link itself owns the alarm and a strong one would
    // keep both alive in a cycle.
    std::weak_ptr<GroupNeighbor> weak = weak_from_this();
    establishAlarm_ = group_.instance().addAlarm(kEstablishTimeout, 0, [weak](RtmfpAlarm&) {
      if (auto self = weak.lock())
        if (!self->established()) self->close();
    });
  }
  control_->requestWritable();
  return true;
}

// Takes one control flow per link; a second one is refused. When our own control flow is already
// open, the call to start() just triggers another writable event, and that event sends the hello
// that was waiting for this flow.
bool GroupNeighbor::attachControlReceiveFlow(RtmfpRecvFlow& flow) {
  if (controlIn_ || closing()) return false;
  // Must be set before start(), because onControlWritable() holds back the hello while controlIn_
  // is null.
  controlIn_ = flow.shared_from_this();
  flow.setContext(kGroupFlowControl);
  group_.manager().tagFlow(flow, shared_from_this());
  return start(&flow);
}

// Can run several times, with the flags making each greeting go out once. On the opening side the
// first run typically sends the join and stops, as controlIn_ is still null; a later run, after
// the peer's flow is attached, sends the hello and the receive mode.
void GroupNeighbor::onControlWritable() {
  if (closing() || !control_) return;
  if (!(flags_ & kJoinSent)) {
    if (!sendJoin()) return close();
    flags_ |= kJoinSent;
  }
  if (!(flags_ & kHelloSent) && controlIn_) {
    uint8_t hello = kHello;
    control_->write({&hello, 1});
    // Set before the next call, since sendReceiveMode() stays silent until this flag is up.
    flags_ |= kHelloSent;
    sendReceiveMode();
  }
}

// Returns false when the proof cannot be made or the write fails; the caller then closes the link.
// A group without a join key sends no option 1.
bool GroupNeighbor::sendJoin() {
  RtmfpBytes join{kJoin};
  const std::string& id = group_.groupId();
  appendRtmfpOption(join, 0, {reinterpret_cast<const uint8_t*>(id.data()), id.size()});
  if (const auto& key = group_.joinKey()) {
    // The proof: the key over the far end's nonce of this session.
    auto session = control_->session();
    // The proof is bound to this session's nonce, so without session crypto there is nothing to
    // sign.
    if (!session || !session->crypto()) return false;
    RtmfpDigest proof = rtmfpHmacSha256(*key, session->crypto()->farNonce());
    appendRtmfpOption(join, 1, proof);
  }
  appendRtmfpOption(join, 3, discriminator_);
  return control_->write(join);
}

// A mode change before the hello is not lost: the call does nothing then, and the one made right
// after the hello reads the group's mode as it stands at that time.
void GroupNeighbor::sendReceiveMode() {
  if (!control_ || !(flags_ & kHelloSent)) return;
  uint8_t mode = group_.receiveMode() == RtmfpGroup::kReceiveNearest ? kModeNearest : kModeExact;
  control_->write({&mode, 1});
}

// Checks that both control flows exist and that our join is out, and makes the transition once. It
// is called when something arrives from the peer, so the arrival itself is the last condition.
bool GroupNeighbor::tryEstablish() {
  if (!(flags_ & (kEstablished | kClosing)) && control_ && controlIn_ && (flags_ & kJoinSent)) {
    // Raised before onEstablished(), because sendNeighborList() refuses to send on a link that is
    // not established.
    flags_ |= kEstablished;
    onEstablished();
  }
  return flags_ & kEstablished;
}

void GroupNeighbor::onEstablished() {
  establishedTime_ = group_.nowSeconds();
  if (establishAlarm_) establishAlarm_->cancel();
  // The group's handler may close this link and drop its reference, so the object is kept alive
  // here and closing() is tested before each later step.
  auto self = shared_from_this();
  group_.onNeighborEstablished(*this);
  if (!closing()) sendNeighborList(ListReply::NotAsked);
  if (!closing() && !(group_.wantSet().empty() && group_.haveSet().empty())) openReplicationFlow();
}

// Messages that arrive before our join has been written are ignored. After that, even an empty
// message can establish the link and refreshes the peer's last-heard time; only then is the type
// byte looked at.
void GroupNeighbor::onControlMessage(std::span<const uint8_t> message) {
  if (!(flags_ & kJoinSent)) return;
  auto self = shared_from_this();
  tryEstablish();
  if (closing()) return;
  if (auto* record = group_.findRecord(discriminator_, RtmfpMissing::Make)) group_.updateLastHeard(*record, group_.nowSeconds());
  if (message.empty() || !established()) return;
  switch (message[0]) {
    case kNeighborList:
      onNeighborList(message.subspan(1));
      break;
    case kPruneQuery:
      onPruneQuery();
      break;
    case kModeExact:
      // The complement is computed as int, so the cast brings it back to the width of flags_.
      flags_ &= uint16_t(~kPeerNearest);
      group_.updateCoverage();
      break;
    case kModeNearest:
      flags_ |= kPeerNearest;
      group_.updateCoverage();
      break;
    // The hello ends up here: it has no body to handle, and its arrival has already done its work
    // through tryEstablish().
    default:
      break;
  }
}

// Layout: the type byte, header options, a zero byte, then for each member its length-prefixed
// discriminator, its age, its options and another zero byte. onNeighborList() reads the same
// layout, so the two must change together.
bool GroupNeighbor::sendNeighborList(ListReply reply) {
  if (!established() || !control_) return false;
  std::vector<GroupPeerRecord*> entries;
  // The selection is made around the peer's address, not ours, so the list holds members that
  // matter to the receiver.
  if (!group_.selectNeighbors(entries, address_, NeighborPick::Eligible)) return false;
  RtmfpBytes list{kNeighborList};
  if (reply == ListReply::Asked) appendRtmfpOption(list, kOptionReplyRequested, {});
  if (group_.overloaded()) appendRtmfpOption(list, kOptionOverloaded, {});
  RtmfpSocketAddress far;
  // Tells the peer under which address we see it; the other end stores this as its observedOwn_.
  if (control_->farAddress(far)) {
    far.setOrigin(2);
    uint8_t wire[RtmfpSocketAddress::kMaxWireSize];
    appendRtmfpOption(list, kOptionObserved, {wire, far.encode(wire)});
  }
  RtmfpBytes own;
  appendRtmfpAddresses(own, group_.advertisedAddresses(), AddressFilter::All);
  appendRtmfpOption(list, kOptionAddresses, own);
  // Ends the header options. The reader reports this byte as an empty option, and a list without
  // it is dropped.
  list.push_back(0);
  int64_t now = group_.nowSeconds();
  for (auto* record : entries) {
    // The receiver knows itself.
    if (record->discriminator == discriminator_) continue;
    appendRtmfpVlu(list, record->discriminator.size());
    list.insert(list.end(), record->discriminator.begin(), record->discriminator.end());
    // An age in seconds is sent instead of a time, so the two clocks need not agree. With now at
    // 1000 and lastHeard at 940 it is 60; a lastHeard ahead of now is sent as 0.
    appendRtmfpVlu(list, uint64_t(std::max<int64_t>(0, now - record->lastHeard)));
    RtmfpBytes addresses;
    appendRtmfpAddresses(addresses, record->addresses, AddressFilter::UsableOnly);
    appendRtmfpOption(list, kOptionAddresses, addresses);
    list.push_back(0);
  }
  return control_->write(list);
}

// Works through the list as it reads, so whatever was applied before a malformed part stays
// applied. An unreadable address or a missing terminator ends the work without a reply; a
// truncated member head merely ends the member loop.
void GroupNeighbor::onNeighborList(std::span<const uint8_t> body) {
  std::set<RtmfpSocketAddress> sender;
  RtmfpSocketAddress far;
  // The address the peer is reached at goes in first, so it has a place before the given addresses
  // fill the set up to kMaxAddresses.
  if (control_->farAddress(far)) {
    far.setOrigin(2);
    sender.insert(far);
  }
  // Cleared up front, because a list without the overloaded option means the peer is no longer
  // overloaded.
  flags_ &= uint16_t(~kPeerOverloaded);
  bool replyRequested = false, addressesGiven = false;
  RtmfpOptionReader header(body);
  RtmfpOptionReader::Option option;
  bool ended = false;
  while (header.next(option)) {
    if (option.empty) {
      ended = true;
      break;
    }
    if (option.type == kOptionReplyRequested) {
      replyRequested = true;
    } else if (option.type == kOptionAddresses) {
      std::vector<RtmfpSocketAddress> given;
      if (!parseRtmfpAddresses(option.value, given, SIZE_MAX)) return;
      for (const auto& address : given)
        if (sender.size() < kMaxAddresses) sender.insert(address);
      addressesGiven = true;
    } else if (option.type == kOptionObserved) {
      RtmfpSocketAddress observed;
      if (observed.decode(option.value.data(), option.value.data() + option.value.size()) == 0) return;
      observed.setOrigin(2);
      observedOwn_ = observed;
    } else if (option.type == kOptionOverloaded) {
      flags_ |= kPeerOverloaded;
    }
  }
  if (!ended) return;
  if (auto* record = group_.findRecord(discriminator_, RtmfpMissing::Make)) {
    // Old addresses are replaced only when the peer named its own; otherwise the observed one is
    // just added to them.
    if (addressesGiven) record->addresses.clear();
    record->addresses.insert(sender.begin(), sender.end());
  }
  // The members the sender thinks we should know.
  int64_t now = group_.nowSeconds();
  // Rounds the expiry up from milliseconds to whole seconds, the unit of the ages: 1500 gives 2499
  // / 1000 = 2.
  int64_t limit = (int64_t(group_.recordExpiry()) + 999) / 1000;
  const RtmfpBytes own = group_.instance().crypto().ownPeerIdDiscriminator();
  const uint8_t* at = header.position();
  const uint8_t* end = body.data() + body.size();
  while (at < end) {
    RtmfpByteReader entry(at, size_t(end - at));
    std::span<const uint8_t> discriminator;
    uint64_t age = 0;
    if (!entry.lengthPrefixed(discriminator) || !entry.vlu(age) || discriminator.empty()) break;
    RtmfpOptionReader entryOptions(entry.position(), size_t(end - entry.position()));
    std::vector<RtmfpSocketAddress> addresses;
    bool entryEnded = false;
    while (entryOptions.next(option)) {
      if (option.empty) {
        entryEnded = true;
        break;
      }
      if (option.type == kOptionAddresses && !option.value.empty()) {
        std::vector<RtmfpSocketAddress> given;
        if (!parseRtmfpAddresses(option.value, given, SIZE_MAX)) return;
        for (const auto& address : given)
          if (rtmfpUsableGroupAddress(address) && addresses.size() < kMaxAddresses) addresses.push_back(address);
      }
    }
    if (!entryEnded) return;
    // Advanced before the entry is judged, so that a skipped entry does not get read again
    // forever.
    at = entryOptions.position();
    RtmfpBytes key(discriminator.begin(), discriminator.end());
    // The age is compared unsigned, before it is cast, so a huge value cannot overflow the
    // subtraction below. Our own entry is skipped so that we keep no record of ourselves as a
    // peer.
    if (age > uint64_t(limit) || key == own) continue;
    auto* record = group_.findRecord(key, RtmfpMissing::Make);
    // One second is added to the age, so hearsay grows older with each hop and members cannot keep
    // a departed peer fresh by repeating it to each other. At now 1000, an age of 60 gives 939.
    // Addresses are replaced only if updateLastHeard() returns true.
    if (record && group_.updateLastHeard(*record, now - int64_t(age + 1)) && !addresses.empty()) {
      record->addresses.clear();
      record->addresses.insert(addresses.begin(), addresses.end());
    }
  }
  auto self = shared_from_this();
  // The answer does not ask for a list in turn, which would have the two ends replying to each
  // other without end.
  if (replyRequested) sendNeighborList(ListReply::NotAsked);
  if (!closing()) group_.onNeighborList();
}

// The peer asks whether we still need this link. During its first 45 seconds it is kept
// regardless; later it is kept if the peer is among the linked members selected around our own
// address. Keeping it sends no answer, and giving it up simply closes it.
void GroupNeighbor::onPruneQuery() {
  if (group_.nowSeconds() - establishedTime_ < 45) return;
  std::vector<GroupPeerRecord*> wanted;
  if (group_.selectNeighbors(wanted, group_.ownAddress(), NeighborPick::LinkedOnly))
    for (auto* record : wanted)
      if (record->discriminator == discriminator_) return;
  close();
}

// Sends at most one query per 90 seconds, so callers may call it as often as they like.
void GroupNeighbor::sendPruneQuery() {
  int64_t now = group_.nowSeconds();
  if (!established() || now - lastPruneQuery_ < 90) return;
  uint8_t query = kPruneQuery;
  control_->write({&query, 1});
  lastPruneQuery_ = now;
}

uint32_t GroupNeighbor::srtt() const {
  uint32_t value = control_ ? control_->srtt() : 0;
  // A zero means no measurement yet. It becomes the largest value so that an unmeasured link does
  // not look like the fastest one.
  return value ? value : UINT32_MAX;
}

// Passing the peer's control flow puts the new flow on its session, which is why no addresses are
// given. Null when that flow is gone; callers have to test for it.
std::shared_ptr<RtmfpSendFlow> GroupNeighbor::openReturnFlow(uint64_t number, int priority, uint64_t kind) {
  if (!controlIn_ || !controlIn_->isOpen()) return nullptr;
  return group_.manager().openGroupFlow(number, controlIn_.get(), discriminator_, {}, priority, kind,
                                        shared_from_this());
}

// A further flow can overtake the first control message, so it too may complete the establishment.
// Routed and pending stream flows may be many, while the other kinds have one slot and a second
// flow is refused.
bool GroupNeighbor::acceptFlow(RtmfpRecvFlow& flow, uint64_t kind) {
  if (!tryEstablish()) return false;
  auto held = flow.shared_from_this();
  switch (kind) {
    case kGroupFlowRouted:
      routedIn_.insert(held);
      return true;
    case kGroupFlowStreamPending:
      pendingStreamIn_.insert(held);
      return true;
    case kGroupFlowReplication:
      if (replicationIn_) return false;
      replicationIn_ = held;
      flow.setRatioWindow(30000);
      return true;
    case kGroupFlowPostControl:
      if (postControlIn_) return false;
      postControlIn_ = held;
      return true;
    case kGroupFlowPostData:
      if (postDataIn_) return false;
      postDataIn_ = held;
      return true;
    default:
      return false;
  }
}

// Only forgets the flow, without closing it, so that close() will no longer reject it.
void GroupNeighbor::removePendingStreamFlow(const RtmfpRecvFlow& flow) {
  std::erase_if(pendingStreamIn_, [&](const auto& other) { return other.get() == &flow; });
}

void GroupNeighbor::onRoutedFlowClosed(RtmfpRecvFlow& flow) {
  for (auto it = routedIn_.begin(); it != routedIn_.end(); ++it)
    if (it->get() == &flow) {
      routedIn_.erase(it);
      return;
    }
}

// Opens the routed flow on first use. Messages without a route are not remembered and are not sent
// again when the link closes.
bool GroupNeighbor::sendRouted(std::span<const uint8_t> message, const RtmfpGroupRoute* route) {
  if (!established() || closing() || !controlIn_) return false;
  if (!routedOut_) routedOut_ = openReturnFlow(kGroupNumberRouted, 2, kGroupFlowRouted);
  if (!routedOut_ || !routedOut_->write(message)) return false;
  // What arrived is forgotten; what may not have is kept with its route.
  uint64_t unacknowledged = routedOut_->firstUnacknowledged();
  // Sequence numbers grow along the queue, so checking the front is enough.
  while (!routedUnacknowledged_.empty() && routedUnacknowledged_.front().lastSequence < unacknowledged)
    routedUnacknowledged_.pop_front();
  // The sequence number just before the next one belongs to the last fragment written. If
  // nextSequence() is 11 the entry holds 10, and it is dropped once firstUnacknowledged() reaches
  // 11.
  if (route)
    routedUnacknowledged_.push_back({routedOut_->nextSequence() - 1, *route, RtmfpBytes(message.begin(), message.end())});
  return true;
}

// Needs routedOut_ to learn what was acknowledged, so close() calls it before that flow is
// released. The queue is filtered again here because acknowledgements may have come in since the
// last send.
void GroupNeighbor::rerouteUnacknowledged() {
  if (!routedOut_ || routedUnacknowledged_.empty()) return;
  uint64_t unacknowledged = routedOut_->firstUnacknowledged();
  std::vector<RoutedMessage> again;
  for (auto& message : routedUnacknowledged_)
    if (message.lastSequence >= unacknowledged) again.push_back(std::move(message));
  routedUnacknowledged_.clear();
  if (again.empty()) return;
  // After this link has left the ring, and outside the flow callback that
  // closed it (the listener may hear of a local delivery).
  std::weak_ptr<RtmfpGroup> weak = group_.weak_from_this();
  group_.instance().postWork([weak, again = std::move(again)] {
    for (const auto& message : again) {
      auto group = weak.lock();
      // An earlier resend in this loop may have closed the group, so this is tested for each
      // message.
      if (!group || group->closed()) return;
      group->sendToNearest(message.route.target, message.route.from, message.route.to, message.bytes);
    }
  });
}

// The reference to the slot lets a newly opened flow be stored; after a failed attempt the slot
// stays null and the next call tries again. The link keeps ownership, and the returned pointer is
// null if no flow could be had.
RtmfpSendFlow* GroupNeighbor::postingFlow(PostingFlow which) {
  bool data = which == PostingFlow::Data;
  auto& flow = data ? postDataOut_ : postControlOut_;
  if (!flow && established() && !closing())
    flow = data ? openReturnFlow(kGroupNumberPostData, 1, kGroupFlowPostData)
                : openReturnFlow(kGroupNumberPostControl, 1, kGroupFlowPostControl);
  return flow.get();
}

namespace {
double rateOf(const std::shared_ptr<RtmfpSendFlow>& flow) { return flow ? flow->rate() : 0; }
double rateOf(const std::shared_ptr<RtmfpRecvFlow>& flow) { return flow ? flow->rate() : 0; }
}  // namespace

double GroupNeighbor::routedSendRate() const { return rateOf(routedOut_); }
double GroupNeighbor::routedReceiveRate() const {
  double sum = 0;
  for (const auto& flow : routedIn_) sum += flow->rate();
  return sum;
}
double GroupNeighbor::postingSendRate(PostingFlow which) const { return rateOf(which == PostingFlow::Data ? postDataOut_ : postControlOut_); }
double GroupNeighbor::postingReceiveRate(PostingFlow which) const { return rateOf(which == PostingFlow::Data ? postDataIn_ : postControlIn_); }
double GroupNeighbor::replicationSendRate() const { return rateOf(replicationOut_); }
double GroupNeighbor::replicationReceiveRate() const { return rateOf(replicationIn_); }

// Further calls return at once, including those made from callbacks while the flows are being
// closed, as kClosing is raised before anything else. Send flows are closed and receive flows
// rejected.
void GroupNeighbor::close() {
  if (closing()) return;
  bool wasEstablished = established();
  flags_ |= kClosing;
  // The group may drop its last reference in onNeighborClosed(), so the object is held until the
  // method ends.
  auto self = shared_from_this();
  if (establishAlarm_) establishAlarm_->cancel();
  auto& manager = group_.manager();
  rerouteUnacknowledged();
  for (auto* flow : {&control_, &routedOut_, &postControlOut_, &postDataOut_, &replicationOut_})
    if (*flow) {
      manager.untagFlow(**flow);
      (*flow)->close();
      flow->reset();
    }
  for (auto* flow : {&controlIn_, &postControlIn_, &postDataIn_, &replicationIn_})
    if (*flow) {
      manager.untagFlow(**flow);
      (*flow)->reject();
      flow->reset();
    }
  for (auto* flows : {&routedIn_, &pendingStreamIn_}) {
    for (const auto& flow : *flows) {
      manager.untagFlow(*flow);
      flow->reject();
    }
    flows->clear();
  }
  queued_.clear();
  // What we asked of this neighbor will not come: other neighbors are
  // asked at once.
  failOutstanding();
  pendingAnnouncements.clear();
  // Restarts post fetches that wait on this link. It has to come after kClosing is set and the
  // flows are released: postingFlow() then returns null, so the restarted fetch cannot choose this
  // link again.
  group_.forgetPostNeighbor(*this);
  group_.onNeighborClosed(*this, wasEstablished);
}

}  // namespace tuvo
