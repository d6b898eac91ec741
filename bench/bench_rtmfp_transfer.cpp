// Bulk transfer over one RTMFP flow between two endpoints of the library on
// loopback UDP (one thread, the real clock), beside a TCP transfer of the
// same bytes over a loopback connection. Counters: MB/s of each and their
// ratio. The 2 % case drops every 50th datagram in the sender's host.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "player/net/rtmfp/RtmfpCryptoAdapter.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"

namespace tuvo {
namespace {

constexpr size_t kTotalBytes = 100u << 20;
constexpr size_t kMessage = 16384;

uint64_t monotonicMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}

// Binds `fd` to a free port of 127.0.0.1 and answers where.
sockaddr_in bindLoopback(int fd) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  socklen_t length = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  return local;
}

int boundUdp(RtmfpSocketAddress& address) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  int size = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  sockaddr_in local = bindLoopback(fd);
  address = RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&local), sizeof local);
  return fd;
}

class Endpoint : public RtmfpHostInterface, public RtmfpFlowHandler {
 public:
  explicit Endpoint(uint32_t dropEvery) : dropEvery_(dropEvery) {
    fd = boundUdp(address);
    RtmfpIdentityOptions options;
    options.hostname = "bench.test";
    crypto = RtmfpCryptoAdapter::create(options);
    instance = RtmfpInstance::create(*this, *this, *crypto);
    interfaceId = instance->addInterface(0);
  }
  ~Endpoint() override {
    instance.reset();
    close(fd);
  }
  uint64_t now() override { return monotonicMs(); }
  void wantsToSend(uint32_t) override { wantsSend = true; }
  void sendDatagram(std::span<const uint8_t> datagram, const RtmfpSocketAddress& to, uint32_t) override {
    if (dropEvery_ && ++sent_ % dropEvery_ == 0) return;
    sockaddr_storage address;
    socklen_t length = to.toSockaddr(address);
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), length);
  }
  void onIncomingFlow(RtmfpRecvFlow& flow) override { flow.accept(); }
  void onFlowData(RtmfpRecvFlow&, std::span<const uint8_t> message, uint64_t, uint32_t) override {
    received += message.size();
  }
  bool onSendFlowWritable(RtmfpSendFlow& flow) override {
    if (written >= kTotalBytes) return false;
    flow.write(payload);
    written += payload.size();
    return true;
  }

  void service() {
    while (instance->runWork()) {
    }
    if (instance->enableAlarms() == 0) instance->runAlarms();
    while (wantsSend) {
      wantsSend = false;
      while (instance->onInterfaceWritable(interfaceId)) {
      }
    }
  }
  void drain() {
    uint8_t buffer[9000];
    for (int i = 0; i < 64; ++i) {
      sockaddr_storage from;
      socklen_t length = sizeof from;
      ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 0) return;
      instance->onPacket({buffer, size_t(n)}, RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&from), length),
                         interfaceId);
      service();
    }
  }

  int fd = -1;
  RtmfpSocketAddress address;
  std::unique_ptr<RtmfpCryptoAdapter> crypto;
  std::unique_ptr<RtmfpInstance> instance;
  int interfaceId = 0;
  bool wantsSend = false;
  size_t received = 0, written = 0;
  std::vector<uint8_t> payload = std::vector<uint8_t>(kMessage, 0x5a);

 private:
  uint32_t dropEvery_;
  uint64_t sent_ = 0;
};

// Seconds for kTotalBytes over one flow; 0 when it did not finish.
double rtmfpTransfer(uint32_t dropEvery) {
  Endpoint a(dropEvery), b(0);
  RtmfpFlowRequest request;
  request.addresses = {b.address};
  RtmfpEndpointDiscriminator peer;
  peer.peerId = b.crypto->ownPeerId();
  request.discriminator = peer.encode();
  request.metadata = {'b'};
  request.sendBufferLimit = 1 << 20;
  auto flow = a.instance->openFlow(request);
  auto start = std::chrono::steady_clock::now();
  flow->requestWritable();
  uint64_t giveUp = monotonicMs() + 120000;
  while (b.received < kTotalBytes && monotonicMs() < giveUp) {
    a.service();
    b.service();
    if (flow->bound() && a.written < kTotalBytes && flow->isWritable()) flow->requestWritable();
    pollfd fds[2] = {{a.fd, POLLIN, 0}, {b.fd, POLLIN, 0}};
    uint64_t wait = std::min(a.instance->enableAlarms(), b.instance->enableAlarms());
    if (a.instance->hasWork() || b.instance->hasWork()) wait = 0;
    poll(fds, 2, int(std::min<uint64_t>(wait, 5)));
    a.drain();
    b.drain();
  }
  if (b.received < kTotalBytes) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double tcpTransfer() {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local = bindLoopback(listener);
  listen(listener, 1);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  connect(client, reinterpret_cast<sockaddr*>(&local), sizeof local);
  int server = accept(listener, nullptr, nullptr);
  fcntl(client, F_SETFL, O_NONBLOCK);
  fcntl(server, F_SETFL, O_NONBLOCK);
  std::vector<uint8_t> payload(kMessage, 0x5a), sink(1 << 16);
  size_t sent = 0, received = 0;
  auto start = std::chrono::steady_clock::now();
  while (received < kTotalBytes) {
    if (sent < kTotalBytes) {
      ssize_t n = send(client, payload.data(), std::min(payload.size(), kTotalBytes - sent), 0);
      if (n > 0) sent += size_t(n);
    }
    ssize_t n = recv(server, sink.data(), sink.size(), 0);
    if (n > 0) received += size_t(n);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(client);
  close(server);
  close(listener);
  return seconds;
}

void report(benchmark::State& state, uint32_t dropEvery) {
  double rtmfp = 0, tcp = 0;
  for (auto _ : state) {
    rtmfp = rtmfpTransfer(dropEvery);
    tcp = tcpTransfer();
  }
  double mb = double(kTotalBytes) / (1 << 20);
  state.counters["rtmfp_MBps"] = rtmfp > 0 ? mb / rtmfp : 0;
  state.counters["tcp_MBps"] = mb / tcp;
  state.counters["ratio"] = rtmfp > 0 ? tcp / rtmfp : 0;
}

void BM_RtmfpBulk(benchmark::State& state) { report(state, 0); }
void BM_RtmfpBulkTwoPercentLoss(benchmark::State& state) { report(state, 50); }

BENCHMARK(BM_RtmfpBulk)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RtmfpBulkTwoPercentLoss)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tuvo

BENCHMARK_MAIN();
