// The player's timer list on a virtual clock: ids, due times, catching up
// after a stall, fast timers on the tick pattern, timers added during a pass.
#include <cmath>
#include <functional>
#include <vector>

#include "player/core/FrameLoop.h"
#include "player/legacy/PlayerTimer.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// A timer that records the clock at each firing.
class RecordingTimer : public PlayerTimer {
public:
    RecordingTimer(CorePlayer* player, TimerRepeat repeat, double intervalMs, std::vector<double>* fired,
                   const void* owner = nullptr)
        : PlayerTimer(repeat, player, owner, nullptr, intervalMs), fired_(fired) {}
    void ownerGone() override { ++ownerGoneCalls; }
    int ownerGoneCalls = 0;
    void fire() override {
        fired_->push_back(std::floor(player()->platform().currentTimeMs()));
        if (!repeats())
            cancel();
        if (onFire)
            onFire();
    }
    std::function<void()> onFire;

private:
    std::vector<double>* fired_;
};

class PlayerTimers : public LegacyPlayer {
protected:
    RecordingTimer* make(TimerRepeat repeat, double intervalMs, double* id) {
        auto* t = new (player->collector(), AllocWithPointers) RecordingTimer(player, repeat, intervalMs, &fired);
        EXPECT_TRUE(player->raz1()->timers()->add(t, id));
        return t;
    }
    // One frame: the clock moves by the frame period (whole ms), then the
    // frame pass runs.
    void frames(int count, uint64_t stepMs) {
        for (int i = 0; i < count; ++i) {
            clock.advance(stepMs);
            inPlayer([&] { player->raz1()->timers()->serviceAll(); });
        }
    }
    std::vector<double> fired;
};

TEST_F(PlayerTimers, OnceTimerFiresOnceAndItsIdIsSpent) {
    inPlayer([&] {
        double a, b, c;
        make(TimerRepeat::Once, 100, &a);
        make(TimerRepeat::Repeat, 1000, &b);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, 2);
        player->raz1()->timers()->cancelId(b);
        player->raz1()->timers()->sweep();
        make(TimerRepeat::Repeat, 1000, &c);
        EXPECT_EQ(c, 3);  // ids are never reused
    });
    double start = double(clock.monotonicMillis());
    frames(10, 40);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_GE(fired[0], start + 100);
    EXPECT_LT(fired[0], start + 100 + 40);
    inPlayer([&] {
        EXPECT_EQ(player->raz1()->timers()->find(1), nullptr);
        EXPECT_FALSE(player->raz1()->timers()->cancelId(1));
        EXPECT_FALSE(player->raz1()->timers()->cancelId(77));  // unknown: nothing
        EXPECT_EQ(player->raz1()->timers()->liveCount(), 1u);
    });
}

TEST_F(PlayerTimers, RepeatingTimerKeepsItsPhase) {
    double id;
    inPlayer([&] { make(TimerRepeat::Repeat, 100, &id); });
    double start = double(clock.monotonicMillis());
    frames(25, 40);  // 1000 ms
    // Due at 100, 200, ... fired at the first frame at or after each.
    std::vector<double> expect;
    for (int k = 1; k <= 10; ++k)
        expect.push_back(start + std::ceil(k * 100 / 40.0) * 40);
    EXPECT_EQ(fired, expect);
}

TEST_F(PlayerTimers, StalledTimerFiresOnceThenTakesUpItsPhase) {
    double id;
    inPlayer([&] { make(TimerRepeat::Repeat, 100, &id); });
    double start = double(clock.monotonicMillis());
    clock.advance(1000 + 30);  // ten intervals missed
    inPlayer([&] { player->raz1()->timers()->serviceAll(); });
    ASSERT_EQ(fired.size(), 1u);
    // Not ten firings in a row: the next comes on the timer's old phase,
    // after the present and within two intervals of it, then every
    // interval.
    fired.clear();
    for (int i = 0; i < 400 && fired.size() < 3; ++i)
        frames(1, 1);
    ASSERT_EQ(fired.size(), 3u);
    double now = start + 1030;
    EXPECT_GT(fired[0], now);
    EXPECT_LE(fired[0], now + 200);
    EXPECT_EQ(std::fmod(fired[0] - start, 100), 0);
    EXPECT_EQ(fired[1] - fired[0], 100);
    EXPECT_EQ(fired[2] - fired[1], 100);
}

// Timers faster than the frame fall on ticks of 1/60 s, or on the frame's
// own due time when their tick is the frame's.
TEST_F(PlayerTimers, FastTimersFallOnTicksOrOnTheFrame) {
    player->frameSettings().setRate(24);  // 41.67 ms frames
    clock.set(100000);
    for (double interval : {5.0, 10.0, 30.0}) {
        for (double frameDue : {100010.0, 100050.0}) {
            player->frameSettings().setNextFrameDueMs(frameDue);
            double id;
            RecordingTimer* t = nullptr;
            inPlayer([&] { t = make(TimerRepeat::Repeat, interval, &id); });
            ASSERT_TRUE(t->isFast());
            double due = t->nextDue();
            double ticks = due / PlayerTimer::kTickMs;
            if (t->dueOnFrame())
                EXPECT_EQ(due, frameDue) << interval;
            else
                EXPECT_NEAR(ticks, std::round(ticks), 1e-6) << interval << " " << due;
            // The first tick after the timer was made.
            EXPECT_GT(due, 100000.0);
            EXPECT_LE(due, 100000.0 + std::max(interval, PlayerTimer::kTickMs) + PlayerTimer::kTickMs);
            inPlayer([&] {
                player->raz1()->timers()->cancelId(id);
                player->raz1()->timers()->sweep();
            });
        }
    }
    inPlayer([&] { EXPECT_EQ(player->raz1()->timers()->fastCount(), 0); });
}

