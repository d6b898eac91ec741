// The player entry after a heap abort, the asynchronous message queue
// across threads, and the player's error texts with and without a
// debugger.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/AppRuntime.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/core/NetworkASyncObject.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {
namespace {

// A heap abort inside an entry ends the entry; the next entry deletes the
// player (once), and every later one is refused. The heap stays aborted
// (the rest of such a process is left to its exit), so the test runs in a
// process of its own and reports what it saw on standard error.
TEST(PlayerEntryDeathTest, HeapAbortDeletesThePlayerAtTheNextEntry) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = [] {
        testing::TempApplication app;
        AppRuntime* host = AppRuntime::instance();
        if (!host->launch(app.options())) {
            std::fprintf(stderr, "no launch\n");
            std::_Exit(1);
        }
        CorePlayer*& slot = host->platformApplication()->playerSlot();
        bool after = false;
        bool first = enterPlayer(slot, [&] {
            gPageHeap->abortOutOfMemory();
            after = true;
        });
        bool kept = slot != nullptr;
        bool needsShutdown = kept && needsAbortShutdown(slot);
        bool ran = false;
        bool second = enterPlayer(slot, [&] { ran = true; });
        bool deleted = slot == nullptr;
        bool third = enterPlayer(slot, [&] { ran = true; });
        std::fprintf(stderr, "entries %d %d %d, after %d, kept %d, shutdown %d, deleted %d, ran %d\n", first, second,
                     third, after, kept, needsShutdown, deleted, ran);
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0),
                "entries 0 0 0, after 0, kept 1, shutdown 1, deleted 1, ran 0");
}

// Messages from another thread: the first one into the empty queue asks the
// main thread for a service pass, which delivers on the main thread; a
// message whose object is gone is deleted undelivered.
class Target : public NetworkASyncObject {
public:
    explicit Target(CorePlayer* owner) : NetworkASyncObject(owner) { networkRegistry().add(this); }
    ~Target() override { networkRegistry().remove(this); }
    std::vector<std::thread::id> deliveredOn;
};

std::atomic<int> gMessagesDeleted{0};

class Message : public AsyncMessage {
public:
    explicit Message(uint32_t id) : AsyncMessage(id) {}
    ~Message() override { gMessagesDeleted.fetch_add(1); }
    void deliver(NetworkASyncObject* target) override {
        static_cast<Target*>(target)->deliveredOn.push_back(std::this_thread::get_id());
    }
};

TEST(AsyncMessagesThread, PostedFromAnotherThreadDeliveredOnMain) {
    testing::TempApplication app;
    AppRuntime* host = AppRuntime::instance();
    ASSERT_TRUE(host->launch(app.options()));
    auto* player = static_cast<PlatformPlayer*>(host->player());
    mainThreadQueue().runPending();
    Target live(player);
    auto dead = std::make_unique<Target>(player);
    uint32_t deadId = dead->id();
    gMessagesDeleted = 0;
    std::thread poster([&] {
        player->asyncMessages().post(new Message(live.id()));
        player->asyncMessages().post(new Message(deadId));
        player->asyncMessages().post(new Message(live.id()));
    });
    poster.join();
    dead.reset();  // the object goes away before its message is served
    // One service pass was asked for (the first message met an empty
    // queue), with the budget of a player that is not playing.
    ASSERT_EQ(player->linuxPlatform().scheduledServiceBudgets().size(), 1u);
    EXPECT_EQ(player->linuxPlatform().scheduledServiceBudgets()[0], AsyncMessageQueue::kIdleServiceBudgetMs);
    EXPECT_EQ(mainThreadQueue().runPending(), 1u);
    EXPECT_EQ(live.deliveredOn.size(), 2u);
    for (auto id : live.deliveredOn)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(gMessagesDeleted.load(), 3);
    EXPECT_EQ(player->asyncMessages().queued(), 0u);
    AppRuntime::destroyInstance();
    EXPECT_EQ(shutdownShellHeap(), 0u);
}

// Posts race deliveries: each message meets an empty queue and the main
// thread delivers and deletes it while its poster may still be in
// postAsyncMessage, so a poster that read its message after queueing it
// would read freed memory (the thread sanitizer sees it, on a busy machine
// within a few thousand messages: nothing orders that read before the
// delete). Every message is delivered, on the main thread, and deleted.
TEST(AsyncMessagesThread, PostsRacingDeliveriesReadNoDeliveredMessage) {
    testing::TempApplication app;
    AppRuntime* host = AppRuntime::instance();
    ASSERT_TRUE(host->launch(app.options()));
    auto* player = static_cast<PlatformPlayer*>(host->player());
    mainThreadQueue().runPending();
    struct Counted : Message {
        std::atomic<int>* delivered;
        Counted(uint32_t id, std::atomic<int>* d) : Message(id), delivered(d) {}
        void deliver(NetworkASyncObject* t) override {
            Message::deliver(t);
            delivered->fetch_add(1);
        }
    };
    Target target(player);
    gMessagesDeleted = 0;
    constexpr int kMessages = 20000;
    std::atomic<int> delivered{0};
    std::atomic<bool> done{false};
    std::thread poster([&] {
        // The next message only once the last one was delivered, so that
        // each finds the queue empty; a lost one ends the loop (bounded).
        for (int i = 0; i < kMessages; ++i) {
            player->asyncMessages().post(new Counted(target.id(), &delivered));
            for (int spin = 0; delivered.load() <= i && spin < 10000000; ++spin)
                std::this_thread::yield();
            if (delivered.load() <= i)
                break;
        }
        done.store(true);
    });
    // Bounded: once the poster is done, one more pass takes what is left.
    for (bool last = false; !last;) {
        last = done.load();
        player->asyncMessages().process(1000);
    }
    poster.join();
    mainThreadQueue().runPending();
    EXPECT_EQ(delivered.load(), kMessages);
    EXPECT_EQ(gMessagesDeleted.load(), kMessages);
    for (auto id : target.deliveredOn)
        ASSERT_EQ(id, std::this_thread::get_id());
    AppRuntime::destroyInstance();
    EXPECT_EQ(shutdownShellHeap(), 0u);
}

