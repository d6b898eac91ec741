// Flows between two endpoints of the library over loopback UDP: messages
// of every size, loss, reordering and duplication from the send hook,
// acknowledgements, the congestion window, delivery modes, deadlines and
// the end of flows. The loopback harness is RtmfpLoopback.h.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <random>

#include "player/net/rtmfp/tests/RtmfpLoopback.h"

namespace tuvo {
namespace {

using rtmfptest::bytesOfText;
using rtmfptest::Datagram;
using rtmfptest::Fate;
using rtmfptest::LoopbackEndpoint;
using rtmfptest::LoopbackNet;
using rtmfptest::startupChunkTypes;

// A fixed seed makes the bytes repeat from run to run, and different seeds let a swapped or
// mixed-up message show in a comparison.
RtmfpBytes patterned(size_t size, uint32_t seed) {
  RtmfpBytes out(size);
  std::mt19937 random(seed);
  for (auto& b : out) b = uint8_t(random());
  return out;
}

// A packet without startup chunks belongs to an established session. Hooks test this so that the
// handshake gets through while they drop or hold the rest.
bool isSessionPacket(const Datagram& d) { return startupChunkTypes(d.bytes).empty(); }

// The members' order matters: both endpoints are built on net, so it has to come first and, as
// members are destroyed in reverse, go last.
struct Pair {
  LoopbackNet net;
  LoopbackEndpoint a{net}, b{net};
  std::shared_ptr<RtmfpSendFlow> flow;

  // Settings on the endpoints, such as b's delivery mode or receive buffer, are made before this
  // call, since it runs the network until the flow is bound to a session. After it, onlySession()
  // has a session to return.
  void open(int priority = 0) {
    flow = a.openTo(b, false, "test flow", priority);
    ASSERT_TRUE(flow);
    ASSERT_TRUE(net.runUntil([&] { return flow->bound(); }));
  }
};

TEST(RtmfpFlow, MessagesOfEverySizeArriveWholeAndInOrder) {
  Pair p;
  p.open();
  std::vector<RtmfpBytes> sent;
  // 1164 bytes fill a fragment once the options are gone, so the sizes sit just below, on and
  // above one and two fragments. The empty message must arrive as a message too, and the 7 bytes
  // after the largest one show that order is kept.
  for (size_t size : {0, 1, 1163, 1164, 1165, 2328, 2329, 100000, 7}) sent.push_back(patterned(size, uint32_t(size)));
  for (auto& m : sent) ASSERT_TRUE(p.flow->write(m));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == sent.size(); }));
  EXPECT_EQ(p.b.messages, sent);
  EXPECT_EQ(p.a.sendClosedCodes.size(), 0u);
  // Everything was acknowledged.
  ASSERT_TRUE(p.net.runUntil([&] { return p.flow->queuedFragments() == 0; }));
  EXPECT_EQ(p.a.onlySession()->inFlightBytes(), 0u);
}

TEST(RtmfpFlow, FragmentsCountAsTheSenderCutThem) {
  Pair p;
  p.open();
  // Options (the metadata) ride on the first fragments until the first
  // acknowledgement, and take their room from the fragment.
  ASSERT_TRUE(p.flow->write(patterned(10, 1)));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 1 && p.flow->queuedFragments() == 0; }));
  // The queue emptied above, so the first message is acknowledged and no options take room any
  // more. 2328 is 2 * 1164 and fits two fragments exactly; one byte more needs a third.
  ASSERT_TRUE(p.flow->write(patterned(2328, 2)));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 2; }));
  EXPECT_EQ(p.b.lastFragments, 2u);
  ASSERT_TRUE(p.flow->write(patterned(2329, 3)));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 3; }));
  EXPECT_EQ(p.b.lastFragments, 3u);
}

// A message of 4 GiB (reserved address space the flow never reads) is
// refused whole: nothing of it is queued, and the flow goes on.
TEST(RtmfpFlow, AMessageOfFourGibibytesIsRefusedAndTheFlowGoesOn) {
  Pair p;
  p.open();
  // 2^32 becomes 0 when cut to 32 bits, so a narrowed length would pass for an empty message.
  constexpr size_t kHuge = size_t(1) << 32;
  void* reserved = mmap(nullptr, kHuge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(reserved, MAP_FAILED);
  EXPECT_FALSE(p.flow->write(std::span<const uint8_t>(static_cast<const uint8_t*>(reserved), kHuge)));
  munmap(reserved, kHuge);
  EXPECT_EQ(p.flow->queuedFragments(), 0u);
  EXPECT_EQ(p.flow->queuedBytes(), 0u);
  ASSERT_TRUE(p.flow->write(bytesOfText("after")));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 1; }));
  EXPECT_EQ(p.b.messages[0], bytesOfText("after"));
}

