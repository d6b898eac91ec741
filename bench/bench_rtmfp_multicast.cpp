// A multicast stream in a peer group of 17 members of the library on
// loopback UDP (one thread, a virtual clock): one publishes 25 messages of
// 1,000 bytes a second for two minutes, the other 16 play it, relaying it
// among themselves; the publisher pushes each new fragment to at most its
// push neighbor limit and one more (the argument). Counters: the fragment bytes the publisher sent (pushed
// and fetched), those one subscriber received on average, and their ratio;
// the last minute alone (the first one is the members settling their push
// masks), and what one subscriber received over what was written then.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpMulticastStreamEnds.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"
#include "RtmfpBenchGroup.h"
#include "player/net/rtmfp/tests/RtmfpLoopback.h"

namespace tuvo {
namespace {

using rtmfptest::LoopbackEndpoint;
using rtmfptest::LoopbackNet;

constexpr size_t kSubscribers = 16;
constexpr uint64_t kMessageGap = 40;  // ms: 25 a second
constexpr size_t kMessageBytes = 1000;
constexpr uint64_t kSettleMs = 60000, kMeasureMs = 60000;

struct Member : RtmfpGroupListener {
  std::unique_ptr<LoopbackEndpoint> endpoint;
  std::shared_ptr<RtmfpGroup> group;
  std::vector<std::shared_ptr<MulticastStreamSubscriber>> streams;
  void onStreamAnnounced(RtmfpGroup&, MulticastStreamSubscriber& stream) override {
    streams.push_back(std::static_pointer_cast<MulticastStreamSubscriber>(stream.shared_from_this()));
    stream.attach(this, RtmfpStreamFragments::kInOrder);
  }
};

uint64_t bytesSent(const RtmfpMulticastStream& s) {
  return s.counters().bytesPushedToPeers + s.counters().bytesRequestedByPeers;
}

uint64_t bytesReceived(const RtmfpMulticastStream& s) {
  return s.counters().bytesPushedFromPeers + s.counters().bytesRequestedFromPeers;
}

void BM_MulticastFanOut(benchmark::State& state) {
  for (auto _ : state) {
    LoopbackGroup<Member> overlay(kSubscribers + 1, std::string(64, 'b'));
    auto& net = overlay.net;
    auto& members = overlay.members;
    net.advance(60000);  // the ring forms
    auto publisher = MulticastStreamPublisher::publishStream(members[0]->group, RtmfpBytes{'l', 'i', 'v', 'e'});
    publisher->setPushNeighborLimit(uint32_t(state.range(0)));
    RtmfpBytes message(kMessageBytes, 0x5a);
    auto write = [&](uint64_t ms) {
      for (uint64_t t = 0; t < ms; t += kMessageGap) {
        publisher->writeMessage(message);
        net.advance(kMessageGap);
      }
    };
    write(kSettleMs);
    uint64_t sentBefore = bytesSent(*publisher), receivedBefore = 0;
    for (size_t i = 1; i <= kSubscribers; ++i)
      if (!members[i]->streams.empty()) receivedBefore += bytesReceived(*members[i]->streams[0]);
    write(kMeasureMs);
    net.advance(10000);  // the last fetches
    uint64_t sent = bytesSent(*publisher) - sentBefore, received = 0;
    size_t playing = 0;
    for (size_t i = 1; i <= kSubscribers; ++i)
      if (!members[i]->streams.empty()) received += bytesReceived(*members[i]->streams[0]), ++playing;
    received -= receivedBefore;
    double perSubscriber = double(received) / kSubscribers;
    double written = double(kMeasureMs / kMessageGap * kMessageBytes);
    state.counters["publisher_MB"] = double(sent) / 1e6;
    state.counters["subscriber_MB"] = perSubscriber / 1e6;
    state.counters["ratio"] = perSubscriber > 0 ? double(sent) / perSubscriber : 0;
    state.counters["playing"] = double(playing);
    state.counters["received_per_written"] = perSubscriber / written;
  }
}

// The publisher's push neighbor limit: 4 (the default) and 1.
BENCHMARK(BM_MulticastFanOut)->Arg(4)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tuvo

BENCHMARK_MAIN();
