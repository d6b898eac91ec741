#pragma once

// A client of a TURN relay (RFC 5766 over STUN, RFC 5389; the address
// family attribute of RFC 6156) over UDP: it obtains a relayed transport
// address, keeps it refreshed, sends to peers through Send indications and
// hands on what arrives in Data indications. Answers count only when they
// come from the server and carry the id of a request of ours. A server that
// asks for long-term credentials (401 with a realm and a nonce) gets them
// when they were given. Peers are given permissions as they are sent to.
// Everything runs on the instance's network thread, on its alarms.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "player/net/rtmfp/RtmfpAlarms.h"
#include "player/net/rtmfp/RtmfpSocketAddress.h"
#include "player/net/rtmfp/RtmfpVlu.h"

namespace tuvo {

class RtmfpInstance;

class TurnClient {
 public:
  struct Callbacks {
    std::function<void()> onAllocated;
    std::function<void()> onAllocationFailed;
    // A datagram from a peer (relayed), or one that is not a STUN message.
    std::function<void(std::span<const uint8_t>, const RtmfpSocketAddress& from)> onRelayedData;
    std::function<void(std::span<const uint8_t>, const RtmfpSocketAddress& server)> sendToServer;
  };
  static constexpr uint64_t kRequestPeriod = 5000;
  static constexpr uint64_t kAnswerTimeout = 39000;

  TurnClient(RtmfpInstance& instance, Callbacks callbacks);
  ~TurnClient();

  // At most 1024 bytes; a longer text is refused and none is kept.
  bool setSoftware(std::optional<std::string> text);
  void setCredentials(std::string username, std::string password);
  // Releases any allocation and asks `server` for a new one (an IPv6 relay
  // when `ipv6Relay`).
  bool start(const RtmfpSocketAddress& server, bool ipv6Relay = false);
  void input(std::span<const uint8_t> datagram, const RtmfpSocketAddress& from);
  // Only while allocated, at most 0xfffc bytes.
  bool sendToPeer(std::span<const uint8_t> data, const RtmfpSocketAddress& peer);
  void close();

  bool allocated() const { return allocated_; }
  const std::optional<RtmfpSocketAddress>& relayedAddress() const { return relayed_; }
  // When the next request goes (for tests).
  uint64_t nextRequestAt() const;
  // ms until the next refresh for a lifetime in seconds.
  static uint64_t refreshInterval(uint64_t lifetimeSeconds);

 private:
  enum : uint16_t {
    kAllocate = 0x0003,
    kRefresh = 0x0004,
    kCreatePermission = 0x0008,
    kSend = 0x0016,
    kData = 0x0017,
    kSuccess = 0x0100,
    kError = 0x0110,
  };
  struct Request {
    uint16_t type;
    RtmfpSocketAddress peer;  // CreatePermission
  };

  // Signed carries the long-term credentials and the integrity attribute
  // (once the server named its realm); Unsigned carries neither.
  enum class Signing : uint8_t { Unsigned, Signed };
  RtmfpBytes message(uint16_t type, const RtmfpBytes& attributes, Signing signing);
  void sendRequest(uint16_t type, const RtmfpBytes& attributes, const RtmfpSocketAddress* peer = nullptr);
  void requestDue();
  // Tell asks the server to drop the allocation (a zero lifetime);
  // Silent only forgets it here.
  enum class ReleaseNotice : uint8_t { Silent, Tell };
  void release(ReleaseNotice notice);
  void permit(const RtmfpSocketAddress& peer);
  void onTimeout();
  RtmfpBytes xorAddress(const RtmfpSocketAddress& address, const uint8_t* transaction) const;
  std::optional<RtmfpSocketAddress> readXorAddress(std::span<const uint8_t> value, const uint8_t* header) const;
  RtmfpBytes allocateAttributes() const;

  RtmfpInstance& instance_;
  Callbacks callbacks_;
  RtmfpSocketAddress server_;
  bool ipv6Relay_ = false;
  std::optional<RtmfpSocketAddress> relayed_;
  std::shared_ptr<RtmfpAlarm> refreshAlarm_, timeoutAlarm_, permissionAlarm_;
  uint64_t counter_ = 0;
  std::optional<std::string> software_;
  std::string username_, password_, realm_, nonce_;
  bool closed_ = false, allocated_ = false;
  // Requests sent and not answered, by transaction id.
  std::map<RtmfpBytes, Request> outstanding_;
  std::map<RtmfpBytes, RtmfpBytes> pendingAttributes_;
  // Peer addresses (port ignored) that have a permission.
  std::map<RtmfpBytes, RtmfpSocketAddress> permitted_;
};

}  // namespace tuvo
