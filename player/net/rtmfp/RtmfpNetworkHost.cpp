/*
 * Drives an RTMFP instance from one thread that owns the sockets. start opens the sockets, the
 * wake descriptor, the cryptography and the instance, and launches the thread last. Other threads
 * reach the instance through a queue guarded by lock_ and an eventfd that interrupts poll. Each
 * pass of the loop serves one ready descriptor, then runs alarms and pending work, and finally
 * sends. stop sets a deadline and joins the thread, which closes the instance and marks the host
 * closed on its way out.
 */
#include "player/net/rtmfp/RtmfpNetworkHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tuvo {

namespace {

// The receive buffer of each socket (the system may allow less), and the
// largest datagram read.
constexpr int kSocketBuffer = 4 << 20;
constexpr size_t kDatagramBuffer = 5000;
// Datagrams and posted functions served in one pass before the alarms and
// sends get their turn, so a flood cannot starve them.
constexpr int kBatch = 64;
// From a granted relay to the peer info that tells of it, in ms.
constexpr uint64_t kPeerInfoDelay = 5000;

// Binds to every local address of the family. Port 0 lets the system choose, so the port in use is
// read back into boundPort. On failure the result is -1 and no descriptor stays open.
int udpSocket(int family, uint16_t port, uint16_t& boundPort) {
  int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int size = kSocketBuffer;
  // The result is ignored because a smaller buffer still works.
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_storage local{};
  socklen_t length = 0;
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&local);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof(sockaddr_in);
  } else {
    int only = 1;
    // Without this the IPv6 socket would also claim IPv4 and collide with the IPv4 socket on the
    // same port.
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&local);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof(sockaddr_in6);
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), length) != 0) {
    close(fd);
    return -1;
  }
  // getsockname takes the size of the whole buffer here and writes back the size of the address.
  length = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  boundPort = RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&local), length).port();
  return fd;
}

}  // namespace

std::unique_ptr<RtmfpNetworkHost> RtmfpNetworkHost::start(RtmfpFlowHandler& handler, const Options& options) {
  std::unique_ptr<RtmfpNetworkHost> host(new RtmfpNetworkHost());
  if (!host->open(handler, options)) return nullptr;
  return host;
}

// IPv4, the wake descriptor, the cryptography and the instance are required. On a false return
// start drops the host, and its destructor closes what was opened.
bool RtmfpNetworkHost::open(RtmfpFlowHandler& handler, const Options& options) {
  v4_ = udpSocket(AF_INET, options.port, portV4_);
  if (v4_ < 0) return false;
  // A failed IPv6 socket leaves v6_ negative and the host runs on IPv4 alone. With port 0 the two
  // families can end up on different ports.
  if (options.ipv6) v6_ = udpSocket(AF_INET6, options.port, portV6_);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) return false;
  crypto_ = RtmfpCryptoAdapter::create(options.identity);
  if (!crypto_) return false;
  instance_ = RtmfpInstance::create(*this, handler, *crypto_, &codec_);
  if (!instance_) return false;
  interfaceV4_ = instance_->addInterface(kInterfaceV4);
  if (v6_ >= 0) interfaceV6_ = instance_->addInterface(kInterfaceV6);
  onPeerInfoDue_ = options.onPeerInfoDue;
  if (!options.turnServer.empty()) openTurn(options);
  nearId_ = crypto_->ownPeerIdHex();
  discriminator_ = crypto_->ownPeerIdDiscriminator();
  state_ = State::Open;
  // Linux allows 15 characters in a thread name and refuses a longer one outright, so
  // "rtmfp-network-thread" is cut to "rtmfp-network-t".
  std::string name = options.threadName.substr(0, 15);
  thread_ = std::thread([this, name] {
    pthread_setname_np(pthread_self(), name.c_str());
    run();
  });
  return true;
}

// The callbacks read interfaceTurn_ when they run, since it gets its value after the socket has
// been opened. If opening fails there is no relay interface and the host goes on without one.
void RtmfpNetworkHost::openTurn(const Options& options) {
  TurnSocket::Events events;
  events.onRelayedData = [this](std::span<const uint8_t> data, const RtmfpSocketAddress& from) {
    instance_->onPacket(data, from, interfaceTurn_);
  };
  events.onAllocated = [this] {
    turnAllocated_ = true;
    delayPeerInfo();
  };
  events.connected = [this] { return connected_.load(); };
  turnSocket_ = TurnSocket::open(*instance_, TurnSocket::resolve(options.turnServer), options.turn, std::move(events));
  if (turnSocket_) interfaceTurn_ = instance_->addInterface(kInterfaceTurn);
}