TEST(AsyncMessages, ServiceBudgetFollowsTheFramePeriod) {
    testing::TempApplication app;
    AppRuntime* host = AppRuntime::instance();
    ASSERT_TRUE(host->launch(app.options()));
    CorePlayer* player = host->player();
    EXPECT_EQ(player->asyncMessages().serviceBudget(), AsyncMessageQueue::kIdleServiceBudgetMs);
    player->frameSettings().setPlaying(true);
    player->frameSettings().setRate(24);
    EXPECT_EQ(player->asyncMessages().serviceBudget(), 13u);  // 41.67 ms x 0.33
    player->frameSettings().setRate(60);
    EXPECT_EQ(player->asyncMessages().serviceBudget(), 5u);
    player->frameSettings().setPlaying(false);
    AppRuntime::destroyInstance();
    EXPECT_EQ(shutdownShellHeap(), 0u);
}

// A budget of 0 delivers the first message; the pass stops once time has
// passed and leaves the rest queued.
TEST(AsyncMessages, BudgetEndsThePass) {
    VirtualClock clock;
    setPlatformClock(&clock);
    testing::TempApplication app;
    AppRuntime* host = AppRuntime::instance();
    ASSERT_TRUE(host->launch(app.options()));
    auto* player = static_cast<PlatformPlayer*>(host->player());
    struct Slow : Message {
        VirtualClock* clock;
        Slow(uint32_t id, VirtualClock* c) : Message(id), clock(c) {}
        void deliver(NetworkASyncObject* t) override {
            Message::deliver(t);
            clock->advance(5);
        }
    };
    Target target(player);
    for (int i = 0; i < 3; ++i)
        player->asyncMessages().post(new Slow(target.id(), &clock));
    mainThreadQueue().runPending();  // a service pass (budget: idle) delivers all
    EXPECT_EQ(target.deliveredOn.size(), 3u);
    for (int i = 0; i < 3; ++i)
        player->asyncMessages().post(new Slow(target.id(), &clock));
    player->asyncMessages().process(0);
    EXPECT_EQ(target.deliveredOn.size(), 4u);
    EXPECT_EQ(player->asyncMessages().queued(), 2u);
    mainThreadQueue().runPending();
    AppRuntime::destroyInstance();
    setPlatformClock(nullptr);
    EXPECT_EQ(shutdownShellHeap(), 0u);
}

class AttachedDebugger : public DebuggerHooks {
public:
    bool exceptionThrown(ScriptException*, bool) override { return false; }
};

TEST(PlayerErrors, MessageTextsWithAndWithoutADebugger) {
    testing::TempApplication app;
    AppRuntime* host = AppRuntime::instance();
    ASSERT_TRUE(host->launch(app.options()));
    PlayerVMCore* core = host->vmCore();
    auto text = [&](int32_t id, const char* arg) {
        std::string out;
        CorePlayer* player = host->player();
        enterPlayer(player, [&] {
            String* args[1] = {arg ? core->newStringFromUTF8CString(arg) : nullptr};
            out = ZarvelString::fromRazString(core->formatPlayerMessage(id, args, 1)).c_str();
        });
        return out;
    };
    EXPECT_EQ(text(2022, "Foo"), "Error #2022");
    EXPECT_EQ(text(1023, nullptr), "Error #1023");
    AttachedDebugger debugger;
    core->setDebugger(&debugger);
    EXPECT_EQ(text(2022, "Foo"), "Error #2022: Class Foo must inherit from DisplayObject to link to a symbol.");
    EXPECT_EQ(text(2022, nullptr), "Error #2022: Class  must inherit from DisplayObject to link to a symbol.");
    EXPECT_EQ(text(1023, nullptr), "Error #1023: Stack overflow occurred.");  // the VM's table
    EXPECT_EQ(text(2999, nullptr), "Error #2999");  // in neither table
    core->setDebugger(nullptr);
    AppRuntime::destroyInstance();
    EXPECT_EQ(shutdownShellHeap(), 0u);
}

TEST(PlayerErrors, ArgumentSubstitution) {
    const char* args[3] = {"A", nullptr, "C"};
    EXPECT_EQ(substituteMessageArguments("%1-%2-%3", args, 3), "A--C");
    EXPECT_EQ(substituteMessageArguments("x%9y%zw", args, 3), "xyw");  // both characters dropped
    EXPECT_EQ(substituteMessageArguments("100%", args, 3), "100%");
}

TEST(PlayerErrors, BugCompatibilityMasks) {
    EXPECT_EQ(PlayerVMCore::playerCompatibilityMask(1), 0u);
    EXPECT_EQ(PlayerVMCore::playerCompatibilityMask(2), 0x3fu);
    EXPECT_EQ(PlayerVMCore::playerCompatibilityMask(12), 0x7ffffffffffu);
    EXPECT_EQ(PlayerVMCore::playerCompatibilityMask(16), 0xfffffffffffu);
    EXPECT_EQ(PlayerVMCore::playerCompatibilityMask(29), 0x3fffffffffffu);
    EXPECT_EQ(PlayerVMCore::playerCompatibilityMask(51), 0x3fffffffffffu);
}

}  // namespace
}  // namespace tuvo
