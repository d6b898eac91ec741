// Members of one peer group of the library on the loopback net of the RTMFP
// tests (one thread, a virtual clock): each is an endpoint with a session to
// the introducer (which forwards hellos, as a server does) and joins the
// group knowing of the first member; the caller then lets the overlay form.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"
#include "player/net/rtmfp/tests/RtmfpLoopback.h"

namespace tuvo {

// Member: an RtmfpGroupListener with `endpoint` and `group` fields. The
// net, its introducer and the members live as long as the group.
template <typename Member>
struct LoopbackGroup {
  rtmfptest::LoopbackNet net;
  RtmfpStreamMetadataCodec codec;
  rtmfptest::LoopbackEndpoint introducer{net};
  std::vector<std::unique_ptr<Member>> members;
  std::vector<std::shared_ptr<RtmfpSendFlow>> serverFlows;

  LoopbackGroup(size_t count, const std::string& groupId) {
    introducer.introduces = true;
    net.codec = &codec;
    for (size_t i = 0; i < count; ++i) {
      auto member = std::make_unique<Member>();
      member->endpoint = std::make_unique<rtmfptest::LoopbackEndpoint>(net);
      auto server = member->endpoint->openTo(introducer, true, "member");
      serverFlows.push_back(server);
      net.runUntil([&] { return server->bound() && server->session()->isOpen(); }, 30000);
      member->group = member->endpoint->instance->groupManager()->joinGroup(groupId, std::nullopt, member.get());
      if (i > 0)
        member->group->addPeer(members[0]->endpoint->peerIdDiscriminator(), {introducer.address},
                               RtmfpGroup::kOrdinary);
      members.push_back(std::move(member));
    }
  }
  ~LoopbackGroup() {
    for (auto& member : members) member->group->teardown();
  }
};

}  // namespace tuvo
