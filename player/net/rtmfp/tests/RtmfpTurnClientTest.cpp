// The TURN client against coturn on loopback (long-term credentials, a
// relayed address, data both ways through the relay), and its own rules
// against a stand-in server: answers only from the server and for our
// requests, error answers change nothing, refresh intervals. Skipped when
// coturn's turnserver is not installed.
#include <gtest/gtest.h>

#include "player/net/rtmfp/RtmfpTurnClient.h"
#include "player/net/rtmfp/RtmfpTurnSocket.h"
#include "player/net/rtmfp/tests/RtmfpCoturn.h"
#include "player/net/rtmfp/tests/RtmfpLoopback.h"

namespace tuvo {
namespace {

using rtmfptest::Coturn;
using rtmfptest::LoopbackEndpoint;
using rtmfptest::LoopbackNet;

struct TurnRig {
  LoopbackNet net;
  LoopbackEndpoint endpoint{net};
  int socket = rtmfptest::loopbackSocket();
  std::vector<RtmfpBytes> relayed;
  std::vector<RtmfpSocketAddress> relayedFrom;
  int allocations = 0, failures = 0;
  std::unique_ptr<TurnClient> client;

  TurnRig() {
    TurnClient::Callbacks callbacks;
    callbacks.onAllocated = [this] { ++allocations; };
    callbacks.onAllocationFailed = [this] { ++failures; };
    callbacks.onRelayedData = [this](std::span<const uint8_t> data, const RtmfpSocketAddress& from) {
      relayed.emplace_back(data.begin(), data.end());
      relayedFrom.push_back(from);
    };
    callbacks.sendToServer = [this](std::span<const uint8_t> data, const RtmfpSocketAddress& to) {
      sockaddr_storage address;
      socklen_t length = to.toSockaddr(address);
      sendto(socket, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&address), length);
    };
    client = std::make_unique<TurnClient>(*endpoint.instance, callbacks);
  }
  ~TurnRig() {
    client.reset();
    close(socket);
  }
  // Steps the endpoint's alarms and feeds what the server sends, for at
  // most `rounds` rounds of up to 50 ms (real and virtual), until `done`.
  bool pump(const std::function<bool()>& done, int rounds = 100) {
    for (int i = 0; i < rounds; ++i) {
      if (done()) return true;
      net.clock += 50;
      net.step();
      pollfd p{socket, POLLIN, 0};
      if (poll(&p, 1, 50) == 1) {
        uint8_t buffer[9000];
        sockaddr_storage from;
        socklen_t length = sizeof from;
        ssize_t n = recvfrom(socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n > 0)
          client->input({buffer, size_t(n)}, RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&from), length));
      }
    }
    return done();
  }
};

TEST(TurnClient, RelaysThroughCoturn) {
  Coturn server;
  if (!server.running()) GTEST_SKIP() << "coturn is not installed";
  ASSERT_TRUE(server.answering());
  TurnRig rig;
  rig.client->setCredentials("tuvo", "secret");
  ASSERT_TRUE(rig.client->setSoftware(std::string("tuvo test")));
  // The server may take a moment to listen: the Allocate repeats every 5 s
  // on the endpoint's clock, which the pump moves as it steps.
  ASSERT_TRUE(rig.client->start(server.address()));
  ASSERT_TRUE(rig.pump([&] { return rig.client->allocated(); }, 200));
  EXPECT_EQ(rig.allocations, 1);
  ASSERT_TRUE(rig.client->relayedAddress());
  RtmfpSocketAddress relay = *rig.client->relayedAddress();
  EXPECT_EQ(relay.toText().substr(0, 10), "127.0.0.1:");

  // A peer on a plain socket: what the client sends reaches it from the
  // relayed address, and what it sends back arrives as relayed data.
  int peer = rtmfptest::loopbackSocket();
  sockaddr_in local{};
  socklen_t length = sizeof local;
  getsockname(peer, reinterpret_cast<sockaddr*>(&local), &length);
  RtmfpSocketAddress peerAddress = RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&local), length);
  RtmfpBytes hello = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_TRUE(rig.client->sendToPeer(hello, peerAddress));
  rig.pump([] { return false; }, 4);
  uint8_t buffer[2000];
  sockaddr_storage from;
  socklen_t fromLength = sizeof from;
  pollfd p{peer, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 3000), 1);
  ssize_t n = recvfrom(peer, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&from), fromLength), relay);
  sockaddr_storage to;
  socklen_t toLength = relay.toSockaddr(to);
  const char answer[] = "back";
  ASSERT_EQ(sendto(peer, answer, 4, 0, reinterpret_cast<sockaddr*>(&to), toLength), 4);
  ASSERT_TRUE(rig.pump([&] { return !rig.relayed.empty(); }, 60));
  EXPECT_EQ(rig.relayed[0], (RtmfpBytes{'b', 'a', 'c', 'k'}));
  EXPECT_EQ(rig.relayedFrom[0], peerAddress);
  close(peer);
  rig.client->close();
}

