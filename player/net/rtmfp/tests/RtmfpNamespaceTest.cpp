// Two endpoints in network namespaces of their own, joined by a bridge in
// a third: the handshake and a flow across real interfaces, with loss from
// the send hook. The namespaces are made by the test and removed after it;
// without the right to make them (not root) the test is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "player/net/rtmfp/tests/RtmfpLoopback.h"

namespace tuvo {
namespace {

using rtmfptest::bytesOfText;
using rtmfptest::Datagram;
using rtmfptest::Fate;
using rtmfptest::LoopbackEndpoint;
using rtmfptest::LoopbackNet;
using rtmfptest::startupChunkTypes;

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class BridgedNamespaces {
 public:
  BridgedNamespaces() : prefix_("rtmfp" + std::to_string(getpid())) {
    if (geteuid() != 0) return;
    std::string br = prefix_ + "br", a = prefix_ + "a", b = prefix_ + "b";
    ok_ = run("ip netns add " + br) && run("ip netns add " + a) && run("ip netns add " + b) &&
          run("ip -n " + br + " link add br0 type bridge") && run("ip -n " + br + " link set br0 up");
    for (const char* side : {"a", "b"}) {
      std::string ns = prefix_ + side;
      std::string inside = std::string("v") + side, outside = std::string("p") + side;
      ok_ = ok_ && run("ip -n " + br + " link add " + outside + " type veth peer name " + inside + " netns " + ns) &&
            run("ip -n " + br + " link set " + outside + " master br0") && run("ip -n " + br + " link set " + outside + " up") &&
            run("ip -n " + ns + " addr add 10.77.0." + (side[0] == 'a' ? "1" : "2") + "/24 dev " + inside) &&
            run("ip -n " + ns + " link set " + inside + " up") && run("ip -n " + ns + " link set lo up");
    }
  }
  ~BridgedNamespaces() {
    for (const char* side : {"a", "b", "br"}) run("ip netns del " + prefix_ + side);
  }
  bool ok() const { return ok_; }

  // A UDP socket made inside namespace `side`, bound to its address.
  int socketIn(const char side) const {
    int self = open("/proc/self/ns/net", O_RDONLY);
    int target = open(("/var/run/netns/" + prefix_ + side).c_str(), O_RDONLY);
    int fd = -1;
    if (self >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0) {
      fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_port = htons(19350);
      inet_pton(AF_INET, side == 'a' ? "10.77.0.1" : "10.77.0.2", &local.sin_addr);
      if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        fd = -1;
      }
      setns(self, CLONE_NEWNET);
    }
    if (self >= 0) close(self);
    if (target >= 0) close(target);
    return fd;
  }

 private:
  std::string prefix_;
  bool ok_ = false;
};

TEST(RtmfpNamespaces, SessionAndFlowAcrossABridge) {
  BridgedNamespaces namespaces;
  if (!namespaces.ok()) GTEST_SKIP() << "network namespaces need root";
  int fa = namespaces.socketIn('a'), fb = namespaces.socketIn('b');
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
