/*
 * Routes datagrams between the host and the sessions, and decides which session sends next. An
 * arriving packet is matched by its session id: id 0 goes to the handshake handlers, any other id
 * to that session once the packet decrypts. For sending, a session or the handshake queue asks for
 * a turn with requestSend, and the host's onInterfaceWritable then lets one of them build a packet
 * in the shared writer. Flows wait in a pending set until a handshake yields a session to bind
 * them to. The lookup tables hold weak pointers, so ending a session never depends on them.
 */
#include "player/net/rtmfp/RtmfpInstance.h"

#include <algorithm>

#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"

namespace tuvo {

namespace {

// Upper bound in milliseconds on the wait enableAlarms reports, so the host looks again at least
// every 5 seconds.
constexpr uint64_t kMaxWait = 5000;
constexpr uint64_t kIdlePingPeriod = 3600000;
constexpr size_t kMaxMetadata = 512;

}  // namespace

RtmfpInstance::RtmfpInstance(RtmfpHostInterface& host, RtmfpFlowHandler& defaultHandler, RtmfpCryptoAdapter& crypto,
                             RtmfpMetadataCodec* codec)
    : host_(host),
      defaultHandler_(defaultHandler),
      crypto_(crypto),
      codec_(codec ? codec : &ownCodec_),
      alarms_([this] { return host_.now(); }) {
  // Slot 0 stays empty for good: id 0 means the startup session, so sessionById(0) answers null
  // and real sessions start at 1.
  sessions_.resize(1);
  alarms_.onChanged = [this] { onAlarmsChanged(); };
}

std::unique_ptr<RtmfpInstance> RtmfpInstance::create(RtmfpHostInterface& host, RtmfpFlowHandler& defaultHandler,
                                                     RtmfpCryptoAdapter& crypto, RtmfpMetadataCodec* codec) {
  std::unique_ptr<RtmfpInstance> instance(new RtmfpInstance(host, defaultHandler, crypto, codec));
  if (!instance->init()) return nullptr;
  return instance;
}

// The random secrets come first, since a failure there makes create return null before any alarm
// exists.
bool RtmfpInstance::init() {
  cookieSecret_.resize(64);
  nonce_.resize(32);
  if (!rtmfpRandomBytes(cookieSecret_.data(), cookieSecret_.size())) return false;
  if (!rtmfpRandomBytes(nonce_.data(), nonce_.size())) return false;
  startTime_ = host_.now();
  // One millisecond before the start, so that with nothing sent the first firing an hour later
  // already finds its due time reached. For a clock starting at 0 the unsigned value wraps, and
  // adding the period wraps it back.
  lastSendTime = startTime_ - 1;
  // Sends do not touch this alarm; it checks lastSendTime when it fires and moves itself on. With
  // a last send at 1,000,000 the due time is 4,600,000, and a firing before that only reschedules.
  idlePingAlarm_ = addAlarm(kIdlePingPeriod, 5000, [this](RtmfpAlarm& alarm) {
    uint64_t due = lastSendTime + kIdlePingPeriod;
    if (now() < due) {
      alarm.moveTo(due);
      return;
    }
    idlePing();
  });
  return true;
}

RtmfpInstance::~RtmfpInstance() {
  // Closing first sets closing_, so the teardown below can open no new session, flow or group
  // manager.
  close(RtmfpCloseReason::Abrupt);
  groupManager_.reset();
  // Works on a copy, because dropPendingFlow erases from the set and would invalidate an iterator
  // if a flow removed itself while closing.
  for (auto& flow : std::vector<std::shared_ptr<RtmfpSendFlow>>(pendingFlows_.begin(), pendingFlows_.end())) flow->close();
  pendingFlows_.clear();
  for (auto& session : sessions_)
    if (session) session->finish(RtmfpSession::FinishStep::Final);
  sessions_.clear();
  // Posted work may hold a pointer to this instance, and a shutdown notice not yet run is dropped
  // here too.
  work_.clear();
  alarms_.cancelAll();
}

// Pings a single session, the one that has gone longest without sending. Only sessions registered
// under an address are considered, and those with data in flight are passed over.
void RtmfpInstance::idlePing() {
  std::shared_ptr<RtmfpSession> chosen;
  for (auto& [address, weak] : addresses_) {
    auto session = weak.lock();
    if (!session || !session->isOpen() || !session->inFlight_.empty()) continue;
    if (!chosen || session->lastSendTime_ < chosen->lastSendTime_) chosen = session;
  }
  if (chosen) chosen->sendPing();
}

std::shared_ptr<RtmfpAlarm> RtmfpInstance::addAlarm(uint64_t delay, uint64_t period, RtmfpAlarm::Callback callback) {
  return alarms_.add(delay, period, std::move(callback));
}

// Tells the host only about an alarm earlier than the deadline it already has; a later one needs
// no call because the host wakes in time anyway. Silent until enableAlarms has run.
void RtmfpInstance::onAlarmsChanged() {
  if (!alarmsEnabled_) return;
  auto earliest = alarms_.earliest();
  if (earliest && *earliest < wakeDeadline_) {
    wakeDeadline_ = *earliest;
    host_.setWakeDeadline(*earliest);
  }
}

// Turns change notices on and reports how long the host may sleep. At time 10,000 an alarm at
// 12,000 gives 2,000, one at 20,000 gives the cap of 5,000, and one at 9,000 gives 0.
uint64_t RtmfpInstance::enableAlarms() {
  alarmsEnabled_ = true;
  uint64_t t = now();
  auto earliest = alarms_.earliest();
  wakeDeadline_ = earliest ? *earliest : t + kMaxWait;
  if (!earliest) return kMaxWait;
  if (*earliest <= t) return 0;
  return std::min(*earliest - t, kMaxWait);
}

// Notices stay off from here until the next enableAlarms, so alarms moved by the callbacks do not
// each call the host. The host has to call enableAlarms afterwards to learn the new wait.
size_t RtmfpInstance::runAlarms() {
  alarmsEnabled_ = false;
  return alarms_.runDue();
}

void RtmfpInstance::postWork(std::function<void()> work) {
  work_.push_back(std::move(work));
  host_.workPosted();
}

bool RtmfpInstance::runWork() {
  if (work_.empty()) return false;
  // The item leaves the queue before it runs, so it may post more work or call close, which clears
  // the queue, without destroying itself in mid-call.
  auto work = std::move(work_.front());
  work_.pop_front();
  work();
  return !work_.empty();
}

// The index in the vector becomes the interface id that the other calls take; `value` is the
// host's own number, handed back with each datagram.
int RtmfpInstance::addInterface(uint32_t value) {
  interfaces_.emplace_back();
  interfaces_.back().value = value;
  return int(interfaces_.size() - 1);
}

std::vector<int> RtmfpInstance::interfaceIds() const {
  std::vector<int> ids;
  for (size_t i = 0; i < interfaces_.size(); ++i) ids.push_back(int(i));
  return ids;
}

// An unknown id gives 0, which an interface may also have as its real value.
uint32_t RtmfpInstance::interfaceValue(int interfaceId) const {
  return interfaceId >= 0 && size_t(interfaceId) < interfaces_.size() ? interfaces_[size_t(interfaceId)].value : 0;
}

// Queues a session for a turn to send; id 0 stands for the startup queue. False for a priority
// outside 0 to 7 or an unknown interface.
bool RtmfpInstance::requestSend(uint32_t sessionId, int priority, int interfaceId) {
  if (priority < 0 || priority > 7 || interfaceId < 0 || size_t(interfaceId) >= interfaces_.size()) return false;
  Interface& interface = interfaces_[size_t(interfaceId)];
  // The set mirrors the queue, so a session asking twice at one priority still holds one place.
  // The host is told either way.
  if (interface.members[size_t(priority)].insert(sessionId).second) interface.queues[size_t(priority)].push_back(sessionId);
  host_.wantsToSend(interface.value);
  return true;
}

bool RtmfpInstance::onInterfaceWritable(int interfaceId) {
  if (interfaceId < 0 || size_t(interfaceId) >= interfaces_.size()) return false;
  int result = onSendPass(interfaces_[size_t(interfaceId)], interfaceId);
  // Any packet sent, by whichever session, puts off the idle ping.
  if (result != 0) lastSendTime = now();
  return result == 2;
}

// Gives turns from priority 7 down until one packet has gone out. The senders answer 0 for nothing
// sent, 1 for sent and finished, 2 for sent with more to come; this method answers 0 for nothing
// sent, 1 for sent with all queues empty, 2 for sent with queues still filled.
int RtmfpInstance::onSendPass(Interface& interface, int interfaceId) {
  bool sent = false;
  for (int priority = 7; priority >= 0 && !sent; --priority) {
    auto& queue = interface.queues[size_t(priority)];
    auto& members = interface.members[size_t(priority)];
    while (!queue.empty()) {
      uint32_t id = queue.front();
      int answer = 0;
      if (id == 0) {
        answer = sendStartupChunk(interfaceId, interface.value);
      } else if (auto session = sessionById(id)) {
        answer = session->onSendOpportunity(interfaceId, interface.value, priority);
      }
      // Popping now would remove another session's entry while its id stayed in the member set,
      // and requestSend would then refuse to queue that session again.
      if (queue.empty() || queue.front() != id) break;  // the queue changed under the call
      if (answer == 2) {
        // Moving to the back shares the line among equals: with 5 and 9 queued, a 5 that has more
        // to send leaves 9 and 5.
        queue.pop_front();
        queue.push_back(id);
        sent = true;
        break;
      }
      queue.pop_front();
      // Queue and member set must lose the id together, or later requests from this session would
      // be ignored.
      members.erase(id);
      if (answer == 1) {
        sent = true;
        break;
      }
    }
  }
  if (!sent) return 0;
  // Looks at all priorities, not just the one served, since lower ones may still be waiting.
  for (auto& queue : interface.queues)
    if (!queue.empty()) return 2;
  return 1;
}

void RtmfpInstance::writeChunk(uint8_t type, const RtmfpBytes& payload, const std::shared_ptr<RtmfpSession>& owner,
                               uint32_t receiverSessionId, int interfaceId, const RtmfpSocketAddress& destination,
                               PacketStage stage) {
  if (interfaceId < 0) {
    // Each copy is queued separately and goes out when its own interface is writable; with no
    // interface registered nothing is queued.
    for (int id : interfaceIds()) writeChunk(type, payload, owner, receiverSessionId, id, destination, stage);
    return;
  }
  QueuedChunk chunk;
  chunk.owner = owner;
  chunk.hasOwner = owner != nullptr;
  chunk.receiverSessionId = receiverSessionId;
  chunk.interfaceId = interfaceId;
  chunk.type = type;
  chunk.stage = stage;
  chunk.destination = destination;
  chunk.payload = payload;
  startupQueue_.push_back(std::move(chunk));
  // Handshake and control chunks share id 0 at priority 3, so session data queued at 4 or above
  // goes before them.
  requestSend(0, 3, interfaceId);
}

// Sends the oldest chunk queued for this interface in a packet of its own. Answers as a session
// does in onSendPass, and 0 takes id 0 out of the queue until writeChunk asks again.
int RtmfpInstance::sendStartupChunk(int interfaceId, uint32_t value) {
  // Interfaces are never removed, so every queued chunk names one.
  auto it = std::find_if(startupQueue_.begin(), startupQueue_.end(),
                         [&](const QueuedChunk& chunk) { return chunk.interfaceId == interfaceId; });
  if (it == startupQueue_.end()) return 0;
  // Taken out of the queue before sending, so the queue is consistent if the host's send leads to
  // another writeChunk.
  QueuedChunk chunk = std::move(*it);
  startupQueue_.erase(it);
  std::shared_ptr<RtmfpSession> owner = chunk.owner;
  if (!chunk.hasOwner || owner) {
    writer_.begin(kRtmfpStartupPacketLimit, chunk.stage);
    // A chunk header is the type and a 16-bit length, high byte first: a payload of 300 bytes
    // gives 0x01, 0x2c. A longer payload than 0xffff, or one that does not fit the packet, is
    // discarded.
    uint8_t header[3] = {chunk.type, uint8_t(chunk.payload.size() >> 8), uint8_t(chunk.payload.size())};
    if (chunk.payload.size() <= 0xffff && writer_.appendRaw(header) && writer_.appendRaw(chunk.payload)) {
      if (owner) owner->prepareHeader(writer_.flags, writer_.timestampEcho, RtmfpSession::SendCount::Counted);
      // Comes after prepareHeader, so the startup mode replaces whatever mode bits the owner's
      // header carried.
      if (chunk.stage == PacketStage::Startup) writer_.flags = uint8_t((writer_.flags & ~kPacketModeMask) | kPacketModeStartup);
      // A handshake chunk uses the default key even when its owner already has keys, because the
      // receiver looks it up under the startup rules.
      RtmfpSessionCrypto* key = (owner && chunk.stage == PacketStage::Session && owner->keyed_) ? owner->crypto_.get() : nullptr;
      if (writer_.finish(now(), key ? *key : crypto_.defaultSessionCrypto(), chunk.receiverSessionId, datagram_))
        host_.sendDatagram(datagram_, chunk.destination, value);
    }
  }
  bool more = false;
  for (auto& queued : startupQueue_)
    if (queued.interfaceId == interfaceId) more = true;
  // The last queued chunk can be all that a closing instance was waiting for.
  if (closing_ && startupQueue_.empty()) checkShutdown();
  return more ? 2 : 1;
}

// Finishes the packet the caller has built in the shared writer and sends it. Without an owner, or
// before the owner has keys, the default key is used; if finishing fails nothing is sent.
void RtmfpInstance::sendPacket(RtmfpSession* owner, uint32_t receiverSessionId, const RtmfpSocketAddress& to,
                               uint32_t value) {
  RtmfpSessionCrypto& key = owner && owner->keyed_ ? *owner->crypto_ : crypto_.defaultSessionCrypto();
  if (writer_.finish(now(), key, receiverSessionId, datagram_)) host_.sendDatagram(datagram_, to, value);
}

void RtmfpInstance::onPacket(std::span<const uint8_t> datagram, const RtmfpSocketAddress& source, int interfaceId) {
  // The first 4 bytes hold the session id, which is read before decryption because it selects the
  // key.
  if (datagram.size() < 4) return;
  uint32_t id = rtmfpSessionIdOf(datagram);
  std::shared_ptr<RtmfpSession> session;
  if (id != 0) {
    session = sessionById(id);
    // An unknown session is dropped without decrypting and is not counted in packetsRefused_.
    if (!session) return;
  }
  RtmfpSessionCrypto& key = session && session->keyed_ ? *session->crypto_ : crypto_.defaultSessionCrypto();
  RtmfpBytes own;
  bool shared = !plainInUse_;
  RtmfpBytes& plain = shared ? plain_ : own;
  // Frees the shared buffer on every way out, early returns included. A nested call has shared
  // false and leaves the flag set, since the outer packet is still being read from that buffer.
  struct Release {
    bool& inUse;
    bool shared;
    ~Release() {
      if (shared) inUse = false;
    }
  } release{plainInUse_, shared};
  plainInUse_ = true;
  if (!key.decrypt(datagram.subspan(4), plain)) {
    ++packetsRefused_;
    // The session gets the raw datagram, as there is no usable plaintext.
    if (session) session->onUndecryptable(datagram);
    return;
  }
  RtmfpPacketHeader header;
  if (!header.parse(plain)) return;
  std::span<const uint8_t> chunks = std::span<const uint8_t>(plain).subspan(header.chunks);
  if (!session) {
    // Without a session only startup mode is accepted; other modes under id 0 are ignored.
    if (header.mode() == kPacketModeStartup) onStartupPacket(chunks, source, interfaceId);
    return;
  }
  session->onPacket(header, chunks, source, interfaceId);
}

// Handles the chunks in order and stops at the first handler that answers false. Unknown chunk
// types are skipped, so they do not hide the ones behind them.
void RtmfpInstance::onStartupPacket(std::span<const uint8_t> chunks, const RtmfpSocketAddress& source, int interfaceId) {
  RtmfpChunkReader reader(chunks);
  uint8_t type;
  std::span<const uint8_t> payload;
  while (reader.next(type, payload)) {
    bool ok = true;
    switch (type) {
      case kChunkIHello: {
        RtmfpByteReader r(payload);
        std::span<const uint8_t> discriminator;
        if (!r.lengthPrefixed(discriminator)) return;
        // The bytes left after the discriminator are the initiator's tag; false marks a hello that
        // came directly rather than forwarded.
        ok = onIHello(discriminator, r.rest(), source, interfaceId, false);
        break;
      }
      case kChunkIIKeying:
        ok = onIIKeying(payload, source, interfaceId);
        break;
      case kChunkRHello:
        ok = onRHello(payload, source, interfaceId);
        break;
      case kChunkRedirect:
        ok = onRedirect(payload, source);
        break;
      default:
        break;
    }
    if (!ok) return;
  }
}

// Takes the lowest free id, so ids are reused: with 1 and 3 in use the new session gets 2. Null
// once closing.
std::shared_ptr<RtmfpSession> RtmfpInstance::newSession() {
  if (closing_) return nullptr;
  size_t id = 1;
  while (id < sessions_.size() && sessions_[id]) ++id;
  if (id == sessions_.size()) sessions_.emplace_back();
  auto session = std::make_shared<RtmfpSession>(*this, uint32_t(id));
  sessions_[id] = session;
  return session;
}

void RtmfpInstance::removeSession(uint32_t id) {
  if (id < sessions_.size()) sessions_[id].reset();
  while (sessions_.size() > 1 && !sessions_.back()) sessions_.pop_back();
  checkShutdown();
}

std::shared_ptr<RtmfpSession> RtmfpInstance::sessionById(uint32_t id) const {
  return id < sessions_.size() ? sessions_[id] : nullptr;
}

size_t RtmfpInstance::sessionCount() const {
  size_t n = 0;
  for (auto& s : sessions_)
    if (s) ++n;
  return n;
}

std::vector<std::shared_ptr<RtmfpSession>> RtmfpInstance::sessions() const {
  std::vector<std::shared_ptr<RtmfpSession>> out;
  for (auto& s : sessions_)
    if (s) out.push_back(s);
  return out;
}

// Draws 16 random bytes until they match no tag in the table, then registers them for the session.
// Empty when random bytes cannot be drawn, and nothing is registered then.
RtmfpBytes RtmfpInstance::newTag(const std::shared_ptr<RtmfpSession>& session) {
  RtmfpBytes tag(16);
  do {
    if (!rtmfpRandomBytes(tag.data(), tag.size())) return {};
  } while (tags_.count(tag));
  tags_[tag] = session;
  return tag;
}

namespace {

// Removes an entry only if it belongs to this session or its session is gone. If a newer session
// has taken over the same address, the older one's cleanup leaves the entry in place.
template <typename Map, typename Key>
void dropIfOwner(Map& map, const Key& key, const RtmfpSession* session) {
  auto it = map.find(key);
  if (it == map.end()) return;
  auto held = it->second.lock();
  if (!held || held.get() == session) map.erase(it);
}

}  // namespace

void RtmfpInstance::dropTag(const RtmfpBytes& tag, const RtmfpSession* session) { dropIfOwner(tags_, tag, session); }

void RtmfpInstance::setOpening(const RtmfpBytes& discriminator, const std::shared_ptr<RtmfpSession>& session) {
  opening_[discriminator] = session;
}

std::shared_ptr<RtmfpSession> RtmfpInstance::openingSession(const RtmfpBytes& discriminator) const {
  auto it = opening_.find(discriminator);
  return it == opening_.end() ? nullptr : it->second.lock();
}

void RtmfpInstance::dropOpening(const RtmfpBytes& discriminator, const RtmfpSession* session) {
  dropIfOwner(opening_, discriminator, session);
}

// The latest registration wins; dropAddress from the session it replaced then has no effect.
void RtmfpInstance::registerAddress(const RtmfpSocketAddress& address, const std::shared_ptr<RtmfpSession>& session) {
  addresses_[address] = session;
}

void RtmfpInstance::dropAddress(const RtmfpSocketAddress& address, const RtmfpSession* session) {
  dropIfOwner(addresses_, address, session);
}

std::shared_ptr<RtmfpSession> RtmfpInstance::sessionAtAddress(const RtmfpSocketAddress& address) const {
  auto it = addresses_.find(address);
  return it == addresses_.end() ? nullptr : it->second.lock();
}

// One peer may have several sessions, kept in the order they were added; adding the same one again
// does nothing.
void RtmfpInstance::addPeer(const RtmfpBytes& discriminator, const std::shared_ptr<RtmfpSession>& session) {
  auto& list = peers_[discriminator];
  for (auto& weak : list)
    if (weak.lock() == session) return;
  list.push_back(session);
}

void RtmfpInstance::dropPeer(const RtmfpBytes& discriminator, const RtmfpSession* session) {
  auto it = peers_.find(discriminator);
  if (it == peers_.end()) return;
  auto& list = it->second;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const std::weak_ptr<RtmfpSession>& w) {
                              // Expired entries are cleared out along with the one asked for, and
                              // an emptied list is removed from the map.
                              auto s = w.lock();
                              return !s || s.get() == session;
                            }),
             list.end());
  if (list.empty()) peers_.erase(it);
}

