/*
 * Cuts outgoing messages into numbered fragments, queues them and writes them into packets when
 * the session asks. write and close add to queue_, writeToPacket walks it from scan_ and passes
 * what it wrote to the session as in flight, and onAck removes what the peer has received.
 * onFragmentLost moves scan_ back, so a lost fragment goes out again. A flow must be bound to an
 * open session before write succeeds, and after close it lives on until its final fragment is
 * acknowledged or the session or the peer ends it.
 */
#include "player/net/rtmfp/RtmfpSendFlow.h"

#include <algorithm>

#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpPacket.h"
#include "player/net/rtmfp/RtmfpSession.h"

namespace tuvo {

namespace {

constexpr uint64_t kSendFlowLinger = 130000;
// Upper limit for the growth of the interval between buffer probes.
constexpr uint32_t kMaxProbeInterval = 60000;
// Writable notifications one work item delivers before it yields.
constexpr int kMaxNotificationsPerItem = 4096;

}  // namespace

// Priorities outside 0 to 7 are pulled to the nearer end, so 9 becomes 7.
RtmfpSendFlow::RtmfpSendFlow(RtmfpInstance& instance, RtmfpFlowHandler& handler, int priority, uint32_t bufferLimit)
    : RtmfpFlow(instance, handler), bufferLimit_(bufferLimit), priority_(std::clamp(priority, 0, 7)) {}

RtmfpSendFlow::~RtmfpSendFlow() {
  if (probeAlarm_) probeAlarm_->cancel();
  if (lingerAlarm_) lingerAlarm_->cancel();
}

bool RtmfpSendFlow::addOption(uint64_t type, std::span<const uint8_t> value) {
  // Options are fixed once a fragment has been numbered, because write sizes the fragments to
  // leave room for them.
  if (nextSequence_ > 1) return false;
  appendRtmfpOption(options_, type, value);
  return true;
}

// bufferLimit_ is a soft limit: write does not check it, so one large message may take the queue
// past it, and the flow is then unwritable until enough is acknowledged.
bool RtmfpSendFlow::isWritable() const {
  return session_ && session_->isOpen() && isOpen() && queuedBytes_ < bufferLimit_;
}

bool RtmfpSendFlow::write(std::span<const uint8_t> message, const MessageDeadlines* deadlines) {
  if (!isOpen() || !session_ || !session_->isOpen()) return false;
  // Fragments address their message's bytes with 32-bit offsets.
  if (message.size() > UINT32_MAX) return false;
  // Leaves room for the options and the zero byte that ends them, so that a full fragment still
  // fits with them.
  size_t fragmentSize = options_.empty() ? kFragmentSize : kFragmentSize - 1 - options_.size();
  auto record = std::make_shared<Message>();
  if (deadlines) record->deadlines = *deadlines;
  record->bytes.assign(message.begin(), message.end());
  uint64_t now = instance_->now();
  // Rounds up: 3000 bytes without options make three fragments of 1164, 1164 and 672 bytes. An
  // empty message still takes one fragment of length zero, so the peer receives it.
  size_t count = message.empty() ? 1 : (message.size() + fragmentSize - 1) / fragmentSize;
  for (size_t i = 0; i < count; ++i) {
    auto fragment = std::make_shared<Fragment>();
    size_t start = i * fragmentSize;
    size_t end = std::min(message.size(), start + fragmentSize);
    fragment->offset = uint32_t(start);
    fragment->length = uint32_t(end - start);
    fragment->sequence = nextSequence_++;
    fragment->flags = count == 1 ? kFragmentWhole : i == 0 ? kFragmentFirst : i + 1 == count ? kFragmentLast : kFragmentMiddle;
    fragment->message = record;
    fragment->queueTime = now;
    fragment->firstSendTime = now - 1;
    fragment->flow = this;
    queuedBytes_ += fragment->length;
    auto position = queue_.insert(queue_.end(), fragment);
    fragment->queuePosition = position;
    // scan_ at the end means the walk had nothing left to send, so it resumes at the first new
    // fragment.
    if (scan_ == queue_.end()) scan_ = position;
  }
  schedule();
  return true;
}

void RtmfpSendFlow::schedule() {
  if (!session_ || !session_->isOpen() || queue_.empty()) return;
  // A peer buffer of zero still queues the flow, because it is writeToPacket that starts the probe
  // for new room.
  if (outstanding_ < peerBuffer_ || peerBuffer_ == 0 || (flags_ & kExceptionReceived)) session_->queueFlow(*this);
}

// Deadlines are checked when a fragment is about to be sent. One that expires marks the shared
// message, so all its other fragments are given up too. Queued at 1000 with a transmit limit of
// 200, an unsent fragment expires at 1200.
bool RtmfpSendFlow::fragmentGivenUp(Fragment& fragment, uint64_t now) const {
  Message& message = *fragment.message;
  if (message.abandoned) return true;
  if (!message.deadlines) return false;
  bool expired = false;
  if (fragment.transmissions == 0) {
    int32_t limit = message.deadlines->transmit;
    expired = limit != MessageDeadlines::kNoLimit && int64_t(now) >= int64_t(fragment.queueTime) + limit;
  } else {
    int32_t limit = message.deadlines->retransmit;
    expired = limit != MessageDeadlines::kNoLimit && int64_t(now) >= int64_t(fragment.firstSendTime) + limit;
  }
  if (expired) message.abandoned = true;
  return expired;
}

// Writes one user data chunk and returns 0, with the packet untouched, if it does not fit. With
// `next` set, the flow id and sequence numbers are left out, since the receiver derives them from
// the chunk just before.
int RtmfpSendFlow::writeFragment(RtmfpPacketWriter& writer, Fragment& fragment, uint64_t now, bool next) {
  (void)now;
  bool abandoned = fragment.flags & kFragmentAbandon;
  bool withOptions = !options_.empty() && !optionsSent_;
  uint8_t flags = uint8_t(fragment.flags | (withOptions ? kFragmentOptions : 0));
  uint8_t scratch[kRtmfpVluMaxBytes];
  // The whole size is added up before anything is written; scratch serves just to measure the
  // encoded numbers.
  size_t need = 3 + 1;
  if (!next)
    need += encodeRtmfpVlu(flowId_, scratch) + encodeRtmfpVlu(fragment.sequence, scratch) +
            encodeRtmfpVlu(fragment.sequence - forwardSequence_, scratch);
  if (withOptions) need += options_.size() + 1;
  // An abandoned fragment goes out without its bytes. Its length still counts in queuedBytes_
  // until it is erased, but not in outstanding_.
  size_t payload = abandoned ? 0 : fragment.length;
  need += payload;
  if (need > writer.room()) return 0;
  writer.beginChunk(next ? kChunkNextUserData : kChunkUserData);
  writer.appendChunkByte(flags);
  if (!next) {
    writer.appendChunkVlu(flowId_);
    writer.appendChunkVlu(fragment.sequence);
    writer.appendChunkVlu(fragment.sequence - forwardSequence_);
  }
  if (withOptions) {
    writer.appendChunkData(options_);
    writer.appendChunkByte(0);
    // Once per packet is enough; writeToPacket clears this for the next packet, and the first
    // valid acknowledgement drops the options for good.
    optionsSent_ = true;
  }
  if (payload) writer.appendChunkData(fragment.payload());
  fragment.chunkLength = uint32_t(writer.chunkPayloadLength());
  // Remembers what was added to outstanding_, so that an acknowledgement or loss takes off the
  // same amount.
  fragment.dataBytes = uint32_t(payload);
  outstanding_ += payload;
  return 1;
}

int RtmfpSendFlow::writeToPacket(RtmfpPacketWriter& writer, uint64_t now) {
  // The peer's buffer is used up. At zero no acknowledgement may come to reopen it, so a probe is
  // started unless one is already scheduled; resetting the interval restarts its back-off.
  if (outstanding_ >= peerBuffer_ && !(flags_ & kExceptionReceived)) {
    if (peerBuffer_ == 0 && !(probeAlarm_ && probeAlarm_->scheduled()) && !(flags_ & kComplete) && session_ &&
        session_->isOpen()) {
      probeInterval_ = 0;
      startProbe();
    }
    return 0;
  }
  optionsSent_ = false;
  // True while everything from the front of the queue has been given up. The forward sequence
  // number may move just that far, as it tells the peer to stop waiting for all numbers up to it.
  bool contiguous = scan_ == queue_.begin();
  bool wrote = false;
  uint64_t lastWritten = 0;
  auto firstUnsent = queue_.end();
  std::list<std::shared_ptr<Fragment>>::iterator remembered = queue_.end();
  auto it = scan_;
  bool full = false;
  for (; it != queue_.end();) {
    Fragment& fragment = **it;
    if (fragment.inFlight) {
      contiguous = false;
      ++it;
      continue;
    }
    if (fragmentGivenUp(fragment, now)) {
      if (!(fragment.flags & kFragmentAbandon)) {
        fragment.flags |= kFragmentAbandon;
        addStatistics(0, 0, 1, now);
      }
      // Of a given-up stretch at the front, the last fragment alone is kept. If 4 and 5 are given
      // up and 6 is not, 4 is erased, forwardSequence_ becomes 5, and 6 goes out with a forward
      // offset of 1.
      if (contiguous) {
        forwardSequence_ = std::max(forwardSequence_, fragment.sequence);
        if (remembered != queue_.end()) {
          // The remembered fragment is about to be erased, so firstUnsent must leave it first or
          // scan_ would later point at a removed element.
          if (firstUnsent == remembered) firstUnsent = it;
          eraseFragment(remembered);
        }
        remembered = it;
      }
      // A given-up fragment was not sent, so the next walk has to start no later than here.
      if (firstUnsent == queue_.end()) firstUnsent = it;
      ++it;
      continue;
    }
    // The short form is valid only straight after the preceding fragment in this same packet.
    bool next = wrote && fragment.sequence == lastWritten + 1;
    if (!writeFragment(writer, fragment, now, next)) {
      full = true;
      break;
    }
    session_->addInFlight(*it);
    wrote = true;
    contiguous = false;
    lastWritten = fragment.sequence;
    ++it;
  }
  if (firstUnsent == queue_.end()) firstUnsent = it;
  scan_ = firstUnsent;
  if (full) return wrote ? 2 : 1;
  if (wrote) return 2;
  // No live fragment can carry the new forward sequence number, so the last given-up one is sent
  // without payload to tell the peer.
  if (remembered != queue_.end()) {
    if (!writeFragment(writer, **remembered, now, false)) return 1;
    session_->addInFlight(*remembered);
    return 2;
  }
  return 0;
}

// scan_ steps off the element before it goes. The session may still hold the fragment, so its
// pointer back to this flow is cleared.
void RtmfpSendFlow::eraseFragment(std::list<std::shared_ptr<Fragment>>::iterator it) {
  if (scan_ == it) ++scan_;
  queuedBytes_ -= (*it)->length;
  (*it)->flow = nullptr;
  queue_.erase(it);
}

void RtmfpSendFlow::removeFragment(std::list<std::shared_ptr<Fragment>>::iterator it, uint64_t& highest,
                                   uint64_t& bytes, uint64_t& count) {
  Fragment& fragment = **it;
  // A fragment already declared lost was taken off outstanding_ in onFragmentLost, so only one
  // still in flight is subtracted here.
  if (fragment.inFlight) {
    highest = std::max(highest, fragment.transmissionPosition);
    outstanding_ -= std::min<uint64_t>(outstanding_, fragment.dataBytes);
    session_->removeInFlight(fragment);
  }
  // The length is read before the erase, which may free the fragment.
  bytes += fragment.length;
  ++count;
  eraseFragment(it);
}

bool RtmfpSendFlow::onAck(bool bitmap, uint64_t bufferBytes, uint64_t cumulative, std::span<const uint8_t> rest,
                          uint64_t& highestPosition) {
  // Acknowledging a number that has not been assigned yet is invalid.
  if (cumulative >= nextSequence_) return false;
  // Any valid acknowledgement shows that the peer knows the flow, so its options need not be sent
  // again.
  options_.clear();
  peerBuffer_ = bufferBytes;
  if (peerBuffer_ != 0 && probeAlarm_) probeAlarm_->cancel();
  forwardSequence_ = std::max(forwardSequence_, cumulative);
  uint64_t bytes = 0, count = 0, highest = 0;
  auto it = queue_.begin();
  while (it != queue_.end() && (*it)->sequence <= cumulative) {
    auto next = std::next(it);
    removeFragment(it, highest, bytes, count);
    it = next;
  }
  // Continues from where the last removal stopped, so one pass over the queue serves all ranges as
  // long as they ascend.
  auto removeRange = [&](uint64_t first, uint64_t last) {
    while (it != queue_.end() && (*it)->sequence < first) ++it;
    while (it != queue_.end() && (*it)->sequence <= last) {
      auto next = std::next(it);
      removeFragment(it, highest, bytes, count);
      it = next;
    }
  };
  RtmfpByteReader reader(rest);
  if (bitmap) {
    // cumulative + 1 is known to be missing, so the bits start at cumulative + 2, lowest bit
    // first. With cumulative 10, the byte 0x05 acknowledges 12 and 14.
    uint64_t base = cumulative + 2;
    for (uint8_t byte : rest) {
      for (int bit = 0; bit < 8; ++bit)
        if (byte & (1 << bit)) removeRange(base + uint64_t(bit), base + uint64_t(bit));
      base += 8;
      if (it == queue_.end()) break;
    }
  } else {
    uint64_t previousEnd = cumulative;
    while (reader.remaining() > 0 && it != queue_.end()) {
      uint64_t holes = 0, received = 0;
      if (!reader.vlu(holes) || !reader.vlu(received)) return false;
      // The reverse of the encoding in RtmfpRecvFlow::writeAck: cumulative 10 with the pair 1 and
      // 2 gives 13 to 15.
      uint64_t first = previousEnd + holes + 2;
      uint64_t last = first + received;
      // Sums that wrap past 64 bits show up as a smaller number and make the acknowledgement
      // invalid.
      if (first < previousEnd || last < first) return false;
      removeRange(first, last);
      previousEnd = last;
    }
  }
  highestPosition = std::max(highestPosition, highest);
  addStatistics(bytes, count, 0, instance_->now());
  checkWritable();
  checkComplete();
  schedule();
  return true;
}

void RtmfpSendFlow::onFragmentLost(Fragment& fragment) {
  outstanding_ -= std::min<uint64_t>(outstanding_, fragment.dataBytes);
  // Moves back and not forward, so the earliest loss wins: from 20, a loss of 12 moves scan_ to
  // 12, and a later loss of 15 leaves it there.
  if (scan_ == queue_.end() || (*scan_)->sequence > fragment.sequence) scan_ = fragment.queuePosition;
  schedule();
}

void RtmfpSendFlow::onException(uint64_t code) {
  if (flags_ & kExceptionReceived) return;
  flags_ |= kExceptionReceived;
  // The handler or the session may drop the last reference during this call.
  auto self = shared_from_this();
  for (auto& fragment : queue_) fragment->message->abandoned = true;
  if (isOpen()) {
    flags_ &= uint8_t(~kOpen);
    if (handedToCaller) handler_->onSendFlowClosed(*this, code);
  }
  // The peer will take nothing more: drop the queue and leave the session.
  if (session_) {
    // The fragments must leave the session's in-flight accounting before the queue forgets them.
    for (auto& fragment : queue_) {
      if (fragment->inFlight) session_->removeInFlight(*fragment);
      fragment->flow = nullptr;
    }
    queue_.clear();
    scan_ = queue_.end();
    queuedBytes_ = 0;
    outstanding_ = 0;
    auto session = std::move(session_);
    session->removeSendFlow(flowId_, this);
    // checkComplete gives the session reference back when it sets kComplete, so a finished flow
    // must not release it again.
    if (!(flags_ & kComplete)) session->releaseFlowReference();
    flags_ |= kComplete;
  }
}

void RtmfpSendFlow::startProbe() {
  if (probeAlarm_) probeAlarm_->cancel();
  std::weak_ptr<RtmfpSendFlow> weak = shared_from_this();
  probeAlarm_ = instance_->addAlarm(0, 0, [weak](RtmfpAlarm& alarm) {
    auto self = weak.lock();
    if (!self || self->peerBuffer_ != 0 || !self->session_ || !self->session_->isOpen() ||
        (self->flags_ & (kComplete | kExceptionReceived)))
      return;
    RtmfpBytes probe;
    appendRtmfpVlu(probe, self->flowId_);
    self->session_->queueControlChunk(kChunkBufferProbe, probe);
    // The interval starts at 1000 and grows by 1.414 each time, to about 1414 and then 2000, up to
    // the cap. The timeout is applied last and can lift it above the cap.
    uint32_t interval = self->probeInterval_ < 1000 ? 1000 : std::min<uint32_t>(uint32_t(self->probeInterval_ * 1.414), kMaxProbeInterval);
    interval = std::max(interval, self->session_->rto());
    self->probeInterval_ = interval;
    alarm.moveTo(self->instance_->now() + interval);
  });
}

void RtmfpSendFlow::requestWritable() {
  flags_ |= kWantsWritable;
  checkWritable();
}

void RtmfpSendFlow::checkWritable() {
  // One work item at a time: while one is posted or running, writes and acknowledgements do not
  // add another.
  if (!(flags_ & kWantsWritable) || (flags_ & kNotificationPosted) || !isWritable()) return;
  flags_ |= kNotificationPosted;
  std::weak_ptr<RtmfpSendFlow> weak = shared_from_this();
  instance_->postWork([weak] {
    auto self = weak.lock();
    if (!self) return;
    int rounds = 0;
    while ((self->flags_ & kWantsWritable) && self->isWritable() && rounds++ < kMaxNotificationsPerItem) {
      // The handler is asked again while it returns true and there is room; false withdraws the
      // request until requestWritable is called again.
      if (!self->handler_->onSendFlowWritable(*self)) self->flags_ &= uint8_t(~kWantsWritable);
    }
    self->flags_ &= uint8_t(~kNotificationPosted);
    // Stopped by the limit, the rest goes into a new work item so that other work gets a turn.
    if (rounds >= kMaxNotificationsPerItem) self->checkWritable();
  });
}

void RtmfpSendFlow::checkComplete() {
  // A closed flow is complete when its queue is empty, which includes the final fragment, so the
  // peer has acknowledged the end.
  if (isOpen() || (flags_ & kComplete) || !session_ || !session_->isOpen() || !queue_.empty()) return;
  flags_ |= kComplete;
  session_->releaseFlowReference();
  // Keep the flow id taken a while, so a late acknowledgement of this flow
  // never reaches a new flow with the same id.
  std::weak_ptr<RtmfpSendFlow> weak = shared_from_this();
  std::weak_ptr<RtmfpSession> session = session_;
  uint32_t id = flowId_;
  lingerAlarm_ = instance_->addAlarm(kSendFlowLinger, 0, [weak, session, id](RtmfpAlarm&) {
    auto s = session.lock();
    auto self = weak.lock();
    if (s && self) s->removeSendFlow(id, self.get());
  });
}

void RtmfpSendFlow::close() {
  if (!isOpen()) return;
  flags_ &= uint8_t(~kOpen);
  auto self = shared_from_this();
  if (session_ && session_->isOpen() && nextSequence_ >= 2) {
    // The last fragment can still carry the final mark if it has not been sent. Otherwise an empty
    // one is added: with 1 to 3 already sent, number 4 goes out as abandoned and final.
    if (!queue_.empty() && queue_.back()->transmissions == 0 && queue_.back()->sequence == nextSequence_ - 1 &&
        !queue_.back()->inFlight) {
      queue_.back()->flags |= kFragmentFinal;
    } else {
      auto fragment = std::make_shared<Fragment>();
      fragment->sequence = nextSequence_++;
      fragment->flags = kFragmentAbandon | kFragmentFinal;
      fragment->message = std::make_shared<Message>();
      fragment->queueTime = instance_->now();
      fragment->firstSendTime = fragment->queueTime - 1;
      fragment->flow = this;
      auto position = queue_.insert(queue_.end(), fragment);
      fragment->queuePosition = position;
      if (scan_ == queue_.end()) scan_ = position;
    }
    schedule();
  } else if (session_) {
    // There is no end to announce on this session, so the flow leaves it at once without a linger.
    auto session = std::move(session_);
    session->removeSendFlow(flowId_, this);
    session->releaseFlowReference();
  } else {
    letGoPending();
    instance_->dropPendingFlow(self);
  }
}

void RtmfpSendFlow::letGoPending() {
  // The set is moved out first, so that a change to pendingSessions during the releases cannot
  // disturb the loop.
  auto pending = std::move(pendingSessions);
  pendingSessions.clear();
  triedAddresses.clear();
  for (auto& session : pending) session->releaseFlowReference();
}

void RtmfpSendFlow::bind(const std::shared_ptr<RtmfpSession>& session) {
  if (session_) return;
  auto self = shared_from_this();
  // Taken before letGoPending, because this session may be one of the pending ones and must not
  // lose its last reference there.
  session->addFlowReference();
  session_ = session;
  flowId_ = session->addSendFlow(self);
  letGoPending();
  instance_->dropPendingFlow(self);
  checkWritable();
  schedule();
}

// Handles both a flow bound to the ending session and one still trying several. The latter fails
// only when its last pending session is gone.
void RtmfpSendFlow::unbindOnSessionEnd(RtmfpSession& session) {
  auto self = shared_from_this();
  bool ended = false;
  if (session_.get() == &session) {
    // The in-flight marks mean nothing without the session, so they are cleared and the walk goes
    // back to the front.
    for (auto& fragment : queue_) fragment->inFlight = false;
    scan_ = queue_.begin();
    session_.reset();
    ended = true;
  } else if (!session_) {
    for (auto it = pendingSessions.begin(); it != pendingSessions.end(); ++it) {
      if (it->get() == &session) {
        pendingSessions.erase(it);
        break;
      }
    }
    if (pendingSessions.empty()) {
      instance_->dropPendingFlow(self);
      ended = true;
    }
  }
  if (ended && isOpen()) {
    flags_ &= uint8_t(~kOpen);
    if (handedToCaller) handler_->onSendFlowClosed(*this, 0);
  }
}

void RtmfpSendFlow::addressChanged() {
  if (isOpen()) handler_->onSendFlowAddressChanged(*this);
}

}  // namespace tuvo
