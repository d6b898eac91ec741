// The background thread pool: its size by processor count, claims, a claim
// that is never posted, and a task for a worker whose thread is gone.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/linux/port/ProcessorCount.h"
#include "platform/linux/shell/ShellHeap.h"
#include "player/base/BackgroundThreadPool.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {
namespace {

// Worker threads run inside the heap's entry pattern: a heap exists for
// the test's life.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { launchShellHeap(); }
    void TearDown() override {
        setProcessorCountOverride(0);
        shutdownShellHeap();
    }
    SpinLock lock;
};

TEST_F(PoolTest, SizeFollowsTheProcessorCount) {
    const struct {
        int32_t cpus;
        int32_t workers;
        bool disabled;
    } kCases[] = {{1, 0, true}, {2, 2, false}, {24, 16, false}};
    for (const auto& c : kCases) {
        setProcessorCountOverride(c.cpus);
        BackgroundThreadPool pool(&lock, false);
        EXPECT_EQ(pool.workerCount(), c.workers) << c.cpus;
        EXPECT_EQ(pool.disabled(), c.disabled);
        BackgroundThread* claimed[16];
        if (c.disabled) {
            EXPECT_EQ(pool.acquireIdle(5, claimed, ClaimScope::All), 0);
        }
    }
    setProcessorCountOverride(4);
    BackgroundThreadPool off(&lock, true);
    EXPECT_EQ(off.acquireIdle(3, nullptr, ClaimScope::All), 0);
}

std::atomic<int> gRan{0};
void countTask(void* data) {
    gRan.fetch_add(*static_cast<int*>(data));
}

TEST_F(PoolTest, ClaimsKeepOneWorkerUnlessAllAreAsked) {
    setProcessorCountOverride(2);
    setBackgroundTaskHandler(kTaskColorTransformBand, countTask);
    BackgroundThreadPool pool(&lock, false);
    BackgroundThread* claimed[16];
    EXPECT_EQ(pool.acquireIdle(3, nullptr, ClaimScope::All), 2);  // counts only
    EXPECT_EQ(pool.acquireIdle(5, claimed, ClaimScope::KeepOne), 1);
    EXPECT_EQ(pool.acquireIdle(5, claimed + 1, ClaimScope::All), 1);
    EXPECT_EQ(pool.acquireIdle(5, nullptr, ClaimScope::All), 0);  // both taken
    int two = 2, three = 3;
    gRan = 0;
    claimed[0]->post(kTaskColorTransformBand, &two);
    claimed[1]->post(kTaskColorTransformBand, &three);
    claimed[0]->waitDone();
    claimed[1]->waitDone();
    EXPECT_EQ(gRan.load(), 5);
    EXPECT_EQ(pool.acquireIdle(5, nullptr, ClaimScope::All), 2);  // free again
}

// A claimed worker that never gets its task is released by waitDone at once.
TEST_F(PoolTest, AClaimNeverPostedDoesNotHang) {
    setProcessorCountOverride(2);
    BackgroundThreadPool pool(&lock, false);
    BackgroundThread* claimed[2];
    ASSERT_EQ(pool.acquireIdle(2, claimed, ClaimScope::All), 2);
    claimed[0]->waitDone();
    claimed[1]->waitDone();
    EXPECT_EQ(pool.acquireIdle(2, nullptr, ClaimScope::All), 2);
}

// Without a heap the workers' threads end at once (their bodies are
// refused entry): a posted task then runs on the caller.
TEST(BackgroundThreadPool, TaskRunsOnTheCallerWhenTheWorkerIsGone) {
    setProcessorCountOverride(2);
    setBackgroundTaskHandler(kTaskColorTransformBand, countTask);
    SpinLock lock;
    BackgroundThreadPool pool(&lock, false);
    BackgroundThread* claimed[1];
    ASSERT_EQ(pool.acquireIdle(1, claimed, ClaimScope::All), 1);
    gRan = 0;
    int seven = 7;
    while (claimed[0]->threadRunning())
        ;  // its body was refused: the thread ends at once
    claimed[0]->post(kTaskColorTransformBand, &seven);
    claimed[0]->waitDone();
    EXPECT_EQ(gRan.load(), 7);
    setProcessorCountOverride(0);
}

}  // namespace
}  // namespace tuvo
