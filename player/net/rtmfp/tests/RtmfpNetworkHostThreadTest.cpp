// Two hosts, each running its instance on its own network thread with the
// real clock, on loopback: flows opened and written through synchronous
// calls, messages seen by a handler on the receiving thread, posted work
// from several threads, and an orderly stop that the peer sees. Waits are
// bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "player/net/rtmfp/RtmfpNetworkHost.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"
#include "player/net/rtmfp/tests/RtmfpThreadedHosts.h"

namespace tuvo {
namespace {

using namespace std::chrono_literals;
using rtmfptest::openTo;
using rtmfptest::RecordingHandler;
using rtmfptest::writeWhenBound;

TEST(RtmfpNetworkHostThread, FlowsBetweenTwoHostsOnTheirOwnThreads) {
  RecordingHandler ha, hb;
  auto a = RtmfpNetworkHost::start(ha);
  auto b = RtmfpNetworkHost::start(hb);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->state(), RtmfpNetworkHost::State::Open);
  EXPECT_EQ(a->nearId().size(), 64u);
  auto flow = openTo(*a, *b);
  ASSERT_TRUE(flow);
  // An RTMP command (type 20) framed as a flow carries it.
  RtmfpBytes command = {0x02, 0x00, 0x07, 'c', 'o', 'n', 'n', 'e', 'c', 't'};
  RtmfpBytes framed;
  RtmfpFlowMessage{20, 0, command}.encode(framed);
  ASSERT_TRUE(writeWhenBound(*a, flow, framed));
  RtmfpBytes big(300000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
  a->runOnNetworkThread([&](RtmfpInstance&) { flow->write(big); });
  ASSERT_TRUE(hb.waitFor([&] { return hb.messages.size() == 2; }));
  auto received = RtmfpFlowMessage::decode(hb.messages[0]);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->type, 20);
  EXPECT_EQ(RtmfpBytes(received->payload.begin(), received->payload.end()), command);
  EXPECT_EQ(hb.messages[1], big);
  {
    std::lock_guard<std::mutex> guard(hb.lock);
    ASSERT_EQ(hb.flows.size(), 1u);
    auto metadata = RtmfpFlowMetadata::decode(hb.flows[0]->metadata());
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->kind, RtmfpFlowMetadata::kStream);
    EXPECT_FALSE(metadata->hasStreamId);
  }
  // The far end knows us by our id.
  std::string far;
  b->runOnNetworkThread([&](RtmfpInstance& instance) {
    auto sessions = instance.sessions();
    if (sessions.size() == 1) far = rtmfpHex(sessions[0]->farCertificate()->peerId());
  });
  EXPECT_EQ(far, a->nearId());

  // An orderly stop of a: b's flow is aborted when the close request comes.
  a->stop();
  EXPECT_EQ(a->state(), RtmfpNetworkHost::State::Closed);
  EXPECT_FALSE(a->runOnNetworkThread([](RtmfpInstance&) {}));
  ASSERT_TRUE(hb.waitFor([&] { return hb.aborts == 1; }));
  b->stop();
}

TEST(RtmfpNetworkHostThread, IPv6Loopback) {
  RecordingHandler ha, hb;
  auto a = RtmfpNetworkHost::start(ha);
  auto b = RtmfpNetworkHost::start(hb);
  ASSERT_TRUE(a && b);
  if (b->loopbackAddressV6().empty()) GTEST_SKIP() << "no IPv6 socket";
  auto flow = openTo(*a, *b, true);
  ASSERT_TRUE(writeWhenBound(*a, flow, {'s', 'i', 'x'}));
  ASSERT_TRUE(hb.waitFor([&] { return hb.messages.size() == 1; }));
}

TEST(RtmfpNetworkHostThread, PostedWorkRunsInOrderFromManyThreads) {
  RecordingHandler handler;
  auto host = RtmfpNetworkHost::start(handler);
  ASSERT_TRUE(host);
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> offThread{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        host->postCallback([&, t, i](RtmfpInstance&) {
          if (!host->onNetworkThread()) ++offThread;
          seen[size_t(t)].push_back(i);
        });
    });
  for (auto& thread : threads) thread.join();
  // A call runs after everything posted before it.
  ASSERT_TRUE(host->runOnNetworkThread([](RtmfpInstance&) {}));
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[size_t(t)].size(), size_t(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[size_t(t)][size_t(i)], i);
  }
  EXPECT_EQ(offThread.load(), 0);
  host->stop();
  // Work posted after the stop is dropped.
  bool ran = false;
  host->postCallback([&](RtmfpInstance&) { ran = true; });
  EXPECT_FALSE(ran);
}

TEST(RtmfpNetworkHostThread, FlowsWithoutStreamMetadataAreRefused) {
  RecordingHandler ha, hb;
  auto a = RtmfpNetworkHost::start(ha);
  auto b = RtmfpNetworkHost::start(hb);
  ASSERT_TRUE(a && b);
  std::shared_ptr<RtmfpSendFlow> flow;
  a->runOnNetworkThread([&](RtmfpInstance& instance) {
    RtmfpFlowRequest request;
    request.addresses = {b->loopbackAddressV4()};
    request.discriminator = b->peerIdDiscriminator();
    request.metadata = {'?', '?'};
    flow = instance.openFlow(request);
  });
  ASSERT_TRUE(writeWhenBound(*a, flow, {1}));
  bool closed = false;
  for (int i = 0; i < 500 && !closed; ++i) {
    a->runOnNetworkThread([&](RtmfpInstance&) { closed = !flow->isOpen(); });
    if (!closed) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(closed);
  std::lock_guard<std::mutex> guard(hb.lock);
  EXPECT_TRUE(hb.flows.empty());
  EXPECT_TRUE(hb.messages.empty());
}

}  // namespace
}  // namespace tuvo
