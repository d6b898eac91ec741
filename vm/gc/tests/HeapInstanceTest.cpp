#include "vm/gc/HeapInstance.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vm/gc/FixedMalloc.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/tests/HeapTestSupport.h"

// The SystemMalloc tests ask malloc for sizes no machine has and expect null
// back, as the C library gives. The sanitizers' allocators end the process
// on such a request unless they may return null; this program lets them.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace tuvo {
namespace {

using test::HeapScope;
using test::LogCapture;

struct RecordingUnwind : AbortUnwindObject {
    std::vector<std::string>* log;
    std::string name;
    bool removeSelf = false;
    RecordingUnwind(std::vector<std::string>* l, std::string n, bool self = false)
        : log(l), name(std::move(n)), removeSelf(self) {}
    void unwind() override {
        log->push_back(name);
        if (removeSelf && frame)
            frame->removeUnwindObject(this);
    }
};

TEST(EnterFrame, NestedFrameDoesNotEnterAgain) {
    HeapScope scope;
    EXPECT_EQ(EnterFrame::current(), nullptr);
    {
        EnterFrame outer;
        EXPECT_TRUE(outer.active());
        EXPECT_EQ(scope.heap->enterCount, 1u);
        EXPECT_EQ(EnterFrame::current(), &outer);
        {
            EnterFrame inner;
            EXPECT_FALSE(inner.active());
            EXPECT_EQ(inner.previous, &outer);
            EXPECT_EQ(scope.heap->enterCount, 1u);
        }
        EXPECT_EQ(EnterFrame::current(), &outer);
        EXPECT_EQ(scope.heap->enterCount, 1u);
    }
    EXPECT_EQ(scope.heap->enterCount, 0u);
    EXPECT_EQ(EnterFrame::current(), nullptr);
}

// Frames entered and left on many threads at once: every entry is counted,
// so the count returns to the one frame still open. A lost count would let
// the heap be destroyed after an abort while a thread is still inside.
TEST(EnterFrame, FramesEnteredOnManyThreadsAtOnceAreAllCounted) {
    HeapScope scope;
    EnterFrame outer;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&go] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 20000; ++i) {
                EnterFrame frame;
                ASSERT_TRUE(frame.active());
            }
        });
    }
    go.store(true);
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(scope.heap->enterCount, 1u);
}

