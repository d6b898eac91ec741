#pragma once

// One endpoint of the RTMFP library. It owns every session to every peer,
// the startup session that sends and answers handshakes, the interfaces the
// host registered, the alarms that drive every time-out and the tables that
// find a session by id, handshake tag, peer or address. It never touches a
// socket, thread or clock: the host supplies them (RtmfpHost.h), and every
// call happens on the host's network thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "player/net/rtmfp/RtmfpAlarms.h"
#include "player/net/rtmfp/RtmfpAnswerLimiter.h"
#include "player/net/rtmfp/RtmfpCryptoAdapter.h"
#include "player/net/rtmfp/RtmfpHost.h"
#include "player/net/rtmfp/RtmfpPacket.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/RtmfpSocketAddress.h"

namespace tuvo {

class RtmfpGroupManager;
class RtmfpRecvFlow;
class RtmfpSendFlow;

struct RtmfpFlowRequest {
  // Where the peer may be; tried as candidates, `delayStep` ms apart.
  std::vector<RtmfpSocketAddress> addresses;
  uint64_t delayStep = 0;
  // The peer to reach (an encoded endpoint discriminator); empty: whoever
  // answers at the addresses. A peer-id discriminator pins the peer.
  RtmfpBytes discriminator;
  // The flow's metadata (option 0x00), at most 512 bytes.
  RtmfpBytes metadata;
  int priority = 0;
  uint32_t sendBufferLimit = 65536;
  RtmfpFlowHandler* handler = nullptr;
};

class RtmfpInstance {
 public:
  // Null when the cookie secret or nonce cannot be drawn.
  static std::unique_ptr<RtmfpInstance> create(RtmfpHostInterface& host, RtmfpFlowHandler& defaultHandler,
                                               RtmfpCryptoAdapter& crypto, RtmfpMetadataCodec* codec = nullptr);
  ~RtmfpInstance();

  // Host side.
  void onPacket(std::span<const uint8_t> datagram, const RtmfpSocketAddress& source, int interfaceId);
  // Milliseconds until the earliest alarm (0 when due, at most 5000).
  uint64_t enableAlarms();
  size_t runAlarms();
  // Sends at most one packet; true when more remain.
  bool onInterfaceWritable(int interfaceId);
  // Runs one posted work item; true when more remain.
  bool runWork();
  bool hasWork() const { return !work_.empty(); }
  int addInterface(uint32_t interfaceValue);
  void pingOpenSessions();
  void close(RtmfpCloseReason reason);
  bool closing() const { return closing_; }
  void setUnresponsiveTimeout(uint32_t ms) { unresponsiveTimeout_ = ms ? ms : 120000; }
  void setKeepaliveInterval(uint32_t ms) { keepaliveInterval_ = ms ? ms : 3600000; }
  void setIdleTimeout(uint32_t ms) { idleTimeout_ = ms ? ms : 300000; }

  // Flows. Null while closing or for a bad request.
  std::shared_ptr<RtmfpSendFlow> openFlow(const RtmfpFlowRequest& request);
  std::shared_ptr<RtmfpSendFlow> openReturnFlow(RtmfpRecvFlow& flow, const RtmfpFlowRequest& request);

  // The registry of this endpoint's peer groups, made on first use; null
  // while closing or when it cannot be made.
  RtmfpGroupManager* groupManager();
  RtmfpGroupManager* existingGroupManager() const { return groupManager_.get(); }

  // Introduces an initiator to one of our peers: its hello for the peer
  // that `discriminator` names goes, as a forwarded hello with the
  // initiator's address, to that peer, which answers the initiator itself
  // (what a server does for two of its clients). False when no open session
  // has that peer.
  bool introduce(std::span<const uint8_t> discriminator, std::span<const uint8_t> tag, const RtmfpSocketAddress& from);

  RtmfpCryptoAdapter& crypto() { return crypto_; }
  RtmfpHostInterface& host() { return host_; }
  RtmfpFlowHandler& defaultHandler() { return defaultHandler_; }
  RtmfpMetadataCodec& codec() { return *codec_; }
  uint64_t now() { return host_.now(); }
  uint64_t secondsTick() { return (host_.now() - startTime_) / 1000; }
  size_t sessionCount() const;
  std::vector<std::shared_ptr<RtmfpSession>> sessions() const;
  // Answers to unverified sources that the limiter held back.
  uint64_t answersRefused() const { return limiter_.refused(); }
  // Datagrams that failed their check (wrong key, HMAC or checksum, or a
  // replayed sequence number).
  uint64_t packetsRefused() const { return packetsRefused_; }

