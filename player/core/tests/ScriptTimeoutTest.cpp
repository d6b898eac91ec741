// The script timeout, which runs on the real clock under a virtual one
// too, and the stack-overflow guard: a runaway script gets ScriptTimeoutError 1502 (catchable), then
// 1503 (not); a stack overflow is catchable, four nested ones are not.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"

namespace tuvo {
namespace {

class LaunchedHost : public testing::LaunchedHost {
protected:
    void TearDown() override {
        testing::LaunchedHost::TearDown();
        // Nothing of a stopped script stays behind in the heap.
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    int32_t errorIdOf(uint64_t value) {
        int32_t id = -1;
        CorePlayer* player = host->player();
        enterPlayer(player, [&] {
            PlayerVMCore* core = host->vmCore();
            id = core->valueToInt32(host->toplevel()->getPublicProperty(value, core->internStringLatin1("errorID")));
        });
        return id;
    }
};

// The watchdog thread measures the script's real running time, also on the
// virtual clock, which stands still meanwhile (getTimer reads it): the first
// deadline gives the catchable 1502 and one more period, the second the
// uncatchable 1503. The watchdog looks every second, so each comes between
// the timeout and a second (and a little scheduling) after it; the loops
// would take minutes.
TEST_F(LaunchedHost, RunawayScriptGets1502Then1503OnTheRealClock) {
    constexpr int64_t kTimeoutMs = 1000;
    host->player()->scriptTimeout().setLimit(int32_t(kTimeoutMs));
    auto program = testing::compileProgram(
        "import zarvel.errors.ScriptTimeoutError;\n"
        "import zarvel.utils.getTimer;\n"
        "var t0:int = getTimer();\n"
        "var i:Number = 0;\n"
        "try { while (i < 1e9) { i++; } } catch (e:ScriptTimeoutError) {\n"
        "    trace('caught ' + e.errorID + ' after ' + (getTimer() - t0) + ' ms');\n"
        "}\n"
        "while (i < 2e9) { i++; }\n"
        "trace('never');\n");
    ASSERT_TRUE(program->record) << program->errors;
    PlayerVMCore* core = host->vmCore();
    uint64_t thrown = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(host->runBlock(program->record.get(), &thrown));
    int64_t ranMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(errorIdOf(thrown), 1503);
    // The uncatchable termination is not reported as an uncaught error.
    EXPECT_EQ(trace(), (std::vector<std::string>{"caught 1502 after 0 ms"}));
    EXPECT_GE(ranMs, 2 * kTimeoutMs);
    EXPECT_LT(ranMs, 4 * kTimeoutMs + 2000);
    EXPECT_TRUE(core->fatalTimeout());
    EXPECT_FALSE(core->scriptTimerArmed());
}

// Time spent inside native calls counts: a loop whose every pass is one
// long native call (a fill of 64 MiB of pixels) meets its deadline after
// the same real time as any other script.
TEST_F(LaunchedHost, TimeInsideNativeCallsCounts) {
    host->player()->scriptTimeout().setLimit(1000);
    std::vector<std::string> lines = run(
        "import zarvel.display.BitmapData;\n"
        "import zarvel.errors.ScriptTimeoutError;\n"
        "import zarvel.geom.Rectangle;\n"
        "var pixels:BitmapData = new BitmapData(4096, 4096, false, 0);\n"
        "var whole:Rectangle = new Rectangle(0, 0, 4096, 4096);\n"
        "var passes:int = 0;\n"
        "try { for (; passes < 1000; passes++) pixels.fillRect(whole, passes); }\n"
        "catch (e:ScriptTimeoutError) { trace('caught ' + e.errorID); }\n"
        "trace(passes < 1000);\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"caught 1502", "true"}));
}

// The outermost script-running scope arms the timer and its end disarms it;
// a paused timer moves its deadline by the paused time (on the script
// timer's clock: a test's here, the system's monotonic one otherwise).
TEST_F(LaunchedHost, ScriptRunScopeArmsAndPauseMovesTheDeadline) {
    VirtualClock timerClock;
    setScriptTimerClock(&timerClock);
    PlayerVMCore* core = host->vmCore();
    EXPECT_FALSE(core->scriptTimerArmed());
    {
        PlayerVMCore::ScriptRunScope run(core);
        EXPECT_TRUE(core->scriptTimerArmed());
        {
            PlayerVMCore::ScriptRunScope inner(core);
        }
        EXPECT_TRUE(core->scriptTimerArmed());
        // The player's own clock does not move the script timer.
        clock.advance(60000);
        core->pollScriptTimer();
        EXPECT_EQ(core->interruptReason(), kNoInterrupt);
        core->pauseScriptTimer();
        timerClock.advance(60000);
        core->pollScriptTimer();  // paused: nothing
        EXPECT_EQ(core->interruptReason(), kNoInterrupt);
        core->resumeScriptTimer();
        timerClock.advance(14000);
        core->pollScriptTimer();  // 14 s of running time: not due
        EXPECT_EQ(core->interruptReason(), kNoInterrupt);
        timerClock.advance(2000);
        core->pollScriptTimer();
        EXPECT_EQ(core->interruptReason(), kInterruptTimeout);
    }
    EXPECT_FALSE(core->scriptTimerArmed());
    // Disarmed, the watchdog raises nothing more: no script is left to end.
    core->clearInterrupt();
    setScriptTimerClock(nullptr);
}

// A nested run the debugger makes at a stop counts its own limit from its
// start, the stuck-script switch off or on; when it ends the stopped
// script's timer is as it was (paused, the same deadline) and a timeout
// the nested run left pending is gone. With the switch on, nothing
// interrupts the script.
TEST_F(LaunchedHost, ANestedRunHasItsOwnLimitAndTheStuckSwitchStopsTheTimer) {
    VirtualClock timerClock;
    setScriptTimerClock(&timerClock);
    PlayerVMCore* core = host->vmCore();
    CorePlayer* player = host->player();
    {
        PlayerVMCore::ScriptRunScope run(core);
        core->pauseScriptTimer();
        timerClock.advance(60000);
        PlayerVMCore::ScriptTimerState saved = core->beginNestedScriptTimer(200);
        timerClock.advance(150);
        core->pollScriptTimer();
        EXPECT_EQ(core->interruptReason(), kNoInterrupt);
        timerClock.advance(100);
        core->pollScriptTimer();
        EXPECT_EQ(core->interruptReason(), kInterruptTimeout);
        core->endNestedScriptTimer(saved);
        EXPECT_EQ(core->interruptReason(), kNoInterrupt);
        core->pollScriptTimer();  // paused again
        EXPECT_EQ(core->interruptReason(), kNoInterrupt);
        core->resumeScriptTimer();
        timerClock.advance(14000);
        core->pollScriptTimer();
        EXPECT_EQ(core->interruptReason(), kNoInterrupt);
        player->scriptTimeout().setStuckDisabled(true);
        timerClock.advance(60000);
        core->pollScriptTimer();
        EXPECT_EQ(core->interruptReason(), kNoInterrupt);
        player->scriptTimeout().setStuckDisabled(false);
        core->pollScriptTimer();
        EXPECT_EQ(core->interruptReason(), kInterruptTimeout);
    }
    core->clearInterrupt();
    setScriptTimerClock(nullptr);
}

TEST_F(LaunchedHost, StackOverflowIsCatchable) {
    auto program = testing::compileProgram(
        "import zarvel.errors.StackOverflowError;\n"
        "function down(n:int):int { return down(n + 1) + 1; }\n"
        "try { down(0); } catch (e:StackOverflowError) { trace('caught ' + e.errorID); }\n"
        "try { down(0); } catch (e:StackOverflowError) { trace('again ' + e.errorID); }\n");
    ASSERT_TRUE(program->record) << program->errors;
    uint64_t thrown = 0;
    EXPECT_TRUE(host->runBlock(program->record.get(), &thrown));
    EXPECT_EQ(trace(), (std::vector<std::string>{"caught 1023", "again 1023"}));
    EXPECT_EQ(host->vmCore()->overflowDepth(), 0);
}

// Overflows whose handlers never get their room back: the fourth is not
// catchable, and the guard then ends the script the way a heap abort does;
// the player is shut down at its next entry.
TEST_F(LaunchedHost, FourthNestedOverflowIsUncatchable) {
    PlayerVMCore* core = host->vmCore();
    CorePlayer*& slot = host->platformApplication()->playerSlot();
    std::vector<uint32_t> flags;
    bool entered = enterPlayer(slot, [&] {
        // The guard's limit just above this frame: every handler below runs
        // short of its room.
        char here;
        core->setStackBaseAddress(reinterpret_cast<uintptr_t>(&here) + 4096 - PlayerVMCore::kStackReserve);
        for (int depth = 1; depth <= 4; ++depth) {
            CatchFrame frame(core);
            try {
                core->stackOverflow(host->toplevel());
            } catch (ScriptThrow& t) {
                flags.push_back(core->currentException()->flags & ScriptException::kUncatchable);
                frame.beginCatch(t);
            }
        }
    });
    EXPECT_FALSE(entered);
    EXPECT_EQ(flags, (std::vector<uint32_t>{0, 0, 0, ScriptException::kUncatchable}));
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->shutdownRequested());
    // The next entry deletes the player instead of running it.
    bool ran = false;
    EXPECT_FALSE(enterPlayer(slot, [&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace tuvo