// A stand-in server on a plain socket: the rig's client talks to it and the
// test answers by hand.
TEST(TurnClient, AnswersCountOnlyFromTheServerForOurRequests) {
  TurnRig rig;
  int fake = rtmfptest::loopbackSocket();
  sockaddr_in local{};
  socklen_t length = sizeof local;
  getsockname(fake, reinterpret_cast<sockaddr*>(&local), &length);
  RtmfpSocketAddress server = RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&local), length);
  ASSERT_TRUE(rig.client->start(server));
  rig.net.step();
  uint8_t request[2000];
  pollfd p{fake, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  ssize_t n = recv(fake, request, sizeof request, 0);
  ASSERT_GE(n, 20);
  EXPECT_EQ(request[0] << 8 | request[1], 0x0003);
  // An Allocate success: XOR-RELAYED-ADDRESS 192.0.2.9:5000, LIFETIME 600.
  auto success = [&](const uint8_t* id) {
    RtmfpBytes m = {0x01, 0x03, 0x00, 0x14, 0x21, 0x12, 0xA4, 0x42};
    m.insert(m.end(), id, id + 12);
    RtmfpBytes attributes = {0x00, 0x16, 0x00, 0x08, 0x00, 0x01, uint8_t((5000 ^ 0x2112) >> 8), uint8_t((5000 ^ 0x2112) & 0xff),
                             uint8_t(192 ^ 0x21), uint8_t(0 ^ 0x12), uint8_t(2 ^ 0xA4), uint8_t(9 ^ 0x42),
                             0x00, 0x0D, 0x00, 0x04, 0x00, 0x00, 0x02, 0x58};
    m.insert(m.end(), attributes.begin(), attributes.end());
    return m;
  };
  RtmfpBytes forged = success(request + 8);
  // From another address: ignored.
  rig.client->input(forged, rig.endpoint.address);
  EXPECT_FALSE(rig.client->allocated());
  // From the server, but for a transaction never sent: ignored.
  RtmfpBytes other = forged;
  other[19] ^= 1;
  rig.client->input(other, server);
  EXPECT_FALSE(rig.client->allocated());
  // An error answer (437) for our request changes nothing.
  RtmfpBytes error = {0x01, 0x13, 0x00, 0x08, 0x21, 0x12, 0xA4, 0x42};
  error.insert(error.end(), request + 8, request + 20);
  RtmfpBytes code = {0x00, 0x09, 0x00, 0x04, 0x00, 0x00, 0x04, 37};
  error.insert(error.end(), code.begin(), code.end());
  rig.client->input(error, server);
  EXPECT_FALSE(rig.client->allocated());
  // The Allocate again (5 s later), and its true answer.
  rig.net.advance(5000);
  rig.net.step();
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  n = recv(fake, request, sizeof request, 0);
  ASSERT_GE(n, 20);
  uint64_t before = rig.net.clock;
  rig.client->input(success(request + 8), server);
  ASSERT_TRUE(rig.client->allocated());
  EXPECT_EQ(rig.client->relayedAddress()->toText(), "192.0.2.9:5000");
  // Refresh at 7/8 of 600 s plus 1 s.
  EXPECT_EQ(rig.client->nextRequestAt(), before + 526000);
  // A datagram without the magic cookie is not the relay's: handed on.
  RtmfpBytes plain(40, 0x55);
  rig.client->input(plain, server);
  ASSERT_EQ(rig.relayed.size(), 1u);
  EXPECT_EQ(rig.relayed[0], plain);
  close(fake);
}

