// The stream's byte-rate meters: the current rate over the last two
// seconds with the older second fading out, the rate over the whole ring,
// and the played rate over the timestamps of what was played.
#include <gtest/gtest.h>

#include <algorithm>

#include "player/net/netstream/RateMeter.h"

namespace tuvo {
namespace {

TEST(RateMeter, TheCurrentRateFadesOverTheOlderSecond) {
    RateMeter m;
    EXPECT_EQ(m.currentRate(5000), 0);
    EXPECT_EQ(m.windowRate(5000), 0);
    m.add(100, 5000);
    // Once, now: a second's worth.
    EXPECT_EQ(m.currentRate(5000), 100);
    EXPECT_EQ(m.windowRate(5000), 100);
    // 1500 ms old it counts half, over the 1500 ms since it came.
    EXPECT_DOUBLE_EQ(m.currentRate(6500), 50.0 * 1000 / 1500);
    // Two seconds old it no longer counts; the total stays.
    EXPECT_EQ(m.currentRate(7000), 0);
    EXPECT_EQ(m.totalBytes(), 100);
}

TEST(RateMeter, TheWindowRateSpansTheRing) {
    RateMeter m;
    // 600 records of 10 bytes, 10 ms apart: the ring keeps the last 512,
    // which span 5110 ms.
    for (uint32_t i = 0; i < 600; ++i)
        m.add(10, 1000 + i * 10);
    EXPECT_EQ(m.totalBytes(), 6000);
    EXPECT_DOUBLE_EQ(m.windowRate(7000), 5120.0 * 1000 / 5110);
    // The last second at full weight, the one before fading.
    double expected = 0;
    uint32_t now = 1000 + 599 * 10, oldest = now;
    for (uint32_t i = 0; i < 600; ++i) {
        uint32_t t = 1000 + i * 10, age = now - t;
        if (age >= 2000)
            continue;
        expected += age < 1000 ? 10 : 10 * (1 - (age - 1000) / 1000.0);
        oldest = std::min(oldest, t);
    }
    EXPECT_NEAR(m.currentRate(now), expected * 1000 / (now - oldest), 1e-9);
}

TEST(PlaybackMeter, ThePlayedRateIsOverTheTimestamps) {
    PlaybackMeter m;
    EXPECT_EQ(m.rate(), 0);
    m.add(500, 40);
    // One timestamp: a second.
    EXPECT_EQ(m.rate(), 500);
    m.add(500, 540);
    EXPECT_EQ(m.rate(), 2000);
    // Only the last 256 records count.
    for (uint32_t i = 0; i < 300; ++i)
        m.add(1, 1000 + i);
    EXPECT_DOUBLE_EQ(m.rate(), 256.0 * 1000 / 255);
}

}  // namespace
}  // namespace tuvo
