/*
 * Declares the object that holds one peer connection together: the instance feeds it packets and
 * send opportunities, while flows register with it and queue on it for sending. It owns the crypto
 * object, the congestion and round-trip figures and the alarms, so handshake, flows and timing
 * share one set of fields. Flows and in-flight fragments are held through shared pointers, but the
 * send queues and the acknowledgement list hold weak ones. The instance and the send flow are
 * friends and can reach the private state directly.
 */
#pragma once

// The library's association with one peer: the handshake state while it
// opens (initiator: hello sent, keying sent; responder: open at once), then
// the protected channel that carries that peer's flows both ways, with its
// round-trip estimate, congestion window, acknowledgement timing,
// keep-alive, idle and unresponsive time-outs, address mobility and the
// close handshake.

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "player/net/rtmfp/RtmfpAlarms.h"
#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSessionCrypto.h"
#include "player/net/rtmfp/RtmfpSocketAddress.h"

namespace tuvo {

// Forward declarations are enough because this header uses these types only through references,
// pointers and smart pointers; code that looks inside them needs their own headers.
class RtmfpInstance;
class RtmfpRecvFlow;
struct RtmfpPacketHeader;

enum class RtmfpCloseReason {
  Orderly,       // this end closes: close requests until acknowledged
  PeerRequest,   // the peer asked to close
  Abrupt,        // at once (an open session still acknowledges)
  PeerAcknowledged,
};

// shared_from_this() works only while a shared_ptr owns the session, so create sessions through
// one and do not call it from the constructor.
class RtmfpSession : public std::enable_shared_from_this<RtmfpSession> {
 public:
  // The values are explicit and leave a gap: kNew is -1 and no state is 0, so a zeroed State
  // matches none of them.
  enum State : int {
    kNew = -1,
    kHelloSent = 1,
    kKeyingSent = 2,
    kOpen = 3,
    kFailedOpening = 4,
    kClosing = 5,
    kClosedByPeer = 6,
    kClosed = 7,
  };

  RtmfpSession(RtmfpInstance& instance, uint32_t id);
  ~RtmfpSession();

  State state() const { return state_; }
  // False in kClosing too; a caller that must tell closing from closed has to look at state().
  bool isOpen() const { return state_ == kOpen; }
  uint32_t id() const { return id_; }
  uint32_t farId() const { return farId_; }
  bool isInitiator() const { return initiator_; }
  const RtmfpSocketAddress& address() const { return address_; }
  int interfaceId() const { return interfaceId_; }
  const RtmfpBytes& discriminator() const { return discriminator_; }
  // Empty until a certificate has been stored, so test it before dereferencing.
  const std::optional<RtmfpCertificate>& farCertificate() const { return farCertificate_; }
  // A borrowed pointer: the session keeps ownership, and the result is null while no crypto object
  // is set.
  RtmfpSessionCrypto* crypto() const { return crypto_.get(); }

  uint32_t srtt() const { return srtt_; }
  uint32_t rto() const { return rto_; }
  uint32_t rawRtoEstimate() const { return rawEstimate_; }
  uint64_t congestionWindow() const { return window_; }
  uint64_t slowStartThreshold() const { return threshold_; }
  uint64_t inFlightBytes() const { return inFlightSize_; }
  // Zero selects the default of 120000 ms instead of turning the time-out off, so passing 0 and
  // passing 120000 have the same effect.
  void setUnresponsiveTimeout(uint32_t ms) { unresponsiveTimeout_ = ms ? ms : 120000; }
  void setKeepaliveInterval(uint32_t ms);

  void close(RtmfpCloseReason reason);
  void sendPing();

  // Handshake (initiator).
  void openAsInitiator(const RtmfpBytes* discriminator);
  void addCandidate(const RtmfpSocketAddress& address, uint64_t delay);
  bool hasCandidate(const RtmfpSocketAddress& address) const { return candidates_.count(address) != 0; }

