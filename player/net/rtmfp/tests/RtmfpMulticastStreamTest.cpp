// Multicast streams in a peer group over real UDP on loopback: one member
// publishes, the others learn of the stream from their neighbors, and each
// member that plays it gets the published messages byte for byte in order
// (a member joining a running stream starts at its newest fragment, so
// each gets a run of the source's messages ending at the last). A member
// the publisher cannot reach plays through the others; one cut off for
// longer than the window skips what it missed and goes on; the end of the
// stream, the idle time-out and the heartbeat that keeps a silent stream
// alive; a member that refuses a stream closes its links to it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/net/rtmfp/RtmfpBitArray.h"
#include "player/net/rtmfp/RtmfpGroupStreamCodec.h"
#include "player/net/rtmfp/RtmfpMulticastStreamEnds.h"
#include "player/net/rtmfp/tests/RtmfpGroupMembers.h"

namespace tuvo {
namespace {

using rtmfptest::bytesOfText;
using rtmfptest::Datagram;
using rtmfptest::Fate;
using rtmfptest::Member;

class MulticastStream : public rtmfptest::GroupMembers {
 protected:
  // A meshed group of `count` members.
  void makeGroup(size_t count) {
    for (size_t i = 0; i < count; ++i) addMember();
    for (size_t i = 1; i < count; ++i) join(*members[i]);
    ASSERT_TRUE(net.runUntil([&] { return meshed(); }, 120000));
  }

  // Message k of the source: sizes around and beyond the fragment limit,
  // an empty one among them.
  static RtmfpBytes sourceMessage(size_t k) {
    static const size_t kSizes[] = {1, 300, 1024, 1025, 2050, 0, 4000, 77};
    RtmfpBytes bytes(kSizes[k % std::size(kSizes)] + k % 3);
    if (k % std::size(kSizes) == 5) bytes.clear();
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(k * 31 + i * 7 + i / 251);
    return bytes;
  }

  std::shared_ptr<MulticastStreamPublisher> publish(Member& member) {
    auto publisher = MulticastStreamPublisher::publishStream(member.group, bytesOfText("live"));
    EXPECT_TRUE(publisher);
    return publisher;
  }

  // Writes messages from..to (exclusive) of the source, `spacing` ms apart.
  void write(MulticastStreamPublisher& publisher, size_t from, size_t to, uint64_t spacing = 40) {
    for (size_t k = from; k < to; ++k) {
      ASSERT_TRUE(publisher.writeMessage(sourceMessage(k)));
      source.push_back(sourceMessage(k));
      net.advance(spacing);
    }
  }

  // Writes a message at a time until every member that plays the stream
  // has played one (a member starts at the newest fragment it hears of).
  void startEverywhere(MulticastStreamPublisher& publisher, const Member& origin) {
    for (int round = 0; round < 100 && !everyonePlayed(origin, 1); ++round) {
      write(publisher, source.size(), source.size() + 1, 0);
      net.runUntil([&] { return everyonePlayed(origin, 1); }, 300);
    }
    ASSERT_TRUE(everyonePlayed(origin, 1));
  }

  bool announcedEverywhere(const Member& publisher) {
    for (auto* member : live())
      if (member != &publisher && member->streamAnswer == Member::kPlay && member->streams.empty()) return false;
    return true;
  }

  // The member played the source's messages from some point on, each once,
  // in order, up to the last one written.
  ::testing::AssertionResult playedTheEnd(const Member& member) {
    const auto& played = member.streamMessages;
    if (played.empty()) return ::testing::AssertionFailure() << "member " << member.index << " played nothing";
    if (played.size() > source.size()) return ::testing::AssertionFailure() << "more messages than the source";
    size_t offset = source.size() - played.size();
    for (size_t i = 0; i < played.size(); ++i)
      if (played[i] != source[offset + i])
        return ::testing::AssertionFailure() << "member " << member.index << " message " << i << " of "
                                             << played.size() << " differs from source " << offset + i;
    return ::testing::AssertionSuccess();
  }

  bool everyonePlayed(const Member& publisher, size_t atLeast) {
    for (auto* member : live())
      if (member != &publisher && member->streamAnswer == Member::kPlay &&
          (member->streamMessages.empty() || member->streamMessages.back() != source.back() ||
           member->streamMessages.size() < atLeast))
        return false;
    return true;
  }

