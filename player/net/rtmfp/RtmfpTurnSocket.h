#pragma once

// The host's side of a TURN relay: the UDP socket towards the relay server,
// the server's resolved addresses, and the TurnClient that talks to it.
// Datagrams for peers leave as Send indications; what peers send to the
// relayed address comes back as Data indications and enters the instance on
// the relay's own interface. When an allocation times out before the
// connection is up, or after one had been granted, the next resolved
// address is tried (after the last comes the first) on a fresh socket of
// that address's family. Network thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpSocketAddress.h"
#include "player/net/rtmfp/RtmfpTurnClient.h"

namespace tuvo {

class RtmfpInstance;

struct TurnSocketOptions {
  // Long-term credentials, for servers that ask for them (empty: none).
  std::string username, password;
  // The SOFTWARE text of Allocate requests (at most 1024 bytes).
  std::optional<std::string> software;
};

class TurnSocket {
 public:
  static constexpr uint16_t kDefaultPort = 3478;

  // `onRelayedData` receives datagrams from peers (and plain datagrams that
  // reached the socket); `onAllocated` a granted relay. `connected` tells
  // whether the connection is up, which decides whether a failed first
  // allocation moves on to the next server address.
  struct Events {
    std::function<void(std::span<const uint8_t>, const RtmfpSocketAddress&)> onRelayedData;
    std::function<void()> onAllocated;
    std::function<bool()> connected;
  };

  // "host" or "host:port" ("[v6]:port" for an IPv6 literal) resolved for
  // UDP; empty when the name does not resolve.
  static std::vector<RtmfpSocketAddress> resolve(const std::string& server);

  // Opens the socket for the first address and starts the allocation.
  // Null when there is no address or the socket cannot be opened.
  static std::unique_ptr<TurnSocket> open(RtmfpInstance& instance, std::vector<RtmfpSocketAddress> servers,
                                          const TurnSocketOptions& options, Events events);
  ~TurnSocket();

  // -1 while no socket is open.
  int fd() const { return fd_; }
  // Reads what is waiting on the socket (at most `batch` datagrams).
  void readDatagrams(int batch);
  // A datagram for a peer, through the relay; false before an allocation.
  bool sendToPeer(std::span<const uint8_t> datagram, const RtmfpSocketAddress& peer);
  // Releases the relay (a Refresh with lifetime 0) and stops for good.
  void close();
  // Releases the relay and asks the current server again (network change).
  void restart();

  bool turnAllocated() const { return client_ && client_->allocated(); }
  std::optional<RtmfpSocketAddress> relayedAddress() const;
  const RtmfpSocketAddress& serverAddress() const { return servers_[current_]; }

 private:
  TurnSocket(RtmfpInstance& instance, std::vector<RtmfpSocketAddress> servers, Events events);
  bool openSocket();
  void onAllocationFailed();
  void sendToServer(std::span<const uint8_t> datagram, const RtmfpSocketAddress& server);

  std::vector<RtmfpSocketAddress> servers_;
  size_t current_ = 0;
  Events events_;
  std::unique_ptr<TurnClient> client_;
  int fd_ = -1;
  bool everAllocated_ = false;
};

}  // namespace tuvo
