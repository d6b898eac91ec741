// A post in a peer group of 32 members of the library on loopback UDP (one
// thread, a virtual clock): once the overlay has settled, one member posts
// and every member relays the post to its neighbors. A member's hops are one
// more than those of the neighbor it fetched the post from. Counters: the
// most hops any member's copy took, the poster's farthest member in the
// neighbor graph (no post can take fewer), how many got the post, the
// members' neighbor count on average and the time the last one took (ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpGroupNeighbor.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"
#include "RtmfpBenchGroup.h"
#include "player/net/rtmfp/tests/RtmfpLoopback.h"

namespace tuvo {
namespace {

using rtmfptest::LoopbackEndpoint;
using rtmfptest::LoopbackNet;

constexpr size_t kMembers = 32;
constexpr uint64_t kSettleMs = 120000, kSpreadMs = 30000;

struct Member : RtmfpGroupListener {
  LoopbackNet* net = nullptr;
  std::unique_ptr<LoopbackEndpoint> endpoint;
  std::shared_ptr<RtmfpGroup> group;
  // When the post arrived (virtual ms, 0 before) and the group address of
  // the neighbor it came from.
  uint64_t arrived = 0;
  std::optional<RtmfpUInt256> from;
  bool onPostReceived(RtmfpGroup& g, std::span<const uint8_t> message) override {
    if (arrived == 0) {
      arrived = net->clock;
      const PostRecord* record = g.findPost(RtmfpGroup::postId(message));
      if (record && record->fetchSource) from = record->fetchSource->address();
    }
    return RtmfpGroupListener::onPostReceived(g, message);
  }
};

void BM_PostHops(benchmark::State& state) {
  for (auto _ : state) {
    LoopbackGroup<Member> overlay(kMembers, std::string(64, 'c'));
    auto& net = overlay.net;
    auto& members = overlay.members;
    for (auto& member : members) member->net = &net;
    net.advance(kSettleMs);  // the ring and its shortcuts form

    // The neighbor graph as it stands when the post goes.
    std::map<RtmfpUInt256, size_t> byAddress;
    for (size_t i = 0; i < kMembers; ++i) byAddress[members[i]->group->ownAddress()] = i;
    std::vector<std::vector<size_t>> neighbors(kMembers);
    double links = 0;
    for (size_t i = 0; i < kMembers; ++i)
      for (const auto& n : members[i]->group->ring()) {
        auto found = byAddress.find(n->address());
        if (found != byAddress.end()) neighbors[i].push_back(found->second);
      }
    for (const auto& list : neighbors) links += double(list.size());

    uint64_t posted = net.clock;
    members[0]->arrived = posted;
    RtmfpBytes post(200, 0x42);
    members[0]->group->post(post);
    net.advance(kSpreadMs);

    // Distances from the poster (a lower bound of the hops).
    std::vector<int> distance(kMembers, -1);
    std::deque<size_t> queue{0};
    distance[0] = 0;
    while (!queue.empty()) {
      size_t at = queue.front();
      queue.pop_front();
      for (size_t n : neighbors[at])
        if (distance[n] < 0) distance[n] = distance[at] + 1, queue.push_back(n);
    }
    // Hops in order of arrival: one more than the source's.
    std::vector<size_t> order;
    for (size_t i = 0; i < kMembers; ++i)
      if (members[i]->arrived) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return members[a]->arrived < members[b]->arrived; });
    std::vector<int> hops(kMembers, -1);
    hops[0] = 0;
    int hopsMax = 0, farthest = 0;
    size_t unknown = 0;
    uint64_t last = posted;
    for (size_t i : order) {
      if (i == 0) continue;
      auto source = members[i]->from ? byAddress.find(*members[i]->from) : byAddress.end();
      if (source == byAddress.end() || hops[source->second] < 0) {
        ++unknown;
        continue;
      }
      hops[i] = hops[source->second] + 1;
      hopsMax = std::max(hopsMax, hops[i]);
      farthest = std::max(farthest, distance[i]);
      last = std::max(last, members[i]->arrived);
    }
    state.counters["hops"] = hopsMax;
    state.counters["farthest"] = farthest;
    state.counters["source_unknown"] = double(unknown);
    state.counters["reached"] = double(order.size());
    state.counters["neighbors"] = links / kMembers;
    state.counters["last_ms"] = double(last - posted);
  }
}

BENCHMARK(BM_PostHops)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tuvo

BENCHMARK_MAIN();
