// A background worker's run loop on its own, on a thread of the test's:
// a stop that comes first ends it before any tick, a wake from another
// thread or from a tick itself gets the next tick at once, and a stop from
// another thread ends it. The loop's own interval is an hour here, so only
// wakes move it: a lost wake would leave the test waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "player/worker/WorkerRunLoop.h"

namespace tuvo {
namespace {

constexpr std::chrono::hours kNoOwnTicks{1};

TEST(WorkerRunLoopThread, AStopBeforeTheLoopRunsEndsItBeforeAnyTick) {
    WorkerRunLoop loop(kNoOwnTicks);
    loop.stop();
    int ticks = 0;
    std::thread worker([&] { loop.run([&] { ++ticks; }); });
    worker.join();
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(loop.stopRequested());
}

TEST(WorkerRunLoopThread, WakesFromAnotherThreadTickAndAStopFromThereEndsTheLoop) {
    WorkerRunLoop loop(kNoOwnTicks);
    std::promise<void> first, second;
    int ticks = 0;
    std::thread worker([&] {
        loop.run([&] {
            if (++ticks == 1)
                first.set_value();
            else if (ticks == 2)
                second.set_value();
        });
    });
    first.get_future().wait();  // the tick the loop starts with
    loop.wake();
    second.get_future().wait();
    loop.stop();
    worker.join();
    EXPECT_EQ(ticks, 2);
}

TEST(WorkerRunLoopThread, AWakeDuringATickIsNotLost) {
    WorkerRunLoop loop(kNoOwnTicks);
    int ticks = 0;
    std::thread worker([&] {
        loop.run([&] {
            // Work posted while the tick runs: the next tick follows at once.
            if (++ticks < 3)
                loop.wake();
            else
                loop.stop();
        });
    });
    worker.join();
    EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace tuvo
