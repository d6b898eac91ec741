// The play queue: a late message restarts its kind's list, disposable
// pictures give way to a later due one, and the spans, bytes and time since
// the last push it reports.
#include <gtest/gtest.h>

#include <memory>

#include "player/net/netstream/StreamPlayQueue.h"

namespace tuvo {
namespace {

std::unique_ptr<MediaMessage> message(uint8_t type, uint8_t firstByte, uint32_t ms, size_t bytes = 2) {
    auto m = std::make_unique<MediaMessage>(type);
    std::vector<uint8_t> b(bytes, 0);
    b[0] = firstByte;
    m->append(b.data(), b.size());
    m->setTimestamp(ms);
    return m;
}

TEST(StreamPlayQueue, ALateVideoMessageEmptiesTheVideoListFirst) {
    uint32_t now = 100;
    StreamPlayQueue q([&] { return now; });
    q.push(message(kMessageVideo, 0x12, 0));
    q.push(message(kMessageVideo, 0x22, 40));
    q.push(message(kMessageAudio, 0x2f, 10, 4));
    q.push(message(kMessageVideo, 0x12, 20));  // below the tail (40)
    EXPECT_EQ(q.kindDuration(StreamPlayQueue::kVideo), 1u);
    EXPECT_EQ(q.kindBytes(StreamPlayQueue::kVideo), 2);
    EXPECT_EQ(q.kindBytes(StreamPlayQueue::kAudio), 4);
    EXPECT_EQ(q.length(), 10u);
    std::unique_ptr<MediaMessage> v = q.popDue(StreamPlayQueue::kVideo, 100);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->timestamp(), 20u);
    EXPECT_FALSE(q.popDue(StreamPlayQueue::kVideo, 100));
    now = 350;
    EXPECT_EQ(q.sinceLastPush(), 250u);
}

TEST(StreamPlayQueue, TwoDueDisposableFramesGiveTheSecond) {
    StreamPlayQueue q([] { return 1u; });
    q.push(message(kMessageVideo, 0x32, 0));
    q.push(message(kMessageVideo, 0x32, 40));
    q.push(message(kMessageVideo, 0x22, 80));
    q.push(message(kMessageDataAmf0, 0x02, 0));
    // Nothing is due before the head's time.
    EXPECT_FALSE(q.popDue(StreamPlayQueue::kAudio, 1000));
    std::unique_ptr<MediaMessage> v = q.popDue(StreamPlayQueue::kVideo, 50);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->timestamp(), 40u);
    // An inter frame that is not disposable is not passed over.
    v = q.popDue(StreamPlayQueue::kVideo, 200);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->timestamp(), 80u);
    EXPECT_TRUE(q.popDue(StreamPlayQueue::kData, 0));
    EXPECT_EQ(q.length(), 0u);
}

TEST(StreamPlayQueue, AQueueThatHoldsTakesNothingAndAClearForgetsThePush) {
    StreamPlayQueue q([] { return 500u; });
    q.setAccepting(false);
    q.push(message(kMessageAudio, 0x2f, 0));
    EXPECT_EQ(q.length(), 0u);
    EXPECT_EQ(q.sinceLastPush(), 0u);
    q.setAccepting(true);
    q.push(message(kMessageAudio, 0x2f, 0));
    EXPECT_EQ(q.length(), 1u);
    q.clear();
    EXPECT_EQ(q.length(), 0u);
    EXPECT_EQ(q.sinceLastPush(), 0u);
}

}  // namespace
}  // namespace tuvo
