#pragma once

// One flow a peer sends: fragments arrive in any order; the flow tracks what
// arrived, follows the sender's forward sequence number, reassembles
// messages and delivers them in order, unordered or not at all (paused),
// and acknowledges with ranges that advertise its free buffer.

#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "player/net/rtmfp/RtmfpAlarms.h"
#include "player/net/rtmfp/RtmfpFlow.h"
#include "player/net/rtmfp/RtmfpRangeSet.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

class RtmfpPacketWriter;
class RtmfpSendFlow;

enum class RtmfpDeliveryMode { Ordered, Unordered, Paused };

class RtmfpRecvFlow : public RtmfpFlow, public std::enable_shared_from_this<RtmfpRecvFlow> {
 public:
  // What a handler should give a flow: the buffer the player's host uses.
  static constexpr uint32_t kDefaultBuffer = 0xfffc00;

  RtmfpRecvFlow(RtmfpInstance& instance, RtmfpFlowHandler& handler, const std::shared_ptr<RtmfpSession>& session,
                uint64_t flowId, std::shared_ptr<RtmfpSendFlow> returnFlow, RtmfpBytes metadata);
  ~RtmfpRecvFlow() override;

  bool isOpen() const override { return flags_ & kOpen; }
  // Only from the handler's new-flow call.
  bool accept(uint32_t receiveBuffer = kDefaultBuffer, RtmfpDeliveryMode mode = RtmfpDeliveryMode::Ordered);
  bool setDeliveryMode(RtmfpDeliveryMode mode);
  RtmfpDeliveryMode deliveryMode() const { return mode_; }
  const RtmfpBytes& metadata() const { return metadata_; }
  std::shared_ptr<RtmfpSendFlow> returnFlow() const;
  uint64_t flowId() const { return flowId_; }
  uint64_t cumulative() const { return cumulative_; }
  size_t queuedBytes() const { return queuedBytes_; }
  void reject(uint64_t code = 0);

  // Library side.
  bool waitingForAcceptance() const { return flags_ & kWaiting; }
  void markRejected() { flags_ &= uint8_t(~kWaiting); }
  bool onData(std::span<const uint8_t> fragment, uint8_t flags, uint64_t sequence, uint64_t forwardSequence,
              uint64_t now);
  bool writeAck(RtmfpPacketWriter& writer);
  void deliverAfterModeChange();
  void abortOnSessionEnd();
  void addressChanged();

 private:
  enum : uint8_t {
    kOpen = 0x01,
    kClosed = 0x02,
    kFinalReceived = 0x04,
    kComplete = 0x08,
    kWaiting = 0x10,
    kReportsOnAcks = 0x20,
  };
  struct Fragment {
    RtmfpBytes payload;
    uint8_t control = 0;  // fragment control bits
    bool abandoned = false;
  };

  void ackDueNow();
  void deliver();
  uint64_t advertisedKiB() const;
  void startExceptionReports();

  RtmfpBytes metadata_;
  uint64_t flowId_;
  uint64_t cumulative_ = 0;
  uint64_t finalSequence_ = 0;
  RtmfpRangeSet received_;
  // Fragments waiting for delivery, by sequence number.
  std::map<uint64_t, Fragment> queue_;
  size_t queuedBytes_ = 0;
  uint32_t receiveBuffer_ = 0;
  uint64_t lastAdvertised_ = 0;
  uint64_t exceptionCode_ = 0;
  RtmfpDeliveryMode mode_ = RtmfpDeliveryMode::Ordered;
  std::weak_ptr<RtmfpSendFlow> returnFlow_;
  uint8_t flags_ = kWaiting;
  std::shared_ptr<RtmfpAlarm> reportAlarm_;
  std::shared_ptr<RtmfpAlarm> lingerAlarm_;
};

}  // namespace tuvo
