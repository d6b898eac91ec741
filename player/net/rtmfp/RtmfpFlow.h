#pragma once

// What send and receive flows share: the links to instance, session and
// handler, a caller's context value, and two running statistics over a
// window (5000 ms by default): a byte rate and a delivery ratio.

#include <cstdint>
#include <memory>

namespace tuvo {

class RtmfpFlowHandler;
class RtmfpInstance;
class RtmfpSession;

// Units per second over a sliding window that decays to 0 over the window
// after input stops.
class RtmfpRateMeter {
 public:
  explicit RtmfpRateMeter(uint32_t windowMs = 5000, uint64_t start = 0) : window_(windowMs), start_(start) {}
  double value(uint64_t now) const;
  void add(uint64_t count, uint64_t now);
  uint32_t window() const { return window_; }
  void setWindow(uint32_t windowMs) { window_ = windowMs ? windowMs : 1; }
  uint64_t windowStart() const { return start_; }

 private:
  friend class RtmfpFlow;
  uint32_t window_;
  uint64_t start_;
  uint64_t count_ = 0;
  double previous_ = 0;
};

class RtmfpFlow {
 public:
  virtual ~RtmfpFlow() = default;
  virtual bool isOpen() const = 0;

  RtmfpInstance& instance() const { return *instance_; }
  RtmfpFlowHandler& handler() const { return *handler_; }
  void setHandler(RtmfpFlowHandler* handler) {
    if (handler) handler_ = handler;
  }
  uint64_t context() const { return context_; }
  void setContext(uint64_t context) { context_ = context; }

  double rate() const;
  double deliveryRatio() const;
  void setRatioWindow(uint32_t windowMs) { meter_.setWindow(windowMs); }
  uint64_t totalBytes() const { return total_; }

  // Properties of the session (0 or false without one).
  uint32_t srtt() const;
  uint32_t rtoEstimate() const;
  bool farAddress(class RtmfpSocketAddress& out) const;
  const std::shared_ptr<RtmfpSession>& session() const { return session_; }

 protected:
  RtmfpFlow(RtmfpInstance& instance, RtmfpFlowHandler& handler);
  virtual double defaultRatio() const { return 1.0; }
  void addStatistics(uint64_t bytes, uint64_t delivered, uint64_t lost, uint64_t now);

  RtmfpInstance* instance_;
  RtmfpFlowHandler* handler_;
  std::shared_ptr<RtmfpSession> session_;
  uint64_t context_ = 0;

 private:
  double ratioAt(uint64_t now) const;

  RtmfpRateMeter meter_;
  uint64_t delivered_ = 0, lost_ = 0, total_ = 0;
  double previousRatio_ = 1.0;
};

}  // namespace tuvo