// The earliest added session still alive, which need not be open, so callers check isOpen
// themselves.
std::shared_ptr<RtmfpSession> RtmfpInstance::sessionWithPeer(const RtmfpBytes& discriminator) const {
  auto it = peers_.find(discriminator);
  if (it == peers_.end()) return nullptr;
  for (auto& weak : it->second)
    if (auto s = weak.lock()) return s;
  return nullptr;
}

// Before an answer any candidate address counts as a match; once keying is sent only the address
// chosen for it does. It searches the tag table, so a session without a tag is not found.
std::shared_ptr<RtmfpSession> RtmfpInstance::findOpeningSession(const RtmfpSocketAddress& address) const {
  for (auto& [tag, weak] : tags_) {
    auto session = weak.lock();
    if (!session) continue;
    if (session->state_ == RtmfpSession::kKeyingSent && session->address_ == address) return session;
    if (session->state_ == RtmfpSession::kHelloSent && session->hasCandidate(address)) return session;
  }
  return nullptr;
}

void RtmfpInstance::pingOpenSessions() {
  for (auto& session : sessions())
    if (session->isOpen()) session->sendPing();
}

bool RtmfpInstance::introduce(std::span<const uint8_t> discriminator, std::span<const uint8_t> tag,
                              const RtmfpSocketAddress& from) {
  RtmfpEndpointDiscriminator wanted;
  // Only a discriminator that names a peer id can be matched against the certificates of open
  // sessions.
  if (!wanted.parse(discriminator) || !wanted.peerId) return false;
  for (auto& session : sessions()) {
    if (!session->isOpen() || !session->farCertificate() || session->farCertificate()->peerId() != *wanted.peerId)
      continue;
    // The forwarded hello holds the discriminator with its length, the initiator's encoded
    // address, then the tag. The tag needs no length because it runs to the end.
    RtmfpBytes payload;
    appendRtmfpVlu(payload, discriminator.size());
    payload.insert(payload.end(), discriminator.begin(), discriminator.end());
    uint8_t wire[RtmfpSocketAddress::kMaxWireSize];
    payload.insert(payload.end(), wire, wire + from.encode(wire));
    payload.insert(payload.end(), tag.begin(), tag.end());
    writeChunk(kChunkForwardedHello, payload, session, session->farId(), session->interfaceId(), session->address(),
               PacketStage::Session);
    return true;
  }
  return false;
}