TEST(RtmfpFlow, LossReorderingAndDuplicationDeliverEveryMessageOnce) {
  Pair p;
  p.open();
  uint64_t n = 0;
  // n counts session packets of both directions, so acknowledgements suffer too. The first test
  // that fits wins: packet 35 is dropped rather than held, 55 is duplicated, and 77 is dropped
  // rather than duplicated.
  p.net.hook = [&](const Datagram& d) {
    if (!isSessionPacket(d)) return Fate::Deliver;
    ++n;
    if (n % 7 == 0) return Fate::Drop;
    if (n % 11 == 0) return Fate::Duplicate;
    if (n % 5 == 0) return Fate::Hold;
    return Fate::Deliver;
  };
  std::vector<RtmfpBytes> sent;
  // Lengths run from 1 to 4000 bytes without a simple pattern: 1, 978, 1955 and so on, mixing
  // messages of one fragment with messages of several.
  for (uint32_t i = 0; i < 300; ++i) sent.push_back(patterned(1 + (i * 977) % 4000, i));
  for (auto& m : sent) ASSERT_TRUE(p.flow->write(m));
  // The count is tested with >= so that a message delivered twice ends the wait and fails the
  // comparison below, instead of running out the time.
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() >= sent.size() && p.flow->queuedFragments() == 0; }, 600000));
  EXPECT_EQ(p.b.messages, sent);
  EXPECT_GT(p.net.dropped, 0u);
  EXPECT_GT(p.net.duplicated, 0u);
  EXPECT_GT(p.net.held, 0u);
  // Every loss has to be the hook's own; a datagram lost in the socket would make the run depend
  // on the machine.
  EXPECT_EQ(p.net.lostInKernel, 0u);
}

TEST(RtmfpFlow, TheWindowGrowsThenHalvesOnLoss) {
  Pair p;
  p.open();
  auto session = p.a.onlySession();
  EXPECT_EQ(session->congestionWindow(), 3072u);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(p.flow->write(patterned(1000, uint32_t(i))));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 200; }));
  uint64_t grown = session->congestionWindow();
  EXPECT_GT(grown, 30000u);
  // Three data packets in a row lost: the fragments in them are declared
  // lost after three later acknowledgements, and the window shrinks.
  int drops = 0;
  p.net.hook = [&](const Datagram& d) {
    // The size test picks packets carrying data and leaves small acknowledgements alone.
    if (d.from == &p.a && isSessionPacket(d) && d.bytes.size() > 1000 && drops < 3) {
      ++drops;
      return Fate::Drop;
    }
    return Fate::Deliver;
  };
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(p.flow->write(patterned(1000, uint32_t(1000 + i))));
  uint64_t least = grown;
  ASSERT_TRUE(p.net.runUntil([&] {
    // The window dips and then grows again, so its lowest value has to be caught while the network
    // runs; reading it at the end could miss the drop.
    least = std::min(least, session->congestionWindow());
    return p.b.messages.size() == 400;
  }));
  EXPECT_EQ(drops, 3);
  // The bound asks only for a drop of an eighth, looser than a halving: from 32000 the window must
  // reach 28000 or less. The threshold may not fall below the 3072 the window started with.
  EXPECT_LE(least, grown * 7 / 8);
  EXPECT_GE(session->slowStartThreshold(), 3072u);
}

TEST(RtmfpFlow, ReplayedPacketsAreRefused) {
  Pair p;
  p.b.record = true;
  p.open();
  ASSERT_TRUE(p.flow->write(bytesOfText("once")));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 1; }));
  uint64_t refused = p.b.instance->packetsRefused();
  size_t replayed = 0;
  for (auto& datagram : p.b.received) {
    if (!startupChunkTypes(datagram).empty()) continue;
    // The recorded datagrams go straight into b's instance, past the network and its hook. Startup
    // packets are skipped above so that each one replayed must add exactly one refusal.
    p.b.instance->onPacket(datagram, p.a.address, p.b.interfaceId);
    ++replayed;
  }
  ASSERT_GT(replayed, 0u);
  EXPECT_EQ(p.b.instance->packetsRefused(), refused + replayed);
  // A second of running gives a wrongly accepted copy time to surface as a second message.
  p.net.advance(1000);
  EXPECT_EQ(p.b.messages.size(), 1u);
  // A tampered packet fails its HMAC the same way.
  RtmfpBytes tampered = p.b.received.back();
  // One flipped bit in the middle is enough.
  tampered[tampered.size() / 2] ^= 0x20;
  p.b.instance->onPacket(tampered, p.a.address, p.b.interfaceId);
  EXPECT_EQ(p.b.instance->packetsRefused(), refused + replayed + 1);
}

