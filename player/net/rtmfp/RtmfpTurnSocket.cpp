#include "player/net/rtmfp/RtmfpTurnSocket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "player/net/rtmfp/RtmfpInstance.h"

namespace tuvo {

namespace {

// The largest datagram read from the server: a Data indication carries at
// most one RTMFP packet (5000 bytes read by the host's other sockets) plus
// the STUN header and attributes.
constexpr size_t kRelayDatagramBuffer = 5200;

}  // namespace

std::vector<RtmfpSocketAddress> TurnSocket::resolve(const std::string& server) {
  std::string host = server;
  uint16_t port = kDefaultPort;
  // "[v6]:port", "name:port" (one colon) or a bare name or literal.
  size_t colon = server.rfind(':');
  bool bracketed = !server.empty() && server[0] == '[';
  if (bracketed) {
    size_t close = server.find(']');
    if (close == std::string::npos) return {};
    host = server.substr(1, close - 1);
    if (close + 1 < server.size()) {
      if (server[close + 1] != ':') return {};
      colon = close + 1;
    } else {
      colon = std::string::npos;
    }
  } else if (colon != std::string::npos && server.find(':') == colon) {
    host = server.substr(0, colon);
  } else {
    colon = std::string::npos;
  }
  if (colon != std::string::npos) {
    std::string digits = server.substr(colon + 1);
    char* end = nullptr;
    unsigned long value = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, 10);
    if (digits.empty() || *end || value == 0 || value > 0xffff) return {};
    port = uint16_t(value);
  }
  if (host.empty()) return {};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return {};
  std::vector<RtmfpSocketAddress> out;
  for (addrinfo* i = list; i; i = i->ai_next) {
    RtmfpSocketAddress address = RtmfpSocketAddress::fromSockaddr(i->ai_addr, i->ai_addrlen);
    if (!address.empty()) out.push_back(address);
  }
  freeaddrinfo(list);
  return out;
}

TurnSocket::TurnSocket(RtmfpInstance& instance, std::vector<RtmfpSocketAddress> servers, Events events)
    : servers_(std::move(servers)), events_(std::move(events)) {
  TurnClient::Callbacks callbacks;
  callbacks.onAllocated = [this] {
    everAllocated_ = true;
    if (events_.onAllocated) events_.onAllocated();
  };
  callbacks.onAllocationFailed = [this] { onAllocationFailed(); };
  callbacks.onRelayedData = [this](std::span<const uint8_t> data, const RtmfpSocketAddress& from) {
    if (events_.onRelayedData) events_.onRelayedData(data, from);
  };
  callbacks.sendToServer = [this](std::span<const uint8_t> data, const RtmfpSocketAddress& server) {
    sendToServer(data, server);
  };
  client_ = std::make_unique<TurnClient>(instance, std::move(callbacks));
}

std::unique_ptr<TurnSocket> TurnSocket::open(RtmfpInstance& instance, std::vector<RtmfpSocketAddress> servers,
                                             const TurnSocketOptions& options, Events events) {
  if (servers.empty()) return nullptr;
  std::unique_ptr<TurnSocket> socket(new TurnSocket(instance, std::move(servers), std::move(events)));
  if (!options.username.empty()) socket->client_->setCredentials(options.username, options.password);
  socket->client_->setSoftware(options.software);
  if (!socket->openSocket()) return nullptr;
  // An IPv4 relay: the peers this device cannot reach directly are told of
  // it through the server, which speaks to them over IPv4 first.
  if (!socket->client_->start(socket->serverAddress())) return nullptr;
  return socket;
}

TurnSocket::~TurnSocket() {
  // The client goes first: its release may still send through the socket.
  client_.reset();
  if (fd_ >= 0) ::close(fd_);
}

bool TurnSocket::openSocket() {
  if (fd_ >= 0) ::close(fd_);
  const RtmfpSocketAddress& server = serverAddress();
  int family = server.isV6() ? AF_INET6 : AF_INET;
  fd_ = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  sockaddr_storage local{};
  socklen_t length;
  if (family == AF_INET) {
    local.ss_family = AF_INET;
    length = sizeof(sockaddr_in);
  } else {
    local.ss_family = AF_INET6;
    length = sizeof(sockaddr_in6);
  }
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), length) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

void TurnSocket::onAllocationFailed() {
  bool connected = events_.connected && events_.connected();
  // Connected and never granted a relay: this server will not do; the
  // connection goes on without one.
  if (connected && !everAllocated_) return;
  current_ = (current_ + 1) % servers_.size();
  if (openSocket()) client_->start(serverAddress());
}

void TurnSocket::sendToServer(std::span<const uint8_t> datagram, const RtmfpSocketAddress& server) {
  if (fd_ < 0) return;
  sockaddr_storage address;
  socklen_t length = server.toSockaddr(address);
  // A full socket buffer drops the datagram as the network would; the
  // client's requests repeat.
  (void)sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), length);
}

void TurnSocket::readDatagrams(int batch) {
  uint8_t buffer[kRelayDatagramBuffer];
  for (int i = 0; i < batch && fd_ >= 0; ++i) {
    sockaddr_storage from;
    socklen_t length = sizeof from;
    ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return;
    client_->input({buffer, size_t(n)}, RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&from), length));
  }
}

bool TurnSocket::sendToPeer(std::span<const uint8_t> datagram, const RtmfpSocketAddress& peer) {
  return fd_ >= 0 && client_->sendToPeer(datagram, peer);
}

void TurnSocket::close() { client_->close(); }

void TurnSocket::restart() {
  if (fd_ >= 0) client_->start(serverAddress());
}

std::optional<RtmfpSocketAddress> TurnSocket::relayedAddress() const { return client_->relayedAddress(); }

}  // namespace tuvo
