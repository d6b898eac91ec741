// Timer, TimerEvent and the interval functions, run by the player's timer
// list on a virtual clock: the program's trace after each frame is checked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "platform/linux/port/PlatformClock.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/legacy/PlayerTimer.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Drives the timers by hand: run starts a program, and time then passes only as frames moves the
// clock, so the due times in these tests are exact.
class ScriptTimers : public testing::LaunchedHost {
protected:
    void SetUp() override {
        LaunchedHost::SetUp();
        // The host exists only after the base class has set up, so the pointer cannot be taken
        // earlier.
        player = host->player();
    }
    void TearDown() override {
        // The host must be down before the heap is checked, or what the player still holds would
        // count as left over. The player pointer must not be used after this.
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.utils.*;\nimport zarvel.events.*;\n" + source);
    }
    // Frames of stepMs each: the clock moves, then the frame's timer pass
    // runs. Answers the trace of those frames.
    Lines frames(int count, uint64_t stepMs = 50) {
        // Each step gets its own pass: two frames of 50 ms service the list twice, where a single
        // one of 100 ms would do so once.
        for (int i = 0; i < count; ++i) {
            clock.advance(stepMs);
            enterPlayer(player, [&] { player->raz1()->timers()->serviceAll(); });
        }
        return trace();
    }

    CorePlayer* player = nullptr;
};

TEST_F(ScriptTimers, ThreeTimerEventsThenOneComplete) {
    // The complete listener builds the second Timer only at a count of 3. That one restarts t
    // after 500 ms, and the completion at 4 then starts nothing more.
    EXPECT_EQ(run("var t:Timer = new Timer(100, 3);\n"
                  "t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {\n"
                  "    trace(e.type + ' ' + t.currentCount + ' ' + t.running + ' ' + (e.target == t)); });\n"
                  "t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void {\n"
                  "    trace(e.type + ' ' + t.currentCount + ' ' + t.running + ' ' + e.bubbles + ' ' + e.cancelable);\n"
                  "    if (t.currentCount == 3) {\n"
                  "        var later:Timer = new Timer(500, 1);\n"
                  "        later.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { t.start(); });\n"
                  "        later.start();\n"
                  "    }\n"
                  "});\n"
                  "t.start();\n"
                  "trace('started ' + t.running + ' ' + t.delay + ' ' + t.repeatCount);\n"),
              (Lines{"started true 100 3"}));
    EXPECT_EQ(frames(1), Lines{});  // 50 ms: not due yet
    EXPECT_EQ(frames(1), (Lines{"timer 1 true true"}));
    EXPECT_EQ(frames(2), (Lines{"timer 2 true true"}));
    // The third firing, at 300 ms, brings both events in one pass; running is still true in
    // "timer" and false in "timerComplete".
    EXPECT_EQ(frames(2), (Lines{"timer 3 true true", "timerComplete 3 false false false"}));
    // Started again past its count: one more "timer", then "timerComplete"
    // at once.
    EXPECT_EQ(frames(10), Lines{});
    // The second Timer started at 300 ms and fired silently at 800, the last of the ten quiet
    // frames. t is then due 100 ms later, at 900, two frames on.
    EXPECT_EQ(frames(2), (Lines{"timer 4 true true", "timerComplete 4 false false false"}));
    EXPECT_EQ(frames(20), Lines{});
}

TEST_F(ScriptTimers, ZeroDelayFiresEveryPass) {
    run("var t:Timer = new Timer(0, 3);\n"
        "t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { trace('tick ' + t.currentCount); });\n"
        "t.start();\n");
    // One firing per frame pass (frames of the default 24 per second).
    EXPECT_EQ(frames(1, 42), (Lines{"tick 1"}));
    // A zero delay is due at every pass but fires once in it, however much time has gone by.
    EXPECT_EQ(frames(1, 42), (Lines{"tick 2"}));
    EXPECT_EQ(frames(1, 42), (Lines{"tick 3"}));
    // The repeat count of 3 is used up. No listener waits for the completion, so nothing is
    // traced.
    EXPECT_EQ(frames(3, 42), Lines{});
}

