// A stream's rate meter: the current rate over the last two seconds with
// the older second fading out, the average over the ring without the
// transport's pauses, the played rate over the timestamps of what was
// played, and the statistics line's figures of a played meter.
#include <gtest/gtest.h>

#include <algorithm>

#include "player/net/netstream/StreamRateMeter.h"

namespace tuvo {
namespace {

TEST(StreamRateMeter, TheCurrentRateFadesOverTheOlderSecond) {
    StreamRateMeter m;
    EXPECT_EQ(m.currentRate(5000), 0);
    EXPECT_EQ(m.averageRate(5000), 0);
    m.add(100, 5000);
    // Once, now: a second's worth.
    EXPECT_EQ(m.currentRate(5000), 100);
    EXPECT_EQ(m.averageRate(5000), 100);
    // 1500 ms old it counts half, over the 1500 ms since it came.
    EXPECT_DOUBLE_EQ(m.currentRate(6500), 50.0 * 1000 / 1500);
    // Two seconds old it no longer counts; the total stays.
    EXPECT_EQ(m.currentRate(7000), 0);
    EXPECT_EQ(m.totalBytes(), 100);
}

TEST(StreamRateMeter, TheAverageSpansTheRing) {
    StreamRateMeter m;
    // 600 entries of 10 bytes, 10 ms apart: the ring keeps the last 512,
    // which span 5110 ms.
    for (uint32_t i = 0; i < 600; ++i)
        m.add(10, 1000 + i * 10);
    EXPECT_EQ(m.totalBytes(), 6000);
    EXPECT_EQ(m.entryCount(), 600u);
    EXPECT_DOUBLE_EQ(m.averageRate(7000), 5120.0 * 1000 / 5110);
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

// Marks 31 and 32 bracket a pause of the transport: what lies between
// counts in no current rate, and the paused time in no average.
TEST(StreamRateMeter, APauseCountsInNoRate) {
    StreamRateMeter m;
    m.add(100, 1000);
    m.mark(StreamRateMeter::kPauseStart, 1100);
    m.add(50, 1200);
    m.mark(StreamRateMeter::kPauseEnd, 1300);
    EXPECT_EQ(m.lastMark(), StreamRateMeter::kPauseEnd);
    // The 50 bytes inside the pause are left out; the window is the last
    // second.
    EXPECT_DOUBLE_EQ(m.currentRate(1500), 100.0);

    StreamRateMeter a;
    a.add(100, 1000);
    a.mark(StreamRateMeter::kPauseStart, 2000);
    a.mark(StreamRateMeter::kPauseEnd, 5000);
    a.add(100, 6000);
    // 200 bytes over the 2000 ms that were not paused.
    EXPECT_DOUBLE_EQ(a.averageRate(6000), 100.0);
    // Paused all along: the current rate instead.
    StreamRateMeter p;
    p.mark(StreamRateMeter::kPauseStart, 1000);
    p.add(100, 1000);
    p.mark(StreamRateMeter::kPauseEnd, 3000);
    EXPECT_EQ(p.averageRate(3000), p.currentRate(3000));
}

// A pause whose start the ring no longer holds was paused from the ring's
// oldest entry to its end.
TEST(StreamRateMeter, APauseOpenedBeforeTheRingStartsAtItsOldestEntry) {
    StreamRateMeter m;
    m.mark(StreamRateMeter::kPauseStart, 100);
    for (uint32_t i = 0; i < 300; ++i)
        m.add(0, 200 + i * 10);
    m.mark(StreamRateMeter::kPauseEnd, 5000);
    for (uint32_t i = 0; i < 300; ++i)
        m.add(10, 6000 + i * 10);
    ASSERT_GT(m.entryCount(), StreamRateMeter::kRingSize);
    EXPECT_DOUBLE_EQ(m.averageRate(9000), 3000.0 * 1000 / (8990 - 5000));
}

// A pause start never takes the ring's last slot: an empty entry does,
// and the mark goes to the first.
TEST(StreamRateMeter, APauseStartSkipsTheLastSlot) {
    StreamRateMeter m;
    for (uint32_t i = 0; i < StreamRateMeter::kRingSize - 1; ++i)
        m.add(1, i);
    m.mark(StreamRateMeter::kPauseStart, 600);
    EXPECT_EQ(m.entryCount(), StreamRateMeter::kRingSize + 1);
    EXPECT_EQ(m.lastMark(), StreamRateMeter::kPauseStart);
    StreamRateMeter n;
    n.mark(StreamRateMeter::kPauseStart, 1);
    EXPECT_EQ(n.entryCount(), 1u);
}

TEST(StreamRateMeter, ThePlayedRateIsOverTheTimestamps) {
    StreamRateMeter m;
    EXPECT_EQ(m.playedRate(), 0);
    EXPECT_EQ(m.startTime(), -1);
    m.addPlayed(500, 40, 9, 7000);
    // One timestamp: a second.
    EXPECT_EQ(m.playedRate(), 500);
    m.addPlayed(500, 540, 8, 7100);
    EXPECT_EQ(m.playedRate(), 2000);
    EXPECT_EQ(m.startTime(), 7000);
    EXPECT_EQ(m.lastMark(), 8);
    // Only the last 256 entries count.
    for (uint32_t i = 0; i < 300; ++i)
        m.addPlayed(1, 1000 + i, 9, 8000);
    EXPECT_DOUBLE_EQ(m.playedRate(), 256.0 * 1000 / 255);
    EXPECT_EQ(m.minTime(), 40u);
    EXPECT_EQ(m.maxTime(), 1299u);
}

// The statistics line's figures: entries and kilobits a second over the
// span of the times, 0 for a span of a second or less.
TEST(StreamRateMeter, TheStatisticsFiguresNeedMoreThanASecond) {
    struct Case {
        uint32_t entries, spanMs;
        uint64_t bytesEach;
        double entryRate;
        uint32_t kilobits;
    } cases[] = {
        {250, 10000, 0, 25, 0},             // 250 entries over 10 s: 25 a second
        {251, 10000, 1000, 25.1, 196},      // 251000 B over 10 s = 25100 B/s: >> 7 = 196
        {100, 1000, 1000, 0, 0},            // a second exactly: nothing
        {11, 10000, 100, 1.1, 0},           // 110 B/s: shifted it is 0
    };
    for (const Case& c : cases) {
        StreamRateMeter m;
        for (uint32_t i = 0; i < c.entries; ++i)
            m.addPlayed(c.bytesEach, c.entries > 1 ? i * c.spanMs / (c.entries - 1) : 0, 9, 0);
        EXPECT_NEAR(m.entryRate(), c.entryRate, 1e-9) << c.entries << " over " << c.spanMs;
        EXPECT_EQ(m.kilobitRate(), c.kilobits) << c.entries << " over " << c.spanMs;
    }
    StreamRateMeter readings;
    EXPECT_EQ(readings.averageCpu(), 0);
    readings.addReading(0.5, 8192);
    readings.addReading(1.5, 4096);
    EXPECT_EQ(readings.sampleCount(), 2u);
    EXPECT_DOUBLE_EQ(readings.averageCpu(), 1.0);
    EXPECT_DOUBLE_EQ(readings.averageMemory(), 6144.0);
}

}  // namespace
}  // namespace tuvo
