/*
 * Implements the publishing and the subscribing end of a multicast stream on top of the shared
 * stream class. The publisher turns each message into numbered fragments and hands them to
 * addFragment without a link. A heartbeat alarm fills silences with empty fragments, and unpublish
 * adds a last one that marks the end. The subscriber is built from a neighbor's announcement, then
 * started, and reports messages to the group's listener once the application has attached. Its
 * active, waiting and closed flags decide whether fragments are delivered or just kept for the
 * peers.
 */
#include "player/net/rtmfp/RtmfpMulticastStreamEnds.h"

#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupStreamCodec.h"
#include "player/net/rtmfp/RtmfpInstance.h"

namespace tuvo {

namespace {

constexpr size_t kStreamKeySize = 32;
// A push-enabled stream pushes each new fragment to this many neighbors
// (and one more).
constexpr uint32_t kPushNeighbors = 4;

}  // namespace

// ---- MulticastStreamPublisher

MulticastStreamPublisher::MulticastStreamPublisher(std::shared_ptr<RtmfpGroup> group)
    : RtmfpMulticastStream(std::move(group)) {
  // A one-byte placeholder until completeAnnouncement replaces it with the encoded parameters.
  announcement_ = {kStreamAnnouncement};
  setPushNeighborLimit(kPushNeighbors);
  active_ = true;
  refusesPeerFragments_ = true;
  lastWrite_ = nowMs();
}

MulticastStreamPublisher::~MulticastStreamPublisher() { cancel(heartbeatAlarm_); }

std::shared_ptr<MulticastStreamPublisher> MulticastStreamPublisher::publishStream(
    const std::shared_ptr<RtmfpGroup>& group, std::optional<RtmfpBytes> metadata) {
  if (!group || group->closed()) return nullptr;
  std::shared_ptr<MulticastStreamPublisher> publisher(new MulticastStreamPublisher(group));
  publisher->metadata_ = std::move(metadata);
  // The key names the stream in the group: drawn until it is new here.
  RtmfpBytes key(kStreamKeySize);
  do {
    if (!rtmfpRandomBytes(key.data(), key.size())) return nullptr;
  } while (group->findStream(key));
  publisher->key_ = key;
  group->insertStream(publisher);
  return publisher;
}

// The first call fixes the announcement, so a setter called after it changes this end's behavior
// but not what the peers are told.
const RtmfpBytes& MulticastStreamPublisher::completeAnnouncement() {
  if (announcementReady_) return announcement_;
  RtmfpStreamAnnouncement announcement;
  announcement.metadata = metadata_;
  announcement.key = key_;
  // Just the fact of pushing travels, not the limit. With a limit of 7 the flag is true, and
  // fromAnnouncement sets the subscriber's limit to 4.
  announcement.push = pushNeighborLimit() != 0;
  announcement.haveMapsToAll = sendToAll();
  announcement.windowDuration = windowDuration();
  announcement.idleTimeout = idleTimeout();
  announcement.availabilityPeriod = availabilityPeriod();
  announcement.fetchPeriod = fetchPeriod();
  announcement_ = announcement.encode();
  announcementReady_ = true;
  return announcement_;
}

// nextFragment_ is the first number not yet written. After three fragments it is 4, so a map that
// ends at 3 goes on to the base class and one that ends at 4 does not. An empty map fails the test
// too and also empties the push mask.
void MulticastStreamPublisher::onHaveMap(StreamPeerLink* link, const RtmfpRangeSet& peerHave) {
  if (!peerHave.empty() && peerHave.highest().last < nextFragment_) return RtmfpMulticastStream::onHaveMap(link, peerHave);
  // A peer that claims numbers we never wrote gets no pushes.
  if (link) link->peerPushMask.resize(0);
}

void MulticastStreamPublisher::onFragmentAdded(const StreamFragment* fragment) {
  if (fragment) fragments_.setNextNumber(fragment->number);
}

// Each piece takes the next number, whether or not addFragment accepts it. On a new stream a
// 2500-byte message needs at least three pieces of up to 1024 bytes, so it uses numbers 1 to 3 or
// more. A refusal midway returns false with the earlier pieces already added.
bool MulticastStreamPublisher::writeMessage(std::span<const uint8_t> bytes) {
  if (!active_ || closed_) return false;
  auto self = shared_from_this();
  // Links open with the announcement: it must be complete by now.
  completeAnnouncement();
  linkAllNeighbors();
  for (const RtmfpStreamPiece& piece : rtmfpSplitStreamMessage(bytes.size()))
    if (addFragment(nullptr, piece.flags, nextFragment_++, piece.following, bytes.subspan(piece.offset, piece.size)) ==
        kRefused)
      return false;
  // The heartbeat begins with the first message; an interval set before that is just stored.
  if (heartbeatInterval_ != 0 && !running(heartbeatAlarm_)) startHeartbeat();
  lastWrite_ = nowMs();
  return true;
}

void MulticastStreamPublisher::startHeartbeat() {
  // The alarm holds a weak pointer, so a pending heartbeat does not keep a released stream alive.
  std::weak_ptr<RtmfpMulticastStream> weak = weak_from_this();
  heartbeatAlarm_ = group_->instance().addAlarm(heartbeatInterval_, 0, [weak](RtmfpAlarm& alarm) {
    if (auto self = weak.lock()) static_cast<MulticastStreamPublisher&>(*self).runHeartbeat(alarm);
  });
}

// Writes do not move the alarm; it checks lastWrite_ when it fires. With an interval of 1000 and
// writes at 0 and 600, the alarm at 1000 finds 600 + 1000 still ahead and moves to 1600.
void MulticastStreamPublisher::runHeartbeat(RtmfpAlarm& alarm) {
  if (!active_ || closed_ || heartbeatInterval_ == 0) return alarm.cancel();
  uint64_t now = nowMs();
  if (lastWrite_ + heartbeatInterval_ > now) return alarm.moveTo(lastWrite_ + heartbeatInterval_);
  auto self = shared_from_this();
  uint8_t flags = kStreamFirstOfMessage | (heartbeatFiller_ ? kStreamFiller : 0);
  addFragment(nullptr, flags, nextFragment_++, 0, {});
  lastWrite_ = now;
  alarm.moveTo(now + heartbeatInterval_);
}

void MulticastStreamPublisher::setHeartbeat(uint32_t intervalMs, bool filler) {
  heartbeatInterval_ = intervalMs;
  heartbeatFiller_ = filler;
  if (running(heartbeatAlarm_)) {
    // Firing now lets runHeartbeat measure the silence against the new interval, and either send
    // or set the next time.
    if (intervalMs != 0) heartbeatAlarm_->moveTo(nowMs());
    else cancel(heartbeatAlarm_);
  } else if (intervalMs != 0 && nextFragment_ > 1 && active_) {
    startHeartbeat();
  }
}

// The end mark is itself a numbered fragment, so peers can fetch it like the others. A second call
// stops at the active_ check and adds no second mark.
void MulticastStreamPublisher::unpublish() {
  cancel(heartbeatAlarm_);
  if (!active_) return;
  auto self = shared_from_this();
  addFragment(nullptr, kStreamFirstOfMessage | kStreamEndOfStream, nextFragment_++, 0, {});
  active_ = false;
  startLingering();
}

// ---- MulticastStreamSubscriber

MulticastStreamSubscriber::MulticastStreamSubscriber(std::shared_ptr<RtmfpGroup> group)
    : RtmfpMulticastStream(std::move(group)) {
  // Capturing plain `this` is enough here: the callbacks live in fragments_, a member of this
  // object.
  fragments_.onMessage = [this](uint64_t first, uint64_t count, std::span<const uint8_t> bytes) {
    if (!group_->closed()) group_->listener().onStreamMessage(*group_, *this, first, count, bytes);
  };
  fragments_.onEnd = [this] {
    endSeen_ = true;
    end(EndCause::Closed);
  };
}

MulticastStreamSubscriber::~MulticastStreamSubscriber() = default;

// The result is neither entered in the group nor running yet; startAnnounced sets its alarms
// going.
std::shared_ptr<MulticastStreamSubscriber> MulticastStreamSubscriber::fromAnnouncement(
    const std::shared_ptr<RtmfpGroup>& group, std::span<const uint8_t> message) {
  auto announcement = RtmfpStreamAnnouncement::parse(message);
  if (!group || !announcement) return nullptr;
  std::shared_ptr<MulticastStreamSubscriber> subscriber(new MulticastStreamSubscriber(group));
  subscriber->metadata_ = std::move(announcement->metadata);
  subscriber->key_ = std::move(announcement->key);
  subscriber->setPushNeighborLimit(announcement->push ? kPushNeighbors : 0);
  subscriber->setSendToAll(announcement->haveMapsToAll);
  subscriber->setWindowDuration(announcement->windowDuration);
  subscriber->setIdleTimeout(announcement->idleTimeout);
  subscriber->setAvailabilityPeriod(announcement->availabilityPeriod);
  subscriber->setFetchPeriod(announcement->fetchPeriod);
  // Relayed as it came.
  subscriber->announcement_.assign(message.begin(), message.end());
  subscriber->announcementReady_ = true;
  return subscriber;
}

void MulticastStreamSubscriber::startAnnounced() {
  restartIdle();
  startPushAlarm();
}

// Succeeds once at most, since waiting_ is cleared and not set again. Nothing is delivered from
// here; delivery follows from onFragmentAdded and advancePast.
bool MulticastStreamSubscriber::attach(void* context, RtmfpStreamFragments::DeliveryMode mode) {
  if (!waiting_ || closed_) return false;
  waiting_ = false;
  active_ = true;
  context_ = context;
  mode_ = mode;
  return true;
}

// If the first map seen holds 5 to 40, the stream starts at 40 and does not go back for 5 to 39.
// Later maps leave the start alone.
void MulticastStreamSubscriber::onHaveMap(StreamPeerLink* link, const RtmfpRangeSet& peerHave) {
  // A new subscriber starts at the newest fragment.
  if (!fragments_.started() && !peerHave.empty()) fragments_.startAt(peerHave.highest().last);
  RtmfpMulticastStream::onHaveMap(link, peerHave);
}

// Without an attached application the fragment is kept for relaying but not delivered. `self`
// keeps the stream alive if the listener drops its last reference during delivery.
void MulticastStreamSubscriber::onFragmentAdded(const StreamFragment* fragment) {
  if (fragments_.endSeen() || !active_) return;
  auto self = shared_from_this();
  fragments_.deliver(fragment, mode_);
}

void MulticastStreamSubscriber::advancePast(uint64_t number) {
  if (!active_ || fragments_.endSeen()) return RtmfpMulticastStream::advancePast(number);
  auto self = shared_from_this();
  fragments_.advancePast(number, mode_);
}

// `number` may be null. It is filled in before the fragment is added, so it is set even when the
// result is a duplicate or a refusal.
int MulticastStreamSubscriber::addServerFragment(std::span<const uint8_t> message, uint64_t* number) {
  if (!active_) return kRefused;
  auto fragment = decodeRtmfpStreamFragment(message);
  if (!fragment) return kRefused;
  if (number) *number = fragment->number;
  return addFragment(nullptr, fragment->flags, fragment->number, fragment->following, fragment->data);
}

// Fragment numbers begin at 1, so 0 names none. The number goes through onHaveMap as a one-element
// set, which can also start a stream that has not started.
void MulticastStreamSubscriber::serverHas(uint64_t number) {
  if (!active_ || number == 0) return;
  RtmfpRangeSet one;
  one.add(number);
  onHaveMap(nullptr, one);
}

// After Closed the links stay, and the stream goes on serving its peers until the idle time-out
// ends it in a second call. active_ is cleared before the listener is told, so neither that call
// nor one made from the listener reports the end again.
void MulticastStreamSubscriber::end(EndCause cause) {
  bool timedOut = cause == EndCause::TimedOut;
  auto self = shared_from_this();
  if (active_) {
    active_ = false;
    waiting_ = false;
    if (!group_->closed()) group_->listener().onStreamEnded(*group_, *this, timedOut);
  }
  if (!timedOut) return restartIdle();
  // Nothing came for the idle time-out: the stream is over here.
  closed_ = true;
  closeAllLinks();
  startLingering();
}

// With a time-out of 0 no alarm is made, and one already running is moved to now, where runIdle
// cancels it.
void MulticastStreamSubscriber::restartIdle() {
  if (running(idleAlarm_)) return idleAlarm_->moveTo(nowMs() + idleTimeout());
  if (idleTimeout() == 0) return;
  lastFragmentTime_ = nowMs();
  std::weak_ptr<RtmfpMulticastStream> weak = weak_from_this();
  idleAlarm_ = group_->instance().addAlarm(idleTimeout(), 0, [weak](RtmfpAlarm& alarm) {
    if (auto self = weak.lock()) static_cast<MulticastStreamSubscriber&>(*self).runIdle(alarm);
  });
}

// The alarm checks the last fragment's time when it fires. With a time-out of 120000 and a last
// fragment at 50000, an alarm at 120000 moves to 170000.
void MulticastStreamSubscriber::runIdle(RtmfpAlarm& alarm) {
  if (closed_ || idleTimeout() == 0) return alarm.cancel();
  uint64_t now = nowMs();
  if (lastFragmentTime_ + idleTimeout() > now) return alarm.moveTo(lastFragmentTime_ + idleTimeout());
  end(EndCause::TimedOut);
}

// Unlike end, this does not call onStreamEnded.
void MulticastStreamSubscriber::close() {
  auto self = shared_from_this();
  closed_ = true;
  active_ = false;
  waiting_ = false;
  closeAllLinks();
  startLingering();
}

}  // namespace tuvo
