// Members of one group on hosts with their own network threads, in network
// namespaces the test makes: with no server and no address given, they
// find each other through the sealed announcements on the specifier's IP
// multicast address and link as neighbors, on a namespace's loopback and
// across a bridge between two namespaces; a host of another group on the
// same address hears them and learns nothing. Skipped without root, or
// where the kernel refuses multicast on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupIpMulticast.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpNetworkHost.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/tests/RtmfpTestNamespace.h"
#include "player/net/rtmfp/tests/RtmfpThreadedHosts.h"

namespace tuvo {
namespace {

using namespace std::chrono_literals;
using rtmfptest::BridgedNamespaces;
using rtmfptest::RecordingHandler;
using rtmfptest::TestNamespace;

// Routing and member updates; 239.255.77.1:30000 after the canonical part.
const std::string kAnnouncedSpecifier = "G:0100011b00070aefff4d017530";
// Another group (posting too) on the same address.
const std::string kStrangerSpecifier = "G:01000103011b00070aefff4d017530";

struct GroupHost {
  RecordingHandler handler;
  std::unique_ptr<RtmfpNetworkHost> host;
  std::shared_ptr<RtmfpGroup> group;
  std::unique_ptr<GroupIpMulticast> member;

  bool join(const std::string& text) {
    auto specifier = RtmfpGroupSpecifier::parseGroupSpecifier(text);
    if (!specifier || !host) return false;
    bool joined = false;
    host->runOnNetworkThread([&](RtmfpInstance& instance) {
      const std::string& canonical = specifier->canonicalText;
      group = instance.groupManager()->joinGroup(specifier->groupKey(), RtmfpBytes(canonical.begin(), canonical.end()),
                                                   nullptr);
      if (!group) return;
      member = std::make_unique<GroupIpMulticast>(*group, *host, *specifier, std::nullopt);
      member->addMulticastAddresses(specifier->multicastAddresses);
      joined = member->joined().size() == 1 && member->joined().begin()->joinId >= 0;
    });
    return joined;
  }
  size_t neighbors() {
    size_t count = 0;
    host->runOnNetworkThread([&](RtmfpInstance&) { count = group->neighborCount(); });
    return count;
  }
  std::set<std::string> sessionAddresses() {
    std::set<std::string> out;
    host->runOnNetworkThread([&](RtmfpInstance& instance) {
      for (auto& session : instance.sessions())
        if (session->isOpen()) out.insert(session->address().toText());
    });
    return out;
  }
  size_t records() {
    size_t count = 0;
    host->runOnNetworkThread([&](RtmfpInstance&) { count = group->recordCount(); });
    return count;
  }
  void leave() {
    host->runOnNetworkThread([&](RtmfpInstance&) {
      member.reset();
      group->teardown();
      group.reset();
    });
    host->stop();
  }
};

TEST(RtmfpIpMulticast, MembersOnOneNetworkFindEachOther) {
  TestNamespace space("rtmfpmcast", {"ip"});
  if (!space.ok()) GTEST_SKIP() << "network namespaces need root";
  if (!space.run("ip link set lo multicast on") || !space.run("ip route add 239.0.0.0/8 dev lo"))
    GTEST_SKIP() << "the kernel refuses multicast on loopback";
  ASSERT_TRUE(space.enter());
  std::vector<std::unique_ptr<GroupHost>> hosts;
  RtmfpNetworkHost::Options options;
  options.ipv6 = false;
  for (int i = 0; i < 4; ++i) {
    hosts.push_back(std::make_unique<GroupHost>());
    hosts.back()->host = RtmfpNetworkHost::start(hosts.back()->handler, options);
  }
  space.leave();
  for (auto& h : hosts) ASSERT_TRUE(h->host);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(hosts[size_t(i)]->join(kAnnouncedSpecifier)) << i;
  GroupHost& stranger = *hosts[3];
  ASSERT_TRUE(stranger.join(kStrangerSpecifier));

  // Announcements with queries go out at once; answers follow within half
  // a second, so the three are meshed within seconds.
  auto meshed = [&] {
    for (int i = 0; i < 3; ++i)
      if (hosts[size_t(i)]->neighbors() != 2) return false;
    return true;
  };
  bool done = false;
  for (int i = 0; i < 300 && !(done = meshed()); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(done);
  // Each links to the other two by their announcements' addresses.
  for (int i = 0; i < 3; ++i) {
    std::set<std::string> expected;
    for (int j = 0; j < 3; ++j)
      if (j != i) expected.insert(hosts[size_t(j)]->host->loopbackAddressV4().toText());
    EXPECT_EQ(hosts[size_t(i)]->sessionAddresses(), expected) << i;
  }
  EXPECT_EQ(stranger.neighbors(), 0u);
  EXPECT_EQ(stranger.records(), 0u);
  for (auto& h : hosts) h->leave();
}

TEST(RtmfpIpMulticast, MembersOnTwoNetworksOfABridgeFindEachOther) {
  // The group's address in either family: 239.255.77.1:30000 or
  // [ff15::77]:30000.
  struct Family {
    const char* name;
    std::string specifier;
    const char* addressA;
    const char* addressB;
  } families[] = {
      {"IPv4", kAnnouncedSpecifier, "10.77.0.1:", "10.77.0.2:"},
      {"IPv6", "G:0100011b00130aff1500000000000000000000000000777530", "[fd77::1]:", "[fd77::2]:"},
  };
  BridgedNamespaces namespaces;
  if (!namespaces.ok()) GTEST_SKIP() << "network namespaces need root";
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    bool v6 = family.addressA[0] == '[';
    GroupHost a, b;
    for (auto [side, member] : {std::pair{'a', &a}, std::pair{'b', &b}}) {
      ASSERT_TRUE(namespaces.side(side).enter());
      member->host = RtmfpNetworkHost::start(member->handler);
      namespaces.side(side).leave();
      ASSERT_TRUE(member->host);
    }
    ASSERT_TRUE(a.join(family.specifier));
    ASSERT_TRUE(b.join(family.specifier));
    bool done = false;
    for (int i = 0; i < 300 && !(done = a.neighbors() == 1 && b.neighbors() == 1); ++i)
      std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(done);
    // Each reached the other at its address on the bridge, the source of
    // its announcements.
    auto port = [&](GroupHost& h) {
      return std::to_string((v6 ? h.host->loopbackAddressV6() : h.host->loopbackAddressV4()).port());
    };
    EXPECT_EQ(a.sessionAddresses(), (std::set<std::string>{family.addressB + port(b)}));
    EXPECT_EQ(b.sessionAddresses(), (std::set<std::string>{family.addressA + port(a)}));
    a.leave();
    b.leave();
  }
}
}  // namespace
}  // namespace tuvo