// Calls are merged until the alarm has fired. If the first call's work runs at 1000, the peer info
// is due at 6000, and another call at 3000 changes nothing. The sessions are pinged at once,
// without the delay.
void RtmfpNetworkHost::delayPeerInfo() {
  if (peerInfoPosted_) return;
  peerInfoPosted_ = true;
  postCallback([this](RtmfpInstance& instance) {
    if (peerInfoAlarm_ && peerInfoAlarm_->scheduled()) {
      peerInfoAlarm_->moveTo(now() + kPeerInfoDelay);
    } else {
      peerInfoAlarm_ = instance.addAlarm(kPeerInfoDelay, 0, [this](RtmfpAlarm&) {
        peerInfoAlarm_.reset();
        // Cleared before the callback runs, so that a call to delayPeerInfo from inside it starts
        // a new round.
        peerInfoPosted_ = false;
        if (onPeerInfoDue_) onPeerInfoDue_();
      });
    }
    instance.pingOpenSessions();
  });
}

// Returns after the pings have been requested, while onNetworkChange just queues its work.
void RtmfpNetworkHost::onAddressChange() {
  runOnNetworkThread([](RtmfpInstance& instance) { instance.pingOpenSessions(); });
}

void RtmfpNetworkHost::onNetworkChange() {
  postCallback([this](RtmfpInstance&) {
    if (turnSocket_) turnSocket_->restart();
    delayPeerInfo();
  });
}

// Empty when there is no relay client or the host has closed. The caller waits for the network
// thread, which is why the result can be written through a reference.
std::optional<RtmfpSocketAddress> RtmfpNetworkHost::relayedAddress() {
  std::optional<RtmfpSocketAddress> out;
  runOnNetworkThread([&](RtmfpInstance&) {
    if (turnSocket_) out = turnSocket_->relayedAddress();
  });
  return out;
}

// Returns an id for closeMulticastSocket, not a descriptor, or -1. The network loop walks
// multicastSockets_ without a lock, so call this and closeMulticastSocket on the network thread.
int RtmfpNetworkHost::openMulticastSocket(const RtmfpSocketAddress& group, const std::optional<RtmfpSocketAddress>& source,
                                          Receiver receiver) {
  if (group.empty() || !receiver) return -1;
  if (source && source->isV6() != group.isV6()) return -1;
  int family = group.isV6() ? AF_INET6 : AF_INET;
  int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Every member on this machine binds the group's port.
  int one = 1, zero = 0;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  sockaddr_storage local{};
  socklen_t length;
  bool joined = false;
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&local);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(group.port());
    length = sizeof(sockaddr_in);
    // Only the groups this socket joined, not every group of the port.
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), length) == 0) {
      in_addr address;
      std::memcpy(&address, group.addressBytes(), 4);
      // If the system refuses the join limited to one source, the plain join below is tried, and
      // datagrams from other senders may then arrive too.
      if (source) {
        ip_mreq_source request{};
        request.imr_multiaddr = address;
        std::memcpy(&request.imr_sourceaddr, source->addressBytes(), 4);
        joined = setsockopt(fd, IPPROTO_IP, IP_ADD_SOURCE_MEMBERSHIP, &request, sizeof request) == 0;
      }
      if (!joined) {
        ip_mreq request{};
        request.imr_multiaddr = address;
        joined = setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
      }
    }
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&local);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(group.port());
    length = sizeof(sockaddr_in6);
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    // The result is not checked, so a system without this option can still join.
    setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_ALL, &zero, sizeof zero);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), length) == 0) {
      if (source) {
        // The zeroed request leaves the interface index at 0, which lets the system choose the
        // interface.
        group_source_req request{};
        group.toSockaddr(request.gsr_group);
        source->toSockaddr(request.gsr_source);
        joined = setsockopt(fd, IPPROTO_IPV6, MCAST_JOIN_SOURCE_GROUP, &request, sizeof request) == 0;
      }
      if (!joined) {
        ipv6_mreq request{};
        std::memcpy(&request.ipv6mr_multiaddr, group.addressBytes(), 16);
        joined = setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request) == 0;
      }
    }
  }
  if (!joined) {
    close(fd);
    return -1;
  }
  // Descriptor numbers are reused by the system after a close; this counter keeps a new socket
  // from being taken for an old one.
  int id = nextMulticastSocketId_++;
  multicastSockets_.push_back({id, fd, std::move(receiver)});
  return id;
}

