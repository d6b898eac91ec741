// Two hosts on their own network threads whose direct path is blocked by
// nftables, inside a network namespace the test makes (and removes), with
// coturn running there too: the host given the relay reaches the other
// through it, and the other sees it at the relayed address; a host without
// the relay never gets through. Skipped without root, nft or turnserver.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "player/net/rtmfp/RtmfpNetworkHost.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/tests/RtmfpCoturn.h"
#include "player/net/rtmfp/tests/RtmfpTestNamespace.h"
#include "player/net/rtmfp/tests/RtmfpThreadedHosts.h"

namespace tuvo {
namespace {

using namespace std::chrono_literals;
using rtmfptest::Coturn;
using rtmfptest::openTo;
using rtmfptest::RecordingHandler;
using rtmfptest::TestNamespace;
using rtmfptest::writeWhenBound;

// Drops UDP between the two ports, both ways.
bool blockBetween(const TestNamespace& space, uint16_t a, uint16_t b) {
  bool ok = space.run("nft add table inet rtmfpblock") &&
            space.run("nft add chain inet rtmfpblock output '{ type filter hook output priority 0; }'");
  for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}})
    ok = ok && space.run("nft add rule inet rtmfpblock output udp sport " + std::to_string(from) + " udp dport " +
                         std::to_string(to) + " drop");
  return ok;
}

TEST(RtmfpTurnRelay, AHostReachesABlockedPeerThroughCoturn) {
  TestNamespace space("rtmfpturn", {"nft", "turnserver"});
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
  ASSERT_TRUE(blockBetween(space, pa, pb));
  ASSERT_TRUE(blockBetween(space, pc, pb));

  // The relay is granted; 5 s later the peer info is due.
  for (int i = 0; i < 200 && !a->turnAllocated(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(a->turnAllocated());
  auto relay = a->relayedAddress();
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
  b->runOnNetworkThread([&](RtmfpInstance& instance) {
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

  // A network change: the relay is released and granted again, and the
  // peer info falls due once more. The two are independent: the peer info
  // falls due 5 s after the change whether or not the new grant has come,
  // and a grant the server does not answer at once is asked for again only
  // a request period (also 5 s) later, so on a loaded machine either may
  // come first. Both are waited for (the stale relay cannot satisfy the
  // wait: the restart has dropped it before the peer info can fall due).
  a->onNetworkChange();
  for (int i = 0; i < 400 && !(peerInfoDue >= 2 && a->relayedAddress()); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(peerInfoDue, 2);
  auto regranted = a->relayedAddress();
  ASSERT_TRUE(regranted);
  EXPECT_EQ(regranted->toText().rfind("127.0.0.1:", 0), 0u);
  a->stop();
  b->stop();
  c->stop();
}

}  // namespace
}  // namespace tuvo
