// Two (or three) endpoints of the library over loopback UDP: the
// handshake, with its cookies, redirects and glare, and what it leaves
// behind (mirrored keys, peer identities, tables).
#include <gtest/gtest.h>

#include "player/net/rtmfp/tests/RtmfpLoopback.h"

namespace tuvo {
namespace {

using rtmfptest::bytesOfText;
using rtmfptest::Datagram;
using rtmfptest::Fate;
using rtmfptest::LoopbackEndpoint;
using rtmfptest::LoopbackNet;
using rtmfptest::startupChunkTypes;

TEST(RtmfpHandshake, OpensASessionAndCarriesAMessage) {
  LoopbackNet net;
  LoopbackEndpoint a(net), b(net);
  std::vector<uint8_t> types;
  net.hook = [&](const Datagram& d) {
    for (uint8_t t : startupChunkTypes(d.bytes)) types.push_back(t);
    return Fate::Deliver;
  };
  auto flow = a.openTo(b);
  ASSERT_TRUE(flow);
  ASSERT_TRUE(net.runUntil([&] { return flow->bound(); }));
  ASSERT_TRUE(flow->write(bytesOfText("hello")));
  ASSERT_TRUE(net.runUntil([&] { return !b.messages.empty(); }));
  EXPECT_EQ(b.messages[0], bytesOfText("hello"));
  ASSERT_EQ(b.flows.size(), 1u);
  EXPECT_EQ(b.flows[0]->metadata(), bytesOfText("test flow"));
  // The four handshake chunks, in order.
  EXPECT_EQ(types, (std::vector<uint8_t>{kChunkIHello, kChunkRHello, kChunkIIKeying, kChunkRIKeying}));

  auto sa = a.onlySession();
  auto sb = b.onlySession();
  ASSERT_TRUE(sa && sb);
  EXPECT_TRUE(sa->isInitiator());
  EXPECT_FALSE(sb->isInitiator());
  EXPECT_EQ(sa->farId(), sb->id());
  EXPECT_EQ(sb->farId(), sa->id());
  EXPECT_EQ(sa->discriminator(), b.peerIdDiscriminator());
  EXPECT_EQ(sb->discriminator(), a.peerIdDiscriminator());
  EXPECT_EQ(sa->crypto()->nearNonce(), sb->crypto()->farNonce());
  EXPECT_EQ(sa->crypto()->farNonce(), sb->crypto()->nearNonce());
  // Both ends negotiated an HMAC and sequence numbers.
  EXPECT_EQ(sa->crypto()->hmacSendLength(), 10u);
  EXPECT_TRUE(sb->crypto()->receivesSequence());
  EXPECT_EQ(sa->address(), b.address);
  EXPECT_EQ(sb->address(), a.address);
}

TEST(RtmfpHandshake, PinnedPeerIdOpensOnlyToThatPeer) {
  LoopbackNet net;
  LoopbackEndpoint a(net), b(net), c(net);
  // To b with b's own id: opens.
  auto good = a.openTo(b, true);
  ASSERT_TRUE(net.runUntil([&] { return good->bound(); }));
  // To c's address with b's id: c does not answer hellos for another
  // endpoint, and the attempt gives up after 95 s.
  RtmfpFlowRequest request;
  request.addresses = {c.address};
  request.discriminator = b.peerIdDiscriminator();
  request.metadata = bytesOfText("x");
  // b already has a session: a new flow to b's id binds to it at once.
  auto reused = a.instance->openFlow(request);
  ASSERT_TRUE(reused && reused->bound());
  RtmfpEndpointDiscriminator other;
  ASSERT_TRUE(other.setPeerIdFromHex(std::string(64, '7')));
  request.discriminator = other.encode();
  auto bad = a.instance->openFlow(request);
  ASSERT_TRUE(bad);
  EXPECT_FALSE(net.runUntil([&] { return bad->bound(); }, 94000));
  ASSERT_TRUE(net.runUntil([&] { return !bad->isOpen(); }, 5000));
  EXPECT_EQ(a.sendClosedCodes, std::vector<uint64_t>{0});
  EXPECT_EQ(c.instance->sessionCount(), 0u);
}

TEST(RtmfpHandshake, StaleCookieGetsACookieChange) {
  LoopbackNet net;
  LoopbackEndpoint a(net), b(net);
  int cookieChanges = 0, iiKeyings = 0;
  net.hook = [&](const Datagram& d) {
    for (uint8_t t : startupChunkTypes(d.bytes)) {
      // b's clock moves two cookie buckets on right after its answer, so
      // the cookie a echoes is stale when it comes back.
      if (t == kChunkRHello && d.from == &b) b.clockOffset += 150000;
      if (t == kChunkCookieChange) ++cookieChanges;
      if (t == kChunkIIKeying) ++iiKeyings;
    }
    return Fate::Deliver;
  };
  auto flow = a.openTo(b);
  ASSERT_TRUE(net.runUntil([&] { return flow->bound(); }));
  EXPECT_EQ(cookieChanges, 1);
  EXPECT_EQ(iiKeyings, 2);
}

TEST(RtmfpHandshake, PreviousBucketCookieIsStillAccepted) {
  LoopbackNet net;
  LoopbackEndpoint a(net), b(net);
  int cookieChanges = 0;
  net.hook = [&](const Datagram& d) {
    for (uint8_t t : startupChunkTypes(d.bytes)) {
      if (t == kChunkRHello && d.from == &b) b.clockOffset += 75000;
      if (t == kChunkCookieChange) ++cookieChanges;
    }
    return Fate::Deliver;
  };
  auto flow = a.openTo(b);
  ASSERT_TRUE(net.runUntil([&] { return flow->bound(); }));
  EXPECT_EQ(cookieChanges, 0);
}

TEST(RtmfpHandshake, LostHandshakePacketsAreResent) {
  LoopbackNet net;
  LoopbackEndpoint a(net), b(net);
  // The first two datagrams of each kind are lost.
  std::map<uint8_t, int> seen;
  net.hook = [&](const Datagram& d) {
    auto types = startupChunkTypes(d.bytes);
    if (types.size() == 1 && ++seen[types[0]] <= 2) return Fate::Drop;
    return Fate::Deliver;
  };
  auto flow = a.openTo(b);
  uint64_t start = net.clock;
  ASSERT_TRUE(net.runUntil([&] { return flow->bound(); }));
  // Each answer comes only to a hello (or keying) that got through, so two
  // more of those are needed: five hellos and keyings, three answers each.
  EXPECT_EQ(seen[kChunkIHello], 5);
  EXPECT_EQ(seen[kChunkRHello], 3);
  EXPECT_EQ(seen[kChunkIIKeying], 5);
  EXPECT_EQ(seen[kChunkRIKeying], 3);
  // Resent 1.5 s, 3 s, 4.5 s, 6 s apart: 15 s for each stage.
  EXPECT_GE(net.clock - start, 30000u);
  EXPECT_EQ(b.instance->sessionCount(), 1u);
}

TEST(RtmfpHandshake, GlareLeavesOneSessionEachWay) {
  LoopbackNet net;
  LoopbackEndpoint a(net), b(net);
  auto ab = a.openTo(b);
  auto ba = b.openTo(a);
  ASSERT_TRUE(net.runUntil([&] { return ab->bound() && ba->bound(); }));
  ASSERT_TRUE(ab->write(bytesOfText("from a")));
  ASSERT_TRUE(ba->write(bytesOfText("from b")));
  ASSERT_TRUE(net.runUntil([&] { return !a.messages.empty() && !b.messages.empty(); }));
  net.advance(2000);
  EXPECT_EQ(a.instance->sessionCount(), 1u);
  EXPECT_EQ(b.instance->sessionCount(), 1u);
  EXPECT_EQ(ab->session(), a.onlySession());
  EXPECT_EQ(ba->session(), b.onlySession());
  EXPECT_EQ(a.messages, std::vector<RtmfpBytes>{bytesOfText("from b")});
  EXPECT_EQ(b.messages, std::vector<RtmfpBytes>{bytesOfText("from a")});
}

// A stand-in rendezvous server on a plain socket answers a's hello with a
// redirect to b (and to addresses no hello may go to).
TEST(RtmfpHandshake, RedirectLeadsToTheListedPeer) {
  LoopbackNet net;
  LoopbackEndpoint a(net), b(net), server(net);
  server.instance.reset();  // a plain socket: the test answers for it
  server.record = true;
  std::vector<RtmfpSocketAddress> targets;
  net.hook = [&](const Datagram& d) {
    if (d.from == &a && !startupChunkTypes(d.bytes).empty()) targets.push_back(d.to);
    return Fate::Deliver;
  };
  RtmfpFlowRequest request;
  request.addresses = {server.address};
  request.discriminator = b.peerIdDiscriminator();
  request.metadata = bytesOfText("m");
  auto flow = a.instance->openFlow(request);
  ASSERT_TRUE(net.runUntil([&] { return !server.received.empty(); }));
  // Read the hello's tag and answer with a redirect.
  auto key = RtmfpSessionCrypto::withFixedKey(RtmfpIdentityOptions().startupKey.data());
  RtmfpBytes plain;
  ASSERT_TRUE(key->decrypt(std::span<const uint8_t>(server.received[0]).subspan(4), plain));
  RtmfpPacketHeader header;
  ASSERT_TRUE(header.parse(plain));
  RtmfpChunkReader reader(std::span<const uint8_t>(plain).subspan(header.chunks));
  uint8_t type;
  std::span<const uint8_t> payload;
  ASSERT_TRUE(reader.next(type, payload));
  ASSERT_EQ(type, kChunkIHello);
  RtmfpByteReader hello(payload);
  std::span<const uint8_t> discriminator;
  ASSERT_TRUE(hello.lengthPrefixed(discriminator));
  std::span<const uint8_t> tag = hello.rest();

  RtmfpBytes redirect;
  appendRtmfpVlu(redirect, tag.size());
  redirect.insert(redirect.end(), tag.begin(), tag.end());
  RtmfpSocketAddress multicast, broadcast, any;
  ASSERT_TRUE(RtmfpSocketAddress::parse("239.1.2.3", 1935, multicast));
  ASSERT_TRUE(RtmfpSocketAddress::parse("255.255.255.255", 1935, broadcast));
  ASSERT_TRUE(RtmfpSocketAddress::parse("0.0.0.0", 1935, any));
  uint8_t wire[RtmfpSocketAddress::kMaxWireSize];
  for (const RtmfpSocketAddress* target : {&multicast, &broadcast, &any, &b.address})
    redirect.insert(redirect.end(), wire, wire + target->encode(wire));
  // More candidates than any session keeps.
  for (int i = 0; i < 40; ++i) {
    RtmfpSocketAddress filler;
    ASSERT_TRUE(RtmfpSocketAddress::parse("127.0.0.1", uint16_t(1 + i), filler));
    redirect.insert(redirect.end(), wire, wire + filler.encode(wire));
  }
  RtmfpPacketWriter writer;
  writer.begin(5000, PacketStage::Startup);
  ASSERT_TRUE(writer.beginChunk(kChunkRedirect));
  ASSERT_TRUE(writer.appendChunkData(redirect));
  RtmfpBytes datagram;
  ASSERT_TRUE(writer.finish(net.clock, *key, 0, datagram));
  sockaddr_storage to;
  socklen_t length = a.address.toSockaddr(to);
  ASSERT_EQ(sendto(server.fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), length),
            ssize_t(datagram.size()));
  pollfd p{a.fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  uint8_t buffer[9000];
  sockaddr_storage from;
  socklen_t fromLength = sizeof from;
  ssize_t n = recvfrom(a.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
  a.instance->onPacket({buffer, size_t(n)}, RtmfpSocketAddress::fromSockaddr(reinterpret_cast<sockaddr*>(&from), fromLength),
                       a.interfaceId);

  ASSERT_TRUE(net.runUntil([&] { return flow->bound(); }));
  EXPECT_EQ(flow->session()->address(), b.address);
  std::set<RtmfpSocketAddress> distinct(targets.begin(), targets.end());
  for (const RtmfpSocketAddress* bad : {&multicast, &broadcast, &any}) EXPECT_EQ(distinct.count(*bad), 0u);
  // The server, b, and at most 22 fillers: 24 candidates in all.
  EXPECT_LE(distinct.size(), 24u);
  EXPECT_EQ(distinct.count(b.address), 1u);
}

TEST(RtmfpHandshake, AnswersToOneSourceAreRateLimited) {
  LoopbackNet net;
  LoopbackEndpoint a(net), b(net);
  int answers = 0;
  net.hook = [&](const Datagram& d) {
    if (d.from == &b)
      for (uint8_t t : startupChunkTypes(d.bytes)) answers += t == kChunkRHello;
    return Fate::Deliver;
  };
  // 100 hellos at one instant from one address, each with its own tag.
  auto key = RtmfpSessionCrypto::withFixedKey(RtmfpIdentityOptions().startupKey.data());
  RtmfpBytes discriminator = b.peerIdDiscriminator();
  auto hellos = [&] {
    for (int i = 0; i < 100; ++i) {
      RtmfpPacketWriter writer;
      writer.begin(5000, PacketStage::Startup);
      writer.beginChunk(kChunkIHello);
      writer.appendChunkVlu(discriminator.size());
      writer.appendChunkData(discriminator);
      writer.appendChunkData(RtmfpBytes(16, uint8_t(i)));
      RtmfpBytes datagram;
      ASSERT_TRUE(writer.finish(net.clock, *key, 0, datagram));
      b.instance->onPacket(datagram, a.address, b.interfaceId);
    }
    net.step();
  };
  hellos();
  EXPECT_EQ(answers, 16);
  EXPECT_EQ(b.instance->answersRefused(), 84u);
  // The bucket refills with time.
  net.clock += 1000;
  hellos();
  EXPECT_EQ(answers, 24);
}

}  // namespace
}  // namespace tuvo