void RtmfpNetworkHost::closeMulticastSocket(int id) {
  for (auto it = multicastSockets_.begin(); it != multicastSockets_.end(); ++it)
    if (it->id == id) {
      close(it->fd);
      multicastSockets_.erase(it);
      return;
    }
}

// Leaves through the host's ordinary socket, so members see the host's own port as the source.
void RtmfpNetworkHost::sendMulticast(std::span<const uint8_t> datagram, const RtmfpSocketAddress& group) {
  sendDatagram(datagram, group, group.isV6() ? kInterfaceV6 : kInterfaceV4);
}

void RtmfpNetworkHost::readMulticast(int id) {
  uint8_t buffer[kDatagramBuffer];
  for (int i = 0; i < kBatch; ++i) {
    // The receiver may close this very socket (or others): look it up for
    // every datagram.
    auto it = std::find_if(multicastSockets_.begin(), multicastSockets_.end(),
                           [&](const MulticastSocketRecord& record) { return record.id == id; });
    if (it == multicastSockets_.end()) return;
    sockaddr_storage from;
    socklen_t length = sizeof from;
    ssize_t n = recvfrom(it->fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    // Covers an empty queue as well as an error. A datagram of length 0 is still passed on.
    if (n < 0) return;
    // The copy keeps the function alive while it runs, even if it closes its own socket and so
    // erases the record.
    Receiver receiver = it->receiver;
    receiver({buffer, size_t(n)}, RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&from), length));
  }
}

// stop joins the thread first, so nothing else uses the members below. After a normal run the
// relay client is gone already; the reset matters when open failed partway.
RtmfpNetworkHost::~RtmfpNetworkHost() {
  stop(0);
  // The relay client's alarms belong to the instance.
  turnSocket_.reset();
  instance_.reset();
  for (int fd : {v4_, v6_, wakeFd_})
    if (fd >= 0) close(fd);
}

// Milliseconds from a clock that ignores changes to the wall time: 12 s and 345678901 ns give
// 12345.
uint64_t RtmfpNetworkHost::now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}

// Several wakes before the next read merge into one. A write can fail when the counter is full,
// but the descriptor is readable then anyway, so the result does not matter.
void RtmfpNetworkHost::wake() {
  uint64_t one = 1;
  ssize_t n = write(wakeFd_, &one, sizeof one);
  (void)n;
}

// Work is still accepted while the host is closing and is silently dropped once it has closed.
void RtmfpNetworkHost::postCallback(Work work) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ == State::Closed) return;
    posted_.push_back(std::move(work));
  }
  wake();
}

// On the network thread the work runs directly, because waiting there for the queue would block
// the thread that serves it. Elsewhere the call blocks until the work has run or the host has
// closed; false means it did not run.
bool RtmfpNetworkHost::runOnNetworkThread(const Work& work) {
  if (onNetworkThread()) {
    work(*instance_);
    return true;
  }
  std::unique_lock<std::mutex> guard(lock_);
  if (state_ == State::Closed) return false;
  bool done = false, ran = false;
  // The function refers to this call's locals. They stay valid because the wait below ends when it
  // has run, or when run has set Closed and emptied the queue under the same lock.
  posted_.push_back([&](RtmfpInstance& instance) {
    work(instance);
    std::lock_guard<std::mutex> inner(lock_);
    done = ran = true;
    changed_.notify_all();
  });
  guard.unlock();
  wake();
  // The work may have finished before the lock is taken again; the wait then sees `done` and
  // returns at once.
  guard.lock();
  // A host that stops before running the call answers it as not run.
  changed_.wait(guard, [&] { return done || state_ == State::Closed; });
  return ran;
}

// Does nothing on the network thread, which cannot join itself. The first call sets the deadline,
// and a later one with another grace time does not change it.
void RtmfpNetworkHost::stop(uint64_t graceMs) {
  if (onNetworkThread()) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ == State::Closed && !thread_.joinable()) return;
    if (!stopRequested_) {
      stopRequested_ = true;
      stopDeadline_ = now() + graceMs;
    }
  }
  wake();
  if (thread_.joinable()) thread_.join();
}

RtmfpNetworkHost::State RtmfpNetworkHost::state() const {
  std::lock_guard<std::mutex> guard(lock_);
  return state_;
}