TEST(RtmfpFlow, UnorderedDeliveryDoesNotWaitForAGap) {
  Pair p;
  p.b.mode = RtmfpDeliveryMode::Unordered;
  p.open();
  ASSERT_TRUE(p.flow->write(bytesOfText("first")));
  // The first message must be acknowledged before the hook is set, so that the one drop falls on
  // the next message and not on a repeat of this one.
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 1 && p.flow->queuedFragments() == 0; }));
  bool dropped = false;
  p.net.hook = [&](const Datagram& d) {
    if (!dropped && d.from == &p.a && isSessionPacket(d)) {
      dropped = true;
      return Fate::Drop;
    }
    return Fate::Deliver;
  };
  ASSERT_TRUE(p.flow->write(bytesOfText("lost once")));
  // Writing the third message only after the drop keeps the two out of the same packet, which
  // would lose both and leave no gap to deliver past.
  ASSERT_TRUE(p.net.runUntil([&] { return dropped; }));
  ASSERT_TRUE(p.flow->write(bytesOfText("after")));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 3; }));
  EXPECT_EQ(p.b.messages[1], bytesOfText("after"));
  EXPECT_EQ(p.b.messages[2], bytesOfText("lost once"));
}

// The same steps as the unordered case with the mode left at its default: here "after" reaches b
// first but is held until "lost once" is sent again.
TEST(RtmfpFlow, OrderedDeliveryWaitsForTheGap) {
  Pair p;
  p.open();
  ASSERT_TRUE(p.flow->write(bytesOfText("first")));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 1 && p.flow->queuedFragments() == 0; }));
  bool dropped = false;
  p.net.hook = [&](const Datagram& d) {
    if (!dropped && d.from == &p.a && isSessionPacket(d)) {
      dropped = true;
      return Fate::Drop;
    }
    return Fate::Deliver;
  };
  ASSERT_TRUE(p.flow->write(bytesOfText("lost once")));
  ASSERT_TRUE(p.net.runUntil([&] { return dropped; }));
  ASSERT_TRUE(p.flow->write(bytesOfText("after")));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 3; }));
  EXPECT_EQ(p.b.messages[1], bytesOfText("lost once"));
  EXPECT_EQ(p.b.messages[2], bytesOfText("after"));
}

TEST(RtmfpFlow, PausedDeliveryHoldsTheBacklogUntilResumed) {
  Pair p;
  p.b.mode = RtmfpDeliveryMode::Paused;
  p.b.receiveBuffer = 64 * 1024;
  p.open();
  std::vector<RtmfpBytes> sent;
  // 100 messages of 1000 bytes are 100000 bytes, well over the 65536 of the buffer, so the sender
  // has to be left with some of them.
  for (uint32_t i = 0; i < 100; ++i) sent.push_back(patterned(1000, i));
  for (auto& m : sent) ASSERT_TRUE(p.flow->write(m));
  p.net.advance(20000);
  EXPECT_TRUE(p.b.messages.empty());
  ASSERT_EQ(p.b.flows.size(), 1u);
  auto flow = p.b.flows[0];
  // The paused flow advertises no room, so the sender stops near the buffer
  // and probes.
  EXPECT_LE(flow->queuedBytes(), 64u * 1024 + 1200);
  EXPECT_GT(p.flow->queuedFragments(), 0u);
  EXPECT_EQ(p.flow->peerBufferAvailable(), 0u);
  // Switching to ordered delivery releases the backlog, and the room this frees lets the sender go
  // on with the rest.
  ASSERT_TRUE(flow->setDeliveryMode(RtmfpDeliveryMode::Ordered));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == sent.size(); }, 600000));
  EXPECT_EQ(p.b.messages, sent);
}

