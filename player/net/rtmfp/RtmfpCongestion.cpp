// A session's congestion window, loss detection and retransmission
// time-out, and the time-critical marks by which sessions yield to
// real-time traffic nearby. All send flows of a session share its window;
// each flow resends what the session declares lost.

#include <algorithm>

#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"

namespace tuvo {

namespace {

// Floor of the window after a loss and after growth; only a retransmission time-out takes the
// window below it, to 1024.
constexpr uint64_t kMinWindow = 3072;
constexpr uint64_t kTimeCriticalSpan = 800;
constexpr uint32_t kNackLoss = 3;
// Compared with <=, so a session stops sending data once six packets have gone without an
// acknowledgement, even if the window has room.
constexpr uint32_t kMaxPacketsWithoutAck = 5;

}  // namespace

bool RtmfpSession::windowAllowsData() const {
  if (inFlightSize_ >= window_ && !onePacketBeyondWindow_) return false;
  return packetsSinceAck_ <= kMaxPacketsWithoutAck;
}

// Appending keeps inFlight_ in sending order, which the early break in onAckReceived relies on.
// The stored list position lets removeInFlight erase the fragment without a search.
void RtmfpSession::addInFlight(const std::shared_ptr<RtmfpSendFlow::Fragment>& fragment) {
  fragment->flightPosition = inFlight_.insert(inFlight_.end(), fragment);
  fragment->inFlight = true;
  fragment->transmissionPosition = packetsSent_;
  fragment->nacks = 0;
  if (fragment->transmissions++ == 0) fragment->firstSendTime = instance_.now();
  inFlightSize_ += fragment->flightSize();
}

// The flag makes a second removal harmless: without it the size would be subtracted twice and a
// dead list position erased. The subtraction stops at zero rather than wrapping.
void RtmfpSession::removeInFlight(RtmfpSendFlow::Fragment& fragment) {
  if (!fragment.inFlight) return;
  fragment.inFlight = false;
  inFlightSize_ -= std::min<uint64_t>(inFlightSize_, fragment.flightSize());
  inFlight_.erase(fragment.flightPosition);
}

void RtmfpSession::returnLost(const std::shared_ptr<RtmfpSendFlow::Fragment>& fragment) {
  removeInFlight(*fragment);
  if (fragment->flow) fragment->flow->onFragmentLost(*fragment);
}

void RtmfpSession::onAckReceived(uint64_t highestPosition, uint64_t inFlightBefore) {
  // Nothing sent up to the highest acknowledged position is still out, so the acknowledgement left
  // no gap and may grow the window.
  if (inFlight_.empty() || inFlight_.front()->transmissionPosition > highestPosition) {
    updateCongestionWindow(inFlightBefore, CongestionEvent::Acknowledged);
  } else {
    // A fragment is lost after the third acknowledgement of something sent
    // after it.
    std::vector<std::shared_ptr<RtmfpSendFlow::Fragment>> lost;
    // With positions 10 to 13 in flight, acknowledgements reaching 11, 12 and 13 in turn give 10
    // its third nack. Losses are collected first because returnLost erases from the list being
    // walked. Nacks short of a loss leave the window as it is.
    for (auto& fragment : inFlight_) {
      if (fragment->transmissionPosition > highestPosition) break;
      if (++fragment->nacks >= kNackLoss) lost.push_back(fragment);
    }
    for (auto& fragment : lost) returnLost(fragment);
    if (!lost.empty()) {
      onePacketBeyondWindow_ = true;
      updateCongestionWindow(inFlightBefore, CongestionEvent::Loss);
    }
  }
  requestSendAll();
  if (!inFlight_.empty()) armRetransmission();
}

bool RtmfpSession::sendingTimeCritical(uint64_t now) const {
  return tcSentEver_ && now - lastTcSent_ < kTimeCriticalSpan;
}

// True for the peer's recent reverse mark or while any session of the instance is counted as
// sending time-critical data, this one included.
bool RtmfpSession::timeCriticalNearby(uint64_t now) const {
  if (tcrReceivedEver_ && now - lastTcrReceived_ < kTimeCriticalSpan) return true;
  return instance_.sendingTimeCritical > 0;
}

// Grows only a window that limited what was in flight before the
// acknowledgement (`inFlightBefore`), by the bytes it acknowledged.
void RtmfpSession::updateCongestionWindow(uint64_t inFlightBefore, CongestionEvent event) {
  uint64_t now = instance_.now();
  bool nearby = timeCriticalNearby(now);
  bool sendsTc = sendingTimeCritical(now);
  if (event == CongestionEvent::Loss) {
    uint64_t flight = inFlightBefore;
    // Halves the flight, or keeps 7/8 of it for a time-critical sender or a large flight with no
    // such traffic nearby: 80000 becomes 70000 alone, but 40000 when yielding. A flight of 4000
    // would give 2000 and is raised to 3072.
    uint64_t fresh = (sendsTc || (flight >= 67201 && !nearby)) ? flight * 7 / 8 : flight / 2;
    window_ = threshold_ = std::max(fresh, kMinWindow);
    accumulator_ = 0;
    return;
  }
  if (window_ > inFlightBefore) {
    // An unfilled window never grows here; near time-critical traffic it loses one byte per
    // acknowledgement while it exceeds the flight by more than kMinWindow.
    if (window_ > inFlightBefore + kMinWindow && nearby) window_ -= 1;
    return;
  }
  // Relies on the acknowledged fragments having already left inFlightSize_ when this runs.
  uint64_t acknowledged = inFlightBefore > inFlightSize_ ? inFlightBefore - inFlightSize_ : 0;
  // Pays perStep bytes for each full step acknowledged and carries the remainder over. With a
  // window of 32000 and a cap of 4800 the step is 2000, so 3000 bytes acknowledged from an empty
  // accumulator add 48 and leave 1000.
  auto stepped = [&](uint64_t perStep, uint64_t cap) {
    uint64_t step = std::max<uint64_t>(64, std::min<uint64_t>(window_ / 16, cap));
    accumulator_ += acknowledged;
    uint64_t steps = accumulator_ / step;
    accumulator_ %= step;
    return steps * perStep;
  };
  bool below = window_ < threshold_;
  uint64_t increase = 0;
  if (!nearby) {
    increase = below ? acknowledged : stepped(48, 4800);
  } else if (sendsTc) {
    increase = below ? acknowledged / 4 + 1 : stepped(24, 2400);
  } else {
    // Yielding to others' time-critical traffic: the slow steps apply even below the threshold.
    increase = stepped(24, 4800);
  }
  // One acknowledgement adds at most 1500 bytes, except that the floor lifts a window of 1024 left
  // by a time-out straight to 3072.
  window_ = std::max(window_ + std::min<uint64_t>(increase, 1500), kMinWindow);
}

void RtmfpSession::onRetransmissionTimeout() {
  // Keeping at least 3/4 of the old window as threshold lets growth be quick again up to that
  // point.
  threshold_ = std::max(threshold_, window_ * 3 / 4);
  // Must look at inFlight_ before the loop below empties it.
  window_ = inFlight_.empty() ? kMinWindow : 1024;
  accumulator_ = 0;
  packetsSinceAck_ = 0;
  // Backs off by about the square root of two, up to 10000 or the raw estimate if larger: 1000
  // becomes about 1415, and 9000 stops at 10000 under a smaller estimate.
  rto_ = uint32_t(std::min<uint64_t>(uint64_t(rto_ * 1.414) + 1, std::max<uint64_t>(rawEstimate_, 10000)));
  auto lost = std::vector<std::shared_ptr<RtmfpSendFlow::Fragment>>(inFlight_.begin(), inFlight_.end());
  for (auto& fragment : lost) returnLost(fragment);
  requestSendAll();
}

// A session counts once in the instance's total however often it marks, since a scheduled alarm
// means it is already counted. The alarm follows the latest mark: after marks at 0 and 500 it
// fires at 800, moves to 1300 and only then lowers the count.
void RtmfpSession::markTimeCriticalSent() {
  uint64_t now = instance_.now();
  lastTcSent_ = now;
  tcSentEver_ = true;
  if (tcSendAlarm_ && tcSendAlarm_->scheduled()) return;
  ++instance_.sendingTimeCritical;
  std::weak_ptr<RtmfpSession> weak = shared_from_this();
  tcSendAlarm_ = instance_.addAlarm(kTimeCriticalSpan, 0, [weak](RtmfpAlarm& alarm) {
    auto self = weak.lock();
    if (!self) return;
    uint64_t t = self->instance_.now();
    if (t - self->lastTcSent_ < kTimeCriticalSpan) {
      alarm.moveTo(self->lastTcSent_ + kTimeCriticalSpan);
      return;
    }
    if (self->instance_.sendingTimeCritical > 0) --self->instance_.sendingTimeCritical;
  });
}

void RtmfpSession::onTimeCriticalMarks(const RtmfpPacketHeader& header, uint64_t now) {
  if (header.flags & kPacketTimeCritical) {
    lastTcReceived_ = now;
    tcReceivedEver_ = true;
    if (!tcReceiveAlarm_ || !tcReceiveAlarm_->scheduled()) {
      ++instance_.receivingTimeCritical;
      std::weak_ptr<RtmfpSession> weak = shared_from_this();
      tcReceiveAlarm_ = instance_.addAlarm(kTimeCriticalSpan, 0, [weak](RtmfpAlarm& alarm) {
        auto self = weak.lock();
        if (!self) return;
        uint64_t t = self->instance_.now();
        if (t - self->lastTcReceived_ < kTimeCriticalSpan) {
          alarm.moveTo(self->lastTcReceived_ + kTimeCriticalSpan);
          return;
        }
        if (self->instance_.receivingTimeCritical > 0) --self->instance_.receivingTimeCritical;
      });
    }
  }
  if (header.flags & kPacketTimeCriticalReverse) {
    lastTcrReceived_ = now;
    tcrReceivedEver_ = true;
  } else if (tcrReceivedEver_ && now >= 1600 && lastTcrReceived_ < now - 1600) {
    lastTcrReceived_ = now - 1600;
  }
}

// False means a malformed chunk only; an acknowledgement for an unknown flow is accepted and
// ignored.
bool RtmfpSession::onAckChunk(uint8_t type, std::span<const uint8_t> payload, uint64_t& highestPosition) {
  RtmfpByteReader reader(payload);
  uint64_t flowId = 0, bufferKiB = 0, cumulative = 0;
  if (!reader.vlu(flowId) || !reader.vlu(bufferKiB) || !reader.vlu(cumulative)) return false;
  // Saturates, as a huge advertised buffer would otherwise wrap to a small one.
  uint64_t bufferBytes = bufferKiB > (~uint64_t(0) / 1024) ? ~uint64_t(0) : bufferKiB * 1024;
  // An id beyond 32 bits is treated as unknown, since truncating it could name another flow.
  auto flow = flowId <= 0xffffffffu ? sendFlow(uint32_t(flowId)) : nullptr;
  if (!flow) return true;
  return flow->onAck(type == kChunkBitmapAck, bufferBytes, cumulative, reader.rest(), highestPosition);
}

bool RtmfpSession::onExceptionChunk(std::span<const uint8_t> payload) {
  RtmfpByteReader reader(payload);
  uint64_t flowId = 0, code = 0;
  if (!reader.vlu(flowId) || !reader.vlu(code)) return false;
  auto flow = flowId <= 0xffffffffu ? sendFlow(uint32_t(flowId)) : nullptr;
  if (flow) flow->onException(code);
  return true;
}

}  // namespace tuvo