RtmfpSocketAddress RtmfpNetworkHost::loopbackAddressV4() const {
  RtmfpSocketAddress address;
  RtmfpSocketAddress::parse("127.0.0.1", portV4_, address);
  return address;
}

// An empty address when the host has no IPv6 socket.
RtmfpSocketAddress RtmfpNetworkHost::loopbackAddressV6() const {
  RtmfpSocketAddress address;
  if (v6_ >= 0) RtmfpSocketAddress::parse("::1", portV6_, address);
  return address;
}

// Just records the wish; serviceSends acts on it later. A value that is neither the relay nor IPv6
// counts as IPv4.
void RtmfpNetworkHost::wantsToSend(uint32_t interfaceValue) {
  (interfaceValue == kInterfaceTurn ? wantsTurn_ : interfaceValue == kInterfaceV6 ? wantsV6_ : wantsV4_) = true;
}

void RtmfpNetworkHost::sendDatagram(std::span<const uint8_t> datagram, const RtmfpSocketAddress& to,
                                    uint32_t interfaceValue) {
  if (interfaceValue == kInterfaceTurn) {
    // Before the relay is granted the datagram is dropped; the handshake
    // repeats.
    if (turnSocket_) turnSocket_->sendToPeer(datagram, to);
    return;
  }
  int fd = interfaceValue == kInterfaceV6 ? v6_ : v4_;
  // A datagram whose address family does not match the interface is dropped without a report.
  if (fd < 0 || to.isV6() != (interfaceValue == kInterfaceV6)) return;
  // A full socket buffer drops the datagram like the network would; the
  // pass waits for room before it offers the interface again.
  if (!sendBatch_.send(fd, datagram, to)) (fd == v6_ ? blockedV6_ : blockedV4_) = true;
}

// sendDatagram may leave datagrams in the batch, so this must follow a round of sends. `blocked`
// names the socket that had no room, and that interface then pauses until poll reports it
// writable.
void RtmfpNetworkHost::flushSends() {
  int blocked = -1;
  if (!sendBatch_.flush(&blocked) && blocked >= 0) (blocked == v6_ ? blockedV6_ : blockedV4_) = true;
}

void RtmfpNetworkHost::readDatagrams(int fd, int interfaceId) {
  int n = receiveBatch_.receive(fd, kBatch);
  for (int i = 0; i < n; ++i) {
    instance_->onPacket(receiveBatch_.datagram(i), receiveBatch_.source(i), interfaceId);
    // What a datagram made due (an acknowledgement every second packet of
    // data) leaves before the next one is read: the peer's sender, which
    // stops after a few unacknowledged packets, goes on meanwhile.
    if (i + 1 < n && ((wantsV4_ && !blockedV4_) || (wantsV6_ && !blockedV6_))) serviceSends();
  }
}

// Each flag is cleared before the instance is called, so a wantsToSend made during the call is not
// lost. An interface gets at most 64 rounds; a flag still set afterwards makes the next poll
// return at once, unless the socket is blocked.
void RtmfpNetworkHost::serviceSends() {
  for (int round = 0; round < kBatch && wantsV4_ && !blockedV4_; ++round) {
    wantsV4_ = false;
    if (instance_->onInterfaceWritable(interfaceV4_)) wantsV4_ = true;
  }
  for (int round = 0; round < kBatch && wantsV6_ && !blockedV6_ && interfaceV6_ >= 0; ++round) {
    wantsV6_ = false;
    if (instance_->onInterfaceWritable(interfaceV6_)) wantsV6_ = true;
  }
  for (int round = 0; round < kBatch && wantsTurn_ && interfaceTurn_ >= 0; ++round) {
    wantsTurn_ = false;
    if (instance_->onInterfaceWritable(interfaceTurn_)) wantsTurn_ = true;
  }
  flushSends();
}

// True means the whole batch was used and more may be waiting. The lock is released while the work
// runs, so the work can post more.
bool RtmfpNetworkHost::runPosted() {
  for (int i = 0; i < kBatch; ++i) {
    Work work;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (posted_.empty()) return false;
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    work(*instance_);
  }
  return true;
}