TEST(RtmfpFlow, AMessagePastItsDeadlineIsGivenUp) {
  Pair p;
  p.open();
  bool blocked = true;
  p.net.hook = [&](const Datagram& d) {
    return blocked && d.from == &p.a && isSessionPacket(d) ? Fate::Drop : Fate::Deliver;
  };
  MessageDeadlines deadlines{1000, -1};
  ASSERT_TRUE(p.flow->write(patterned(3000, 9), &deadlines));
  // 3000 ms without a session packet from a getting through takes the message well past its 1000
  // ms.
  p.net.advance(3000);
  blocked = false;
  ASSERT_TRUE(p.flow->write(bytesOfText("later")));
  ASSERT_TRUE(p.net.runUntil([&] { return !p.b.messages.empty() && p.flow->queuedFragments() == 0; }));
  EXPECT_EQ(p.b.messages, std::vector<RtmfpBytes>{bytesOfText("later")});
  // 3000 bytes take at least three fragments, numbered from 1, so the forward sequence has to pass
  // number 3 for the receiver to stop waiting and deliver "later".
  EXPECT_GE(p.flow->forwardSequence(), 3u);
  EXPECT_LT(p.b.flows[0]->deliveryRatio(), 1.0);
}

TEST(RtmfpFlow, ClosingAFlowEndsItAtTheReceiver) {
  Pair p;
  p.open();
  ASSERT_TRUE(p.flow->write(bytesOfText("last words")));
  // Closing refuses further writes but still delivers what was queued. The receiver finishes
  // first; the sender is complete once it knows that everything arrived.
  p.flow->close();
  EXPECT_FALSE(p.flow->write(bytesOfText("too late")));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.recvFinished == 1; }));
  EXPECT_EQ(p.b.messages, std::vector<RtmfpBytes>{bytesOfText("last words")});
  ASSERT_TRUE(p.net.runUntil([&] { return p.flow->complete(); }));
  EXPECT_EQ(p.b.recvAborted, 0);
}

TEST(RtmfpFlow, ARejectedFlowEndsWithAnException) {
  Pair p;
  p.b.rejectFlows = true;
  p.open();
  ASSERT_TRUE(p.flow->write(bytesOfText("unwanted")));
  ASSERT_TRUE(p.net.runUntil([&] { return !p.flow->isOpen(); }));
  // Exactly one closing is reported, with exception code 0.
  EXPECT_EQ(p.a.sendClosedCodes, std::vector<uint64_t>{0});
  EXPECT_TRUE(p.b.messages.empty());
  // The session itself stays.
  EXPECT_TRUE(p.a.onlySession()->isOpen());
}

TEST(RtmfpFlow, AReturnFlowAnswersOnTheSameSession) {
  Pair p;
  p.open();
  // The hook runs while b delivers the message, and the flow it opens is tied to the one being
  // delivered. The test keeps no handle to the reply, so what was written must still go out after
  // the local one is gone.
  p.b.onMessageHook = [&](RtmfpRecvFlow& flow, std::span<const uint8_t> message) {
    RtmfpFlowRequest request;
    request.metadata = bytesOfText("reply");
    auto reply = p.b.instance->openReturnFlow(flow, request);
    ASSERT_TRUE(reply);
    RtmfpBytes echoed(message.begin(), message.end());
    echoed.push_back('!');
    reply->write(echoed);
  };
  ASSERT_TRUE(p.flow->write(bytesOfText("ping")));
  ASSERT_TRUE(p.net.runUntil([&] { return !p.a.messages.empty(); }));
  EXPECT_EQ(p.a.messages[0], bytesOfText("ping!"));
  ASSERT_EQ(p.a.flows.size(), 1u);
  // a sees the tie as well: the flow it receives names the flow it sent "ping" on, and no second
  // session was opened for it.
  EXPECT_EQ(p.a.flows[0]->returnFlow(), p.flow);
  EXPECT_EQ(p.a.instance->sessionCount(), 1u);
}

TEST(RtmfpFlow, WritableNotificationsFillTheSendBuffer) {
  Pair p;
  RtmfpFlowRequest request;
  request.addresses = {p.b.address};
  RtmfpEndpointDiscriminator anyone;
  anyone.requiredHostname = rtmfptest::kLoopbackHostname;
  request.discriminator = anyone.encode();
  request.metadata = bytesOfText("m");
  request.sendBufferLimit = 20000;
  auto flow = p.a.instance->openFlow(request);
  int written = 0;
  // Returning true asks to be called again while there is room, and false ends the notifications.
  // The 500 messages are 25 times the buffer limit, so the hook has to be called again as
  // acknowledgements free space.
  p.a.writableHook = [&](RtmfpSendFlow& f) {
    if (written == 500) return false;
    f.write(patterned(1000, uint32_t(written++)));
    return true;
  };
  flow->requestWritable();
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 500; }, 600000));
  EXPECT_EQ(written, 500);
  EXPECT_LE(flow->queuedBytes(), 20000u);
}