// An abort deep inside nested entries reaches the outermost frame, runs its
// unwind objects (an object that removes itself does not make the frame skip
// the next one) and leaves the inner entry points' code unfinished.
TEST(EnterFrame, AbortDeepInNestedFramesReachesTheOutermost) {
    HeapConfig config = HeapScope::defaults();
    config.heapLimit = 200;
    HeapScope scope(config);
    LogCapture capture;
    std::vector<std::string> unwound;
    bool innerFinished = false, innerEnterReturned = false;
    RecordingUnwind a(&unwound, "a"), b(&unwound, "b", true), c(&unwound, "c");

    bool completed = enterHeap([&] {
        EnterFrame::current()->addUnwindObject(&a);
        EnterFrame::current()->addUnwindObject(&b);
        EnterFrame::current()->addUnwindObject(&c);
        innerEnterReturned = enterHeap([&] {
            enterHeap([&] {
                // More than the hard limit allows, without may-fail.
                scope.heap->allocPages(0, 400, PageExpand);
            });
            innerFinished = true;
        });
        innerFinished = true;
    });
    EXPECT_FALSE(completed);
    EXPECT_FALSE(innerFinished);
    EXPECT_FALSE(innerEnterReturned);
    EXPECT_EQ(unwound, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(a.frame, nullptr);
    EXPECT_EQ(b.frame, nullptr);
    EXPECT_NE(capture.text().find("error: out of memory\n"), std::string::npos);
}

TEST(EnterFrame, AfterAnAbortTheHeapIsDestroyedWhenTheLastFrameLeaves) {
    HeapConfig config = HeapScope::defaults();
    config.heapLimit = 200;
    HeapScope scope(config);
    LogCapture capture;
    EXPECT_FALSE(enterHeap([&] { scope.heap->allocPages(0, 400, PageExpand); }));
    // No client held the heap: it is gone, and entry is refused.
    EXPECT_EQ(gPageHeap, nullptr);
    EXPECT_TRUE(heapEntryBlocked());
    EXPECT_FALSE(enterHeap([] { FAIL() << "must not run"; }));
}

TEST(EnterFrame, AfterAnAbortOtherThreadsAreRefused) {
    HeapConfig config = HeapScope::defaults();
    config.heapLimit = 200;
    HeapScope scope(config);
    LogCapture capture;
    scope.heap->clientCount = 1;  // a host holds the heap
    std::atomic<int> otherRan{0};
    bool otherEntered = true;
    EXPECT_FALSE(enterHeap([&] {
        scope.heap->allocPages(0, 400, PageExpand);
    }));
    ASSERT_EQ(gPageHeap, scope.heap);  // still held by its client
    EXPECT_EQ(scope.heap->status, uint32_t(MemoryAbort));
    std::thread other([&] { otherEntered = enterHeap([&] { otherRan++; }); });
    other.join();
    EXPECT_FALSE(otherEntered);
    EXPECT_EQ(otherRan.load(), 0);
    scope.heap->clientCount = 0;
}

// Death tests read standard error; the heap logs to standard output.
void logToStderr(const char* text) { fputs(text, stderr); }

TEST(EnterFrameDeathTest, AbortWithoutAFrameEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setHeapLogSink(logToStderr);
    EXPECT_DEATH(
        {
            HeapConfig config = HeapScope::defaults();
            config.heapLimit = 200;
            HeapScope scope(config);
            scope.heap->allocPages(0, 400, PageExpand);
        },
        "error: out of memory");
    EXPECT_EXIT(
        {
            HeapConfig config = HeapScope::defaults();
            config.heapLimit = 200;
            config.oomExitStatus = 128;
            HeapScope scope(config);
            EnterFrame frame;  // an exit status wins over unwinding
            scope.heap->allocPages(0, 400, PageExpand);
        },
        testing::ExitedWithCode(128), "error: out of memory");
}

TEST(EnterFrameDeathTest, TooLargeAllocationAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setHeapLogSink(logToStderr);
    EXPECT_DEATH(
        {
            HeapScope scope;
            gFixedMalloc->alloc(size_t(0xFFFFF000), 0);
        },
        "Implementation limit exceeded: attempting to allocate too-large object");
    EXPECT_DEATH(
        {
            HeapScope scope;
            fixedMallocCompatCalloc(size_t(1) << 33, size_t(1) << 33);
        },
        "too-large object");
}

TEST(SystemMalloc, ZeroBytesIsNotOutOfMemory) {
    HeapScope scope;
    void* p = systemMalloc(0, 0);
    EXPECT_NE(p, nullptr);
    systemFree(p);
    auto* z = static_cast<unsigned char*>(systemMalloc(4096, SystemZero));
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(z[i], 0);
    systemFree(z);
}

// Counts the requests to give memory back, (0, 0).
struct CountingObserver : MemoryStatusObserver {
    int calls = 0;
    void memoryStatusChange(uint32_t oldStatus, uint32_t newStatus) override {
        if (oldStatus == 0 && newStatus == 0)
            ++calls;
    }
};

TEST(SystemMalloc, MayFailNeverAsksThePageHeap) {
    HeapScope scope;
    CountingObserver observer;
    scope.heap->addStatusObserver(&observer);
    // An impossible size: malloc fails, and with may-fail nobody is asked.
    EXPECT_EQ(systemMalloc(size_t(1) << 62, SystemMayFail), nullptr);
    EXPECT_EQ(observer.calls, 0);
    scope.heap->removeStatusObserver(&observer);
}

TEST(SystemMalloc, FailureAsksForMemoryOnceThenAborts) {
    HeapScope scope;
    LogCapture capture;
    CountingObserver observer;
    scope.heap->addStatusObserver(&observer);
    scope.heap->clientCount = 1;
    EXPECT_FALSE(enterHeap([] { systemMalloc(size_t(1) << 62, 0); }));
    EXPECT_EQ(observer.calls, 1);  // the one free-memory request
    EXPECT_NE(capture.text().find("error: out of memory"), std::string::npos);
    scope.heap->removeStatusObserver(&observer);
    scope.heap->clientCount = 0;
}

TEST(HeapInstance, TeardownReportsLeakedFixedMallocBytes) {
    initHeapInstanceLock();
    HeapConfig config = HeapScope::defaults();
    config.verbose = 1;
    createPageHeap(config);
    void* p = gFixedMalloc->alloc(100, 0);  // class 104
    ASSERT_NE(p, nullptr);
    void* big = gFixedMalloc->alloc(5000, 0);  // two pages
    ASSERT_NE(big, nullptr);
    uint64_t total;
    {
        LogCapture capture;
        total = destroyPageHeap();
        // The returned figure is the process's total over every teardown.
        EXPECT_NE(capture.text().find("Leaked 8296 bytes in FixedMalloc slice 0\n"), std::string::npos)
            << capture.text();
    }
    EXPECT_GE(total, 104u + 8192u);
    EXPECT_EQ(gPageHeap, nullptr);
    EXPECT_EQ(gFixedMalloc, nullptr);
    resetHeapInstanceLock(0);
}

}  // namespace
}  // namespace tuvo
