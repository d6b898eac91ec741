// Endpoints of the RTMFP library on real UDP sockets bound to 127.0.0.1,
// driven on one virtual clock: each step runs posted work, due alarms and
// send opportunities, then reads every datagram sent (the count is known,
// so reading never guesses at timing). A send hook can drop, duplicate or
// hold back (reorder) any datagram.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpCryptoAdapter.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpPacket.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"

namespace tuvo::rtmfptest {

// Simulates a small RTMFP network in one thread: real sockets carry the bytes, while a shared
// millisecond clock decides when alarms fall due. An instance asks its endpoint to send, the
// endpoint passes the datagram to the net, and the net asks the hook for its fate before writing
// it to the socket. A count of datagrams written per destination then tells the receive pass how
// many to read and hand back to the instance there. Endpoints register themselves with the net and
// point back to it, so the net must outlive them.
class LoopbackNet;

// Every endpoint's certificate names this host, so a flow by address can
// ask for "whoever answers there" with a required-hostname discriminator.
inline constexpr const char* kLoopbackHostname = "peer.test";

// Drop loses the datagram, Duplicate writes it twice in a row, and Hold keeps a copy until a later
// datagram has been written or the net falls idle.
enum class Fate { Deliver, Drop, Duplicate, Hold };

class LoopbackEndpoint : public RtmfpHostInterface, public RtmfpFlowHandler {
 public:
  LoopbackEndpoint(LoopbackNet& net, const RtmfpIdentityOptions& options = {});
  // On a socket made elsewhere (another network namespace), already bound.
  LoopbackEndpoint(LoopbackNet& net, int socket, const RtmfpIdentityOptions& options = {});
  ~LoopbackEndpoint() override;

  uint64_t now() override;
  // Sets a flag and sends nothing here; the net's next send pass calls the instance back, so
  // sending does not start inside the library's own call.
  void wantsToSend(uint32_t) override { wantsSend = true; }
  void sendDatagram(std::span<const uint8_t> datagram, const RtmfpSocketAddress& to, uint32_t) override;
  void shutdownComplete() override { shutDown = true; }

  // A rejected flow is left without accept(). An accepted one is also kept in `flows`, which
  // shares ownership, so tests can still inspect it later.
  void onIncomingFlow(RtmfpRecvFlow& flow) override {
    if (rejectFlows) return;
    flow.accept(receiveBuffer, mode);
    flows.push_back(flow.shared_from_this());
  }
  // `messages` and `messageFlows` grow together: entry i of one belongs to entry i of the other.
  // The message is copied because the span is borrowed; the hook runs last and so sees the lists
  // already updated.
  void onFlowData(RtmfpRecvFlow& flow, std::span<const uint8_t> message, uint64_t, uint32_t fragments) override {
    messages.emplace_back(message.begin(), message.end());
    messageFlows.push_back(&flow);
    lastFragments = fragments;
    if (onMessageHook) onMessageHook(flow, message);
  }
  void onRecvFlowClosed(RtmfpRecvFlow&, bool aborted) override { (aborted ? recvAborted : recvFinished)++; }
  void onSendFlowClosed(RtmfpSendFlow&, uint64_t code) override { sendClosedCodes.push_back(code); }
  bool onSendFlowWritable(RtmfpSendFlow& flow) override { return writableHook ? writableHook(flow) : false; }
  // An introducer forwards hellos for its peers to them.
  void onUnmatchedHello(std::span<const uint8_t> discriminator, std::span<const uint8_t> tag,
                        const RtmfpSocketAddress& from, int) override {
    if (introduces) instance->introduce(discriminator, tag, from);
  }

  // The flow to `other` (by its address; with its peer id when `pinned`).
  std::shared_ptr<RtmfpSendFlow> openTo(const LoopbackEndpoint& other, bool pinned = false,
                                        const std::string& metadata = "test flow", int priority = 0);
  RtmfpBytes peerIdDiscriminator() const { return crypto->ownPeerIdDiscriminator(); }
  // Null when there is no session and also when there are several, so a test that expects exactly
  // one notices both cases.
  std::shared_ptr<RtmfpSession> onlySession() const {
    auto all = instance->sessions();
    return all.size() == 1 ? all[0] : nullptr;
  }