  // Flows.
  void addFlowReference();
  void releaseFlowReference();
  uint32_t addSendFlow(const std::shared_ptr<RtmfpSendFlow>& flow);
  void removeSendFlow(uint32_t flowId, const RtmfpSendFlow* flow);
  void removeRecvFlow(uint64_t flowId, const RtmfpRecvFlow* flow);
  std::shared_ptr<RtmfpSendFlow> sendFlow(uint32_t flowId) const;
  void queueFlow(RtmfpSendFlow& flow);
  void scheduleAck(RtmfpRecvFlow* flow);
  void ackDueNow(RtmfpRecvFlow& flow);
  void armRetransmission();
  void requestSendAll();
  void markTimeCriticalSent();
  bool windowAllowsData() const;
  void addInFlight(const std::shared_ptr<RtmfpSendFlow::Fragment>& fragment);
  void removeInFlight(RtmfpSendFlow::Fragment& fragment);
  uint64_t packetsSent() const { return packetsSent_; }
  // A session-control chunk, sent alone in a packet of this session.
  void queueControlChunk(uint8_t type, const RtmfpBytes& payload);

  // The instance's calls.
  int onSendOpportunity(int interfaceId, uint32_t interfaceValue, int priority);
  // The spans here and in onUndecryptable own no bytes, so whatever has to outlive the call must
  // be copied.
  void onPacket(const RtmfpPacketHeader& header, std::span<const uint8_t> chunks, const RtmfpSocketAddress& source,
                int interfaceId);
  void onUndecryptable(std::span<const uint8_t> datagram);
  // Whether a packet's header counts as the session's last send (the
  // keepalive waits from it).
  enum class SendCount : uint8_t { NotCounted, Counted };
  // Adds timestamp echo, mode and time-critical bits to a packet's flags.
  void prepareHeader(uint8_t& flags, uint16_t& echo, SendCount count);
  // How far a finish goes: Unregister drops the session from the
  // instance's tables (it may still close); Final also ends it.
  enum class FinishStep : uint8_t { Unregister, Final };
  void finish(FinishStep step);
  bool finished() const { return finished_; }

 private:
  // These two classes can change the fields below without going through a method, so check their
  // code as well before altering a rule about this state.
  friend class RtmfpInstance;
  friend class RtmfpSendFlow;

  void onOpened();
  void onTimestamps(const RtmfpPacketHeader& header, uint64_t now);
  void onTimeCriticalMarks(const RtmfpPacketHeader& header, uint64_t now);
  bool deliverUserData(uint8_t flags, std::span<const uint8_t> fragment, uint64_t now, uint64_t flowId,
                       uint64_t sequence, uint64_t forwardSequence);
  bool onAckChunk(uint8_t type, std::span<const uint8_t> payload, uint64_t& highestPosition);
  bool onExceptionChunk(std::span<const uint8_t> payload);
  void writeAcks();
  bool writeData(int priority);
  void onAckReceived(uint64_t highestPosition, uint64_t inFlightBefore);
  enum class CongestionEvent : uint8_t { Acknowledged, Loss };
  void updateCongestionWindow(uint64_t inFlightBefore, CongestionEvent event);
  void onRetransmissionTimeout();
  bool timeCriticalNearby(uint64_t now) const;
  bool sendingTimeCritical(uint64_t now) const;
  void sendMobilityPing(const RtmfpSocketAddress& to, int interfaceId);
  bool checkMobilityReply(std::span<const uint8_t> body, const RtmfpSocketAddress& from, int interfaceId);
  void setAddress(const RtmfpSocketAddress& address);
  void setInterface(int interfaceId);
  void startIdleAlarm();
  void stopAlarms();
  RtmfpBytes mobilityDigest(uint64_t tick, const RtmfpSocketAddress& address) const;
  void returnLost(const std::shared_ptr<RtmfpSendFlow::Fragment>& fragment);

  // Held by reference, so the instance must outlive its use by the session, and a session cannot
  // be moved to another instance.
  RtmfpInstance& instance_;
  State state_ = kNew;
  uint32_t id_;
  uint32_t farId_ = 0;
  RtmfpSocketAddress address_;
  int interfaceId_ = -1;
  bool initiator_ = false;
  bool closing_ = false;
  bool finished_ = false;
  bool registeredByAddress_ = false;
  bool cookieChangeAcceptable_ = true;
  bool discriminatorMatchedByCertificate_ = false;

  // Unlike their neighbours these have no default value here, so the constructor must set each one
  // before it is read.
  uint32_t unresponsiveTimeout_, idleTimeout_, closingGiveUp_, keepaliveInterval_;
  // Starting guesses in use until a round trip is measured; rttSampled_ starts false so that they
  // can be told from measured figures.
  uint32_t rawEstimate_ = 3000, rto_ = 3000, rttvar_ = 0, srtt_ = 200;
  bool rttSampled_ = false;

