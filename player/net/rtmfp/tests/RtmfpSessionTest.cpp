// A session's upkeep between two endpoints over loopback UDP: round-trip
// estimates, retransmission back-off, keep-alive, the idle and
// unresponsive time-outs and the close handshake.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "player/net/rtmfp/tests/RtmfpLoopback.h"

namespace tuvo {
namespace {

using rtmfptest::bytesOfText;
using rtmfptest::Datagram;
using rtmfptest::Fate;
using rtmfptest::LoopbackEndpoint;
using rtmfptest::LoopbackNet;
using rtmfptest::startupChunkTypes;

struct OpenPair {
  LoopbackNet net;
  LoopbackEndpoint a{net}, b{net};
  std::shared_ptr<RtmfpSendFlow> flow;
  std::shared_ptr<RtmfpSession> sa, sb;

  explicit OpenPair(uint32_t keepalive = 0) {
    if (keepalive) {
      a.instance->setKeepaliveInterval(keepalive);
      b.instance->setKeepaliveInterval(keepalive);
    }
    flow = a.openTo(b);
    net.runUntil([&] { return flow->bound(); });
    flow->write(bytesOfText("hi"));
    net.runUntil([&] { return !b.messages.empty(); });
    sa = a.onlySession();
    sb = b.onlySession();
  }
};

// Holds every datagram from b to a for `delay` ms of virtual time; run()
// steps the pair for `ms`, handing a what is due on the way.
struct DelayedReturn {
  OpenPair& p;
  uint64_t delay;
  std::vector<std::pair<uint64_t, RtmfpBytes>> held;

