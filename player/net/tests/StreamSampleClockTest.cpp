// The played-sample clock of a stream's sound: pulls count their frames at
// 44.1 kHz, the time base follows the pulls' stamps only past the drift
// allowance, and an hour of frames wraps into the time base.
#include <gtest/gtest.h>

#include "player/net/netstream/StreamSampleClock.h"

namespace tuvo {
namespace {

TEST(StreamSampleClock, APullCountsItsFramesAt44100Hz) {
    struct Case {
        uint32_t rateShift;
        int64_t counted;  // per frame delivered
    } cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}};
    for (const Case& c : cases) {
        StreamSampleClock clock;
        clock.reset(1000);
        clock.pull(1024, c.rateShift, 1000);
        EXPECT_EQ(clock.counter(), 1024 * c.counted) << "shift " << c.rateShift;
        EXPECT_EQ(clock.timeMs(), 1000 + 1024 * c.counted * 10 / 441);
        // Nothing delivered moves nothing.
        clock.pull(0, c.rateShift, 5000);
        EXPECT_EQ(clock.counter(), 1024 * c.counted);
        EXPECT_EQ(clock.timeBase(), 1000);
    }
}

// A stamp within 50 ms of the counter's time leaves the time base; one 51
// ms or more away (either way) moves it there before the frames count; a
// pull without a stamp (0) never does.
TEST(StreamSampleClock, TheTimeBaseFollowsTheStampsOnlyPastTheDriftAllowance) {
    struct Case {
        int64_t stamp, base;
    } cases[] = {{1050, 0}, {1051, 51}, {949, -51}, {951, 0}, {0, 0}, {4000, 3000}};
    for (const Case& c : cases) {
        StreamSampleClock clock;
        clock.reset(0);
        clock.pull(44100, 0, 0);  // one second
        ASSERT_EQ(clock.timeMs(), 1000);
        clock.pull(441, 0, c.stamp);
        EXPECT_EQ(clock.timeBase(), c.base) << "stamp " << c.stamp;
        EXPECT_EQ(clock.timeMs(), 1010 + c.base) << "stamp " << c.stamp;
    }
}

TEST(StreamSampleClock, AnHourOfFramesWrapsIntoTheTimeBase) {
    StreamSampleClock clock;
    clock.reset(500);
    // Just an hour: no wrap yet.
    clock.pull(StreamSampleClock::kHourFrames44 / 2, 1, 0);
    EXPECT_EQ(clock.counter(), StreamSampleClock::kHourFrames44);
    EXPECT_EQ(clock.timeMs(), 500 + StreamSampleClock::kHourMs);
    // Past it: the counter goes back an hour, the time base on one; the
    // time runs on unbroken.
    clock.pull(441, 0, 0);
    EXPECT_EQ(clock.counter(), 441);
    EXPECT_EQ(clock.timeBase(), 500 + StreamSampleClock::kHourMs);
    EXPECT_EQ(clock.timeMs(), 500 + StreamSampleClock::kHourMs + 10);
    // A stamp of that time keeps it.
    clock.pull(441, 0, 500 + StreamSampleClock::kHourMs + 10);
    EXPECT_EQ(clock.timeBase(), 500 + StreamSampleClock::kHourMs);
}

}  // namespace
}  // namespace tuvo