RtmfpGroupManager* RtmfpInstance::groupManager() {
  if (!groupManager_ && !closing_) groupManager_ = RtmfpGroupManager::create(*this);
  return groupManager_.get();
}

// Refuses new sessions and flows from here on and closes what exists. Sessions may outlive the
// call while they finish closing; the shutdown notice waits for them.
void RtmfpInstance::close(RtmfpCloseReason reason) {
  if (!closing_) closing_ = true;
  // The groups first: their links close their flows while sessions are
  // still open to carry the final fragments.
  if (groupManager_) groupManager_->closeAll();
  work_.clear();
  // sessions() returns a copy, so a session that removes itself while closing does not disturb the
  // loop.
  for (auto& session : sessions()) {
    session->close(reason);
    // A session its peer closed lingers only to acknowledge that close
    // again should the first acknowledgement be lost; an instance that
    // shuts down answers nothing more, so the linger would only hold up
    // the shutdown (a host's stop waits out its grace for it).
    if (session->state_ == RtmfpSession::kClosedByPeer) {
      session->state_ = RtmfpSession::kClosed;
      session->finish(RtmfpSession::FinishStep::Final);
    }
  }
  checkShutdown();
}

// Called wherever a session or queued chunk may have been the last one, and notifies the host
// once. The notice is posted, so the host hears it from runWork and not from inside a session's
// removal or a send.
void RtmfpInstance::checkShutdown() {
  if (!closing_ || shutdownNotified_ || sessionCount() != 0 || !startupQueue_.empty()) return;
  shutdownNotified_ = true;
  postWork([this] { host_.shutdownComplete(); });
}