  LoopbackNet& net;
  int fd = -1;
  RtmfpSocketAddress address;
  std::unique_ptr<RtmfpCryptoAdapter> crypto;
  std::unique_ptr<RtmfpInstance> instance;
  int interfaceId = 0;
  // Added to the shared clock in now(), to give this endpoint a clock that differs from the
  // others: with the net at 10000000, an offset of -500 reads 9999500.
  int64_t clockOffset = 0;
  bool wantsSend = false;
  bool shutDown = false;
  bool rejectFlows = false;
  bool introduces = false;
  uint32_t receiveBuffer = RtmfpRecvFlow::kDefaultBuffer;
  RtmfpDeliveryMode mode = RtmfpDeliveryMode::Ordered;
  std::vector<std::shared_ptr<RtmfpRecvFlow>> flows;
  std::vector<RtmfpBytes> messages;
  // Plain pointers that own nothing; they stay valid while `flows` or someone else holds the flow.
  std::vector<RtmfpRecvFlow*> messageFlows;
  uint32_t lastFragments = 0;
  int recvFinished = 0, recvAborted = 0;
  std::vector<uint64_t> sendClosedCodes;
  std::function<bool(RtmfpSendFlow&)> writableHook;
  std::function<void(RtmfpRecvFlow&, std::span<const uint8_t>)> onMessageHook;
  size_t datagramsSent = 0, datagramsReceived = 0;
  std::vector<RtmfpBytes> received;  // every datagram read, when recording
  bool record = false;
};

// What the hook sees of one datagram. `bytes` is a view of the sender's buffer, so a hook that
// wants the content later must copy it.
struct Datagram {
  const LoopbackEndpoint* from;
  RtmfpSocketAddress to;
  std::span<const uint8_t> bytes;
};

class LoopbackNet {
 public:
  uint64_t clock = 10000000;
  std::vector<LoopbackEndpoint*> endpoints;
  std::function<Fate(const Datagram&)> hook;
  size_t dropped = 0, duplicated = 0, held = 0, lostInKernel = 0;
  // Most datagrams one endpoint reads per step; a larger value delivers longer bursts before the
  // other endpoints get a turn.
  size_t receiveBatch = 2;
  // The metadata codec of endpoints made from now on (null: the library's
  // default, which takes every flow with metadata).
  RtmfpMetadataCodec* codec = nullptr;

  // Counts the datagram as sent before its fate is known, so dropped and held ones count too, and
  // step() sees them as progress.
  void transmit(LoopbackEndpoint& from, std::span<const uint8_t> bytes, const RtmfpSocketAddress& to) {
    ++from.datagramsSent;
    Fate fate = hook ? hook(Datagram{&from, to, bytes}) : Fate::Deliver;
    if (fate == Fate::Drop) {
      ++dropped;
      return;
    }
    if (fate == Fate::Hold) {
      ++held;
      holds_.push_back({&from, to, RtmfpBytes(bytes.begin(), bytes.end())});
      return;
    }
    // The new datagram is written before the held ones: if A is held and B delivered, the socket
    // gets B, then A. Several held in a row keep their own order. A drop returns earlier and
    // releases nothing.
    put(from, bytes, to);
    if (fate == Fate::Duplicate) {
      ++duplicated;
      put(from, bytes, to);
    }
    // A held datagram goes after the next one: reordered.
    flushHolds();
  }

