/*
 * Takes in the fragments of one incoming flow, joins them into messages and hands those to the
 * flow's handler. onData records a sequence number, queues the payload, moves cumulative_ past the
 * numbers that are settled and then runs deliver, which takes complete runs off the queue.
 * writeAck reports the same cumulative_ and received_ state to the peer, together with the room
 * left in the buffer. A flow has to be accepted before its data comes, because payload that
 * reaches a flow that is not open is counted but not kept.
 */
#include "player/net/rtmfp/RtmfpRecvFlow.h"

#include <algorithm>

#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpPacket.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"

namespace tuvo {

namespace {

// Shorter than kSendFlowLinger in RtmfpSendFlow.cpp, so between two ends running this code the
// receiver forgets a flow before the sender frees its id.
constexpr uint64_t kRecvFlowLinger = 120000;

}  // namespace

RtmfpRecvFlow::RtmfpRecvFlow(RtmfpInstance& instance, RtmfpFlowHandler& handler,
                             const std::shared_ptr<RtmfpSession>& session, uint64_t flowId,
                             std::shared_ptr<RtmfpSendFlow> returnFlow, RtmfpBytes metadata)
    : RtmfpFlow(instance, handler), metadata_(std::move(metadata)), flowId_(flowId), returnFlow_(returnFlow) {
  // session_ belongs to the base class, so it cannot go in the initialiser list.
  session_ = session;
}

RtmfpRecvFlow::~RtmfpRecvFlow() {
  if (reportAlarm_) reportAlarm_->cancel();
  if (lingerAlarm_) lingerAlarm_->cancel();
}

// Succeeds once: it clears kWaiting, and a later call, or one after markRejected, returns false
// and changes nothing.
bool RtmfpRecvFlow::accept(uint32_t receiveBuffer, RtmfpDeliveryMode mode) {
  if (!(flags_ & kWaiting)) return false;
  flags_ = uint8_t((flags_ & ~kWaiting) | kOpen);
  receiveBuffer_ = receiveBuffer;
  mode_ = mode;
  return true;
}

// The return flow is held weakly, so this gives null both when it is gone and when it still exists
// but has closed.
std::shared_ptr<RtmfpSendFlow> RtmfpRecvFlow::returnFlow() const {
  auto flow = returnFlow_.lock();
  return flow && flow->isOpen() ? flow : nullptr;
}

bool RtmfpRecvFlow::setDeliveryMode(RtmfpDeliveryMode mode) {
  if (!isOpen()) return false;
  if (mode == mode_) return true;
  mode_ = mode;
  std::weak_ptr<RtmfpRecvFlow> weak = shared_from_this();
  // Delivery runs from a work item, so the handler is not called from inside the caller's
  // setDeliveryMode. The weak pointer lets the flow die before the item runs.
  instance_->postWork([weak] {
    if (auto self = weak.lock()) self->deliverAfterModeChange();
  });
  return true;
}

void RtmfpRecvFlow::ackDueNow() {
  if (session_ && session_->isOpen()) session_->ackDueNow(*this);
}

bool RtmfpRecvFlow::onData(std::span<const uint8_t> fragment, uint8_t flags, uint64_t sequence,
                           uint64_t forwardSequence, uint64_t now) {
  // Keeps the flow alive to the end of the call, even if the handler drops the last other
  // reference during delivery.
  auto self = shared_from_this();
  // With a gap open, or after advertising no more than 1 KiB, the sender needs fresh news quickly,
  // so the acknowledgement does not wait.
  if (!received_.empty() || lastAdvertised_ <= 1) ackDueNow();
  // Nothing may follow the final fragment. False tells the caller that the data is invalid, unlike
  // the true returned for a duplicate.
  if ((flags_ & kFinalReceived) && sequence > finalSequence_) return false;
  // A duplicate suggests that the earlier acknowledgement was lost, so another is sent and the
  // payload is ignored.
  if (sequence <= cumulative_ || received_.contains(sequence)) {
    ackDueNow();
    return true;
  }
  bool abandoned = flags & kFragmentAbandon;
  // An abandoned fragment that is not the final one brings no data and is not recorded; its
  // forward sequence number below still counts. An abandoned final one is recorded, as its number
  // marks the end of the flow.
  if (!(abandoned && !(flags & kFragmentFinal))) {
    // A peer that ignores the buffer we advertise gets nothing stored
    // beyond it: it resends once there is room. The fragment that fills the
    // gap at the front is always taken while delivery runs, or a buffer full
    // of later fragments could never drain.
    bool fillsGap = sequence == cumulative_ + 1 && mode_ != RtmfpDeliveryMode::Paused;
    if (isOpen() && queuedBytes_ >= receiveBuffer_ && !fillsGap) {
      ackDueNow();
      return true;
    }
    received_.add(sequence);
    addStatistics(fragment.size(), 1, 0, now);
    if (isOpen()) {
      Fragment stored;
      stored.payload.assign(fragment.begin(), fragment.end());
      stored.control = flags & kFragmentControlMask;
      stored.abandoned = abandoned;
      queuedBytes_ += stored.payload.size();
      queue_.emplace(sequence, std::move(stored));
    }
  }
  // The sender will not send anything up to forwardSequence again, so the holes below it count as
  // lost. With cumulative_ 4, forwardSequence 9 and 6 to 7 received, 5 numbers are skipped, 2 were
  // seen and 3 are lost.
  if (forwardSequence > cumulative_) {
    uint64_t skipped = forwardSequence - cumulative_;
    uint64_t seen = 0;
    received_.forEach([&](RtmfpRangeSet::Range r) {
      if (r.first > forwardSequence) return;
      seen += std::min(r.last, forwardSequence) - r.first + 1;
    });
    if (skipped > seen) addStatistics(0, 0, skipped - seen, now);
    cumulative_ = forwardSequence;
  }
  received_.removeUpTo(cumulative_);
  // Joins ranges that now touch the front: with cumulative_ 4 and 5 to 7 received, cumulative_
  // becomes 7. Afterwards no range starts at cumulative_ + 1, which the hole encoding in writeAck
  // relies on.
  while (!received_.empty() && received_.lowest().first == cumulative_ + 1) {
    cumulative_ = received_.lowest().last;
    received_.removeLowest();
  }
  if ((flags & kFragmentFinal) && !(flags_ & kFinalReceived)) {
    flags_ |= kFinalReceived;
    finalSequence_ = sequence;
    ackDueNow();
  }
  // The final fragment may arrive before earlier ones, so the flow is complete only when no gap is
  // left below it.
  if ((flags_ & kFinalReceived) && !(flags_ & kComplete) && received_.empty() && cumulative_ >= finalSequence_) {
    flags_ |= kComplete;
    if (session_) {
      session_->releaseFlowReference();
      std::weak_ptr<RtmfpSession> session = session_;
      std::weak_ptr<RtmfpRecvFlow> weak = self;
      uint64_t id = flowId_;
      // The flow stays registered for a while after completion, so a resent fragment can still be
      // acknowledged. The callback holds weak pointers because the flow itself owns the alarm.
      lingerAlarm_ = instance_->addAlarm(kRecvFlowLinger, 0, [session, weak, id](RtmfpAlarm&) {
        auto s = session.lock();
        auto f = weak.lock();
        if (s && f) s->removeRecvFlow(id, f.get());
      });
    }
  }
  // On a closed flow each acknowledgement carries the exception (see writeAck), so this flag ends
  // the timed reports started by reject.
  if (isOpen()) deliver();
  else flags_ |= kReportsOnAcks;
  if (!(isOpen() && received_.empty())) ackDueNow();
  return true;
}

void RtmfpRecvFlow::deliver() {
  auto self = shared_from_this();
  bool progress = true;
  // Starts again from the front of the queue after each delivered message, since the handler may
  // have closed the flow, changed the mode or altered the queue.
  while (progress && isOpen() && mode_ != RtmfpDeliveryMode::Paused) {
    progress = false;
    for (auto it = queue_.begin(); it != queue_.end() && isOpen();) {
      uint64_t first = it->first;
      uint8_t control = it->second.control;
      bool starts = control == kFragmentWhole || control == kFragmentFirst;
      // The run of consecutive fragments from `it`.
      auto end = it;
      uint64_t last = first;
      bool complete = control == kFragmentWhole;
      if (!complete && starts) {
        auto probe = std::next(it);
        // Extends the run while sequence numbers follow on without a gap. A new first or whole
        // fragment also ends it, so two messages are never joined.
        while (probe != queue_.end() && probe->first == last + 1 &&
               (probe->second.control == kFragmentMiddle || probe->second.control == kFragmentLast)) {
          last = probe->first;
          end = probe;
          if (probe->second.control == kFragmentLast) {
            complete = true;
            break;
          }
          ++probe;
        }
      }
      auto after = std::next(end);
      if (!starts || !complete) {
        // A run that can never complete: its start or its end was given up.
        bool hopeless = !starts ? first <= cumulative_ : last < cumulative_;
        if (hopeless) {
          for (auto d = it; d != after;) {
            queuedBytes_ -= d->second.payload.size();
            d = queue_.erase(d);
          }
          it = after;
          progress = true;
          continue;
        }
        // In order, an unfinished message blocks all later ones; unordered delivery steps over it
        // and looks for a complete one further on.
        if (mode_ == RtmfpDeliveryMode::Ordered) return;
        it = after;
        continue;
      }
      // An earlier number is still missing, so an ordered message has to wait even though it is
      // whole itself.
      if (mode_ == RtmfpDeliveryMode::Ordered && first > cumulative_) return;
      // Deliver [it, end].
      bool givenUp = false;
      uint32_t fragments = 0;
      RtmfpBytes& buffer = instance_->reassembly();
      buffer.clear();
      for (auto d = it; d != after; ++d) {
        // One abandoned fragment spoils the whole message: it leaves the queue and frees its
        // bytes, but the handler does not see it.
        givenUp |= d->second.abandoned;
        buffer.insert(buffer.end(), d->second.payload.begin(), d->second.payload.end());
        ++fragments;
        queuedBytes_ -= d->second.payload.size();
      }
      queue_.erase(it, after);
      it = after;
      progress = true;
      if (!givenUp) {
        // The message leaves the shared buffer while the handler reads it
        // (a delivery inside the handler fills the buffer again); its room
        // comes back for the next one.
        RtmfpInstance* instance = instance_;
        RtmfpBytes message = std::move(buffer);
        buffer.clear();
        handler_->onFlowData(*this, message, first, fragments);
        RtmfpBytes& shared = instance->reassembly();
        if (shared.capacity() < message.capacity()) {
          message.clear();
          shared.swap(message);
        }
        // The handler may have changed the queue (closing the flow).
        break;
      }
    }
  }
  // Closing waits until the queued messages have been taken. As kComplete is set, reject just
  // closes the flow here and returns before starting any reports.
  if ((flags_ & kComplete) && queue_.empty() && isOpen()) {
    reject(0);
    handler_->onRecvFlowClosed(*this, false);
  }
}

void RtmfpRecvFlow::deliverAfterModeChange() {
  size_t before = queuedBytes_;
  deliver();
  // If delivery freed bytes, the peer must hear of the new room, as it may have stopped sending
  // against a full buffer.
  if (queuedBytes_ != before) ackDueNow();
}

// The buffer size rounds up and the queued bytes round down. A buffer of 0xfffc00 bytes is 16383
// KiB; with 1500 bytes queued, 16382 is advertised. A full buffer still advertises 1 unless paused
// or of size zero, so the peer can send the fragment that fills the gap.
uint64_t RtmfpRecvFlow::advertisedKiB() const {
  uint64_t b = receiveBuffer_ > 0xfffffc00u ? 0x3fffff : (uint64_t(receiveBuffer_) + 1023) / 1024;
  uint64_t q = queuedBytes_ / 1024;
  if (b > q) return mode_ == RtmfpDeliveryMode::Paused && b - q == 0 ? 0 : b - q;
  return (b == 0 || mode_ == RtmfpDeliveryMode::Paused) ? 0 : 1;
}

bool RtmfpRecvFlow::writeAck(RtmfpPacketWriter& writer) {
  // A flow that was closed before completing puts its exception in front of the acknowledgement.
  if (!isOpen() && !(flags_ & kComplete)) {
    if (!writer.beginChunk(kChunkFlowException)) return false;
    if (!writer.appendChunkVlu(flowId_) || !writer.appendChunkVlu(exceptionCode_)) {
      writer.abandonChunk();
      return false;
    }
  }
  uint64_t available = advertisedKiB();
  if (!writer.beginChunk(kChunkRangeAck) || !writer.appendChunkVlu(flowId_) || !writer.appendChunkVlu(available) ||
      !writer.appendChunkVlu(cumulative_)) {
    writer.abandonChunk();
    return false;
  }
  uint64_t previousEnd = cumulative_;
  bool full = false;
  received_.forEach([&](RtmfpRangeSet::Range r) {
    if (full) return;
    uint8_t pair[2 * kRtmfpVluMaxBytes];
    // Both numbers are stored one below their count. With cumulative_ 5 and 8 to 10 received, the
    // pair is 1 and 2: two missing, three received.
    size_t n = encodeRtmfpVlu(r.first - previousEnd - 2, pair);
    n += encodeRtmfpVlu(r.last - r.first, pair + n);
    if (!writer.appendChunkData({pair, n})) {
      // The walk cannot be stopped, so this flag makes it pass over the ranges that no longer fit.
      // The shorter acknowledgement is still valid.
      full = true;
      return;
    }
    previousEnd = r.last;
  });
  lastAdvertised_ = available;
  return true;
}

void RtmfpRecvFlow::reject(uint64_t code) {
  if (flags_ & kClosed) return;
  bool wasAccepted = flags_ & kOpen;
  flags_ = uint8_t((flags_ & ~kOpen) | kClosed);
  exceptionCode_ = code;
  for (auto& [sequence, fragment] : queue_) (void)sequence;
  queue_.clear();
  queuedBytes_ = 0;
  // Completion has already released the session and set the linger alarm, so nothing below
  // applies.
  if (flags_ & kComplete) return;
  // A flow that will not complete holds its session no longer.
  if (session_) session_->releaseFlowReference();
  std::weak_ptr<RtmfpRecvFlow> weak = shared_from_this();
  if (wasAccepted) {
    // Sends the exception now and again every two retransmission timeouts, until the flow
    // completes, the session is no longer open or acknowledgements carry the exception instead.
    reportAlarm_ = instance_->addAlarm(0, 0, [weak](RtmfpAlarm& alarm) {
      auto self = weak.lock();
      if (!self || !self->session_ || !self->session_->isOpen() || (self->flags_ & (kComplete | kReportsOnAcks))) return;
      RtmfpBytes report;
      appendRtmfpVlu(report, self->flowId_);
      appendRtmfpVlu(report, self->exceptionCode_);
      self->session_->queueControlChunk(kChunkFlowException, report);
      self->session_->armRetransmission();
      alarm.moveTo(self->instance_->now() + 2 * uint64_t(self->session_->rto()));
    });
  }
  if (session_) {
    std::weak_ptr<RtmfpSession> session = session_;
    uint64_t id = flowId_;
    lingerAlarm_ = instance_->addAlarm(kRecvFlowLinger, 0, [session, weak, id](RtmfpAlarm&) {
      auto s = session.lock();
      auto f = weak.lock();
      if (s && f) s->removeRecvFlow(id, f.get());
    });
  }
}

// Ends the flow without reports or a linger, as there is no session left to use them. The handler
// gets true here, against false for a flow that ran to its end, and a flow already closed is not
// reported again.
void RtmfpRecvFlow::abortOnSessionEnd() {
  if (reportAlarm_) reportAlarm_->cancel();
  if (lingerAlarm_) lingerAlarm_->cancel();
  if (!isOpen()) return;
  flags_ = uint8_t((flags_ & ~kOpen) | kClosed);
  queue_.clear();
  queuedBytes_ = 0;
  handler_->onRecvFlowClosed(*this, true);
}

void RtmfpRecvFlow::addressChanged() {
  if (isOpen()) handler_->onRecvFlowAddressChanged(*this);
}

}  // namespace tuvo
