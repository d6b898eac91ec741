// Bulk transfer over one RTMFP flow between two endpoints on loopback UDP,
// each its own RtmfpNetworkHost (the player's host: a network thread per
// endpoint, the real clock, HMAC and sequence numbers on), beside what the
// same two threads move in the same run over loopback UDP with nothing but
// batched system calls (sendmmsg and recvmmsg of 1,200-byte datagrams: the
// ceiling) and over a loopback TCP connection. Counters: MB/s of each and
// RTMFP's share of the ceiling and of TCP, the medians of three rounds
// that take turns.
//
// With root the benchmark runs in a network namespace of its own, whose
// loopback an nftables rule can make lossy: the lossy case drops every
// 50th datagram towards the receiving endpoint (2 %). Without root or nft
// that case is skipped.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/net/rtmfp/RtmfpNetworkHost.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"
#include "player/net/rtmfp/tests/RtmfpTestNamespace.h"

namespace tuvo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kTotalBytes = 100u << 20;
constexpr size_t kMessage = 16384;
constexpr size_t kDatagram = 1200;
constexpr int kBatch = 64;
constexpr int kRounds = 3;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The namespace every case runs in when there is one (its loopback is up).
rtmfptest::TestNamespace& benchNamespace() {
  static rtmfptest::TestNamespace space("tuvobench", {"ip", "nft"});
  static bool entered = space.ok() && space.enter();
  (void)entered;
  return space;
}

sockaddr_in bindLoopback(int fd) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  socklen_t length = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  return local;
}

// The sending endpoint's handler writes the bytes whenever its flow can
// take them; the receiving one counts what arrives (both on their network
// threads).
class Writer final : public RtmfpFlowHandler {
 public:
  bool onSendFlowWritable(RtmfpSendFlow& flow) override {
    while (written < kTotalBytes && flow.isWritable()) {
      if (!flow.write(payload)) return false;
      written += payload.size();
    }
    return written < kTotalBytes;
  }
  size_t written = 0;
  std::vector<uint8_t> payload = std::vector<uint8_t>(kMessage, 0x5a);
};

class Counter final : public RtmfpFlowHandler {
 public:
  void onIncomingFlow(RtmfpRecvFlow& flow) override { flow.accept(); }
  void onFlowData(RtmfpRecvFlow&, std::span<const uint8_t> message, uint64_t, uint32_t) override {
    size_t now = received.fetch_add(message.size()) + message.size();
    if (now >= kTotalBytes) {
      std::lock_guard<std::mutex> guard(lock);
      done.notify_all();
    }
  }
  std::atomic<size_t> received{0};
  std::mutex lock;
  std::condition_variable done;
};

// Seconds for kTotalBytes over one flow; 0 when it did not finish within
// two minutes. `lossy`: every 50th datagram to the receiver is dropped.
double rtmfpTransfer(bool lossy) {
  Writer writer;
  Counter counter;
  RtmfpNetworkHostOptions options;
  options.ipv6 = false;
  auto a = RtmfpNetworkHost::start(writer, options);
  auto b = RtmfpNetworkHost::start(counter, options);
  if (!a || !b) return 0;
  std::string table = "tuvobenchloss";
  if (lossy) {
    // A segmented send is one packet where the host sends it; the
    // loopback cuts it into its datagrams before they come in (one segment
    // per packet it takes), and the rule counts them there, one by one, as
    // a network would lose them.
    rtmfptest::TestNamespace& space = benchNamespace();
    std::string port = std::to_string(b->loopbackAddressV4().port());
    if (!space.run("ip link set dev lo gso_max_segs 1") || !space.run("nft add table inet " + table) ||
        !space.run("nft add chain inet " + table + " input '{ type filter hook input priority 0; }'") ||
        !space.run("nft add rule inet " + table + " input udp dport " + port + " numgen inc mod 50 0 drop"))
      return 0;
  }
  std::shared_ptr<RtmfpSendFlow> flow;
  Clock::time_point start = Clock::now();
  a->runOnNetworkThread([&](RtmfpInstance& instance) {
    RtmfpFlowRequest request;
    request.addresses = {b->loopbackAddressV4()};
    request.discriminator = b->peerIdDiscriminator();
    RtmfpFlowMetadata{}.encode(request.metadata);
    request.sendBufferLimit = 1 << 20;
    flow = instance.openFlow(request);
    if (flow) flow->requestWritable();
  });
  bool finished;
  {
    std::unique_lock<std::mutex> guard(counter.lock);
    finished = counter.done.wait_for(guard, std::chrono::seconds(120),
                                     [&] { return counter.received.load() >= kTotalBytes; });
  }
  double seconds = secondsSince(start);
  a->runOnNetworkThread([&](RtmfpInstance&) { flow.reset(); });
  a->stop(0);
  b->stop(0);
  if (lossy) {
    benchNamespace().run("nft delete table inet " + table);
    benchNamespace().run("ip link set dev lo gso_max_segs 65535");
  }
  return finished ? seconds : 0;
}

