// Two hosts on their own network threads whose direct path is blocked by
// nftables, inside a network namespace the test makes (and removes), with
// coturn running there too: the host given the relay reaches the other
// through it, and the other sees it at the relayed address; a host without
// the relay never gets through. Skipped without root, nft or turnserver.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "player/net/rtmfp/RtmfpNetworkHost.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/tests/RtmfpCoturn.h"
#include "player/net/rtmfp/tests/RtmfpThreadedHosts.h"

namespace tuvo {
namespace {

using namespace std::chrono_literals;
using rtmfptest::Coturn;
using rtmfptest::openTo;
using rtmfptest::RecordingHandler;
using rtmfptest::writeWhenBound;

bool quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A network namespace of the test's own with its loopback up; `enter` moves
// the calling thread into it (sockets, threads and processes made then
// belong to it) and `leave` back.
class TestNamespace {
 public:
  TestNamespace() : name_("rtmfpturn" + std::to_string(getpid())) {
    if (geteuid() != 0 || !quietly("command -v nft") || !quietly("command -v turnserver")) return;
    made_ = quietly("ip netns add " + name_);
    ok_ = made_ && quietly("ip -n " + name_ + " link set lo up");
  }
  ~TestNamespace() {
    leave();
    if (made_) quietly("ip netns del " + name_);
  }
  bool ok() const { return ok_; }
  bool enter() {
    self_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    int target = open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    bool entered = self_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) close(target);
    return entered;
  }
  void leave() {
    if (self_ < 0) return;
    setns(self_, CLONE_NEWNET);
    close(self_);
    self_ = -1;
  }
  // Drops UDP between the two ports, both ways.
  bool blockBetween(uint16_t a, uint16_t b) {
    std::string nft = "ip netns exec " + name_ + " nft ";
    bool ok = quietly(nft + "add table inet rtmfpblock") &&
              quietly(nft + "add chain inet rtmfpblock output '{ type filter hook output priority 0; }'");
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}})
      ok = ok && quietly(nft + "add rule inet rtmfpblock output udp sport " + std::to_string(from) + " udp dport " +
                         std::to_string(to) + " drop");
    return ok;
  }

 private:
  std::string name_;
  bool made_ = false, ok_ = false;
  int self_ = -1;
};

TEST(RtmfpTurnRelay, AHostReachesABlockedPeerThroughCoturn) {
  TestNamespace space;
  if (!space.ok()) GTEST_SKIP() << "needs root, nft and turnserver to make a namespace with a relay";
  ASSERT_TRUE(space.enter());
  Coturn server;
  RecordingHandler ha, hb, hc;
  std::atomic<int> peerInfoDue{0};
  RtmfpNetworkHost::Options relayed;
  relayed.ipv6 = false;
  relayed.turnServer = server.address().toText();
  relayed.turn.username = "tuvo";
  relayed.turn.password = "secret";
  relayed.onPeerInfoDue = [&] { ++peerInfoDue; };
  RtmfpNetworkHost::Options direct;
  direct.ipv6 = false;
  auto a = RtmfpNetworkHost::start(ha, relayed);
  auto b = RtmfpNetworkHost::start(hb, direct);
  auto c = RtmfpNetworkHost::start(hc, direct);
  space.leave();
  ASSERT_TRUE(server.answering());
  ASSERT_TRUE(a && b && c);
  uint16_t pa = a->loopbackAddressV4().port(), pb = b->loopbackAddressV4().port(), pc = c->loopbackAddressV4().port();
  ASSERT_TRUE(space.blockBetween(pa, pb));
  ASSERT_TRUE(space.blockBetween(pc, pb));

  // The relay is granted; 5 s later the peer info is due.
  for (int i = 0; i < 200 && !a->turnAllocated(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(a->turnAllocated());
  auto relay = a->relayedAddressOf();
  ASSERT_TRUE(relay);
  EXPECT_EQ(relay->toText().rfind("127.0.0.1:", 0), 0u);
  EXPECT_NE(relay->port(), pa);

  RtmfpBytes message = {'r', 'e', 'l', 'a', 'y', 'e', 'd'};
  auto through = openTo(*a, *b);
  ASSERT_TRUE(through);
  ASSERT_TRUE(writeWhenBound(*a, through, message, 15000));
  ASSERT_TRUE(hb.waitFor([&] { return !hb.messages.empty(); }));
  EXPECT_EQ(hb.messages[0], message);
  // b knows a by the relayed address: nothing came the direct way.
  RtmfpSocketAddress seen;
  b->call([&](RtmfpInstance& instance) {
    auto sessions = instance.sessions();
    if (sessions.size() == 1) seen = sessions[0]->address();
  });
  EXPECT_EQ(seen, *relay);

  // c has no relay: the blocked path stays blocked.
  auto blocked = openTo(*c, *b);
  ASSERT_TRUE(blocked);
  EXPECT_FALSE(writeWhenBound(*c, blocked, message, 3000));

  for (int i = 0; i < 200 && peerInfoDue == 0; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(peerInfoDue, 1);
  a->stop();
  b->stop();
  c->stop();
}

}  // namespace
}  // namespace tuvo