  DelayedReturn(OpenPair& pair, uint64_t ms) : p(pair), delay(ms) {
    p.net.hook = [this](const Datagram& d) {
      if (d.from != &p.b) return Fate::Deliver;
      held.emplace_back(p.net.clock + delay, RtmfpBytes(d.bytes.begin(), d.bytes.end()));
      return Fate::Drop;
    };
  }
  // `watch` runs at every step.
  void run(uint64_t ms, const std::function<void()>& watch = {}) {
    uint64_t until = p.net.clock + ms;
    p.net.runUntil([&] {
      for (auto it = held.begin(); it != held.end();) {
        if (it->first > p.net.clock) {
          ++it;
          continue;
        }
        p.a.instance->onPacket(it->second, p.b.address, p.a.interfaceId);
        it = held.erase(it);
      }
      if (watch) watch();
      return p.net.clock >= until;
    });
  }
};

TEST(RtmfpSession, RoundTripFollowsTheEchoedTimestamps) {
  OpenPair p;
  ASSERT_TRUE(p.sa && p.sb);
  DelayedReturn late(p, 100);
  for (int i = 0; i < 40; ++i) {
    p.flow->write(RtmfpBytes(500, uint8_t(i)));
    late.run(50);
  }
  // About 100 ms each way plus what the delayed acknowledgement adds.
  EXPECT_GE(p.sa->srtt(), 90u);
  EXPECT_LE(p.sa->srtt(), 400u);
  EXPECT_EQ(p.sa->rawRtoEstimate(), p.sa->srtt() + 4 * ((p.sa->rawRtoEstimate() - p.sa->srtt() - 201) / 4) + 201);
}

// Data always in flight for many retransmission time-outs, and its
// acknowledgements coming all along (100 ms late): every sending and every
// acknowledgement pushes the time-out back, so none fires. One that fired
// would send everything in flight again and drop the window to 1024 bytes,
// below the 3072 it otherwise keeps.
TEST(RtmfpSession, AFlowAcknowledgedAllAlongNeverTimesOut) {
  OpenPair p;
  ASSERT_TRUE(p.sa && p.sb);
  DelayedReturn late(p, 100);
  size_t messagesBefore = p.b.messages.size(), sentBefore = p.a.datagramsSent;
  uint64_t smallestWindow = p.sa->congestionWindow(), largestFlight = 0;
  constexpr int kMessages = 300;
  for (int i = 0; i < kMessages; ++i) {
    p.flow->write(RtmfpBytes(500, uint8_t(i)));
    late.run(10, [&] {
      smallestWindow = std::min(smallestWindow, p.sa->congestionWindow());
      largestFlight = std::max(largestFlight, p.sa->inFlightBytes());
    });
  }
  late.run(1000);
  EXPECT_GT(largestFlight, 0u);
  EXPECT_GE(smallestWindow, 3072u);
  EXPECT_EQ(p.b.messages.size() - messagesBefore, size_t(kMessages));
  // One packet a message (each fits one), nothing sent twice.
  EXPECT_LE(p.a.datagramsSent - sentBefore, size_t(kMessages) + 10);
}

TEST(RtmfpSession, RetransmissionBacksOffThenTheSessionGivesUp) {
  OpenPair p;
  ASSERT_TRUE(p.sa);
  // Nothing from b reaches a any more.
  p.net.hook = [&](const Datagram& d) { return d.from == &p.b ? Fate::Drop : Fate::Deliver; };
  p.flow->write(RtmfpBytes(3000, 1));
  std::vector<uint32_t> rtos{p.sa->rto()};
  ASSERT_TRUE(p.net.runUntil([&] {
    if (p.sa->rto() != rtos.back()) rtos.push_back(p.sa->rto());
    return p.sa->state() != RtmfpSession::kOpen;
  }, 200000));
  ASSERT_GE(rtos.size(), 3u);
  for (size_t i = 1; i < rtos.size(); ++i) {
    EXPECT_GT(rtos[i], rtos[i - 1]);
    EXPECT_LE(rtos[i], std::max<uint32_t>(10000, p.sa->rawRtoEstimate()));
  }
  // 120 s without an acknowledgement: an orderly close that the peer never
  // acknowledges, given up 90 s later.
  EXPECT_EQ(p.sa->state(), RtmfpSession::kClosing);
  EXPECT_EQ(p.a.sendClosedCodes, std::vector<uint64_t>{0});
  ASSERT_TRUE(p.net.runUntil([&] { return p.a.instance->sessionCount() == 0; }, 100000));
}

TEST(RtmfpSession, KeepAlivePingsAQuietSession) {
  OpenPair p(10000);
  ASSERT_TRUE(p.sa);
  size_t before = p.a.datagramsSent;
  p.net.advance(35000);
  // Pings (and their answers) while nothing else is sent.
  EXPECT_GE(p.a.datagramsSent - before, 3u);
  EXPECT_LE(p.a.datagramsSent - before, 8u);
  EXPECT_TRUE(p.sa->isOpen());
  EXPECT_TRUE(p.sb->isOpen());
}

TEST(RtmfpSession, ASessionWithoutFlowsClosesWhenIdle) {
  OpenPair p;
  ASSERT_TRUE(p.sa);
  p.flow->close();
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.recvFinished == 1 && p.flow->complete(); }));
  uint64_t start = p.net.clock;
  // The idle time-out is 300 s from the moment the last flow let go.
  ASSERT_TRUE(p.net.runUntil([&] { return p.a.instance->sessionCount() == 0; }, 400000));
  EXPECT_GE(p.net.clock - start, 300000u);
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.instance->sessionCount() == 0; }, 30000));
}

TEST(RtmfpSession, ClosingTheInstanceClosesBothEnds) {
  OpenPair p;
  ASSERT_TRUE(p.sa);
  p.a.instance->close(RtmfpCloseReason::Orderly);
  EXPECT_EQ(p.sa->state(), RtmfpSession::kClosing);
  EXPECT_FALSE(p.a.instance->openFlow({}));
  ASSERT_TRUE(p.net.runUntil([&] { return p.a.shutDown; }, 10000));
  EXPECT_EQ(p.a.instance->sessionCount(), 0u);
  EXPECT_EQ(p.b.recvAborted, 1);
  // b answered the close request and forgets its session after 19 s.
  EXPECT_EQ(p.sb->state(), RtmfpSession::kClosedByPeer);
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.instance->sessionCount() == 0; }, 20000));
}

