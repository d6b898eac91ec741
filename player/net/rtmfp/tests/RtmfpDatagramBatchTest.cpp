// The network host's batched sends and receives over real loopback sockets:
// datagrams of mixed lengths to two peers, more than a batch holds, one
// larger than a slot, all arrive whole and in order (runs of one length
// leave as segmented sends where the kernel takes them), and a receive
// batch reads them back with their sources.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "player/net/rtmfp/RtmfpDatagramBatch.h"

namespace tuvo {
namespace {

struct Socket {
  Socket() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    address = RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&local), length);
    int size = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  ~Socket() { close(fd); }
  int fd;
  RtmfpSocketAddress address;
};

// A datagram that names its place: its index in its first two bytes, then
// bytes that follow from it.
std::vector<uint8_t> datagram(int index, size_t length) {
  std::vector<uint8_t> d(length);
  for (size_t i = 0; i < length; ++i) d[i] = uint8_t(index * 31 + int(i));
  d[0] = uint8_t(index >> 8);
  d[1] = uint8_t(index);
  return d;
}

TEST(RtmfpDatagramBatch, MixedLengthsToTwoPeersArriveWholeAndInOrder) {
  Socket from, a, b;
  struct Sent {
    bool toA;
    size_t length;
  };
  std::vector<Sent> plan;
  // A run to A ended by a shorter one, a run to B, a longer one to A (a run
  // of its own), one larger than a slot, then more than a batch holds.
  for (int i = 0; i < 5; ++i) plan.push_back({true, 1200});
  plan.push_back({true, 700});
  for (int i = 0; i < 3; ++i) plan.push_back({false, 1200});
  for (int i = 0; i < 2; ++i) plan.push_back({true, 1300});
  plan.push_back({false, 3000});
  for (int i = 0; i < 150; ++i) plan.push_back({i % 3 != 0, size_t(i % 7 == 0 ? 64 : 1184)});
  RtmfpSendBatch batch;
  for (size_t i = 0; i < plan.size(); ++i)
    ASSERT_TRUE(batch.send(from.fd, datagram(int(i), plan[i].length), plan[i].toA ? a.address : b.address)) << i;
  ASSERT_TRUE(batch.flush());
  EXPECT_TRUE(batch.empty());

  for (Socket* peer : {&a, &b}) {
    std::vector<std::vector<uint8_t>> expected;
    for (size_t i = 0; i < plan.size(); ++i)
      if (plan[i].toA == (peer == &a)) expected.push_back(datagram(int(i), plan[i].length));
    RtmfpReceiveBatch receiving;
    std::vector<std::vector<uint8_t>> got;
    for (int round = 0; round < 200 && got.size() < expected.size(); ++round) {
      int n = receiving.receive(peer->fd, RtmfpReceiveBatch::kSlots);
      for (int i = 0; i < n; ++i) {
        got.emplace_back(receiving.datagram(i).begin(), receiving.datagram(i).end());
        EXPECT_EQ(receiving.source(i).port(), from.address.port());
      }
      if (n == 0) {
        pollfd p{peer->fd, POLLIN, 0};
        poll(&p, 1, 10);
      }
    }
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << i;
  }
}

}  // namespace
}  // namespace tuvo