// What two threads move over loopback UDP in 1,200-byte datagrams with
// sendmmsg and recvmmsg of 64 at a time, in bytes a second received.
double datagramCeiling() {
  int sender = socket(AF_INET, SOCK_DGRAM, 0), receiver = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  int size = 4 << 20;
  setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  setsockopt(sender, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  bindLoopback(sender);
  sockaddr_in to = bindLoopback(receiver);
  std::atomic<bool> stop{false};
  std::atomic<size_t> got{0};
  std::thread reading([&] {
    static uint8_t buffers[kBatch][kDatagram];
    mmsghdr messages[kBatch];
    iovec vectors[kBatch];
    while (!stop.load(std::memory_order_relaxed)) {
      for (int i = 0; i < kBatch; ++i) {
        vectors[i] = {buffers[i], kDatagram};
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
      }
      int n = recvmmsg(receiver, messages, kBatch, 0, nullptr);
      if (n <= 0) {
        pollfd p{receiver, POLLIN, 0};
        poll(&p, 1, 10);
        continue;
      }
      size_t bytes = 0;
      for (int i = 0; i < n; ++i) bytes += messages[i].msg_len;
      got.fetch_add(bytes, std::memory_order_relaxed);
    }
  });
  static uint8_t payload[kBatch][kDatagram];
  mmsghdr messages[kBatch];
  iovec vectors[kBatch];
  for (int i = 0; i < kBatch; ++i) {
    vectors[i] = {payload[i], kDatagram};
    messages[i] = {};
    messages[i].msg_hdr.msg_iov = &vectors[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_name = &to;
    messages[i].msg_hdr.msg_namelen = sizeof to;
  }
  // The sender goes as fast as the kernel takes its datagrams; what the
  // receiver could not keep up with is dropped and not counted.
  Clock::time_point start = Clock::now();
  while (got.load(std::memory_order_relaxed) < kTotalBytes && secondsSince(start) < 30) sendmmsg(sender, messages, kBatch, 0);
  double seconds = secondsSince(start);
  stop = true;
  reading.join();
  close(sender);
  close(receiver);
  return double(got.load()) / seconds;
}

// Bytes a second over a loopback TCP connection, a thread each end.
double tcpRate() {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local = bindLoopback(listener);
  listen(listener, 1);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  connect(client, reinterpret_cast<sockaddr*>(&local), sizeof local);
  int server = accept(listener, nullptr, nullptr);
  Clock::time_point start = Clock::now();
  std::thread sending([&] {
    std::vector<uint8_t> payload(kMessage, 0x5a);
    for (size_t sent = 0; sent < kTotalBytes;) {
      ssize_t n = send(client, payload.data(), std::min(payload.size(), kTotalBytes - sent), 0);
      if (n <= 0) break;
      sent += size_t(n);
    }
  });
  std::vector<uint8_t> sink(1 << 16);
  size_t received = 0;
  while (received < kTotalBytes) {
    ssize_t n = recv(server, sink.data(), sink.size(), 0);
    if (n <= 0) break;
    received += size_t(n);
  }
  double seconds = secondsSince(start);
  sending.join();
  close(client);
  close(server);
  close(listener);
  return double(received) / seconds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void report(benchmark::State& state, bool lossy) {
  // Both cases on the same loopback: the namespace's, when there is one.
  bool ownLoopback = benchNamespace().ok();
  if (lossy && !ownLoopback) {
    state.SkipWithError("a lossy loopback needs root, ip and nft");
    return;
  }
  // Turn about, three times: the machine's load moves all of them alike.
  std::vector<double> rtmfp, ceiling, tcp, ofCeiling, ofTcp;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double seconds = rtmfpTransfer(lossy);
      double r = seconds > 0 ? double(kTotalBytes) / seconds : 0;
      double c = datagramCeiling(), t = tcpRate();
      rtmfp.push_back(r / 1e6);
      ceiling.push_back(c / 1e6);
      tcp.push_back(t / 1e6);
      ofCeiling.push_back(c > 0 ? r / c : 0);
      ofTcp.push_back(t > 0 ? r / t : 0);
    }
  }
  state.counters["rtmfp_MBps"] = median(rtmfp);
  state.counters["ceiling_MBps"] = median(ceiling);
  state.counters["tcp_MBps"] = median(tcp);
  state.counters["of_ceiling"] = median(ofCeiling);
  state.counters["of_tcp"] = median(ofTcp);
}

void BM_RtmfpBulk(benchmark::State& state) { report(state, false); }
void BM_RtmfpBulkTwoPercentLoss(benchmark::State& state) { report(state, true); }

BENCHMARK(BM_RtmfpBulk)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RtmfpBulkTwoPercentLoss)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tuvo

BENCHMARK_MAIN();