// The end that answered a close lingers to answer it again, but once it
// shuts down itself it waits for nothing: its shutdown is done at once.
TEST(RtmfpSession, AnInstanceShutsDownWithoutWaitingOutASessionItsPeerClosed) {
  OpenPair p;
  ASSERT_TRUE(p.sa);
  p.a.instance->close(RtmfpCloseReason::Orderly);
  ASSERT_TRUE(p.net.runUntil([&] { return p.a.shutDown; }, 10000));
  ASSERT_EQ(p.sb->state(), RtmfpSession::kClosedByPeer);
  p.b.instance->close(RtmfpCloseReason::Orderly);
  EXPECT_EQ(p.b.instance->sessionCount(), 0u) << "no session left to wait for";
  EXPECT_TRUE(p.net.runUntil([&] { return p.b.shutDown; }, 10000));
}

TEST(RtmfpSession, ADataPacketForAClosedSessionIsIgnored) {
  OpenPair p;
  ASSERT_TRUE(p.sa);
  p.b.record = true;
  p.flow->write(bytesOfText("two"));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 2; }));
  p.sb->close(RtmfpCloseReason::Abrupt);
  size_t messages = p.b.messages.size();
  for (auto& datagram : p.b.received) p.b.instance->onPacket(datagram, p.a.address, p.b.interfaceId);
  p.net.advance(100);
  EXPECT_EQ(p.b.messages.size(), messages);
}

TEST(RtmfpSession, APeerThatMovesIsFollowedAfterAMobilityCheck) {
  OpenPair p;
  ASSERT_TRUE(p.sa && p.sb);
  // b's socket changes (a new port, as after a NAT rebinding).
  RtmfpSocketAddress old = p.b.address;
  int moved = rtmfptest::loopbackSocket();
  sockaddr_in local{};
  socklen_t length = sizeof local;
  getsockname(moved, reinterpret_cast<sockaddr*>(&local), &length);
  close(p.b.fd);
  p.b.fd = moved;
  p.b.address = RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&local), length);
  ASSERT_NE(p.b.address, old);
  // A packet from the new address alone does not move the session: a
  // checks with a ping whose answer proves the address.
  p.sb->sendPing();
  ASSERT_TRUE(p.net.runUntil([&] { return p.sa->address() == p.b.address; }, 10000));
  ASSERT_TRUE(p.flow->write(bytesOfText("after the move")));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 2; }));
  EXPECT_EQ(p.b.messages[1], bytesOfText("after the move"));
}

TEST(RtmfpSession, PacketsRelayedFromElsewhereMoveNothing) {
  OpenPair p;
  ASSERT_TRUE(p.sa && p.sb);
  // Someone on the path takes b's packets and sends them on from an
  // address of its own, which never answers a's check.
  LoopbackEndpoint mallory(p.net);
  mallory.instance.reset();
  std::vector<RtmfpBytes> taken;
  p.net.hook = [&](const Datagram& d) {
    if (d.from != &p.b) return Fate::Deliver;
    taken.emplace_back(d.bytes.begin(), d.bytes.end());
    return Fate::Drop;
  };
  p.sb->sendPing();
  p.net.advance(100);
  ASSERT_FALSE(taken.empty());
  p.net.hook = nullptr;
  uint64_t refused = p.a.instance->packetsRefused();
  for (auto& datagram : taken) p.a.instance->onPacket(datagram, mallory.address, p.a.interfaceId);
  EXPECT_EQ(p.a.instance->packetsRefused(), refused);
  p.net.advance(5000);
  EXPECT_EQ(p.sa->address(), p.b.address);
  EXPECT_GT(mallory.datagramsReceived, 0u);
}

TEST(RtmfpFlowStatistics, RateAndRatioOverTheWindow) {
  // A meter that took 5000 bytes over a full 5000 ms window reads 1000 per
  // second at its end and falls to 0 over the next window.
  RtmfpRateMeter meter(5000, 0);
  for (uint64_t t = 0; t < 5000; t += 100) meter.add(100, t);
  EXPECT_NEAR(meter.value(5000), 1000.0, 1e-9);
  EXPECT_NEAR(meter.value(7500), 500.0, 1e-9);
  EXPECT_NEAR(meter.value(10000), 0.0, 1e-9);
  EXPECT_EQ(meter.value(10001), 0.0);
}

}  // namespace
}  // namespace tuvo