// Played by the frame loop, the frame settings carry the next frame's due
// time on the player's own clock (also past 2^31 ms, where the loop's clock
// wraps), and a fast timer whose tick is the frame's falls on the frame.
TEST_F(PlayerTimers, TheFrameLoopTellsFastTimersWhenTheFrameIsDue) {
    for (uint64_t start : {uint64_t(1000), uint64_t(3000000000)}) {
        clock.set(start);
        player->frameSettings().setRate(24);
        player->frameSettings().setPlaying(true);
        inPlayer([&] {
            player->frameLoop()->reset();
            player->frameLoop()->startPlaying();
        });
        ASSERT_TRUE(player->frameLoop()->started());
        double id;
        RecordingTimer* t = nullptr;
        inPlayer([&] { t = make(TimerRepeat::Repeat, 10, &id); });
        int onFrame = 0;
        for (int ms = 1; ms <= 500; ++ms) {
            clock.set(start + uint64_t(ms));
            CorePlayer* p = player;
            ASSERT_TRUE(runPlayerTick(p));
            double now = double(start + uint64_t(ms));
            double due = player->frameSettings().nextFrameDueMs();
            ASSERT_GE(due, now - 1) << start << " " << ms;
            ASSERT_LE(due, now + player->frameSettings().periodMs() + 1) << start << " " << ms;
            if (t->dueOnFrame()) {
                ++onFrame;
                EXPECT_EQ(t->nextDue(), due);
            }
        }
        EXPECT_GT(onFrame, 0) << start;
        EXPECT_FALSE(fired.empty());
        fired.clear();
        inPlayer([&] {
            player->raz1()->timers()->cancelId(id);
            player->raz1()->timers()->sweep();
        });
    }
}

// Fast timers are serviced by the tick pass; slow ones only by the frame.
TEST_F(PlayerTimers, TickPassServesOnlyFastTimers) {
    player->frameSettings().setRate(24);
    double fast, slow;
    inPlayer([&] {
        make(TimerRepeat::Repeat, 10, &fast);
        make(TimerRepeat::Repeat, 50, &slow);
    });
    for (int i = 0; i < 300; ++i) {
        clock.advance(1);
        inPlayer([&] { player->raz1()->timers()->serviceFast(); });
    }
    // 300 ms of ticks: the 10 ms timer fires on ticks (at most one per
    // tick), the 50 ms timer not at all.
    EXPECT_GE(fired.size(), 300 / 17u);
    EXPECT_LE(fired.size(), 300 / 16u + 1);
    for (size_t i = 1; i < fired.size(); ++i)
        EXPECT_GE(fired[i] - fired[i - 1], 16) << i;
}

// A 0 ms timer made by a callback is on the tick pattern: it fires in a
// later pass, never in the pass that made it.
TEST_F(PlayerTimers, ZeroDelayTimerAddedDuringAPass) {
    for (int32_t version : {12, 13}) {
        fired.clear();
        player->raz1()->currentVersion = version;
        double id;
        RecordingTimer* first = nullptr;
        inPlayer([&] {
            first = make(TimerRepeat::Once, 10, &id);
            first->onFire = [&] {
                double inner;
                make(TimerRepeat::Once, 0, &inner);
            };
        });
        frames(1, 20);
        EXPECT_EQ(fired.size(), 1u) << version;
        frames(1, 20);
        EXPECT_EQ(fired.size(), 2u) << version;
    }
}

TEST_F(PlayerTimers, CancelOwnerAndClear) {
    int ownerA = 0, ownerB = 0;
    std::vector<RecordingTimer*> timers;
    inPlayer([&] {
        for (const void* owner : {(const void*)&ownerA, (const void*)&ownerB, (const void*)&ownerA}) {
            auto* t = new (player->collector(), AllocWithPointers)
                RecordingTimer(player, TimerRepeat::Repeat, 100, &fired, owner);
            double id;
            ASSERT_TRUE(player->raz1()->timers()->add(t, &id));
            timers.push_back(t);
        }
        EXPECT_EQ(timers[0]->owner(), &ownerA);
        EXPECT_EQ(timers[0]->ownerGoneCalls, 0);
        player->raz1()->timers()->cancelOwner(&ownerA);
        // Swept at once outside a pass: only B's timer is left.
        EXPECT_EQ(player->raz1()->timers()->liveCount(), 1u);
        EXPECT_NE(player->raz1()->timers()->find(2), nullptr);
        EXPECT_EQ(timers[1]->ownerGoneCalls, 0);
    });
    frames(5, 50);
    EXPECT_EQ(fired.size(), 2u);  // B's, at 100 and 200
    inPlayer([&] {
        player->raz1()->timers()->clear();
        EXPECT_EQ(player->raz1()->timers()->liveCount(), 0u);
        double id;
        make(TimerRepeat::Once, 10, &id);
        EXPECT_EQ(id, 4);  // clearing does not restart the numbering
    });
}

}  // namespace
}  // namespace tuvo