  // One pass over every endpoint; false when nothing happened.
  bool step() {
    bool progress = false;
    for (auto* e : endpoints)
      while (e->instance && e->instance->runWork()) progress = true;
    // Looks again after the first pass, since work run for one endpoint can leave work on another
    // that had already been drained.
    for (auto* e : endpoints)
      if (e->instance && e->instance->hasWork()) {
        e->instance->runWork();
        progress = true;
      }
    // A wait of 0 from enableAlarms() means an alarm is due now; runUntil() uses the same value as
    // the time to move the clock.
    for (auto* e : endpoints)
      if (e->instance && e->instance->enableAlarms() == 0 && e->instance->runAlarms() > 0) progress = true;
    for (auto* e : endpoints) {
      int rounds = 0;
      while (e->instance && e->wantsSend && rounds++ < 100000) {
        // Cleared before the instance is called, so a request raised while it sends survives and
        // brings another round. `rounds` is shared by both loops and bounds an instance that keeps
        // asking. Progress needs a datagram sent, not just a request, or an idle net would look
        // busy.
        e->wantsSend = false;
        size_t before = e->datagramsSent;
        while (e->instance->onInterfaceWritable(e->interfaceId) && rounds++ < 100000) {
        }
        if (e->datagramsSent != before) progress = true;
      }
    }
    // With nothing else to send, no later datagram would release the held ones, so they go now;
    // otherwise the last datagram of an exchange would stay stuck.
    if (!progress && !holds_.empty()) flushHolds(), progress = true;
    for (auto* e : endpoints)
      if (receive(*e)) progress = true;
    return progress;
  }

  // Steps, moving the clock to the next alarm whenever nothing happens,
  // until `done` holds or `limitMs` of virtual time have passed.
  bool runUntil(const std::function<bool()>& done, uint64_t limitMs = 300000) {
    // The clock stands still while steps make progress and jumps when one does not: at 10000000
    // with the nearest alarm 40 ms away it becomes 10000040. A jump is at least 1 ms, so time
    // cannot stall, and at most 5000 ms, so the clock can pass the limit by up to that much.
    // `done` is asked once more at the end, and the step count bounds a net that never falls idle.
    uint64_t end = clock + limitMs;
    for (int steps = 0; steps < 2000000; ++steps) {
      if (done()) return true;
      if (step()) continue;
      uint64_t wait = 5000;
      for (auto* e : endpoints)
        if (e->instance) wait = std::min(wait, e->instance->enableAlarms());
      clock += std::max<uint64_t>(wait, 1);
      if (clock > end) return done();
    }
    return done();
  }

  // Runs the net for at least `ms` of virtual time, alarms and traffic included. The extra
  // millisecond in the limit lets the clock reach the target exactly before the limit ends the
  // run.
  void advance(uint64_t ms) {
    uint64_t end = clock + ms;
    runUntil([&] { return clock >= end; }, ms + 1);
  }

 private:
  // Owns its bytes, because the sender's buffer is gone by the time they are written. `from` is a
  // plain pointer, so the sender must still exist when the hold is released.
  struct Held {
    LoopbackEndpoint* from;
    RtmfpSocketAddress to;
    RtmfpBytes bytes;
  };

  // Only a datagram the kernel took whole is counted; counting a failed send would make receive()
  // wait for something that cannot come.
  void put(LoopbackEndpoint& from, std::span<const uint8_t> bytes, const RtmfpSocketAddress& to) {
    sockaddr_storage address;
    socklen_t length = to.toSockaddr(address);
    if (sendto(from.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), length) ==
        ssize_t(bytes.size()))
      ++expected_[to];
  }

  // Writes through put(), not transmit(), so a released datagram does not meet the hook again and
  // cannot be held twice.
  void flushHolds() {
    auto holds = std::move(holds_);
    holds_.clear();
    for (auto& h : holds) put(*h.from, h.bytes, h.to);
  }

  bool receive(LoopbackEndpoint& e) {
    bool any = false;
    // A reference into a std::map, which stays valid when onPacket() below triggers sends that add
    // new destinations.
    size_t& pending = expected_[e.address];
    uint8_t buffer[9000];
    // A few datagrams a step, so answers interleave with the traffic as on
    // a real link (acknowledgements every second packet).
    for (size_t taken = 0; pending > 0 && taken < receiveBatch; ++taken) {
      pollfd p{e.fd, POLLIN, 0};
      // This wait is in real time, up to two seconds. If a counted datagram does not show up, the
      // whole remainder is written off as lost, so later steps do not wait for it again.
      if (poll(&p, 1, 2000) <= 0) {
        lostInKernel += pending;
        pending = 0;
        break;
      }
      sockaddr_storage from;
      socklen_t length = sizeof from;
      ssize_t n = recvfrom(e.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 0) break;
      --pending;
      ++e.datagramsReceived;
      any = true;
      if (e.record) e.received.emplace_back(buffer, buffer + n);
      if (e.instance)
        e.instance->onPacket({buffer, size_t(n)}, RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&from), length),
                             e.interfaceId);
    }
    return any;
  }

  // Datagrams written to each destination address and not yet read there; put() raises the count
  // and receive() lowers it.
  std::map<RtmfpSocketAddress, size_t> expected_;
  std::vector<Held> holds_;
};