  std::vector<RtmfpBytes> source;
};

TEST_F(MulticastStream, EverySubscriberPlaysTheSourceAndSeesItsEnd) {
  makeGroup(6);
  Member& origin = *members[0];
  auto publisher = publish(origin);
  startEverywhere(*publisher, origin);
  // Everyone plays from here on: all later messages arrive everywhere.
  write(*publisher, source.size(), source.size() + 40);
  ASSERT_TRUE(net.runUntil([&] { return everyonePlayed(origin, 41); }, 60000));
  net.advance(3000);
  for (auto* member : live()) {
    if (member == &origin) continue;
    EXPECT_TRUE(playedTheEnd(*member));
    // The suffix holds the forty written since everyone started.
    EXPECT_GT(member->streamMessages.size(), 40u);
    ASSERT_EQ(member->streams.size(), 1u);
    const auto& counters = member->streams[0]->counters();
    EXPECT_GT(counters.fragmentsPushedFromPeers + counters.fragmentsRequestedFromPeers, 40u) << member->index;
    EXPECT_EQ(member->streams[0]->streamMetadata(), bytesOfText("live"));
    EXPECT_EQ(member->streamEnds, 0);
  }
  const auto& sent = publisher->counters();
  EXPECT_GT(sent.fragmentsPushedToPeers + sent.fragmentsRequestedByPeers, 0u);
  EXPECT_EQ(publisher->linkCount(), 5u);

  publisher->unpublish();
  EXPECT_FALSE(publisher->writeMessage(sourceMessage(0)));
  ASSERT_TRUE(net.runUntil(
      [&] {
        for (auto* member : live())
          if (member != &origin && member->streamEnds == 0) return false;
        return true;
      },
      30000));
  net.advance(2000);
  for (auto* member : live()) {
    if (member == &origin) continue;
    EXPECT_EQ(member->streamEnds, 1) << member->index;
    EXPECT_EQ(member->streamTimeouts, 0);
    EXPECT_TRUE(playedTheEnd(*member));
  }
}

// The publisher's datagrams to one member are lost: that member hears of
// the stream and gets every fragment from the other subscribers.
TEST_F(MulticastStream, AMemberThePublisherCannotReachPlaysThroughTheOthers) {
  makeGroup(5);
  Member& origin = *members[0];
  Member& cutOff = *members[3];
  net.hook = [&](const Datagram& d) {
    return d.from == origin.endpoint.get() && d.to == cutOff.endpoint->address ? Fate::Drop : Fate::Deliver;
  };
  auto publisher = publish(origin);
  startEverywhere(*publisher, origin);
  write(*publisher, source.size(), source.size() + 30);
  ASSERT_TRUE(net.runUntil([&] { return everyonePlayed(origin, 31); }, 60000));
  EXPECT_TRUE(playedTheEnd(cutOff));
  const auto& counters = cutOff.streams.at(0)->counters();
  EXPECT_GT(counters.fragmentsPushedFromPeers + counters.fragmentsRequestedFromPeers, 30u);
}

// A member hears nothing for longer than the window: the messages it
// missed are skipped, and it goes on playing the later ones in order.
TEST_F(MulticastStream, AMemberCutOffLongerThanTheWindowSkipsWhatItMissed) {
  makeGroup(4);
  Member& origin = *members[0];
  Member& late = *members[2];
  auto publisher = publish(origin);
  startEverywhere(*publisher, origin);
  write(*publisher, source.size(), source.size() + 10, 100);
  ASSERT_TRUE(net.runUntil([&] { return everyonePlayed(origin, 11); }, 60000));
  size_t before = late.streamMessages.size();
  size_t missedFrom = source.size();

  bool cut = true;
  net.hook = [&](const Datagram& d) { return cut && d.to == late.endpoint->address ? Fate::Drop : Fate::Deliver; };
  // Twelve seconds of messages (the window is eight) go by unseen.
  write(*publisher, source.size(), source.size() + 60, 200);
  size_t missedTo = source.size();
  cut = false;
  write(*publisher, source.size(), source.size() + 20, 100);
  ASSERT_TRUE(net.runUntil([&] { return everyonePlayed(origin, 30); }, 60000));
  net.advance(3000);

  // Whatever it played is the source in order; the tail is complete, and
  // of what went by while it was cut off some was skipped.
  const auto& played = late.streamMessages;
  size_t at = 0;
  for (size_t i = 0; i < played.size(); ++i) {
    while (at < source.size() && source[at] != played[i]) ++at;
    ASSERT_LT(at, source.size()) << "message " << i << " is not the source's next";
    ++at;
  }
  for (auto* member : live())
    if (member != &origin && member != &late) {
      EXPECT_TRUE(playedTheEnd(*member));
    }
  size_t tail = 20;
  for (size_t i = 0; i < tail; ++i) EXPECT_EQ(played[played.size() - tail + i], source[source.size() - tail + i]);
  EXPECT_LT(played.size() - before, missedTo - missedFrom + tail) << "nothing was skipped";
  EXPECT_EQ(late.streamEnds + late.streamTimeouts, 0);
}

// A stream without messages: without heartbeats the subscribers time out
// (the publisher's idle time-out travels in the announcement); with them
// they stay, and the filler is never played. A heartbeat nobody pushes is
// fetched a fetch period (2.5 s) after its have-map: the idle time-out
// leaves room for that after a heartbeat interval.
TEST_F(MulticastStream, HeartbeatsKeepASilentStreamAliveAndIdleStreamsTimeOut) {
  struct Case {
    uint32_t heartbeat;
    int timeouts;
  };
  for (Case c : {Case{0, 1}, Case{1000, 0}}) {
    SCOPED_TRACE(c.heartbeat);
    TearDown();
    source.clear();
    SetUp();
    makeGroup(3);
    Member& origin = *members[0];
    auto publisher = publish(origin);
    publisher->setIdleTimeout(6000);
    publisher->setHeartbeat(c.heartbeat, true);
    startEverywhere(*publisher, origin);
    EXPECT_EQ(members[1]->streams.at(0)->idleTimeout(), 6000u);
    write(*publisher, source.size(), source.size() + 2);
    ASSERT_TRUE(net.runUntil([&] { return everyonePlayed(origin, 3); }, 30000));
    net.advance(20000);
    for (auto* member : live()) {
      if (member == &origin) continue;
      EXPECT_EQ(member->streamTimeouts, c.timeouts) << member->index;
      EXPECT_TRUE(playedTheEnd(*member));
    }
    if (c.heartbeat) {
      EXPECT_GT(publisher->nextFragmentNumber(), 10u) << "heartbeats were sent";
    }
  }
}

// A member that does not take the stream (what a group without a listener
// does) closes its links: the publisher keeps links only to the others, and
// they play the stream all the same.
TEST_F(MulticastStream, AMemberRefusingTheStreamClosesItsLinks) {
  makeGroup(4);
  Member& origin = *members[0];
  members[1]->streamAnswer = Member::kRefuse;
  auto publisher = publish(origin);
  startEverywhere(*publisher, origin);
  write(*publisher, source.size(), source.size() + 15);
  ASSERT_TRUE(net.runUntil([&] { return everyonePlayed(origin, 16); }, 60000));
  net.advance(3000);
  EXPECT_TRUE(members[1]->streamMessages.empty());
  EXPECT_EQ(publisher->linkCount(), 2u);
  for (size_t i : {2, 3}) {
    EXPECT_TRUE(playedTheEnd(*members[i]));
    EXPECT_EQ(members[i]->streams.at(0)->linkCount(), 2u) << "to the publisher and the other player";
  }
}

// The publisher cuts messages at the fragment limit into nearly equal
// fragments and numbers them from 1; its announcement carries the key.
TEST_F(MulticastStream, ThePublisherNumbersFragmentsAsItCutsMessages) {
  addMember();
  auto publisher = publish(*members[0]);
  ASSERT_TRUE(publisher->writeMessage(RtmfpBytes(2050, 1)));
  ASSERT_TRUE(publisher->writeMessage({}));
  EXPECT_EQ(publisher->nextFragmentNumber(), 5u);
  const auto& fragments = publisher->fragments().fragments();
  ASSERT_EQ(fragments.size(), 4u);
  struct Expected {
    uint8_t flags;
    uint64_t following;
    size_t size;
  };
  const Expected expected[] = {{0x30, 2, 683}, {0x10, 1, 683}, {0x00, 0, 684}, {0x20, 0, 0}};
  uint64_t number = 1;
  for (const Expected& e : expected) {
    const auto& f = fragments.at(number++);
    EXPECT_EQ(f.flags, e.flags);
    EXPECT_EQ(f.following, e.following);
    EXPECT_EQ(f.data->size(), e.size);
  }
  // The announcement as a subscriber reads it: the key, pushing, the
  // timing.
  auto announced = RtmfpStreamAnnouncement::parse(publisher->announcement());
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->key, publisher->key());
  EXPECT_EQ(announced->key.size(), 32u);
  EXPECT_TRUE(announced->push);
  EXPECT_EQ(announced->metadata, bytesOfText("live"));
  EXPECT_EQ(members[0]->group->findStream(publisher->key()), publisher);
}

// Six links that want every residue: a new fragment is pushed to five of
// them (the neighbor limit and one more), and the counters say so.
TEST_F(MulticastStream, ANewFragmentIsPushedToTheNeighborLimitAndOneMore) {
  makeGroup(7);
  Member& origin = *members[0];
  auto publisher = publish(origin);
  startEverywhere(*publisher, origin);
  ASSERT_EQ(publisher->linkCount(), 6u);
  ASSERT_EQ(publisher->pushNeighborLimit(), 4u);
  net.advance(1000);
  for (const auto& link : publisher->links()) {
    ASSERT_TRUE(link->linkReceiveFlow());
    link->peerPushMask = RtmfpBitArray(std::span<const uint8_t>(std::vector<uint8_t>{0xff}));
    link->peerHave.clear();
  }
  uint64_t before = publisher->counters().fragmentsPushedToPeers;
  ASSERT_TRUE(publisher->writeMessage(bytesOfText("one fragment")));
  EXPECT_EQ(publisher->counters().fragmentsPushedToPeers - before, 5u);
}

// A fragment that comes a second time from a link we never asked for it
// is a push we do not need from there: that link's residue bit is cleared
// in our push mask, and the peer learns the mask. A have-map naming no
// number clears what we knew the peer to have.
TEST_F(MulticastStream, ADuplicatePushClearsItsResidueAndAnEmptyHaveMapForgets) {
  makeGroup(3);
  Member& origin = *members[0];
  auto publisher = publish(origin);
  startEverywhere(*publisher, origin);
  net.advance(1000);
  auto& subscriber = *members[1]->streams.at(0);
  auto links = subscriber.links();
  ASSERT_EQ(links.size(), 2u);
  for (const auto& link : links) link->ownPushMask = RtmfpBitArray(std::span<const uint8_t>(std::vector<uint8_t>{0xff}));
  uint64_t number = subscriber.fragments().highestSeen() + 100;
  RtmfpBytes data = bytesOfText("x");
  EXPECT_EQ(subscriber.addFragment(links[0].get(), kStreamFirstOfMessage, number, 0, data),
            RtmfpMulticastStream::kAdded);
  EXPECT_EQ(subscriber.addFragment(links[1].get(), kStreamFirstOfMessage, number, 0, data),
            RtmfpMulticastStream::kDuplicate);
  EXPECT_EQ(links[0]->ownPushMask.bytes()[0], 0xff);
  EXPECT_EQ(links[1]->ownPushMask.bytes()[0], uint8_t(0xff & ~(1u << (number % 8))));
  // The peer of that link now holds our mask for it.
  Member& far = *members[links[1]->neighbor().address() == addressOf(*members[0]) ? 0 : 2];
  std::shared_ptr<RtmfpMulticastStream> farStream =
      &far == &origin ? std::shared_ptr<RtmfpMulticastStream>(publisher) : far.streams.at(0);
  ASSERT_TRUE(net.runUntil(
      [&] {
        for (const auto& link : farStream->links())
          if (link->neighbor().address() == addressOf(*members[1]))
            return link->peerPushMask.byteLength() == 1 && link->peerPushMask.bytes()[0] == links[1]->ownPushMask.bytes()[0];
        return false;
      },
      5000));

  ASSERT_FALSE(links[0]->peerHave.empty());
  links[0]->onLinkMessage(RtmfpBytes{kStreamHaveMap, 0x00});
  EXPECT_TRUE(links[0]->peerHave.empty());
}

TEST_F(MulticastStream, TheWindowIsNeverShorterThanFortyMilliseconds) {
  addMember();
  auto publisher = publish(*members[0]);
  for (auto [given, kept] : {std::pair<uint64_t, uint64_t>{39, 40}, {40, 40}, {0, 40}, {9000, 9000}}) {
    publisher->setWindowDuration(given);
    EXPECT_EQ(publisher->windowDuration(), kept) << given;
  }
}


// A residue every link pushes already does not hold the rotation: the
// next run asks for the next residue, so one a link stopped pushing (a
// duplicate cleared it) is asked of it again.
TEST_F(MulticastStream, APushRunMovesOnPastAResidueEveryLinkPushes) {
  makeGroup(3);
  Member& origin = *members[0];
  auto publisher = publish(origin);
  startEverywhere(*publisher, origin);
  // Nothing in flight any more (a duplicate push would clear a bit).
  net.advance(5000);
  auto& subscriber = *members[1]->streams.at(0);
  auto links = subscriber.links();
  ASSERT_EQ(links.size(), 2u);
  // Every residue asked of both links but the one before the next run's.
  uint32_t missing = (subscriber.pushIndex() + 7) % 8;
  for (const auto& link : links) link->ownPushMask = RtmfpBitArray(std::span<const uint8_t>(std::vector<uint8_t>{0xff}));
  links[0]->ownPushMask.set(false, missing);
  // Something new for every run to act on (a run that finds the have-map
  // unchanged does nothing): a datagram still on its way may bring a
  // duplicate that clears another residue, and the run that asks for that
  // one again must not leave the rest idle.
  uint64_t number = subscriber.fragments().highestSeen() + 50;
  for (int step = 0; step < 8 * 2100 / 500; ++step) {
    subscriber.addFragment(nullptr, kStreamFirstOfMessage, number++, 0, bytesOfText("y"));
    net.advance(500);
  }
  EXPECT_TRUE(links[0]->ownPushMask.get(missing));
}

}  // namespace
}  // namespace tuvo