TEST_F(ScriptTimers, RepeatCountDelayResetAndStop) {
    run("var t:Timer = new Timer(100);\n"
        "t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { trace('tick ' + t.currentCount); });\n"
        "t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { trace('complete'); });\n"
        "t.start();\n"
        "var probe:Timer = new Timer(550, 1);\n"
        "probe.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {\n"
        "    t.repeatCount = 2;\n"  // count is 5: stops, no complete
        "    trace('after ' + t.running + ' ' + t.currentCount);\n"
        "    t.reset();\n"
        "    trace('reset ' + t.running + ' ' + t.currentCount);\n"
        "    t.repeatCount = 0;\n"
        "    t.delay = 200;\n"
        "    t.start();\n"
        "});\n"
        "probe.start();\n");
    // 100 ms frames: five ticks, then the probe (at 550, in the frame at 600
    // after the Timer's sixth).
    EXPECT_EQ(frames(5, 100), (Lines{"tick 1", "tick 2", "tick 3", "tick 4", "tick 5"}));
    // Both timers are due in this pass. Setting repeatCount to 2 when the count is already 6 stops
    // the Timer without "complete", and reset then brings the count back to 0.
    EXPECT_EQ(frames(1, 100), (Lines{"tick 6", "after false 6", "reset false 0"}));
    // Restarted at 600 ms with a delay of 200, the Timer is due at 800: this frame, at 700, stays
    // silent and the next one traces "tick 1".
    EXPECT_EQ(frames(1, 100), Lines{});
    EXPECT_EQ(frames(1, 100), (Lines{"tick 1"}));
}

TEST_F(ScriptTimers, BadDelaysRaiseRangeError) {
    // "made" would show up in the trace if a bad delay were accepted. A refused setter leaves the
    // old delay of 10 in place, and zero is the smallest delay allowed.
    EXPECT_EQ(run("for each (var d:Number in [-1, NaN, Infinity, -Infinity]) {\n"
                  "    try { new Timer(d); trace('made ' + d); } catch (e:RangeError) { trace(e.errorID + ' ' + d); }\n"
                  "}\n"
                  "var t:Timer = new Timer(10);\n"
                  "try { t.delay = -5; } catch (e:RangeError) { trace('setter ' + e.errorID + ' ' + t.delay); }\n"
                  "new Timer(0); trace('zero ok');\n"),
              (Lines{"2066 -1", "2066 NaN", "2066 Infinity", "2066 -Infinity", "setter 2066 10", "zero ok"}));
}

TEST_F(ScriptTimers, CallbackErrorIsReportedAndTheTimerGoesOn) {
    run("var t:Timer = new Timer(100, 3);\n"
        "t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {\n"
        "    trace('tick ' + t.currentCount); if (t.currentCount == 1) throw new Error('boom'); });\n"
        "t.start();\n");
    // The passes come at 60 and 120 ms, so the first tick falls in the second one. Only the first
    // line is compared, as the reported error may add lines of its own.
    EXPECT_EQ(frames(2, 60).front(), "tick 1");
    // The next passes, at 180 and 240 ms, bring one more tick. This one does not throw, so the
    // whole trace can be compared.
    EXPECT_EQ(frames(2, 60), (Lines{"tick 2"}));
}

TEST_F(ScriptTimers, SetTimeoutAndSetInterval) {
    // Ids count up from 1 and a cleared one is not given out again: c had 3, and the next is 4.
    // Clearing 0 or the unknown 999 does nothing.
    EXPECT_EQ(run("function show(a:*, b:*):void { trace('once ' + a + ' ' + b); }\n"
                  "var a:uint = setTimeout(show, 10, 'x', 2);\n"
                  "var n:int = 0;\n"
                  "var b:uint = setInterval(function():void { trace('every ' + (++n)); if (n == 3) clearInterval(b); }, 100);\n"
                  "var c:uint = setTimeout(function():void { trace('never'); }, 50);\n"
                  "clearTimeout(c);\n"
                  "clearInterval(0);\n"
                  "clearTimeout(999);\n"
                  "trace('ids ' + a + ' ' + b + ' ' + c);\n"
                  "var d:uint = setTimeout(function():void { trace('last'); clearTimeout(a); }, 600);\n"
                  "trace('next ' + d);\n"),
              (Lines{"ids 1 2 3", "next 4"}));
    // Both a, due at 10 ms, and c, due at 50, would fire in this pass; c was cleared, so "never"
    // is missing.
    EXPECT_EQ(frames(1), (Lines{"once x 2"}));
    EXPECT_EQ(frames(1), (Lines{"every 1"}));
    // Six frames reach 400 ms, but the interval clears itself from inside its third call, at 300,
    // so no fourth line follows.
    EXPECT_EQ(frames(6), (Lines{"every 2", "every 3"}));
    // At 600 ms the callback also clears a, which ended long ago; that has no effect.
    EXPECT_EQ(frames(4), (Lines{"last"}));
    EXPECT_EQ(frames(20), Lines{});
    // Every timer above has ended: nothing is kept for them.
    enterPlayer(player, [&] { EXPECT_EQ(player->raz1()->timers()->liveCount(), 0u); });
}

}  // namespace
}  // namespace tuvo
