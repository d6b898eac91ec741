// Two endpoints in network namespaces of their own, joined by a bridge in
// a third: the handshake and a flow across real interfaces, with loss from
// the send hook. The namespaces are made by the test and removed after it;
// without the right to make them (not root) the test is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "player/net/rtmfp/tests/RtmfpLoopback.h"
#include "player/net/rtmfp/tests/RtmfpTestNamespace.h"

namespace tuvo {
namespace {

using rtmfptest::BridgedNamespaces;
using rtmfptest::bytesOfText;
using rtmfptest::Datagram;
using rtmfptest::Fate;
using rtmfptest::LoopbackEndpoint;
using rtmfptest::LoopbackNet;
using rtmfptest::startupChunkTypes;
using rtmfptest::TestNamespace;

// A UDP socket made inside side `which`, bound to its address.
int socketIn(BridgedNamespaces& namespaces, char which) {
  TestNamespace& side = namespaces.side(which);
  if (!side.enter()) return -1;
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(19350);
  inet_pton(AF_INET, BridgedNamespaces::addressOf(which), &local.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    close(fd);
    fd = -1;
  }
  side.leave();
  return fd;
}

TEST(RtmfpNamespaces, SessionAndFlowAcrossABridge) {
  BridgedNamespaces namespaces;
  if (!namespaces.ok()) GTEST_SKIP() << "network namespaces need root";
  int fa = socketIn(namespaces, 'a'), fb = socketIn(namespaces, 'b');
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  LoopbackNet net;
  LoopbackEndpoint a(net, fa), b(net, fb);
  EXPECT_EQ(a.address.toText(), "10.77.0.1:19350");
  auto flow = a.openTo(b, true);
  ASSERT_TRUE(net.runUntil([&] { return flow->bound(); }));
  uint64_t n = 0;
  net.hook = [&](const Datagram& d) {
    if (!startupChunkTypes(d.bytes).empty()) return Fate::Deliver;
    return ++n % 9 == 0 ? Fate::Drop : n % 13 == 0 ? Fate::Hold : Fate::Deliver;
  };
  std::vector<RtmfpBytes> sent;
  for (int i = 0; i < 100; ++i) sent.push_back(RtmfpBytes(100 + i * 37, uint8_t(i)));
  for (auto& m : sent) ASSERT_TRUE(flow->write(m));
  ASSERT_TRUE(net.runUntil([&] { return b.messages.size() == sent.size(); }, 600000));
  EXPECT_EQ(b.messages, sent);
  EXPECT_EQ(b.onlySession()->address().toText(), "10.77.0.1:19350");
  EXPECT_GT(net.dropped, 0u);
}

}  // namespace
}  // namespace tuvo
