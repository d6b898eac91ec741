// The script timeout on a virtual clock, and the stack-overflow
// guard: a runaway script gets ScriptTimeoutError 1502 (catchable), then
// 1503 (not); a stack overflow is catchable, four nested ones are not.
#include <gtest/gtest.h>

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

// On the virtual clock the script's own polls count its time: a runaway
// script meets its deadline after the same amount of work on every run,
// with no thread moving the clock, and the clock it reads stands still.
TEST_F(LaunchedHost, RunawayScriptGets1502Then1503) {
    host->player()->setScriptTimeout(200);
    auto program = testing::compileProgram(
        "import zarvel.errors.ScriptTimeoutError;\n"
        "import zarvel.utils.getTimer;\n"
        "var t0:int = getTimer();\n"
        "var i:int = 0;\n"
        "try { while (true) { i++; } } catch (e:ScriptTimeoutError) {\n"
        "    trace('caught ' + e.errorID + ' after ' + (getTimer() - t0) + ' ms');\n"
        "    trace(i);\n"
        "}\n"
        "while (true) {}\n");
    ASSERT_TRUE(program->record) << program->errors;
    PlayerVMCore* core = host->vmCore();
    uint64_t thrown = 0;
    EXPECT_FALSE(host->runBlock(program->record.get(), &thrown));
    EXPECT_EQ(errorIdOf(thrown), 1503);
    // The uncatchable termination is not reported as an uncaught error.
    std::vector<std::string> lines = trace();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "caught 1502 after 0 ms");
    // One poll per pass of the loop: the deadline (200 ms of script time)
    // passed after 200 to 202 ms' worth of polls.
    int64_t passes = std::stoll(lines[1]);
    EXPECT_GE(passes, 200 * int64_t(PlayerVMCore::kPollsPerScriptMs));
    EXPECT_LE(passes, 202 * int64_t(PlayerVMCore::kPollsPerScriptMs));
    EXPECT_TRUE(core->fatalTimeout());
    EXPECT_FALSE(core->scriptTimerArmed());
}

// The outermost script-running scope arms the timer and its end disarms it;
// a paused timer moves its deadline by the paused time.
TEST_F(LaunchedHost, ScriptRunScopeArmsAndPauseMovesTheDeadline) {
    PlayerVMCore* core = host->vmCore();
    EXPECT_FALSE(core->scriptTimerArmed());
    {
        PlayerVMCore::ScriptRunScope run(core);
        EXPECT_TRUE(core->scriptTimerArmed());
        // On the virtual clock the running script is asked to poll.
        EXPECT_EQ(core->interruptReason(), kInterruptSafepoint);
        {
            PlayerVMCore::ScriptRunScope inner(core);
        }
        EXPECT_TRUE(core->scriptTimerArmed());
        core->pauseScriptTimer();
        clock.advance(60000);
        core->pollScriptTimer();  // paused: nothing
        EXPECT_EQ(core->pendingInterrupt(), kNoInterrupt);
        core->resumeScriptTimer();
        clock.advance(14000);
        core->pollScriptTimer();  // 14 s of running time: not due
        EXPECT_EQ(core->pendingInterrupt(), kNoInterrupt);
        clock.advance(2000);
        core->pollScriptTimer();
        // The timeout waits behind the poll, which delivers it.
        EXPECT_EQ(core->pendingInterrupt(), kInterruptTimeout);
    }
    EXPECT_FALSE(core->scriptTimerArmed());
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
