#pragma once

// Helpers of the tests that run hosts on their own network threads: a flow
// handler that records what reaches it, and flows opened and written
// through synchronous calls. Waits are bounded.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "player/net/rtmfp/RtmfpNetworkHost.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"

namespace tuvo::rtmfptest {

using namespace std::chrono_literals;

// Records what reaches it; every call comes on the host's network thread.
class RecordingHandler : public RtmfpFlowHandler {
 public:
  void onIncomingFlow(RtmfpRecvFlow& flow) override {
    flow.accept();
    std::lock_guard<std::mutex> guard(lock);
    flows.push_back(flow.shared_from_this());
  }
  void onFlowData(RtmfpRecvFlow&, std::span<const uint8_t> message, uint64_t, uint32_t) override {
    std::lock_guard<std::mutex> guard(lock);
    messages.emplace_back(message.begin(), message.end());
    changed.notify_all();
  }
  void onRecvFlowClosed(RtmfpRecvFlow&, bool aborted) override {
    std::lock_guard<std::mutex> guard(lock);
    (aborted ? aborts : ends)++;
    changed.notify_all();
  }
  template <typename Predicate>
  bool waitFor(Predicate done, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, limit, done);
  }

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::shared_ptr<RtmfpRecvFlow>> flows;
  std::vector<RtmfpBytes> messages;
  int aborts = 0, ends = 0;
};

inline std::shared_ptr<RtmfpSendFlow> openTo(RtmfpNetworkHost& from, const RtmfpNetworkHost& to, bool v6 = false) {
  std::shared_ptr<RtmfpSendFlow> flow;
  from.runOnNetworkThread([&](RtmfpInstance& instance) {
    RtmfpFlowRequest request;
    request.addresses = {v6 ? to.loopbackAddressV6() : to.loopbackAddressV4()};
    request.discriminator = to.peerIdDiscriminator();
    // The NetConnection's own flow: stream metadata without a stream id.
    RtmfpFlowMetadata{}.encode(request.metadata);
    flow = instance.openFlow(request);
  });
  return flow;
}

inline bool writeWhenBound(RtmfpNetworkHost& host, const std::shared_ptr<RtmfpSendFlow>& flow, const RtmfpBytes& message,
                           uint64_t boundWithinMs = 5000) {
  for (uint64_t i = 0; i < boundWithinMs / 10; ++i) {
    bool written = false;
    host.runOnNetworkThread([&](RtmfpInstance&) { written = flow->bound() && flow->write(message); });
    if (written) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace tuvo::rtmfptest
