// The script-timeout watchdog on a virtual clock, and the stack-overflow
// guard: a runaway script gets ScriptTimeoutError 1502 (catchable), then
// 1503 (not); a stack overflow is catchable, four nested ones are not.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

// A launched headless host on a virtual clock.
class LaunchedHost : public ::testing::Test {
protected:
    void SetUp() override {
        setPlatformClock(&clock);
        host = AppRuntime::instance();
        ASSERT_TRUE(host->launch(app.options()));
        ASSERT_NE(host->createMovieSecurityContext("app:/main.swf"), nullptr);
    }
    void TearDown() override {
        AppRuntime::destroyInstance();
        setPlatformClock(nullptr);
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    std::vector<std::string> trace() {
        return static_cast<PlatformPlayer*>(host->player())->takeTrace();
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
    VirtualClock clock{1.7e12};
    testing::TempApplication app;
    AppRuntime* host = nullptr;
};

TEST_F(LaunchedHost, RunawayScriptGets1502Then1503) {
    auto program = testing::compileProgram(
        "import zarvel.errors.ScriptTimeoutError;\n"
        "try { trace('in'); while (true) {} } catch (e:ScriptTimeoutError) { trace('caught ' + e.errorID); }\n"
        "while (true) {}\n");
    ASSERT_TRUE(program->record) << program->errors;
    // The watchdog's work, driven from the virtual clock: a second at a
    // time, checked after each step. The clock stands still until the
    // script has traced from inside its try block, and again from the
    // first request until the catch block has traced, so no deadline can
    // pass while the script thread waits to be scheduled.
    std::atomic<bool> done{false};
    PlayerVMCore* core = host->vmCore();
    std::vector<std::string> lines;
    std::thread ticker([&] {
        auto step = [&] {
            clock.advance(1000);
            core->pollScriptTimer();
            return (core->interruptReason() | core->pendingInterrupt()) != kNoInterrupt;
        };
        auto waitForLines = [&](size_t count) {
            while (!done.load() && lines.size() < count) {
                for (std::string& line : trace())
                    lines.push_back(std::move(line));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        waitForLines(1);
        while (!done.load() && !step())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waitForLines(2);
        while (!done.load()) {
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    uint64_t thrown = 0;
    bool ran = host->runBlock(program->record.get(), &thrown);
    done = true;
    ticker.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(errorIdOf(thrown), 1503);
    // The uncatchable termination is not reported as an uncaught error.
    for (std::string& line : trace())
        lines.push_back(std::move(line));
    EXPECT_EQ(lines, (std::vector<std::string>{"in", "caught 1502"}));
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
        {
            PlayerVMCore::ScriptRunScope inner(core);
        }
        EXPECT_TRUE(core->scriptTimerArmed());
        core->pauseScriptTimer();
        clock.advance(60000);
        core->pollScriptTimer();  // paused: nothing
        EXPECT_EQ(core->interruptReason(), kNoInterrupt);
        core->resumeScriptTimer();
        clock.advance(14000);
        core->pollScriptTimer();  // 14 s of running time: not due
        EXPECT_EQ(core->interruptReason(), kNoInterrupt);
        clock.advance(2000);
        core->pollScriptTimer();
        EXPECT_EQ(core->interruptReason(), kInterruptTimeout);
        core->clearInterrupt();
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