  // The window starts at 3072 bytes and the threshold at about 1 GiB, so a new session begins far
  // below its slow-start threshold.
  uint64_t window_ = 3072, threshold_ = 0x3fffffff, accumulator_ = 0;
  uint32_t packetsSinceAck_ = 0;
  bool onePacketBeyondWindow_ = false;

  uint64_t lastSendTime_ = 0;
  // These are wider than the 16-bit echo in a packet header, so the starting 0xffffffff cannot
  // equal a real echo value and can stand for none yet.
  uint32_t lastTimestampSent_ = 0xffffffff, lastEchoSent_ = 0xffffffff;
  uint64_t lastMobilityPingTick_ = 0, lastMobilityReplyTick_ = 0;
  uint64_t peerTimestampArrival_ = 0;
  uint32_t peerTimestamp_ = 0xffffffff, lastEchoReceived_ = 0xffffffff;
  bool peerTimestampSeen_ = false;
  uint32_t flowReferences_ = 0;

  // Handshake.
  std::set<RtmfpSocketAddress> candidates_;
  std::vector<std::shared_ptr<RtmfpAlarm>> helloAlarms_;
  RtmfpBytes discriminator_;
  RtmfpBytes tag_;
  RtmfpBytes ownComponent_, farComponent_;
  RtmfpBytes keyingChunk_;  // IIKeying (initiator) or RIKeying (responder)
  std::optional<RtmfpCertificate> farCertificate_;
  std::unique_ptr<RtmfpSessionCrypto> crypto_;
  bool keyed_ = false;
  bool keyingVerified_ = false;
  // The entries own their bytes, whereas onUndecryptable is given only a view of the datagram.
  std::deque<RtmfpBytes> undecryptable_;
  std::shared_ptr<RtmfpAlarm> giveUpAlarm_, keyingAlarm_;

  // Acknowledgements.
  uint64_t lastAckWritten_ = 0;
  std::shared_ptr<RtmfpAlarm> delayedAckAlarm_;
  bool ackDueNow_ = false;
  bool dataSinceAck_ = false;
  // Being listed here does not keep a receive flow alive, so lock each entry and check the result
  // before using it.
  std::vector<std::weak_ptr<RtmfpRecvFlow>> ackSet_;

  // Retransmission.
  std::shared_ptr<RtmfpAlarm> retransmitAlarm_;
  uint64_t retransmitDeadline_ = 0;
  uint64_t unackedSince_ = 0;
  bool unackedPeriod_ = false;
  bool pingOutstanding_ = false;

  // Time-critical marks.
  std::shared_ptr<RtmfpAlarm> tcReceiveAlarm_, tcSendAlarm_;
  uint64_t lastTcReceived_ = 0, lastTcrReceived_ = 0, lastTcSent_ = 0;
  // The times above start at 0, which is also a possible clock value; these flags tell a mark that
  // never happened from one at time 0.
  bool tcReceivedEver_ = false, tcrReceivedEver_ = false, tcSentEver_ = false;

  std::shared_ptr<RtmfpAlarm> idleAlarm_, keepaliveAlarm_, closeAlarm_;

  // Starts at 1, so packetsSent() already returns 1 before the first packet.
  uint64_t packetsSent_ = 1;
  // An entry here keeps its flow alive, in contrast to flowQueues_, which only refers to flows.
  std::map<uint32_t, std::shared_ptr<RtmfpSendFlow>> sendFlows_;
  uint32_t nextFlowId_ = 1;
  std::map<uint64_t, std::shared_ptr<RtmfpRecvFlow>> recvFlows_;
  // Erasing one fragment from a list leaves iterators to the others valid. inFlightSize_ is the
  // byte total that inFlightBytes() reports, so the list and the total must change together.
  std::list<std::shared_ptr<RtmfpSendFlow::Fragment>> inFlight_;
  uint64_t inFlightSize_ = 0;
  // The index must stay within 0 to 7, as operator[] on std::array does not check it. A flow
  // destroyed while queued leaves an expired entry behind, which the reader of the queue has to
  // skip.
  std::array<std::deque<std::weak_ptr<RtmfpSendFlow>>, 8> flowQueues_;
};

}  // namespace tuvo