  // Library side: the tables, the startup queue, alarms and work.
  std::shared_ptr<RtmfpAlarm> addAlarm(uint64_t delay, uint64_t period, RtmfpAlarm::Callback callback);
  void postWork(std::function<void()> work);
  std::shared_ptr<RtmfpSession> newSession();
  void removeSession(uint32_t id);
  std::shared_ptr<RtmfpSession> sessionById(uint32_t id) const;
  RtmfpBytes newTag(const std::shared_ptr<RtmfpSession>& session);
  void dropTag(const RtmfpBytes& tag, const RtmfpSession* session);
  void setOpening(const RtmfpBytes& discriminator, const std::shared_ptr<RtmfpSession>& session);
  std::shared_ptr<RtmfpSession> openingSession(const RtmfpBytes& discriminator) const;
  void dropOpening(const RtmfpBytes& discriminator, const RtmfpSession* session);
  void registerAddress(const RtmfpSocketAddress& address, const std::shared_ptr<RtmfpSession>& session);
  void dropAddress(const RtmfpSocketAddress& address, const RtmfpSession* session);
  std::shared_ptr<RtmfpSession> sessionAtAddress(const RtmfpSocketAddress& address) const;
  void addPeer(const RtmfpBytes& discriminator, const std::shared_ptr<RtmfpSession>& session);
  void dropPeer(const RtmfpBytes& discriminator, const RtmfpSession* session);
  std::shared_ptr<RtmfpSession> sessionWithPeer(const RtmfpBytes& discriminator) const;
  // An initiator session in the handshake that targets the address.
  std::shared_ptr<RtmfpSession> findOpeningSession(const RtmfpSocketAddress& address) const;
  // Queues one chunk for a packet of its own: a handshake chunk (startup
  // bit, default key) or a session-control chunk of `owner`. A negative
  // interface id queues a copy on every interface.
  void writeChunk(uint8_t type, const RtmfpBytes& payload, const std::shared_ptr<RtmfpSession>& owner,
                  uint32_t receiverSessionId, int interfaceId, const RtmfpSocketAddress& destination, PacketStage stage);
  bool requestSend(uint32_t sessionId, int priority, int interfaceId);
  std::vector<int> interfaceIds() const;
  RtmfpPacketWriter& writer() { return writer_; }
  void sendPacket(RtmfpSession* owner, uint32_t receiverSessionId, const RtmfpSocketAddress& to, uint32_t interfaceValue);
  uint32_t interfaceValue(int interfaceId) const;
  const RtmfpBytes& cookieSecret() const { return cookieSecret_; }
  RtmfpBytes& reassembly() { return reassembly_; }
  void offerSession(const std::shared_ptr<RtmfpSession>& session, const std::shared_ptr<RtmfpSession>& other);
  void addPendingFlow(const std::shared_ptr<RtmfpSendFlow>& flow) { pendingFlows_.insert(flow); }
  void dropPendingFlow(const std::shared_ptr<RtmfpSendFlow>& flow) { pendingFlows_.erase(flow); }
  void sessionEndedForPending(RtmfpSession& session);
  void checkShutdown();

  // Time-critical counts (sessions that sent, received such data within
  // 800 ms).
  uint64_t sendingTimeCritical = 0;
  uint64_t receivingTimeCritical = 0;
  uint64_t lastSendTime = 0;

  // Session defaults.
  uint32_t unresponsiveTimeout_ = 120000, idleTimeout_ = 300000, closingGiveUp_ = 90000, keepaliveInterval_ = 3600000;

 private:
  RtmfpInstance(RtmfpHostInterface& host, RtmfpFlowHandler& defaultHandler, RtmfpCryptoAdapter& crypto,
                RtmfpMetadataCodec* codec);
  bool init();

