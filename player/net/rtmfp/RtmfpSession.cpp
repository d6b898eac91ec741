/*
 * Runs one RTMFP session from the first hello to the final close, on top of an RtmfpInstance that
 * supplies the clock, alarms, packet writer and lookup tables. Received packets enter through
 * onPacket, which walks the chunks and hands data to receive flows, noting which of them need an
 * acknowledgement. Sending is pulled: methods ask the instance for a send turn, and
 * onSendOpportunity then fills one packet with acknowledgements and data. Both directions share
 * the ack set, the flow queues and the retransmission deadline. Ending takes two steps: close
 * detaches the flows and picks the final exchange, and finish removes the session from the
 * instance.
 */
#include "player/net/rtmfp/RtmfpSession.h"

#include <algorithm>

#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"

namespace tuvo {

namespace {

// Times in this group are milliseconds, apart from kMobilityMaxAgeTicks, which is compared with
// differences of the instance's secondsTick().
constexpr uint64_t kOpeningGiveUp = 95000;
constexpr uint64_t kHelloStep = 1500;
constexpr uint64_t kDelayedAck = 200;
constexpr uint64_t kPeerClosedLinger = 19000;
constexpr uint64_t kCloseRepeat = 5000;
constexpr uint64_t kMobilityMaxAgeTicks = 132;
constexpr size_t kMaxUndecryptable = 12;
// A peer may open at most this many flows to us at once in one session.
constexpr size_t kMaxRecvFlows = 1024;

}  // namespace

// No alarm is set here: the callbacks need a weak pointer from shared_from_this(), which does not
// work until a shared_ptr owns the session.
RtmfpSession::RtmfpSession(RtmfpInstance& instance, uint32_t id)
    : instance_(instance),
      id_(id),
      unresponsiveTimeout_(instance.unresponsiveTimeout_),
      idleTimeout_(instance.idleTimeout_),
      closingGiveUp_(instance.closingGiveUp_),
      keepaliveInterval_(instance.keepaliveInterval_) {
  lastSendTime_ = instance.now() - 1;
}

RtmfpSession::~RtmfpSession() { stopAlarms(); }

// closeAlarm_ is not in the list. finish() cancels it separately, and its callbacks hold a weak
// pointer, so they do nothing to a session that is gone.
void RtmfpSession::stopAlarms() {
  for (auto* alarm : {&giveUpAlarm_, &keyingAlarm_, &delayedAckAlarm_, &retransmitAlarm_, &tcReceiveAlarm_,
                      &tcSendAlarm_, &idleAlarm_, &keepaliveAlarm_})
    if (*alarm) (*alarm)->cancel();
  for (auto& alarm : helloAlarms_) alarm->cancel();
  helloAlarms_.clear();
}

void RtmfpSession::setKeepaliveInterval(uint32_t ms) {
  // Zero does not mean "ping constantly": it becomes one hour.
  keepaliveInterval_ = ms ? ms : 3600000;
  // Firing the alarm now makes its callback work out the due time again with the new interval. It
  // pings if that time has passed and otherwise moves on to it.
  if (keepaliveAlarm_ && keepaliveAlarm_->scheduled()) keepaliveAlarm_->moveTo(instance_.now());
}

// ---- Opening as initiator.

void RtmfpSession::openAsInitiator(const RtmfpBytes* discriminator) {
  // A session can be opened once. A second call would replace the tag while hellos carrying the
  // first one may be on their way.
  if (state_ != kNew) return;
  state_ = kHelloSent;
  initiator_ = true;
  tag_ = instance_.newTag(shared_from_this());
  if (discriminator && !discriminator->empty()) {
    discriminator_ = *discriminator;
    // Listed as an opening under its discriminator until finish() drops the entry again.
    instance_.setOpening(discriminator_, shared_from_this());
  }
  std::weak_ptr<RtmfpSession> weak = shared_from_this();
  giveUpAlarm_ = instance_.addAlarm(kOpeningGiveUp, 0, [weak](RtmfpAlarm&) {
    auto self = weak.lock();
    // The state is tested again because the alarm may fire after the session has opened or begun
    // to close, and then it must not abort it.
    if (self && (self->state_ == kHelloSent || self->state_ == kKeyingSent)) self->close(RtmfpCloseReason::Abrupt);
  });
}

// Adds one more address to try. Each address gets its own hello alarm, so several can be tried
// side by side with staggered delays. An address already tried, or one that comes after the hello
// stage, is ignored.
void RtmfpSession::addCandidate(const RtmfpSocketAddress& address, uint64_t delay) {
  if (state_ != kHelloSent || !candidates_.insert(address).second) return;
  std::weak_ptr<RtmfpSession> weak = shared_from_this();
  RtmfpInstance& instance = instance_;
  helloAlarms_.push_back(instance_.addAlarm(delay, 0, [weak, address, &instance](RtmfpAlarm& alarm) {
    auto self = weak.lock();
    if (!self || self->state_ != kHelloSent) return;
    // Payload layout: the discriminator's length as a VLU, the discriminator, then our tag, which
    // has no length because it runs to the end.
    RtmfpBytes payload;
    appendRtmfpVlu(payload, self->discriminator_.size());
    payload.insert(payload.end(), self->discriminator_.begin(), self->discriminator_.end());
    payload.insert(payload.end(), self->tag_.begin(), self->tag_.end());
    // Null session and id 0, since no session exists yet at the other end to address.
    instance.writeChunk(kChunkIHello, payload, nullptr, 0, -1, address, PacketStage::Startup);
    // The wait grows with the number of firings: a count of 1 gives 1500 ms, 2 gives 3000 ms, 3
    // gives 4500 ms.
    alarm.moveTo(instance.now() + alarm.count() * kHelloStep);
  }));
}

void RtmfpSession::onOpened() {
  std::weak_ptr<RtmfpSession> weak = shared_from_this();
  if (giveUpAlarm_) giveUpAlarm_->cancel();
  for (auto& alarm : helloAlarms_) alarm->cancel();
  helloAlarms_.clear();
  // Started even if flows already hold references. The callback sees flowReferences_ above zero
  // and cancels itself, and the release of the last reference starts it afresh.
  startIdleAlarm();
  keepaliveAlarm_ = instance_.addAlarm(keepaliveInterval_, 5000, [weak](RtmfpAlarm& alarm) {
    auto self = weak.lock();
    if (!self || !self->isOpen()) {
      alarm.cancel();
      return;
    }
    uint64_t now = self->instance_.now();
    // While a retransmission is armed, traffic is already awaiting an answer, so the base is the
    // present time and the ping is put off by a whole interval. Otherwise the interval runs from
    // the last counted packet: sent at 10000 with an interval of 25000, an alarm firing at 30000
    // moves to 35000.
    uint64_t base = self->retransmitAlarm_ && self->retransmitAlarm_->scheduled() ? now : self->lastSendTime_;
    uint64_t due = base + self->keepaliveInterval_;
    if (now < due) {
      alarm.moveTo(due);
      return;
    }
    self->sendPing();
  });
  instance_.offerSession(shared_from_this(), nullptr);
}

// Any earlier idle alarm is cancelled first, so the full idle time runs again from this call.
void RtmfpSession::startIdleAlarm() {
  if (idleAlarm_) idleAlarm_->cancel();
  std::weak_ptr<RtmfpSession> weak = shared_from_this();
  idleAlarm_ = instance_.addAlarm(idleTimeout_, 5000, [weak](RtmfpAlarm& alarm) {
    auto self = weak.lock();
    if (!self || !self->isOpen() || self->flowReferences_ > 0) {
      alarm.cancel();
      return;
    }
    self->close(RtmfpCloseReason::Orderly);
  });
}

// ---- Flow bookkeeping.

void RtmfpSession::addFlowReference() {
  ++flowReferences_;
  if (idleAlarm_) idleAlarm_->cancel();
}

// When the last reference goes, an open session starts its idle countdown, while one still sending
// hellos is given up since no flow waits for it. In the keying state nothing happens here: the
// session may still open, and onOpened() then starts the idle alarm.
void RtmfpSession::releaseFlowReference() {
  if (flowReferences_ > 0) --flowReferences_;
  if (flowReferences_ != 0) return;
  if (state_ == kOpen) {
    startIdleAlarm();
  } else if (state_ == kHelloSent) {
    close(RtmfpCloseReason::Abrupt);
  }
}

// Gives the flow the next free id and takes shared ownership of it. The search passes over ids
// still in use and over 0, which the counter reaches when it wraps.
uint32_t RtmfpSession::addSendFlow(const std::shared_ptr<RtmfpSendFlow>& flow) {
  while (sendFlows_.count(nextFlowId_) || nextFlowId_ == 0) ++nextFlowId_;
  uint32_t id = nextFlowId_++;
  sendFlows_[id] = flow;
  return id;
}

void RtmfpSession::removeSendFlow(uint32_t flowId, const RtmfpSendFlow* flow) {
  auto it = sendFlows_.find(flowId);
  // The pointer is compared as well as the id, so a late call for an old flow cannot remove a
  // newer one that has taken over its number.
  if (it != sendFlows_.end() && it->second.get() == flow) sendFlows_.erase(it);
}

void RtmfpSession::removeRecvFlow(uint64_t flowId, const RtmfpRecvFlow* flow) {
  auto it = recvFlows_.find(flowId);
  if (it != recvFlows_.end() && it->second.get() == flow) recvFlows_.erase(it);
}

std::shared_ptr<RtmfpSendFlow> RtmfpSession::sendFlow(uint32_t flowId) const {
  auto it = sendFlows_.find(flowId);
  return it == sendFlows_.end() ? nullptr : it->second;
}

// Puts the flow in the queue of its priority once, however often it is called. With the window
// full the flow stays queued but no send turn is requested, as writeData() would refuse it.
void RtmfpSession::queueFlow(RtmfpSendFlow& flow) {
  auto& queue = flowQueues_[size_t(flow.priority())];
  for (auto& weak : queue)
    if (weak.lock().get() == &flow) goto queued;
  queue.push_back(flow.shared_from_this());
queued:
  if (windowAllowsData()) instance_.requestSend(id_, flow.priority(), interfaceId_);
}

void RtmfpSession::requestSendAll() {
  // Highest priority first, and queues without flows cost no request.
  for (int priority = 7; priority >= 0; --priority)
    if (!flowQueues_[size_t(priority)].empty()) instance_.requestSend(id_, priority, interfaceId_);
}

// ---- Receiving.

void RtmfpSession::onUndecryptable(std::span<const uint8_t> datagram) {
  // Datagrams that cannot be decrypted are kept just while keying is under way. The newest 12 stay
  // and the oldest are dropped, which bounds the memory used.
  if (state_ != kKeyingSent) return;
  undecryptable_.emplace_back(datagram.begin(), datagram.end());
  while (undecryptable_.size() > kMaxUndecryptable) undecryptable_.pop_front();
}

// Keeps the peer's clock for prepareHeader() to echo, and turns echoes of our own clock into
// round-trip estimates. Timestamps count 4 ms units in 16 bits.
void RtmfpSession::onTimestamps(const RtmfpPacketHeader& header, uint64_t now) {
  // A repeated timestamp keeps its first arrival time, so the time we held it is counted in full
  // when it is echoed.
  if (header.hasTimestamp() && (!peerTimestampSeen_ || header.timestamp != peerTimestamp_)) {
    peerTimestampSeen_ = true;
    peerTimestampArrival_ = now;
    peerTimestamp_ = header.timestamp;
  }
  if (header.hasEcho() && header.timestampEcho != lastEchoReceived_) {
    lastEchoReceived_ = header.timestampEcho;
    // The mask makes the subtraction work across the 16-bit wrap: clock 5 and echo 65530 give 11
    // units, or 44 ms. An echo from ahead of our clock shows up as a huge value and is dropped by
    // the next test.
    uint32_t sample = uint32_t((now / 4 - header.timestampEcho) & 0xffff);
    if (sample > 32766) return;
    uint32_t rtt = sample * 4;
    if (!rttSampled_) {
      // A first sample of 100 ms gives a variation of 50, a smoothed time of 100 and a timeout of
      // 100 + 200 + 201 = 501. A second sample of 60 gives a variation of (150 + 40) / 4 = 47, a
      // smoothed time of 95 and a timeout of 484.
      rttvar_ = rtt / 2;
      srtt_ = std::max<uint32_t>(rtt, 1);
      rttSampled_ = true;
    } else {
      uint32_t diff = srtt_ > rtt ? srtt_ - rtt : rtt - srtt_;
      rttvar_ = (3 * rttvar_ + diff) / 4;
      srtt_ = std::max<uint32_t>((7 * srtt_ + rtt) / 8, 1);
    }
    rawEstimate_ = srtt_ + 4 * rttvar_ + 201;
    rto_ = std::max<uint32_t>(rawEstimate_, 250);
  }
}

void RtmfpSession::onPacket(const RtmfpPacketHeader& header, std::span<const uint8_t> chunks,
                            const RtmfpSocketAddress& source, int interfaceId) {
  // Holds the session alive to the end of the method, as a close chunk or a flow handler can make
  // the instance let go of it.
  auto self = shared_from_this();
  int mode = header.mode();
  // Each side accepts the other side's mode, or startup mode. A packet bearing our own role is
  // dropped before it can touch the timestamps.
  if (mode != kPacketModeStartup && mode != (initiator_ ? kPacketModeResponder : kPacketModeInitiator)) return;
  uint64_t now = instance_.now();
  onTimestamps(header, now);
  onTimeCriticalMarks(header, now);
  // Taken before the chunk loop, so that onAckReceived() gets the amount in flight as it was
  // before this packet's acknowledgements.
  uint64_t inFlightBefore = inFlightSize_;
  RtmfpChunkReader reader(chunks);
  uint8_t type;
  std::span<const uint8_t> payload;
  bool dataTaken = false, ackTaken = false;
  uint64_t highestPosition = 0;
  bool haveLast = false;
  uint64_t lastFlow = 0, lastSequence = 0, lastForward = 0;
  bool clean = true;
  while (true) {
    if (!reader.next(type, payload)) {
      clean = reader.endedCleanly();
      break;
    }
    bool ok = true;
    if (mode == kPacketModeStartup) {
      if (type == kChunkRIKeying) ok = instance_.onRIKeying(self, payload);
      else if (type == kChunkCookieChange) ok = instance_.onCookieChange(self, payload);
      if (!ok) {
        clean = false;
        break;
      }
      continue;
    }
    switch (type) {
      case kChunkPing:
        // A ping is answered with its own payload unchanged. The mobility check relies on the peer
        // doing the same.
        if (!isOpen()) ok = false;
        else instance_.writeChunk(kChunkPingReply, RtmfpBytes(payload.begin(), payload.end()), self, farId_, interfaceId_, address_, PacketStage::Session);
        break;
      case kChunkPingReply:
        if (!isOpen()) {
          ok = false;
          break;
        }
        pingOutstanding_ = false;
        // Any reply shows the peer is alive, so the count towards unresponsiveTimeout_ starts
        // again with the next armRetransmission().
        unackedPeriod_ = false;
        if (!payload.empty() && payload[0] == 0) checkMobilityReply(payload, source, interfaceId);
        break;
      case kChunkCloseRequest:
        if (!keyed_ || interfaceId != interfaceId_ || !(source == address_)) {
          ok = false;
          break;
        }
        // If the session is already closing, this call returns at once, but the acknowledgement
        // below is still sent. A peer that repeats its request because an answer was lost
        // therefore gets another one.
        close(RtmfpCloseReason::PeerRequest);
        instance_.writeChunk(kChunkCloseAck, {}, self, farId_, interfaceId_, address_, PacketStage::Session);
        break;
      case kChunkCloseAck:
        if (!keyed_ || interfaceId != interfaceId_ || !(source == address_)) {
          ok = false;
          break;
        }
        close(RtmfpCloseReason::PeerAcknowledged);
        // close() ignores this reason when our own close is already under way, which is the usual
        // case, so the last step is taken here. If close() did run in full, the state is already
        // kClosed and this is skipped.
        if (state_ != kClosed) {
          state_ = kClosed;
          finish(FinishStep::Final);
        }
        break;
      case kChunkForwardedHello: {
        // Forwarded hellos make us send to an address the chunk names: only
        // a session we opened (to a server) may ask, and only on its own
        // interface.
        if (!isOpen() || !initiator_) break;
        RtmfpByteReader r(payload);
        std::span<const uint8_t> discriminator;
        if (!r.lengthPrefixed(discriminator)) {
          ok = false;
          break;
        }
        std::span<const uint8_t> rest = r.rest();
        RtmfpSocketAddress target;
        size_t n = target.decode(rest.data(), rest.data() + rest.size());
        if (n == 0) {
          ok = false;
          break;
        }
        if (!target.isUnusableTarget())
          instance_.onIHello(discriminator, rest.subspan(n), target, interfaceId_, true);
        break;
      }
      case kChunkUserData: {
        if (!isOpen() || payload.empty()) {
          ok = false;
          break;
        }
        RtmfpByteReader r(payload);
        uint8_t flags = 0;
        uint64_t flowId = 0, sequence = 0, offset = 0;
        // An offset larger than the sequence number is malformed and would wrap the subtraction
        // below. Sequence 10 with offset 3 gives a forward sequence of 7.
        if (!r.byte(flags) || !r.vlu(flowId) || !r.vlu(sequence) || !r.vlu(offset) || offset > sequence) {
          ok = false;
          break;
        }
        std::span<const uint8_t> rest = r.rest();
        ok = deliverUserData(flags, rest, now, flowId, sequence, sequence - offset);
        if (ok) {
          dataTaken = true;
          haveLast = true;
          lastFlow = flowId;
          lastSequence = sequence;
          lastForward = sequence - offset;
        }
        break;
      }
      case kChunkNextUserData: {
        if (!haveLast || payload.empty() || !isOpen()) {
          ok = false;
          break;
        }
        // This chunk carries no numbers of its own: it continues the previous user data chunk of
        // the same packet, with the next sequence number and the same flow and forward sequence.
        ++lastSequence;
        ok = deliverUserData(payload[0], payload.subspan(1), now, lastFlow, lastSequence, lastForward);
        if (ok) dataTaken = true;
        break;
      }
      case kChunkBufferProbe: {
        if (!isOpen()) {
          ok = false;
          break;
        }
        RtmfpByteReader r(payload);
        uint64_t flowId = 0;
        if (!r.vlu(flowId)) {
          ok = false;
          break;
        }
        auto it = recvFlows_.find(flowId);
        // A probe for an unknown flow is ignored without ending the packet.
        if (it != recvFlows_.end()) ackDueNow(*it->second);
        break;
      }
      case kChunkBitmapAck:
      case kChunkRangeAck:
        if (!isOpen() || !onAckChunk(type, payload, highestPosition)) ok = false;
        else ackTaken = true;
        break;
      case kChunkFlowException:
        if (!isOpen() || !onExceptionChunk(payload)) ok = false;
        break;
      default:
        break;
    }
    if (!ok) {
      clean = false;
      break;
    }
  }
  if (mode == kPacketModeStartup) return;
  // A packet from a new address or interface does not move the session by itself. It triggers a
  // ping to that address, at most one per tick, and the move waits for a valid reply in
  // checkMobilityReply().
  if (clean && isOpen() && registeredByAddress_ && (!(source == address_) || interfaceId != interfaceId_) &&
      instance_.secondsTick() > lastMobilityPingTick_) {
    lastMobilityPingTick_ = instance_.secondsTick();
    sendMobilityPing(source, interfaceId);
  }
  if (dataTaken) {
    // Every second packet of data is acknowledged at once; a single one
    // within the delayed-acknowledgement time.
    if (dataSinceAck_ && !ackDueNow_ && !ackSet_.empty()) {
      ackDueNow_ = true;
      instance_.requestSend(id_, 3, interfaceId_);
    }
    dataSinceAck_ = true;
  }
  if (ackTaken) {
    // Acknowledgements are settled once per packet, after all its chunks are read, so
    // highestPosition covers them all.
    packetsSinceAck_ = 0;
    pingOutstanding_ = false;
    onAckReceived(highestPosition, inFlightBefore);
    unackedPeriod_ = false;
  }
}

// Finds or creates the receive flow for a fragment and passes the data on. False means the packet
// must not be read further, either because the chunk is malformed or because the session closed
// meanwhile.
bool RtmfpSession::deliverUserData(uint8_t flags, std::span<const uint8_t> fragment, uint64_t now, uint64_t flowId,
                                   uint64_t sequence, uint64_t forwardSequence) {
  std::optional<RtmfpBytes> metadata;
  std::optional<uint64_t> association;
  bool rejectOptions = false;
  if (flags & kFragmentOptions) {
    RtmfpOptionReader options(fragment);
    RtmfpOptionReader::Option option;
    bool ended = false;
    while (options.next(option)) {
      if (option.empty) {
        ended = true;
        break;
      }
      if (option.type == 0x00) {
        metadata = RtmfpBytes(option.value.begin(), option.value.end());
      } else if (option.type == 0x0a) {
        uint64_t id = 0;
        if (decodeRtmfpVlu(option.value.data(), option.value.data() + option.value.size(), &id) == 0) return false;
        association = id;
      } else if (option.type < 0x2000) {
        // Unknown option types below 0x2000 cause a new flow to be rejected, while higher ones are
        // skipped.
        rejectOptions = true;
      }
    }
    // The list must end with its empty marker. Without it the start of the data cannot be told.
    if (!ended) return false;
    fragment = fragment.subspan(size_t(options.position() - fragment.data()));
  }
  auto it = recvFlows_.find(flowId);
  std::shared_ptr<RtmfpRecvFlow> flow;
  if (it != recvFlows_.end()) {
    flow = it->second;
  } else {
    // At the limit the fragment is dropped without an acknowledgement, but the remaining chunks
    // are still read.
    if (recvFlows_.size() >= kMaxRecvFlows) return true;
    RtmfpFlowHandler* handler = &instance_.defaultHandler();
    // Flows of the group overlay go to the group manager, and only when
    // this endpoint takes part in groups.
    bool group = metadata && instance_.codec().isGroupFlow(*metadata);
    RtmfpFlowHandler* groupHandler = group ? instance_.existingGroupManager() : nullptr;
    bool reject = rejectOptions || !metadata || !instance_.codec().accepts(*metadata) || (group && !groupHandler);
    std::shared_ptr<RtmfpSendFlow> returnFlow;
    if (association) {
      // An id wider than 32 bits cannot be one of our send flows, and casting it first could match
      // a wrong one.
      returnFlow = *association <= 0xffffffffu ? sendFlow(uint32_t(*association)) : nullptr;
      if (returnFlow && returnFlow->isOpen()) handler = &returnFlow->handler();
      else reject = true;
    }
    if (groupHandler) handler = groupHandler;
    // The flow object is created even when it will be rejected, because it is what carries the
    // rejection and the acknowledgement to the peer.
    flow = std::make_shared<RtmfpRecvFlow>(instance_, *handler, shared_from_this(), flowId, returnFlow,
                                           metadata.value_or(RtmfpBytes{}));
    recvFlows_[flowId] = flow;
    addFlowReference();
    ackDueNow(*flow);
    if (!reject) handler->onIncomingFlow(*flow);
    // Covers both a flow refused above and one whose handler returned without accepting it.
    if (flow->waitingForAcceptance()) {
      flow->markRejected();
      flow->reject(0);
    }
    // The handler may have closed the session, and close() has then already ended this flow.
    if (!isOpen()) return false;
  }
  if (flow->onData(fragment, flags, sequence, forwardSequence, now)) scheduleAck(flow.get());
  return true;
}

// ---- Acknowledgements.

void RtmfpSession::scheduleAck(RtmfpRecvFlow* flow) {
  if (flow) {
    bool present = false;
    for (auto& weak : ackSet_)
      if (weak.lock().get() == flow) present = true;
    if (!present) ackSet_.push_back(flow->shared_from_this());
  }
  if (ackSet_.empty()) return;
  if (ackDueNow_) {
    instance_.requestSend(id_, 3, interfaceId_);
    return;
  }
  if (delayedAckAlarm_ && delayedAckAlarm_->scheduled()) return;
  lastAckWritten_ = instance_.now() - 1;
  std::weak_ptr<RtmfpSession> weak = shared_from_this();
  delayedAckAlarm_ = instance_.addAlarm(kDelayedAck, 0, [weak](RtmfpAlarm& alarm) {
    auto self = weak.lock();
    if (!self) return;
    uint64_t now = self->instance_.now();
    // If acknowledgements went out while the alarm was running, the delay is counted from them.
    // Set at 1000 with a write at 1120, the alarm fires at 1200 and moves to 1320.
    if (now - self->lastAckWritten_ < kDelayedAck - 1) {
      alarm.moveTo(self->lastAckWritten_ + kDelayedAck);
      return;
    }
    if (!self->ackSet_.empty()) {
      self->ackDueNow_ = true;
      self->instance_.requestSend(self->id_, 3, self->interfaceId_);
    }
  });
}

void RtmfpSession::ackDueNow(RtmfpRecvFlow& flow) {
  ackDueNow_ = true;
  scheduleAck(&flow);
}

void RtmfpSession::writeAcks() {
  if (ackSet_.empty()) return;
  while (!ackSet_.empty()) {
    auto flow = ackSet_.front().lock();
    // A false answer stops the loop with the flow still at the front, so it comes first in the
    // next packet. Flows that no longer exist are simply removed.
    if (flow && !flow->writeAck(instance_.writer())) break;
    ackSet_.erase(ackSet_.begin());
  }
  lastAckWritten_ = instance_.now();
}

// ---- Sending.

void RtmfpSession::prepareHeader(uint8_t& flags, uint16_t& echo, SendCount count) {
  uint64_t now = instance_.now();
  lastTimestampSent_ = uint32_t(now / 4);
  if (peerTimestampSeen_ && now - peerTimestampArrival_ < 32000) {
    // The time we held the timestamp is added, so the peer measures the path and not our delay:
    // 500 received 80 ms ago is echoed as 520.
    uint32_t value = uint32_t((peerTimestamp_ + (now - peerTimestampArrival_) / 4) & 0xffff);
    if (value != lastEchoSent_) {
      flags |= kPacketTimestampEcho;
      echo = uint16_t(value);
      lastEchoSent_ = value;
    }
  }
  flags = uint8_t((flags & ~kPacketModeMask) | (initiator_ ? kPacketModeInitiator : kPacketModeResponder));
  // Time critical reverse: another session is receiving time-critical data.
  uint64_t receiving = instance_.receivingTimeCritical;
  bool ownReceive = tcReceiveAlarm_ && tcReceiveAlarm_->scheduled();
  // The count includes this session when it is receiving such data itself, so a count of 1 that is
  // our own does not set the flag.
  if (receiving >= 2 || (receiving == 1 && !ownReceive)) flags |= kPacketTimeCriticalReverse;
  if (count == SendCount::Counted) lastSendTime_ = now;
}

// Builds and sends at most one packet for a send turn. It returns 0 when nothing was sent and 2
// after a packet.
int RtmfpSession::onSendOpportunity(int interfaceId, uint32_t interfaceValue, int priority) {
  if (!isOpen()) {
    flowQueues_[size_t(priority)].clear();
    return 0;
  }
  // The request was made before setInterface() moved the session, which has since asked again on
  // the new interface.
  if (interfaceId != interfaceId_) return 0;
  auto self = shared_from_this();
  RtmfpPacketWriter& writer = instance_.writer();
  writer.begin(kRtmfpSessionPacketLimit, PacketStage::Session);
  // Acknowledgements that are due go in first so that data cannot crowd them out. Those not yet
  // due travel along only if data is sent, using the room left over.
  bool ackFirst = ackDueNow_;
  if (ackFirst) writeAcks();
  bool data = writeData(priority);
  if (data) {
    armRetransmission();
    if (!ackFirst) writeAcks();
  }
  // If some acknowledgements did not fit, ackDueNow_ stays set and the next packet starts with
  // them.
  if (ackSet_.empty()) {
    ackDueNow_ = false;
    dataSinceAck_ = false;
  }
  if (writer.empty()) return 0;
  prepareHeader(writer.flags, writer.timestampEcho, SendCount::Counted);
  instance_.sendPacket(this, farId_, address_, interfaceValue);
  return 2;
}

bool RtmfpSession::writeData(int priority) {
  if (!windowAllowsData()) return false;
  auto& queue = flowQueues_[size_t(priority)];
  uint64_t now = instance_.now();
  while (!queue.empty()) {
    auto flow = queue.front().lock();
    if (!flow || flow->session().get() != this) {
      queue.pop_front();
      continue;
    }
    int answer = flow->writeToPacket(instance_.writer(), now);
    // An answer of 0 takes the flow out of the queue, 1 leaves it in front and ends the turn, and
    // anything else means it wrote data. It then goes to the back, so flows of equal priority take
    // turns packet by packet.
    if (answer == 0) {
      queue.pop_front();
      continue;
    }
    if (answer == 1) return false;
    queue.pop_front();
    queue.push_back(flow);
    ++packetsSent_;
    ++packetsSinceAck_;
    onePacketBeyondWindow_ = false;
    if (flow->priority() >= 4) {
      instance_.writer().flags |= kPacketTimeCritical;
      markTimeCriticalSent();
    }
    return true;
  }
  return false;
}

void RtmfpSession::queueControlChunk(uint8_t type, const RtmfpBytes& payload) {
  instance_.writeChunk(type, payload, shared_from_this(), farId_, interfaceId_, address_, PacketStage::Session);
}

void RtmfpSession::sendPing() {
  if (!isOpen()) return;
  queueControlChunk(kChunkPing, {});
  pingOutstanding_ = true;
  armRetransmission();
}

void RtmfpSession::armRetransmission() {
  uint64_t now = instance_.now();
  uint64_t deadline = now + rto_;
  if (!unackedPeriod_) {
    unackedPeriod_ = true;
    unackedSince_ = now;
  }
  // The deadline always moves to now + RTO: every sending and every
  // acknowledgement pushes the time-out back, and the alarm, which only
  // ever moves earlier here, moves on to the deadline when it fires before
  // it. A deadline kept at its earliest would time out a flow that is busy
  // and acknowledged, every RTO.
  retransmitDeadline_ = deadline;
  if (retransmitAlarm_ && retransmitAlarm_->scheduled()) {
    if (retransmitAlarm_->deadline() > deadline) retransmitAlarm_->moveTo(deadline);
    return;
  }
  std::weak_ptr<RtmfpSession> weak = shared_from_this();
  retransmitAlarm_ = instance_.addAlarm(rto_, 0, [weak](RtmfpAlarm& alarm) {
    auto self = weak.lock();
    if (!self || !self->isOpen()) return;
    uint64_t now = self->instance_.now();
    // Tested before the deadline, because continued sending pushes the deadline back and would
    // otherwise hide a peer that never answers.
    if (self->unackedPeriod_ && now - self->unackedSince_ >= self->unresponsiveTimeout_) {
      self->close(RtmfpCloseReason::Orderly);
      return;
    }
    if (now < self->retransmitDeadline_) {
      alarm.moveTo(self->retransmitDeadline_);
      return;
    }
    self->onRetransmissionTimeout();
    // A lost ping is sent again at each timeout until a reply or an acknowledgement clears the
    // flag, or the unresponsive limit closes the session.
    if (self->pingOutstanding_ && self->isOpen()) {
      self->queueControlChunk(kChunkPing, {});
      self->armRetransmission();
    }
  });
}

// ---- Mobility.

RtmfpBytes RtmfpSession::mobilityDigest(uint64_t tick, const RtmfpSocketAddress& address) const {
  RtmfpBytes input{0};
  for (int i = 0; i < 8; ++i) input.push_back(uint8_t(tick >> (8 * i)));
  uint8_t wire[RtmfpSocketAddress::kMaxWireSize];
  size_t n = address.encode(wire);
  input.insert(input.end(), wire, wire + n);
  const RtmfpBytes& secret = instance_.cookieSecret();
  input.insert(input.end(), secret.begin(), secret.end());
  RtmfpDigest digest = rtmfpSha256(input);
  RtmfpBytes body{0};
  for (int i = 0; i < 8; ++i) body.push_back(uint8_t(tick >> (8 * i)));
  body.insert(body.end(), digest.begin(), digest.end());
  return body;
}

void RtmfpSession::sendMobilityPing(const RtmfpSocketAddress& to, int interfaceId) {
  instance_.writeChunk(kChunkPing, mobilityDigest(instance_.secondsTick(), to), shared_from_this(), farId_, interfaceId,
                       to, PacketStage::Session);
}

bool RtmfpSession::checkMobilityReply(std::span<const uint8_t> body, const RtmfpSocketAddress& from, int interfaceId) {
  if (body.size() != 9 + kRtmfpDigestSize) return false;
  uint64_t tick = 0;
  for (int i = 0; i < 8; ++i) tick |= uint64_t(body[1 + i]) << (8 * i);
  uint64_t now = instance_.secondsTick();
  // Ticks may be up to 132 old and must be newer than the last accepted one, so a reply works
  // once. At tick 1000, 868 passes and 867 does not.
  if (tick > now || now - tick > kMobilityMaxAgeTicks || tick <= lastMobilityReplyTick_) return false;
  // Computed from the address the reply came from, so it matches only if the ping was sent to that
  // same address.
  RtmfpBytes expected = mobilityDigest(tick, from);
  if (!rtmfpConstantTimeEqual(expected.data(), body.data(), body.size())) return false;
  lastMobilityReplyTick_ = tick;
  setAddress(from);
  setInterface(interfaceId);
  std::weak_ptr<RtmfpSession> weak = shared_from_this();
  // The flows are told later, outside the handling of the current packet. The maps are copied
  // because a flow may remove itself from the session while being told.
  instance_.postWork([weak] {
    auto self = weak.lock();
    if (!self) return;
    for (auto& [id, flow] : std::map<uint32_t, std::shared_ptr<RtmfpSendFlow>>(self->sendFlows_)) flow->addressChanged();
    for (auto& [id, flow] : std::map<uint64_t, std::shared_ptr<RtmfpRecvFlow>>(self->recvFlows_)) flow->addressChanged();
  });
  return true;
}

void RtmfpSession::setAddress(const RtmfpSocketAddress& address) {
  if (address == address_) return;
  // Must come before the assignment, as the old address is the key of the entry to drop.
  if (registeredByAddress_) instance_.dropAddress(address_, this);
  address_ = address;
  registeredByAddress_ = true;
  if (isOpen()) instance_.registerAddress(address_, shared_from_this());
  // Measurements from the old path no longer apply, so the next sample starts the estimate afresh.
  rttSampled_ = false;
}

void RtmfpSession::setInterface(int interfaceId) {
  if (interfaceId == interfaceId_) return;
  interfaceId_ = interfaceId;
  rttSampled_ = false;
  // Requests made for the old interface are turned away by onSendOpportunity(), so all eight
  // priorities are requested again.
  for (int priority = 0; priority < 8; ++priority) instance_.requestSend(id_, priority, interfaceId_);
}

// ---- Closing.

void RtmfpSession::close(RtmfpCloseReason reason) {
  // Once closing has begun, only an abrupt close may still get through and cut short the waiting.
  if (closing_ && reason != RtmfpCloseReason::Abrupt) return;
  if (finished_) return;
  closing_ = true;
  auto self = shared_from_this();
  // Takes the session out of the tag, address and peer lookups but leaves its id registered, as
  // removeSession() belongs to the final step.
  finish(FinishStep::Unregister);
  State before = state_;
  switch (reason) {
    case RtmfpCloseReason::PeerAcknowledged: state_ = kClosed; break;
    case RtmfpCloseReason::PeerRequest: state_ = kClosedByPeer; break;
    case RtmfpCloseReason::Orderly: state_ = kClosing; break;
    case RtmfpCloseReason::Abrupt:
      // Relies on the order of the State values: those up to kKeyingSent are the opening ones.
      if (before <= kKeyingSent) {
        state_ = kFailedOpening;
      } else {
        if (before == kOpen || before == kClosing)
          instance_.writeChunk(kChunkCloseAck, {}, self, farId_, interfaceId_, address_, PacketStage::Session);
        state_ = kClosed;
      }
      break;
  }
  // The session's flows end.
  inFlight_.clear();
  inFlightSize_ = 0;
  ackSet_.clear();
  instance_.sessionEndedForPending(*this);
  // The map is moved out first, so flows that call removeRecvFlow() while ending do not disturb
  // the loop. The state has already changed, so releasing the last flow reference cannot restart
  // the idle alarm.
  auto recv = std::move(recvFlows_);
  recvFlows_.clear();
  for (auto& [id, flow] : recv) flow->abortOnSessionEnd();
  auto send = std::move(sendFlows_);
  sendFlows_.clear();
  for (auto& [id, flow] : send) flow->unbindOnSessionEnd(*this);
  for (auto& queue : flowQueues_) queue.clear();
  for (auto* alarm : {&delayedAckAlarm_, &retransmitAlarm_, &keyingAlarm_, &giveUpAlarm_})
    if (*alarm) (*alarm)->cancel();
  for (auto& alarm : helloAlarms_) alarm->cancel();
  helloAlarms_.clear();

  std::weak_ptr<RtmfpSession> weak = self;
  if (state_ == kClosedByPeer) {
    // Lingers for 19 seconds so that repeated close requests can still be answered.
    closeAlarm_ = instance_.addAlarm(kPeerClosedLinger, 0, [weak](RtmfpAlarm&) {
      if (auto s = weak.lock()) {
        s->state_ = kClosed;
        s->finish(FinishStep::Final);
      }
    });
  } else if (state_ == kClosing) {
    uint64_t giveUp = instance_.now() + closingGiveUp_;
    // The request goes out at once and then every 5 seconds. With a limit of 12000 it is sent at
    // 0, 5000 and 10000, and the firing at 15000 ends the session.
    closeAlarm_ = instance_.addAlarm(0, kCloseRepeat, [weak, giveUp](RtmfpAlarm& alarm) {
      auto s = weak.lock();
      if (!s || s->state_ != kClosing) {
        alarm.cancel();
        return;
      }
      if (s->instance_.now() >= giveUp) {
        alarm.cancel();
        s->state_ = kClosed;
        s->finish(FinishStep::Final);
        return;
      }
      s->queueControlChunk(kChunkCloseRequest, {});
    });
  } else {
    finish(FinishStep::Final);
  }
}

// Unregister may run before Final, so the drops below can happen twice. Each passes this session
// along with the key to say whose entry is meant.
void RtmfpSession::finish(FinishStep step) {
  if (finished_) return;
  if (idleAlarm_) idleAlarm_->cancel();
  if (keepaliveAlarm_) keepaliveAlarm_->cancel();
  if (!tag_.empty()) instance_.dropTag(tag_, this);
  if (registeredByAddress_) instance_.dropAddress(address_, this);
  if (!discriminator_.empty()) {
    instance_.dropPeer(discriminator_, this);
    instance_.dropOpening(discriminator_, this);
  }
  if (step == FinishStep::Unregister) return;
  finished_ = true;
  if (closeAlarm_) closeAlarm_->cancel();
  // Leave the instance's time-critical counts.
  if (tcSendAlarm_ && tcSendAlarm_->scheduled() && instance_.sendingTimeCritical > 0) --instance_.sendingTimeCritical;
  if (tcReceiveAlarm_ && tcReceiveAlarm_->scheduled() && instance_.receivingTimeCritical > 0)
    --instance_.receivingTimeCritical;
  stopAlarms();
  // Comes last because the instance may hold the last lasting reference. close(), onPacket() and
  // the alarm callbacks keep a shared pointer of their own across this call.
  instance_.removeSession(id_);
}

}  // namespace tuvo