void RtmfpNetworkHost::run() {
  for (;;) {
    bool stopping;
    uint64_t deadline;
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping = stopRequested_;
      deadline = stopDeadline_;
    }
    // The orderly close is started once, while the loop keeps running so that the peers can answer
    // before the deadline.
    if (stopping && !closeStarted_) {
      closeStarted_ = true;
      {
        std::lock_guard<std::mutex> guard(lock_);
        state_ = State::Closing;
      }
      instance_->close(RtmfpCloseReason::Orderly);
    }
    // With a grace of 0 the deadline has already passed, so the loop ends here right after
    // starting the close.
    if (stopping && (shutdownDone_ || now() >= deadline)) break;

    uint64_t wait = instance_->enableAlarms();
    // A blocked interface does not count as ready. Otherwise the loop would spin without pause
    // until the socket had room.
    if (instance_->hasWork() || ((wantsV4_ && !blockedV4_) || (wantsV6_ && !blockedV6_)) || wantsTurn_) wait = 0;
    // Keeps poll from sleeping past the deadline: a wait of 5000 with 300 ms left becomes 300.
    if (stopping) wait = std::min<uint64_t>(wait, deadline > now() ? deadline - now() : 0);
    // A missing socket is -1, which poll passes over. The multicast
    // sockets come last.
    std::vector<pollfd>& fds = pollFds_;
    std::vector<int>& multicastIds = pollMulticastIds_;
    // The code below relies on these positions: 0 is the wake descriptor, 1 and 2 the two
    // families, 3 the relay, and the multicast sockets start at 4.
    fds.assign({{wakeFd_, POLLIN, 0},
                {v4_, short(POLLIN | (blockedV4_ ? POLLOUT : 0)), 0},
                {v6_, short(POLLIN | (blockedV6_ ? POLLOUT : 0)), 0},
                {turnSocket_ ? turnSocket_->fd() : -1, POLLIN, 0}});
    multicastIds.clear();
    for (const auto& record : multicastSockets_) {
      fds.push_back({record.fd, POLLIN, 0});
      // Kept in step with the descriptors, so that entry 4 + i belongs to id i even if a receiver
      // changes the socket list.
      multicastIds.push_back(record.id);
    }
    int ready = poll(fds.data(), nfds_t(fds.size()), int(wait));
    if (ready > 0) {
      // One ready waitable a pass, in priority order.
      if (fds[1].revents & POLLOUT) blockedV4_ = false;
      if (v6_ >= 0 && (fds[2].revents & POLLOUT)) blockedV6_ = false;
      // Descriptors passed over in this pass stay readable, so the next poll reports them again.
      if (fds[0].revents & POLLIN) {
        uint64_t count;
        // Reading resets the counter. It comes before the queue is served, so work posted
        // meanwhile triggers a new wake.
        ssize_t n = read(wakeFd_, &count, sizeof count);
        (void)n;
        // The wake was used up by the read, so leftover work needs another one or it could sit
        // until something else ends the poll.
        if (runPosted()) wake();
      } else if (fds[1].revents & POLLIN) {
        readDatagrams(v4_, interfaceV4_);
      } else if (v6_ >= 0 && (fds[2].revents & POLLIN)) {
        readDatagrams(v6_, interfaceV6_);
      } else if (fds[3].fd >= 0 && (fds[3].revents & POLLIN)) {
        turnSocket_->readDatagrams(kBatch);
      } else {
        for (size_t i = 0; i < multicastIds.size(); ++i)
          if (fds[4 + i].revents & POLLIN) {
            readMulticast(multicastIds[i]);
            break;
          }
      }
    }
    instance_->runAlarms();
    for (int i = 0; i < kBatch && instance_->runWork(); ++i) {
    }
    // What the reads, alarms and work sent leaves with the pass's own.
    serviceSends();
  }
  // Closed: posted work that never ran is dropped; waiting calls return.
  instance_->close(RtmfpCloseReason::Abrupt);
  // No further pass will send what the close put into the batch.
  flushSends();
  // The relay is released (a Refresh with lifetime 0) before its socket
  // goes.
  if (turnSocket_) {
    turnSocket_->close();
    turnSocket_.reset();
  }
  turnAllocated_ = false;
  for (const auto& record : multicastSockets_) close(record.fd);
  multicastSockets_.clear();
  // The state changes and the queue is emptied under one lock, so nothing can be queued in between
  // and left behind. Callers waiting in runOnNetworkThread then wake and see Closed.
  std::lock_guard<std::mutex> guard(lock_);
  state_ = State::Closed;
  posted_.clear();
  changed_.notify_all();
}

}  // namespace tuvo