// b's side writes an acknowledgement chunk by hand into a packet of its
// session: the bitmap form (which this library only receives) and an
// acknowledgement of numbers never sent.
TEST(RtmfpFlow, BitmapAcknowledgementsRemoveWhatTheyName) {
  Pair p;
  p.open();
  ASSERT_TRUE(p.flow->write(bytesOfText("first")));
  ASSERT_TRUE(p.net.runUntil([&] { return p.b.messages.size() == 1 && p.flow->queuedFragments() == 0; }));
  auto sb = p.b.onlySession();
  // Nothing from b reaches a: a's fragments 2 to 11 stay queued.
  p.net.hook = [&](const Datagram& d) { return d.from == &p.b ? Fate::Drop : Fate::Deliver; };
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(p.flow->write(RtmfpBytes(10, uint8_t(i))));
  p.net.advance(50);
  ASSERT_EQ(p.flow->queuedFragments(), 10u);
  // The packet is sealed with b's own session keys and marked as the responder's, since a opened
  // the session, so a takes it as genuine. It is handed to a directly because the hook drops
  // whatever b sends.
  auto inject = [&](uint8_t type, std::vector<uint64_t> numbers, RtmfpBytes tail) {
    RtmfpPacketWriter writer;
    writer.begin(kRtmfpSessionPacketLimit, PacketStage::Session);
    writer.flags = uint8_t(kPacketTimestamp | kPacketModeResponder);
    writer.beginChunk(type);
    for (uint64_t n : numbers) writer.appendChunkVlu(n);
    writer.appendChunkData(tail);
    RtmfpBytes datagram;
    ASSERT_TRUE(writer.finish(p.net.clock, *sb->crypto(), sb->farId(), datagram));
    p.a.instance->onPacket(datagram, p.b.address, p.a.interfaceId);
  };
  uint32_t flowId = p.flow->flowId();
  // Cumulative 3; bits 0 and 2 name 5 and 7.
  inject(kChunkBitmapAck, {flowId, 64, 3}, {0x05});
  // Cumulative 3 removes 2 and 3. Bit 0 stands for cumulative + 2, since cumulative + 1 is known
  // to be missing, so 0x05 removes 5 and 7: 10 - 4 = 6.
  EXPECT_EQ(p.flow->queuedFragments(), 6u);
  // A cumulative value at or beyond the next sequence number is invalid.
  inject(kChunkRangeAck, {flowId, 64, 50}, {});
  EXPECT_EQ(p.flow->queuedFragments(), 6u);
  // A range after cumulative 3: holes-minus-one 3 and received-minus-one 1
  // name 8 and 9 (4, 6, 10 and 11 stay).
  inject(kChunkRangeAck, {flowId, 64, 3, 3, 1}, {});
  // Four numbers from 4 on are holes (4 to 7) and the next two, 8 and 9, are received. 5 and 7 lie
  // among the holes but were already acknowledged and do not come back: 6 - 2 = 4.
  EXPECT_EQ(p.flow->queuedFragments(), 4u);
}

TEST(RtmfpFlow, TimeCriticalDataIsMarkedForTheReceiver) {
  Pair p;
  p.open(5);
  auto& receiver = *p.b.instance;
  bool seen = false;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(p.flow->write(RtmfpBytes(1000, uint8_t(i))));
  ASSERT_TRUE(p.net.runUntil([&] {
    // The count falls back to zero once the data stops, so it is noted during the run and not read
    // afterwards.
    seen |= receiver.receivingTimeCritical > 0;
    return p.b.messages.size() == 20;
  }));
  EXPECT_TRUE(seen);
  EXPECT_EQ(p.a.instance->sendingTimeCritical, 1u);
  // 800 ms later nobody counts as time critical any more.
  p.net.advance(2000);
  EXPECT_EQ(receiver.receivingTimeCritical, 0u);
  EXPECT_EQ(p.a.instance->sendingTimeCritical, 0u);
}

}  // namespace
}  // namespace tuvo
