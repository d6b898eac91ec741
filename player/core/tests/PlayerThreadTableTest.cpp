// The player's thread table: its size limit, the order kept by removals,
// and the question whether a system thread is one of the player's.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/linux/shell/ShellHeap.h"
#include "platform/linux/shell/TSafeThread.h"
#include "player/core/PlayerThreadTable.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {
namespace {

std::vector<TSafeThread*> entries(const PlayerThreadTable& table) {
    std::vector<TSafeThread*> out;
    for (int32_t i = 0; i < table.count(); ++i)
        out.push_back(table.at(i));
    return out;
}

TEST(PlayerThreadTable, KeepsThirtyOneThreadsAndTheirOrder) {
    std::vector<std::unique_ptr<TSafeThread>> threads;
    for (int i = 0; i < 32; ++i)
        threads.push_back(std::make_unique<TSafeThread>("t" + std::to_string(i), [] {}));
    PlayerThreadTable table;
    EXPECT_FALSE(table.registerThread(nullptr));
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE(table.registerThread(threads[size_t(i)].get())) << i;
    EXPECT_FALSE(table.registerThread(threads[31].get()));  // the 32nd
    EXPECT_EQ(table.count(), 31);
    EXPECT_EQ(table.at(30), threads[30].get());

    // Removal takes the first equal entry and keeps the others in order.
    PlayerThreadTable small;
    TSafeThread* a = threads[0].get();
    TSafeThread* b = threads[1].get();
    TSafeThread* c = threads[2].get();
    for (TSafeThread* t : {a, b, a, c})
        small.registerThread(t);
    small.unregisterThread(a);
    EXPECT_EQ(entries(small), (std::vector<TSafeThread*>{b, a, c}));
    small.unregisterThread(threads[5].get());  // not there: nothing
    EXPECT_EQ(entries(small), (std::vector<TSafeThread*>{b, a, c}));
    small.unregisterThread(c);
    EXPECT_EQ(entries(small), (std::vector<TSafeThread*>{b, a}));
}

TEST(PlayerThreadTable, OwnsOnlyTheSystemThreadsOfItsEntries) {
    // The thread's body runs inside a heap entry: a heap must exist (the
    // one an earlier test's runtime left, or one of this test's own).
    bool ownHeap = gPageHeap == nullptr;
    if (ownHeap)
        launchShellHeap();
    {
        PlayerThreadTable table;
        std::atomic<int> ownedInside{-1};
        std::atomic<bool> registered{false};
        TSafeThread* self = nullptr;
        TSafeThread t("owned", [&] {
            while (!registered.load())
                ;
            ownedInside.store(table.ownsThread(pthread_self()) ? 1 : 0);
            while (!self->isStopRequested())
                self->checkSuspend();
        });
        self = &t;
        TSafeThread other("other", [] {});
        ASSERT_TRUE(t.start());
        ASSERT_TRUE(table.registerThread(&t));
        ASSERT_TRUE(table.registerThread(&other));  // never started: runs nowhere
        registered.store(true);
        while (ownedInside.load() < 0)
            ;
        EXPECT_EQ(ownedInside.load(), 1);
        EXPECT_FALSE(table.ownsThread(pthread_self()));

        table.pauseAll();
        EXPECT_TRUE(t.isPaused());
        EXPECT_TRUE(other.isPaused());
        table.resumeAll();
        EXPECT_FALSE(t.isPaused());

        table.unregisterThread(&t);
        EXPECT_TRUE(t.stop(2000));
    }
    if (ownHeap)
        shutdownShellHeap();
}

}  // namespace
}  // namespace tuvo
