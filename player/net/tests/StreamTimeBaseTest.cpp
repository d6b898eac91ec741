// A stream's time base: running, the time is the clock since the base
// taken when it began; another state stands the time at that change, and
// running again starts from a new base; the clock's wrap is crossed.
#include <gtest/gtest.h>

#include "player/net/netstream/StreamTimeBase.h"

namespace tuvo {
namespace {

TEST(StreamTimeBase, RunsFromItsBaseAndStandsInAnyOtherState) {
    uint32_t clock = 5000;
    StreamTimeBase base([&] { return clock; });
    EXPECT_EQ(base.state(), StreamTimeBase::kRunning);
    base.set(StreamTimeBase::kRunning);
    EXPECT_EQ(base.elapsedMs(), 0);
    clock = 6500;
    EXPECT_EQ(base.elapsedMs(), 1500);
    base.set(1);
    EXPECT_EQ(base.state(), 1);
    clock = 9000;
    EXPECT_EQ(base.elapsedMs(), 1500);
    // A second change of state moves where it stands.
    base.set(2);
    EXPECT_EQ(base.elapsedMs(), 4000);
    base.set(StreamTimeBase::kRunning);
    EXPECT_EQ(base.elapsedMs(), 0);
    clock = 9040;
    EXPECT_EQ(base.elapsedMs(), 40);
}

TEST(StreamTimeBase, TheClocksWrapIsCrossed) {
    uint32_t clock = 0xffffff00u;
    StreamTimeBase base([&] { return clock; });
    base.set(StreamTimeBase::kRunning);
    clock = 0x100;
    EXPECT_EQ(base.elapsedMs(), 0x200);
}

}  // namespace
}  // namespace tuvo