// Binds the flow at once when a session to the peer or address is open; otherwise attaches it to
// opening sessions and leaves it pending, for offerSession to bind later. Null without both an
// address and a discriminator.
std::shared_ptr<RtmfpSendFlow> RtmfpInstance::openFlow(const RtmfpFlowRequest& request) {
  if (closing_ || request.metadata.size() > kMaxMetadata || request.priority < 0 || request.priority > 7) return nullptr;
  if (request.addresses.empty() && request.discriminator.empty()) return nullptr;
  auto flow = std::make_shared<RtmfpSendFlow>(*this, request.handler ? *request.handler : defaultHandler_,
                                              request.priority, request.sendBufferLimit);
  if (!request.metadata.empty()) flow->addOption(0x00, request.metadata);
  flow->discriminator = request.discriminator;
  pendingFlows_.insert(flow);
  // Connect: an open session to the peer or address, else an opening one.
  std::shared_ptr<RtmfpSession> open;
  if (!flow->discriminator.empty()) {
    open = sessionWithPeer(flow->discriminator);
  } else {
    for (auto& address : request.addresses)
      if ((open = sessionAtAddress(address))) break;
  }
  if (open && open->isOpen()) {
    flow->bind(open);
  } else {
    uint64_t delay = 0;
    // With a named peer one session tries all addresses, since only that peer may answer. With a
    // delayStep of 500, three addresses are tried at 0, 500 and 1000 ms.
    if (!flow->discriminator.empty()) {
      auto session = openingSession(flow->discriminator);
      if (!session) {
        session = newSession();
        if (!session) return nullptr;
        session->openAsInitiator(&flow->discriminator);
      }
      // The reference is added only on first insertion, so each flow counts once per session.
      if (flow->pendingSessions.insert(session).second) session->addFlowReference();
      for (auto& address : request.addresses) {
        session->addCandidate(address, delay);
        delay += request.delayStep;
      }
    } else {
      // Without a named peer, different endpoints may answer at each address, so each address gets
      // its own session unless a handshake towards it is already under way.
      for (auto& address : request.addresses) {
        // A repeated address is skipped and does not lengthen the delay of those after it.
        if (!flow->triedAddresses.insert(address).second) continue;
        auto session = findOpeningSession(address);
        if (!session) {
          session = newSession();
          if (!session) return nullptr;
          session->openAsInitiator(nullptr);
          session->addCandidate(address, delay);
        }
        delay += request.delayStep;
        if (flow->pendingSessions.insert(session).second) session->addFlowReference();
      }
    }
  }
  if (!flow->isOpen()) return nullptr;
  // Set only once the flow is sure to be returned; a failure before this point shows as a null
  // result.
  flow->handedToCaller = true;
  return flow;
}

