// The publish buffer of a stream: the buffer time's floor, the rules that
// drop what a buffer falling behind holds (disposable pictures once late,
// the pictures beyond 1.5 times, everything beyond twice, then pictures only
// from a key frame), the order it gives messages out in, and its full and
// empty events at most once a second, the earlier first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/net/netstream/StreamPublishBuffer.h"

namespace tuvo {
namespace publish_buffer {

// A picture of a frame type (1 key, 2 inter, 3 disposable) or a sound
// message, at a time.
std::unique_ptr<MediaMessage> picture(uint8_t frameType, uint32_t ms) {
    auto m = std::make_unique<MediaMessage>(kMessageVideo);
    uint8_t bytes[3] = {uint8_t(frameType << 4 | 2), 0xaa, 0xbb};
    m->append(bytes, sizeof bytes);
    m->setTimestamp(ms);
    return m;
}

std::unique_ptr<MediaMessage> sound(uint32_t ms) {
    auto m = std::make_unique<MediaMessage>(kMessageAudio);
    uint8_t bytes[5] = {0x62, 1, 2, 3, 4};
    m->append(bytes, sizeof bytes);
    m->setTimestamp(ms);
    return m;
}

struct Buffer {
    uint32_t now = 1000;
    StreamPublishBuffer buffer{[this] { return now; }};
    Buffer(uint32_t ms = 1000) {
        buffer.setBufferTime(ms);
        buffer.setStreamId(7);
    }
    // What it gives out, as "a<ms>" and "v<type>@<ms>", oldest first.
    std::vector<std::string> drain() {
        std::vector<std::string> out;
        while (std::unique_ptr<MediaMessage> m = buffer.pullNext()) {
            EXPECT_EQ(m->streamId(), 7u);
            out.push_back(m->isVideo() ? "v" + std::to_string(m->payload()[0] >> 4) + "@" + std::to_string(m->timestamp())
                                       : "a" + std::to_string(m->timestamp()));
        }
        return out;
    }
};

TEST(StreamPublishBuffer, TheBufferTimeIsAtLeastHalfASecondOrNone) {
    StreamPublishBuffer b([] { return 0u; });
    b.setBufferTime(100);
    EXPECT_EQ(b.bufferTime(), 500u);
    b.setBufferTime(0);
    EXPECT_EQ(b.bufferTime(), 0u);
    EXPECT_FALSE(b.isBuffered());
    b.setBufferTime(1200);
    EXPECT_EQ(b.bufferTime(), 1200u);
}

TEST(StreamPublishBuffer, NothingIsKeptWithoutATimeOrAStreamId) {
    Buffer none(0);
    none.buffer.push(picture(1, 0));
    EXPECT_EQ(none.buffer.length(), 0u);
    StreamPublishBuffer noId([] { return 0u; });
    noId.setBufferTime(1000);
    noId.push(picture(1, 0));
    EXPECT_EQ(noId.length(), 0u);
}

TEST(StreamPublishBuffer, PicturesStartAtAKeyFrameAndComeOutInTimeOrder) {
    Buffer b;
    b.buffer.push(picture(2, 0));  // no key frame yet: dropped
    b.buffer.push(sound(10));
    b.buffer.push(picture(1, 20));
    b.buffer.push(sound(30));
    b.buffer.push(picture(3, 40));
    b.buffer.push(picture(2, 60));
    EXPECT_EQ(b.buffer.length(), 50u);
    EXPECT_EQ(b.buffer.kindBytes(StreamPublishBuffer::kPictures), 9.0);
    EXPECT_EQ(b.buffer.kindDuration(StreamPublishBuffer::kSound), 20u);
    EXPECT_EQ(b.drain(), (std::vector<std::string>{"a10", "v1@20", "a30", "v3@40", "v2@60"}));
}

TEST(StreamPublishBuffer, ALateBufferDropsItsDisposablePictures) {
    Buffer b;
    b.buffer.push(picture(1, 0));
    b.buffer.push(sound(1100));
    // 1100 ms held, more than the buffer's 1000: late, not yet 1.5 times.
    b.buffer.push(picture(3, 1200));
    b.buffer.push(picture(2, 1300));
    EXPECT_EQ(b.drain(), (std::vector<std::string>{"v1@0", "a1100", "v2@1300"}));
}

TEST(StreamPublishBuffer, BeyondOneAndAHalfTimesThePicturesGo) {
    Buffer b;
    b.buffer.push(picture(1, 0));
    b.buffer.push(sound(100));
    b.buffer.push(picture(2, 1600));
    // 1600 ms held: the pictures go, the sound stays, and pictures come
    // again from a key frame.
    b.buffer.push(sound(1650));
    b.buffer.push(picture(2, 1700));
    b.buffer.push(picture(1, 1750));
    EXPECT_EQ(b.drain(), (std::vector<std::string>{"a100", "a1650", "v1@1750"}));
}

TEST(StreamPublishBuffer, BeyondTwiceEverythingGoesAndPicturesWaitForAKeyFrame) {
    Buffer b;
    b.buffer.push(picture(1, 0));
    b.buffer.push(sound(50));
    b.buffer.push(sound(2100));
    // 2100 ms held when the next comes: both lists go.
    b.buffer.push(picture(2, 2133));
    EXPECT_EQ(b.buffer.length(), 0u);
    b.buffer.push(sound(2150));
    b.buffer.push(picture(2, 2166));
    b.buffer.push(picture(1, 2200));
    b.buffer.push(picture(2, 2233));
    EXPECT_EQ(b.drain(), (std::vector<std::string>{"a2150", "v1@2200", "v2@2233"}));
}

TEST(StreamPublishBuffer, FullAndEmptyComeAtMostOnceASecondTheEarlierFirst) {
    Buffer b;
    EXPECT_TRUE(b.buffer.takeEvents().empty());  // looked at 1000
    b.buffer.push(picture(1, 0));
    b.now = 1500;
    b.drain();  // empty at 1500
    b.now = 1600;
    b.buffer.push(picture(2, 100));
    b.buffer.push(sound(1200));
    b.buffer.push(sound(1300));  // 1100 ms held: full at 1600
    b.now = 1900;
    EXPECT_TRUE(b.buffer.takeEvents().empty());  // within a second of the last look
    b.now = 2000;
    std::vector<const char*> events = b.buffer.takeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_STREQ(events[0], "NetStream.Buffer.Empty");
    EXPECT_STREQ(events[1], "NetStream.Buffer.Full");
    // Full (3100) before empty (3500).
    b.now = 3100;
    b.buffer.push(sound(1500));
    b.now = 3500;
    b.drain();
    b.now = 4000;
    events = b.buffer.takeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_STREQ(events[0], "NetStream.Buffer.Full");
    EXPECT_STREQ(events[1], "NetStream.Buffer.Empty");
    b.now = 5000;
    EXPECT_TRUE(b.buffer.takeEvents().empty());
}

}  // namespace publish_buffer
}  // namespace tuvo