TEST(TurnClient, RefreshIntervalsAndLimits) {
  EXPECT_EQ(TurnClient::refreshInterval(600), 526000u);
  EXPECT_EQ(TurnClient::refreshInterval(3600), 3151000u);
  EXPECT_EQ(TurnClient::refreshInterval(86400), 3151000u);
  TurnRig rig;
  EXPECT_FALSE(rig.client->setSoftware(std::string(1025, 'x')));
  EXPECT_TRUE(rig.client->setSoftware(std::string(1024, 'x')));
  RtmfpSocketAddress peer;
  ASSERT_TRUE(RtmfpSocketAddress::parse("127.0.0.1", 9, peer));
  EXPECT_FALSE(rig.client->sendToPeer(RtmfpBytes{1}, peer));  // not allocated
}

TEST(TurnClient, AServerThatNeverAnswersFailsAfter39Seconds) {
  TurnRig rig;
  int silent = rtmfptest::loopbackSocket();
  sockaddr_in local{};
  socklen_t length = sizeof local;
  getsockname(silent, reinterpret_cast<sockaddr*>(&local), &length);
  ASSERT_TRUE(rig.client->start(RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&local), length)));
  uint64_t start = rig.net.clock;
  ASSERT_TRUE(rig.net.runUntil([&] { return rig.failures == 1; }, 60000));
  EXPECT_GE(rig.net.clock - start, 39000u);
  EXPECT_LT(rig.net.clock - start, 45000u);
  close(silent);
}

// The address of a socket of the test's (a stand-in server).
RtmfpSocketAddress addressOf(int fd) {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  return RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&local), length);
}

// Reads every Allocate request waiting on a stand-in server.
int allocatesAt(int fd) {
  int count = 0;
  uint8_t buffer[2000];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 20) == 1) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n >= 20 && buffer[0] == 0x00 && buffer[1] == 0x03) ++count;
  }
  return count;
}

TEST(TurnSocket, AnUnansweredServerGivesWayToTheNextAndBack) {
  // Before the connection is up, each 39 s time-out moves on to the next
  // resolved address (after the last the first); once it is up, a server
  // that never granted a relay is given up.
  for (bool connected : {false, true}) {
    SCOPED_TRACE(connected ? "connected" : "connecting");
    LoopbackNet net;
    LoopbackEndpoint endpoint{net};
    int first = rtmfptest::loopbackSocket(), second = rtmfptest::loopbackSocket();
    TurnSocket::Events events;
    events.connected = [&] { return connected; };
    auto socket = TurnSocket::open(*endpoint.instance, {addressOf(first), addressOf(second)}, {}, events);
    ASSERT_TRUE(socket);
    net.step();
    EXPECT_GE(allocatesAt(first), 1);
    net.advance(40000);
    allocatesAt(first);
    EXPECT_EQ(allocatesAt(second) > 0, !connected);
    EXPECT_EQ(socket->serverAddress(), connected ? addressOf(first) : addressOf(second));
    net.advance(40000);
    EXPECT_EQ(socket->serverAddress(), addressOf(first));
    EXPECT_EQ(allocatesAt(first) > 0, !connected);
    socket.reset();
    close(first);
    close(second);
  }
}

TEST(TurnSocket, ServerNamesWithAndWithoutPorts) {
  struct Case {
    const char* text;
    const char* first;  // empty: no address
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1:3478"},
      {"127.0.0.1:5000", "127.0.0.1:5000"},
      {"[::1]:5001", "[::1]:5001"},
      {"[::1]", "[::1]:3478"},
      {"::1", "[::1]:3478"},
      {"127.0.0.1:0", ""},
      {"127.0.0.1:70000", ""},
      {"127.0.0.1:", ""},
      {"[::1", ""},
      {"", ""},
      {"no-such-host.invalid", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto addresses = TurnSocket::resolve(c.text);
    if (!*c.first) {
      EXPECT_TRUE(addresses.empty());
    } else {
      ASSERT_FALSE(addresses.empty());
      EXPECT_EQ(addresses[0].toText(), c.first);
    }
  }
}

}  // namespace
}  // namespace tuvo
