/*
 * Keeps a flow's byte rate and delivery ratio, weighting the running window against the result of
 * the one before. Both are timed by the meter's window start, so addStatistics rolls the ratio
 * over before the meter moves that start. Session figures come through the session link when there
 * is one.
 */
#include "player/net/rtmfp/RtmfpFlow.h"

#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpSession.h"

namespace tuvo {

double RtmfpRateMeter::value(uint64_t now) const {
  double w = window_;
  double e = double(now > start_ ? now - start_ : 0);
  if (e < 1) e = 1;
  if (e > 2 * w) return 0;
  // Past the window the average fades out: 10000 bytes in a 5000 ms window read 2000 per second at
  // its end and 1000 at 7500 ms.
  if (e > w) return (2 * w - e) / w * double(count_) / w * 1000.0;
  // The elapsed time cancels out: 10000 bytes after 2500 of 5000 ms, with 3000 before, give 2000 +
  // 0.5 * 3000 = 3500.
  return (double(count_) / e * 1000.0) * (e / w) + (1 - e / w) * previous_;
}

void RtmfpRateMeter::add(uint64_t count, uint64_t now) {
  uint64_t e = now > start_ ? now - start_ : 0;
  if (e > window_) {
    if (e <= 2 * uint64_t(window_)) {
      previous_ = value(now);
      start_ += window_;
    } else {
      previous_ = 0;
      start_ = now;
    }
    count_ = 0;
  }
  count_ += count;
}

RtmfpFlow::RtmfpFlow(RtmfpInstance& instance, RtmfpFlowHandler& handler)
    : instance_(&instance), handler_(&handler), meter_(5000, instance.now()) {}

double RtmfpFlow::rate() const { return meter_.value(instance_->now()); }

double RtmfpFlow::ratioAt(uint64_t now) const {
  double w = meter_.window_;
  double e = double(now > meter_.start_ ? now - meter_.start_ : 0);
  if (e < 1) e = 1;
  // No loss counts as 1, which also avoids 0 / 0 in an empty window.
  double current = lost_ == 0 ? 1.0 : double(delivered_) / double(delivered_ + lost_);
  double base = defaultRatio();
  if (e > 2 * w) return base;
  if (e > w) {
    double k = (2 * w - e) / w;
    return k * current + (1 - k) * base;
  }
  double k = e / w;
  return k * current + (1 - k) * previousRatio_;
}

double RtmfpFlow::deliveryRatio() const { return ratioAt(instance_->now()); }

void RtmfpFlow::addStatistics(uint64_t bytes, uint64_t delivered, uint64_t lost, uint64_t now) {
  uint64_t e = now > meter_.start_ ? now - meter_.start_ : 0;
  if (e > meter_.window_) {
    previousRatio_ = e > 2 * uint64_t(meter_.window_) ? defaultRatio() : ratioAt(now);
    delivered_ = lost_ = 0;
  }
  meter_.add(bytes, now);
  total_ += bytes;
  delivered_ += delivered;
  lost_ += lost;
}

uint32_t RtmfpFlow::srtt() const { return session_ ? session_->srtt() : 0; }
uint32_t RtmfpFlow::rtoEstimate() const { return session_ ? session_->rawRtoEstimate() : 0; }

bool RtmfpFlow::farAddress(RtmfpSocketAddress& out) const {
  if (!session_) return false;
  out = session_->address();
  return true;
}

}  // namespace tuvo