  struct QueuedChunk {
    std::shared_ptr<RtmfpSession> owner;
    bool hasOwner = false;
    uint32_t receiverSessionId = 0;
    int interfaceId = 0;
    uint8_t type = 0;
    PacketStage stage = PacketStage::Session;
    RtmfpSocketAddress destination;
    RtmfpBytes payload;
  };
  struct Interface {
    uint32_t value = 0;
    std::array<std::deque<uint32_t>, 8> queues;
    std::array<std::set<uint32_t>, 8> members;
  };

  int onSendPass(Interface& interface, int interfaceId);
  int sendStartupChunk(int interfaceId, uint32_t interfaceValue);
  void onStartupPacket(std::span<const uint8_t> chunks, const RtmfpSocketAddress& source, int interfaceId);
  void onAlarmsChanged();
  void idlePing();

 public:
  // The handshake (RtmfpHandshake.cpp).
  bool onIHello(std::span<const uint8_t> discriminator, std::span<const uint8_t> tag, const RtmfpSocketAddress& source,
                int interfaceId, bool forwarded);
  bool onRHello(std::span<const uint8_t> payload, const RtmfpSocketAddress& source, int interfaceId);
  bool onRedirect(std::span<const uint8_t> payload, const RtmfpSocketAddress& source);
  bool onIIKeying(std::span<const uint8_t> payload, const RtmfpSocketAddress& source, int interfaceId);
  bool onRIKeying(const std::shared_ptr<RtmfpSession>& session, std::span<const uint8_t> payload);
  bool onCookieChange(const std::shared_ptr<RtmfpSession>& session, std::span<const uint8_t> payload);
  RtmfpBytes makeCookie(const RtmfpSocketAddress& address, int offset);
  bool isOwnStaleCookie(std::span<const uint8_t> cookie) const;

 private:
  struct ResponderTask;
  void responderVerify(const std::shared_ptr<ResponderTask>& task);
  void responderCreate(const std::shared_ptr<ResponderTask>& task);
  void initiatorKeying(const std::shared_ptr<RtmfpSession>& session, const RtmfpSocketAddress& source, int interfaceId,
                       RtmfpBytes cookie, RtmfpCertificate certificate);
  void startKeyingAlarm(const std::shared_ptr<RtmfpSession>& session);
  RtmfpBytes buildIIKeying(const RtmfpSession& session, std::span<const uint8_t> cookie);
  bool isRepeatOf(const RtmfpSession& session, uint32_t farId, std::span<const uint8_t> component,
                  const RtmfpCertificate& certificate) const;
  void resendRIKeying(const std::shared_ptr<RtmfpSession>& session);

  RtmfpHostInterface& host_;
  RtmfpFlowHandler& defaultHandler_;
  RtmfpCryptoAdapter& crypto_;
  RtmfpMetadataCodec ownCodec_;
  RtmfpMetadataCodec* codec_;
  RtmfpAlarmList alarms_;
  std::vector<Interface> interfaces_;
  std::vector<std::shared_ptr<RtmfpSession>> sessions_;  // index = session id; 0 unused
  std::map<RtmfpBytes, std::weak_ptr<RtmfpSession>> tags_;
  std::map<RtmfpBytes, std::weak_ptr<RtmfpSession>> opening_;
  std::map<RtmfpSocketAddress, std::weak_ptr<RtmfpSession>> addresses_;
  std::map<RtmfpBytes, std::vector<std::weak_ptr<RtmfpSession>>> peers_;
  std::set<std::shared_ptr<RtmfpSendFlow>> pendingFlows_;
  std::deque<std::function<void()>> work_;
  std::deque<QueuedChunk> startupQueue_;
  RtmfpBytes cookieSecret_, nonce_;
  uint64_t startTime_ = 0;
  RtmfpPacketWriter writer_;
  RtmfpBytes reassembly_;
  RtmfpBytes datagram_;
  // The decrypted packet being handled: kept from packet to packet so that
  // a packet allocates nothing (a packet handled inside another's handling
  // takes a buffer of its own).
  RtmfpBytes plain_;
  bool plainInUse_ = false;
  RtmfpAnswerLimiter limiter_;
  std::shared_ptr<RtmfpAlarm> idlePingAlarm_;
  bool alarmsEnabled_ = false;
  uint64_t wakeDeadline_ = 0;
  bool closing_ = false, shutdownNotified_ = false;
  std::unique_ptr<RtmfpGroupManager> groupManager_;
  uint64_t packetsRefused_ = 0;
};

}  // namespace tuvo
