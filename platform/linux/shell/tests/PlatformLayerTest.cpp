/*
 * Tests the shell's heap launch, the named thread and the critical section together, above all
 * what an out-of-memory abort does to a held lock. The tests launch a real heap, enter it through
 * enterHeap or a TSafeThread, and look at the EnterFrame's unwind list or at the section from
 * another thread. gPageHeap and the log sink are shared by the process, so the tests put the sink
 * back when they end.
 */
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/port/HeapPlatform.h"
#include "platform/linux/shell/PlatformCriticalSection.h"
#include "platform/linux/shell/ShellHeap.h"
#include "platform/linux/shell/TSafeThread.h"
#include "vm/gc/FixedMalloc.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/MemProtect.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {
namespace {

// Swallows the heap's log lines in tests that provoke warnings or aborts.
void quietLog(const char*) {}

TEST(ShellHeap, LaunchUsesTheShellConfiguration) {
    PageHeap* heap = launchShellHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(gPageHeap, heap);
    EXPECT_EQ(heap->config.initialSize, 256);
    EXPECT_EQ(heap->config.returnMemory, 0);
    EXPECT_EQ(heap->config.oomExitStatus, 0);
    EXPECT_GE(heap->committedTotal(), 256u);
    EXPECT_EQ(shutdownShellHeap(), 0u);
    EXPECT_EQ(gPageHeap, nullptr);
}

// Counts the notifications in which both states are 0, the form in which a release request reaches
// an observer here.
struct Observer : MemoryStatusObserver {
    int releaseRequests = 0;
    void memoryStatusChange(uint32_t o, uint32_t n) override {
        if (o == 0 && n == 0)
            ++releaseRequests;
    }
};

TEST(ShellHeap, AMemoryWarningAsksEveryObserver) {
    setHeapLogSink(quietLog);
    PageHeap* heap = launchShellHeap();
    Observer a, b, c;
    heap->addStatusObserver(&a);
    heap->addStatusObserver(&b);
    heap->addStatusObserver(&c);
    onMemoryWarning();
    EXPECT_EQ(a.releaseRequests, 1);
    EXPECT_EQ(b.releaseRequests, 1);
    EXPECT_EQ(c.releaseRequests, 1);
    // The observers live on this test's stack, so they leave the heap's list before they go out of
    // scope.
    heap->removeStatusObserver(&a);
    heap->removeStatusObserver(&b);
    heap->removeStatusObserver(&c);
    shutdownShellHeap();
    setHeapLogSink(nullptr);
}

// A thread that runs out of memory while holding a critical section ends
// its body at the thread's start, with the lock released.
TEST(TSafeThread, AnAbortReleasesHeldLocksAndEndsOnlyTheBody) {
    setHeapLogSink(quietLog);
    PageHeap* heap = launchShellHeap();
    // Leaves room for 64 more pages. With 256 committed the limit is 320, far below the 1000
    // blocks of 4096 bytes asked for below.
    heap->config.heapLimit = heap->committedTotal() + 64;
    heap->clientCount = 1;
    PlatformCriticalSection cs;
    std::atomic<bool> afterAbort{false};
    TSafeThread t("oom-test", [&] {
        cs.lock();
        cs.lock();  // recursive
        EXPECT_EQ(MemProtectList::forCurrentThread() != nullptr, true);
        gFixedMalloc->alloc(1000 * 4096, 0);
        afterAbort = true;
    });
    ASSERT_TRUE(t.start());
    t.join();
    EXPECT_TRUE(t.aborted());
    EXPECT_FALSE(afterAbort.load());
    EXPECT_EQ(cs.depth(), 0);
    // Tried from the test's thread, not the one that locked: a recursive mutex would let its own
    // holder in again and prove nothing.
    EXPECT_TRUE(cs.tryLock()) << "the abort released the section";
    cs.unlock();
    heap->clientCount = 0;
    setHeapLogSink(nullptr);
}

TEST(TSafeThread, NestedRunBodyUsesTheOuterFrame) {
    launchShellHeap();
    bool ran = false;
    EXPECT_TRUE(enterHeap([&] {
        EnterFrame* outer = EnterFrame::current();
        EXPECT_TRUE(TSafeThread::runBody([&] {
            // The same frame inside and outside shows that runBody called the body directly and
            // did not enter the heap again.
            EXPECT_EQ(EnterFrame::current(), outer);
            ran = true;
        }));
    }));
    EXPECT_TRUE(ran);
    shutdownShellHeap();
}

TEST(PlatformCriticalSection, RegistersOnlyWhileHeld) {
    launchShellHeap();
    PlatformCriticalSection cs;
    enterHeap([&] {
        EnterFrame* f = EnterFrame::current();
        cs.lock();
        EXPECT_EQ(f->unwindList, &cs);
        // Depth goes to 2 and back to 1, so neither call touches the unwind list; the unlock after
        // them reaches 0 and unlinks the section.
        cs.lock();
        cs.unlock();
        EXPECT_EQ(f->unwindList, &cs);
        cs.unlock();
        EXPECT_EQ(f->unwindList, nullptr);
    });
    shutdownShellHeap();
}

// Takes the section from another thread as soon as an abort's unwinding
// reaches it, and holds it until told to let go.
struct TakeOnUnwind : AbortUnwindObject {
    PlatformCriticalSection* cs = nullptr;
    std::thread holder;
    std::atomic<bool> taken{false};
    std::atomic<bool> release{false};
    void unwind() override {
        // Needs a second thread, since the mutex would admit the aborting thread again if that one
        // still held it.
        holder = std::thread([this] {
            cs->lock();
            taken = true;
            while (!release)
                std::this_thread::yield();
            cs->unlock();
        });
        // Unwinding goes on only once the other thread owns the section; otherwise the late
        // release might find it free.
        while (!taken)
            std::this_thread::yield();
    }
};

// The holder's own release, run later by the abort's unwinding, must not
// take the section from the thread that holds it by then.
TEST(PlatformCriticalSection, AReleaseAfterAnAbortLeavesTheNextHolderThreadAlone) {
    setHeapLogSink(quietLog);
    PageHeap* heap = launchShellHeap();
    heap->clientCount = 1;
    PlatformCriticalSection cs;
    TakeOnUnwind other;
    other.cs = &cs;
    bool completed = enterHeap([&] {
        EnterFrame::current()->addUnwindObject(&other);
        TMutex hold(cs);  // registered later: unwound first
        abortOnTooLargeAllocation();
    });
    EXPECT_FALSE(completed);
    // Fails only if the late unlock() left the other thread's hold alone and this thread has no
    // level left.
    EXPECT_FALSE(cs.tryLock()) << "the other thread holds the section";
    // Must come before the join, because the holder spins until it sees this flag.
    other.release = true;
    other.holder.join();
    EXPECT_TRUE(cs.tryLock()) << "its holder released it";
    cs.unlock();
    heap->clientCount = 0;
    setHeapLogSink(nullptr);
}

}  // namespace
}  // namespace tuvo
