#pragma once

// A host that runs one RTMFP instance on a thread of its own: IPv4 and IPv6
// UDP sockets, a poll loop that serves one ready socket or queue a pass and
// then the instance's alarms, work and send opportunities, and two ways onto
// that thread for everyone else: a posted function and a synchronous call.
// A pass reads its datagrams in one batch and sends what it made in another
// (RtmfpDatagramBatch.h), so the acknowledgements of what a batch brought
// leave together after it.
// Every library object is touched on the network thread only; flow events
// reach the handler there. Incoming flows are judged by the NetConnection's
// metadata codec (RtmfpStreamMetadata.h). With a TURN server named, a third
// interface sends through a relay (RtmfpTurnSocket.h): the instance's
// handshakes go out on every interface, so a peer that cannot be reached
// directly is reached from the relayed address.

#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/net/rtmfp/RtmfpCryptoAdapter.h"
#include "player/net/rtmfp/RtmfpDatagramBatch.h"
#include "player/net/rtmfp/RtmfpHost.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"
#include "player/net/rtmfp/RtmfpTurnSocket.h"

namespace tuvo {

struct RtmfpNetworkHostOptions {
  RtmfpIdentityOptions identity;
  // The local port of both sockets (0: any free port).
  uint16_t port = 0;
  bool ipv6 = true;
  // The name of the network thread.
  std::string threadName = "NetConnection";
  // A TURN relay server, "host" or "host:port" (port 3478 by default);
  // empty: no relay. A name that does not resolve leaves the connection
  // without one.
  std::string turnServer;
  TurnSocketOptions turn{{}, {}, std::string("Korvani Zarvel Player; ")};
  // On the network thread, 5 s after a relay was granted (the open
  // sessions are probed at once): the time to tell the server of the
  // relayed address.
  std::function<void()> onPeerInfoDue;
};

class RtmfpNetworkHost final : public RtmfpHostInterface, public RtmfpMulticastHost {
 public:
  using Options = RtmfpNetworkHostOptions;
  enum class State { New, Open, Closing, Closed };
  using Work = std::function<void(RtmfpInstance&)>;

  // Null when a socket, the identity or the thread cannot be made.
  static std::unique_ptr<RtmfpNetworkHost> start(RtmfpFlowHandler& handler, const Options& options);
  static std::unique_ptr<RtmfpNetworkHost> start(RtmfpFlowHandler& handler) { return start(handler, Options()); }
  ~RtmfpNetworkHost() override;

  // Runs `work` on the network thread, later, in posting order. Dropped
  // once the host has stopped.
  void postCallback(Work work);
  // Runs `work` on the network thread and returns after it ran (at once
  // when called on that thread). False when the host has stopped.
  bool runOnNetworkThread(const Work& work);
  // Closes every session in order, waits up to `graceMs` for the peers'
  // acknowledgements, then ends the thread. Idempotent.
  void stop(uint64_t graceMs = 2000);

  State state() const;
  // 127.0.0.1 and ::1 with the sockets' ports, for peers on this machine.
  RtmfpSocketAddress loopbackAddressV4() const;
  RtmfpSocketAddress loopbackAddressV6() const;
  std::string nearId() const { return nearId_; }
  // The relay's address while one is granted (synchronous call).
  std::optional<RtmfpSocketAddress> relayedAddress();
  bool turnAllocated() const { return turnAllocated_; }
  // The connection is up: from now on a relay server that never granted an
  // allocation is given up instead of the next one tried.
  void markConnected() { connected_ = true; }
  // The server saw our address change: every open session is probed again
  // (synchronous call).
  void onAddressChange();
  // The device's network changed: the relay is asked for again and, unless
  // one is pending, the peer info falls due 5 s after the sessions were
  // probed.
  void onNetworkChange();
  RtmfpBytes peerIdDiscriminator() const { return discriminator_; }
  bool onNetworkThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  // RtmfpHostInterface (network thread).
  uint64_t now() override;
  void wantsToSend(uint32_t interfaceValue) override;
  void sendDatagram(std::span<const uint8_t> datagram, const RtmfpSocketAddress& to, uint32_t interfaceValue) override;
  void shutdownComplete() override { shutdownDone_ = true; }

  // RtmfpMulticastHost (network thread). Ids start at 4, clear of the
  // interface kinds.
  int openMulticastSocket(const RtmfpSocketAddress& group, const std::optional<RtmfpSocketAddress>& source,
                          Receiver receiver) override;
  void closeMulticastSocket(int id) override;
  void sendMulticast(std::span<const uint8_t> datagram, const RtmfpSocketAddress& group) override;

 private:
  enum : uint32_t { kInterfaceV4 = 1, kInterfaceV6 = 2, kInterfaceTurn = 3 };
  RtmfpNetworkHost() = default;
  bool open(RtmfpFlowHandler& handler, const Options& options);
  void run();
  void readDatagrams(int fd, int interfaceId);
  void readMulticast(int id);
  void serviceSends();
  // Sends what the pass queued; a socket that could take no more waits for
  // room.
  void flushSends();
  bool runPosted();
  void wake();
  void openTurn(const Options& options);
  // Probes the open sessions now and reports the peer info due 5 s later.
  void delayPeerInfo();

  int v4_ = -1, v6_ = -1, wakeFd_ = -1;
  int interfaceV4_ = -1, interfaceV6_ = -1, interfaceTurn_ = -1;
  bool wantsV4_ = false, wantsV6_ = false, blockedV4_ = false, blockedV6_ = false, wantsTurn_ = false;
  uint16_t portV4_ = 0, portV6_ = 0;
  std::unique_ptr<RtmfpCryptoAdapter> crypto_;
  RtmfpStreamMetadataCodec codec_;
  std::unique_ptr<RtmfpInstance> instance_;
  std::string nearId_;
  RtmfpBytes discriminator_;
  std::thread thread_;
  std::unique_ptr<TurnSocket> turnSocket_;
  RtmfpSendBatch sendBatch_;
  RtmfpReceiveBatch receiveBatch_;
  std::atomic<bool> turnAllocated_{false}, connected_{false};
  std::shared_ptr<RtmfpAlarm> peerInfoAlarm_;
  bool peerInfoPosted_ = false;
  std::function<void()> onPeerInfoDue_;
  struct MulticastSocketRecord {
    int id;
    int fd;
    Receiver receiver;
  };
  std::vector<MulticastSocketRecord> multicastSockets_;
  int nextMulticastSocketId_ = 4;
  // What each pass of the loop polls, and the multicast sockets' ids in
  // the same order: kept from pass to pass, so that a pass allocates
  // nothing.
  std::vector<pollfd> pollFds_;
  std::vector<int> pollMulticastIds_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Work> posted_;
  State state_ = State::New;
  bool stopRequested_ = false;
  uint64_t stopDeadline_ = 0;
  bool shutdownDone_ = false;
  bool closeStarted_ = false;
};

}  // namespace tuvo
