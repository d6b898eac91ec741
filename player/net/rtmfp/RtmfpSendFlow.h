#pragma once

// One ordered stream of messages from this end to a peer: it finds or opens
// the session, cuts messages into fragments of user data, sends what the
// window allows, retransmits what the session declares lost, gives messages
// up after their deadlines, honours the peer's receive buffer and ends with
// a final fragment.

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "player/net/rtmfp/RtmfpAlarms.h"
#include "player/net/rtmfp/RtmfpFlow.h"
#include "player/net/rtmfp/RtmfpSocketAddress.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

class RtmfpPacketWriter;
class RtmfpRecvFlow;

// A message's deadlines in ms: after `transmit` ms unsent, or `retransmit`
// ms after its first sending, it is given up. kNoLimit never expires; a
// retransmit limit of -1 gives a fragment up as soon as it would go again.
struct MessageDeadlines {
  static constexpr int32_t kNoLimit = -2;
  int32_t transmit = kNoLimit;
  int32_t retransmit = kNoLimit;
};

enum RtmfpFragmentControl : uint8_t {
  kFragmentWhole = 0x00,
  kFragmentFirst = 0x10,
  kFragmentLast = 0x20,
  kFragmentMiddle = 0x30,
  kFragmentControlMask = 0x30,
  kFragmentOptions = 0x80,
  kFragmentAbandon = 0x02,
  kFragmentFinal = 0x01,
};

class RtmfpSendFlow : public RtmfpFlow, public std::enable_shared_from_this<RtmfpSendFlow> {
 public:
  static constexpr size_t kFragmentSize = 1164;

  // The bytes of a message are kept once, here, until its last fragment
  // leaves; each fragment is a run of them.
  struct Message {
    std::optional<MessageDeadlines> deadlines;
    bool abandoned = false;
    RtmfpBytes bytes;
  };
  struct Fragment {
    uint32_t offset = 0;  // into message->bytes
    uint32_t length = 0;
    uint64_t sequence = 0;
    uint64_t transmissionPosition = 0;
    uint32_t nacks = 0;
    uint32_t transmissions = 0;
    uint32_t chunkLength = 0;
    uint32_t dataBytes = 0;
    bool inFlight = false;
    uint8_t flags = 0;
    std::shared_ptr<Message> message;
    uint64_t queueTime = 0;
    uint64_t firstSendTime = 0;
    RtmfpSendFlow* flow = nullptr;
    std::list<std::shared_ptr<Fragment>>::iterator flightPosition;
    std::list<std::shared_ptr<Fragment>>::iterator queuePosition;
    std::span<const uint8_t> payload() const { return {message->bytes.data() + offset, length}; }
    // Its share of the session's in-flight size.
    uint32_t flightSize() const { return chunkLength <= 32 ? 64 : chunkLength + 32; }
  };

  RtmfpSendFlow(RtmfpInstance& instance, RtmfpFlowHandler& handler, int priority, uint32_t bufferLimit);
  ~RtmfpSendFlow() override;

  bool isOpen() const override { return flags_ & kOpen; }
  bool isWritable() const;
  // Queues one message; false unless open and bound to an open session, and
  // for a message of 4 GiB or more.
  bool write(std::span<const uint8_t> message, const MessageDeadlines* deadlines = nullptr);
  void requestWritable();
  void close();

  uint32_t flowId() const { return flowId_; }
  int priority() const { return priority_; }
  bool bound() const { return session_ != nullptr; }
  bool complete() const { return flags_ & kComplete; }
  size_t queuedBytes() const { return queuedBytes_; }
  uint64_t nextSequence() const { return nextSequence_; }
  uint64_t forwardSequence() const { return forwardSequence_; }
  uint64_t peerBufferAvailable() const { return peerBuffer_; }
  size_t queuedFragments() const { return queue_.size(); }
  // The lowest sequence number the peer has not acknowledged (the next one
  // to be assigned when everything was): a message whose fragments all lie
  // below it has arrived.
  uint64_t firstUnacknowledged() const { return queue_.empty() ? nextSequence_ : queue_.front()->sequence; }

  // Library side.
  bool addOption(uint64_t type, std::span<const uint8_t> value);
  void bind(const std::shared_ptr<RtmfpSession>& session);
  void unbindOnSessionEnd(RtmfpSession& session);
  // 0 nothing to send, 1 the packet is full, 2 wrote data.
  int writeToPacket(RtmfpPacketWriter& writer, uint64_t now);
  // False for an invalid acknowledgement (the packet is read no further).
  bool onAck(bool bitmap, uint64_t bufferBytes, uint64_t cumulative, std::span<const uint8_t> rest,
             uint64_t& highestPosition);
  void onException(uint64_t code);
  void onFragmentLost(Fragment& fragment);
  void addressChanged();

  // Connection before binding.
  std::set<std::shared_ptr<RtmfpSession>> pendingSessions;
  std::set<RtmfpSocketAddress> triedAddresses;
  RtmfpBytes discriminator;
  bool handedToCaller = false;

  enum : uint8_t {
    kOpen = 0x01,
    kComplete = 0x04,
    kExceptionReceived = 0x08,
    kWantsWritable = 0x10,
    kNotificationPosted = 0x20,
  };

 private:
  bool fragmentGivenUp(Fragment& fragment, uint64_t now) const;
  void giveUpMessage(const std::shared_ptr<Message>& message);
  int writeFragment(RtmfpPacketWriter& writer, Fragment& fragment, uint64_t now, bool next);
  void schedule();
  void checkWritable();
  void checkComplete();
  void removeFragment(std::list<std::shared_ptr<Fragment>>::iterator it, uint64_t& highest, uint64_t& bytes,
                      uint64_t& count);
  void startProbe();
  void eraseFragment(std::list<std::shared_ptr<Fragment>>::iterator it);
  void letGoPending();

  uint32_t flowId_ = 0;
  RtmfpBytes options_;
  bool optionsSent_ = false;
  std::shared_ptr<RtmfpAlarm> probeAlarm_;
  uint32_t probeInterval_ = 1000;
  uint32_t bufferLimit_;
  uint64_t peerBuffer_ = 65536;
  uint64_t outstanding_ = 0;
  int priority_;
  uint64_t nextSequence_ = 1;
  uint64_t forwardSequence_ = 0;
  std::list<std::shared_ptr<Fragment>> queue_;
  // Where the walk for sending starts: every fragment before it is in
  // flight (a lost one moves it back), so a long queue of sent fragments
  // is not walked again for every packet.
  std::list<std::shared_ptr<Fragment>>::iterator scan_ = queue_.end();
  size_t queuedBytes_ = 0;
  uint8_t flags_ = kOpen;
  std::shared_ptr<RtmfpAlarm> lingerAlarm_;
};

}  // namespace tuvo