// Opens a flow back to the sender of a received flow. It binds to that flow's session straight
// away and never becomes pending, so the session must be open and belong to this instance.
std::shared_ptr<RtmfpSendFlow> RtmfpInstance::openReturnFlow(RtmfpRecvFlow& recv, const RtmfpFlowRequest& request) {
  auto session = recv.session();
  if (closing_ || !session || !session->isOpen() || &session->instance_ != this) return nullptr;
  if (request.metadata.size() > kMaxMetadata) return nullptr;
  auto flow = std::make_shared<RtmfpSendFlow>(*this, request.handler ? *request.handler : defaultHandler_,
                                              request.priority, request.sendBufferLimit);
  if (!request.metadata.empty()) flow->addOption(0x00, request.metadata);
  // Option 0x0a carries the id of the received flow, which ties the new flow to it for the peer.
  RtmfpBytes association;
  appendRtmfpVlu(association, recv.flowId());
  flow->addOption(0x0a, association);
  flow->bind(session);
  if (!flow->isOpen()) return nullptr;
  flow->handedToCaller = true;
  return flow;
}

// Offers a session to the pending flows that want it. `other` is a second session to the same end
// that may be taken instead.
void RtmfpInstance::offerSession(const std::shared_ptr<RtmfpSession>& session,
                                 const std::shared_ptr<RtmfpSession>& other) {
  // Binding can change the pending set, so the loop runs over a copy that also keeps the flows
  // alive.
  std::vector<std::shared_ptr<RtmfpSendFlow>> flows(pendingFlows_.begin(), pendingFlows_.end());
  for (auto& flow : flows) {
    if (flow->bound() || !flow->isOpen()) continue;
    // A flow is interested if it already waits on this session, names the same discriminator,
    // names one the far certificate satisfies, or tried the session's address.
    bool interested = flow->pendingSessions.count(session) != 0 ||
                      (!flow->discriminator.empty() && flow->discriminator == session->discriminator_) ||
                      (!flow->discriminator.empty() && session->farCertificate_ &&
                       RtmfpEndpointDiscriminator::matches(flow->discriminator, *session->farCertificate_)) ||
                      flow->triedAddresses.count(session->address_) != 0;
    if (!interested) continue;
    std::shared_ptr<RtmfpSession> chosen = session;
    // An open session is always kept; otherwise the other one is preferred if it is open or has
    // already sent its keying.
    if (other && !session->isOpen() &&
        (other->state_ == RtmfpSession::kKeyingSent || other->state_ == RtmfpSession::kOpen))
      chosen = other;
    if (chosen->isOpen()) {
      flow->bind(chosen);
    } else if (flow->pendingSessions.insert(chosen).second) {
      chosen->addFlowReference();
    }
  }
}

// Tells every pending flow that the session has ended, over a copy because a flow may leave the
// set in response.
void RtmfpInstance::sessionEndedForPending(RtmfpSession& session) {
  std::vector<std::shared_ptr<RtmfpSendFlow>> flows(pendingFlows_.begin(), pendingFlows_.end());
  for (auto& flow : flows) flow->unbindOnSessionEnd(session);
}

}  // namespace tuvo
