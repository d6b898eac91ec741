// The arrival jitter estimate: a stream on time keeps the floor; one whose
// arrivals scatter by 500 ms moves the target toward 500 ms as its windows
// of 10 s of stream time finish, the most recent weighing most.
#include <gtest/gtest.h>

#include "player/sound/ArrivalJitterEstimator.h"

namespace tuvo {
namespace {

// Blocks of 20 ms from stream time `fromMs`; every other one arrives
// `lateMs` late.
void feed(ArrivalJitterEstimator& e, int32_t blocks, uint32_t fromMs, uint32_t lateMs) {
    for (int32_t i = 0; i < blocks; ++i) {
        uint32_t stamp = fromMs + uint32_t(i) * 20;
        e.recordArrival(5000 + stamp + (i % 2 ? lateMs : 0), stamp, 20);
    }
}

TEST(ArrivalJitterEstimator, OnTimeArrivalsKeepTheFloor) {
    ArrivalJitterEstimator e;
    EXPECT_EQ(e.targetDelay(), 120);
    feed(e, 20000, 0, 0);
    EXPECT_EQ(e.targetDelay(), 120);
}

TEST(ArrivalJitterEstimator, ScatteredArrivalsRaiseTheTargetWindowByWindow) {
    ArrivalJitterEstimator e;
    // 501 blocks of 20 ms: the first window (10 s) finishes.
    feed(e, 501, 0, 500);
    // 500 weighs 987 of 2582, the 14 empty windows the floor.
    EXPECT_EQ(e.targetDelay(), (500 * 987 + 120 * (2582 - 987)) / 2582);
    feed(e, 501 * 15, 501 * 20, 500);
    EXPECT_EQ(e.targetDelay(), 500);
    // On time again: the newest windows fall back first.
    feed(e, 501, 501 * 16 * 20, 0);
    EXPECT_EQ(e.targetDelay(), (500 * (2582 - 987) + 120 * 987) / 2582);
}

TEST(ArrivalJitterEstimator, ARebaseKeepsTheSpreadSeenSoFar) {
    ArrivalJitterEstimator e;
    feed(e, 100, 0, 300);
    e.rebase();
    // A stream that comes back 60 s later, on time.
    for (int32_t i = 0; i < 402; ++i)
        e.recordArrival(60000 + uint32_t(i) * 20, uint32_t(i) * 20, 20);
    EXPECT_EQ(e.targetDelay(), (300 * 987 + 120 * (2582 - 987)) / 2582);
}

}  // namespace
}  // namespace tuvo