// The port stays 0, so the kernel picks a free one; the endpoint's constructor reads it back with
// getsockname().
inline int loopbackSocket() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  return fd;
}

inline LoopbackEndpoint::LoopbackEndpoint(LoopbackNet& network, const RtmfpIdentityOptions& options)
    : LoopbackEndpoint(network, loopbackSocket(), options) {}

// Takes over the socket, which the destructor closes. The large receive buffer lets bursts wait in
// the kernel between the small read batches. The net's codec is read here, so it must be set
// before the endpoint is made.
inline LoopbackEndpoint::LoopbackEndpoint(LoopbackNet& network, int socket, const RtmfpIdentityOptions& options)
    : net(network), fd(socket) {
  int size = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  address = RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&local), length);
  RtmfpIdentityOptions identity = options;
  if (!identity.hostname) identity.hostname = kLoopbackHostname;
  crypto = RtmfpCryptoAdapter::create(identity);
  instance = RtmfpInstance::create(*this, *this, *crypto, net.codec);
  interfaceId = instance->addInterface(1);
  net.endpoints.push_back(this);
}

// The flows and the instance go first, while the socket is open and the crypto adapter they were
// built on still exists.
inline LoopbackEndpoint::~LoopbackEndpoint() {
  flows.clear();
  instance.reset();
  close(fd);
  std::erase(net.endpoints, this);
}

inline uint64_t LoopbackEndpoint::now() { return uint64_t(int64_t(net.clock) + clockOffset); }

inline void LoopbackEndpoint::sendDatagram(std::span<const uint8_t> datagram, const RtmfpSocketAddress& to, uint32_t) {
  net.transmit(*this, datagram, to);
}

// Unpinned, the request accepts whoever at that address has the shared test hostname, so it fits
// endpoints that kept the default name; pinned, it names the one peer id.
inline std::shared_ptr<RtmfpSendFlow> LoopbackEndpoint::openTo(const LoopbackEndpoint& other, bool pinned,
                                                               const std::string& metadata, int priority) {
  RtmfpFlowRequest request;
  request.addresses = {other.address};
  if (pinned) {
    request.discriminator = other.peerIdDiscriminator();
  } else {
    RtmfpEndpointDiscriminator anyone;
    anyone.requiredHostname = kLoopbackHostname;
    request.discriminator = anyone.encode();
  }
  request.metadata.assign(metadata.begin(), metadata.end());
  request.priority = priority;
  request.sendBufferLimit = 1 << 24;
  return instance->openFlow(request);
}

// The chunk types of a startup-mode datagram, read with the startup key
// (empty for a session packet).
inline std::vector<uint8_t> startupChunkTypes(std::span<const uint8_t> datagram,
                                              const RtmfpIdentityOptions& options = {}) {
  auto key = RtmfpSessionCrypto::withFixedKey(options.startupKey.data());
  RtmfpBytes plain;
  std::vector<uint8_t> types;
  // The first four bytes, the session id, lie outside the encrypted part. The size test must come
  // first, as subspan(4) on a shorter span is undefined. A packet under another key ends here with
  // an empty list.
  if (datagram.size() < 4 || !key->decrypt(datagram.subspan(4), plain)) return types;
  RtmfpPacketHeader header;
  if (!header.parse(plain) || header.mode() != kPacketModeStartup) return types;
  RtmfpChunkReader reader(std::span<const uint8_t>(plain).subspan(header.chunks));
  uint8_t type;
  std::span<const uint8_t> payload;
  while (reader.next(type, payload)) types.push_back(type);
  return types;
}

inline RtmfpBytes bytesOfText(const std::string& text) { return RtmfpBytes(text.begin(), text.end()); }

}  // namespace tuvo::rtmfptest
