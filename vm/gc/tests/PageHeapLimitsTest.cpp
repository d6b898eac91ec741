/*
 * Checks what PageHeap does when its committed total passes a limit, and how it deals with
 * registered observers and collectors. A call of memoryStatusChange with 0, 0 asks an observer to
 * free memory; other values report a status change, where 1 is normal, 2 over the soft limit and 3
 * aborted. Tests push the total up with page allocations or with noteExternalAllocation and read
 * the order of calls from a log string that the observers share. The heap keeps pointers to
 * observers owned by the test, so they are unregistered before they die.
 */
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/tests/HeapTestSupport.h"
#include "vm/gc/tests/PageHeapChecks.h"

namespace tuvo {
namespace {

using test::checkHeap;
using test::HeapScope;
using test::LogCapture;

// Records every call as "<name><old><new>" into a shared log and runs an
// optional action (with the heap lock released, as observers always are).
struct TestObserver : MemoryStatusObserver {
    TestObserver(std::string n, std::string* l) : name(std::move(n)), log(l) {}
    // The entry is written before the action runs, so the log keeps the order of calls even when
    // an action allocates, frees or unregisters. "A12" is observer A being told of a change from
    // normal to over the soft limit.
    void memoryStatusChange(uint32_t oldStatus, uint32_t newStatus) override {
        *log += name + std::to_string(oldStatus) + std::to_string(newStatus) + " ";
        // Sticky: a single call made with the lock held leaves it true to the end.
        lockWasHeld = lockWasHeld || (gPageHeap && gPageHeap->lock.isLocked());
        if (action)
            action(oldStatus, newStatus);
    }
    std::string name;
    std::string* log;
    bool lockWasHeld = false;
    std::function<void(uint32_t, uint32_t)> action;
};

// An observer that gives back one dedicated region per free-memory request.
struct Releaser : TestObserver {
    // The action captures this, so a Releaser must stay where it was built and not be copied or
    // moved.
    Releaser(std::string n, std::string* l, PageHeap* heap, size_t pages, int regions)
        : TestObserver(std::move(n), l) {
        for (int i = 0; i < regions; ++i)
            held.push_back(heap->allocPages(0, pages, PageExpand));
        action = [this, heap](uint32_t o, uint32_t n2) {
            // Status reports are ignored, and so is a request that comes when nothing is held any
            // more.
            if (o == 0 && n2 == 0 && !held.empty()) {
                heap->freePages(0, held.back(), PageHeap::Callbacks::Allowed);
                held.pop_back();
            }
        };
    }
    // Frees the regions that no request took, unless the heap is already gone.
    ~Releaser() override {
        if (gPageHeap)
            for (void* p : held)
                gPageHeap->freePages(0, p, PageHeap::Callbacks::Allowed);
    }
    std::vector<void*> held;
};

// A soft limit that is set gives total - soft. Without one the hard limit gives the overshoot plus
// a tenth, as in 11000 - 10000 + 1000 = 2000. At or below the limit the result is 0, and the last
// case has both at the largest value, where adding the tenth first would overflow.
TEST(PageHeapLimits, ExcessOverTheLimits) {
    struct Case {
        uint64_t total, soft, hard, excess;
    } cases[] = {
        {1100, 0, 1000, 200},        // 100 over plus a tenth of the limit
        {1000, 0, 1000, 0},          // at the limit
        {11000, 0, 10000, 2000},
        {1200, 1100, 2000, 100},     // over the soft limit only
        {900, 1000, 2000, 0},
        {2500, 2000, 1000, 500},     // a soft limit set is what counts
        {UINT64_MAX, 0, UINT64_MAX, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageHeap::limitExcess(c.total, c.soft, c.hard), c.excess)
            << c.total << " " << c.soft << " " << c.hard;
}

// The walk stops once enough has come back, and the next request starts behind the observer called
// last. B's 300 pages cover the 100 asked for, so cursor is 2 and the second request begins with
// C, then wraps round to A and B. B holds two regions, one for each request.
TEST(PageHeapLimits, RequestsRotateThroughTheObservers) {
    HeapScope scope;
    PageHeap* heap = scope.heap;
    std::string log;
    TestObserver a("A", &log), c("C", &log);
    Releaser b("B", &log, heap, 300, 2);
    for (MemoryStatusObserver* o : std::initializer_list<MemoryStatusObserver*>{&a, &b, &c})
        heap->addStatusObserver(o);

    heap->releaseMemory(100 * 4096);  // B's 300 pages satisfy it
    EXPECT_EQ(log, "A00 B00 ");
    EXPECT_EQ(heap->statusObservers.cursor, 2u);
    log.clear();
    heap->releaseMemory(100 * 4096);
    EXPECT_EQ(log, "C00 A00 B00 ");
    for (MemoryStatusObserver* o : std::initializer_list<MemoryStatusObserver*>{&a, &b, &c})
        heap->removeStatusObserver(o);
    EXPECT_FALSE(a.lockWasHeld || b.lockWasHeld || c.lockWasHeld);
}

// B's release does not end this walk, so C is still called. A second round would take another of
// B's regions; 2 of 3 left shows that there was one.
TEST(PageHeapLimits, ReleaseEverythingAsksEveryObserverOnce) {
    HeapScope scope;
    PageHeap* heap = scope.heap;
    std::string log;
    TestObserver a("A", &log), c("C", &log);
    Releaser b("B", &log, heap, 300, 3);
    heap->addStatusObserver(&a);
    heap->addStatusObserver(&b);
    heap->addStatusObserver(&c);
    heap->releaseMemory(0xFFFFFFFF);
    EXPECT_EQ(log, "A00 B00 C00 ");
    EXPECT_EQ(b.held.size(), 2u);
    heap->removeStatusObserver(&a);
    heap->removeStatusObserver(&b);
    heap->removeStatusObserver(&c);
}

// An observer that allocates makes the heap bigger than when the request
// started; that is no release, and the walk goes on.
TEST(PageHeapLimits, ObserverThatGrowsTheHeapDoesNotEndTheRequest) {
    HeapScope scope;
    PageHeap* heap = scope.heap;
    std::string log;
    TestObserver a("A", &log), b("B", &log);
    void* grown = nullptr;
    // This needs the heap lock to be free, since it allocates while releaseMemory is still running
    // further up the stack.
    a.action = [&](uint32_t, uint32_t) { grown = heap->allocPages(0, 300, PageExpand); };
    heap->addStatusObserver(&a);
    heap->addStatusObserver(&b);
    // After A's call the heap is 300 pages larger. Size before minus size now, taken as unsigned,
    // would wrap and pass for a huge release; B being called rules that out.
    heap->releaseMemory(10 * 4096);
    EXPECT_EQ(log, "A00 B00 ");
    ASSERT_NE(grown, nullptr);
    heap->freePages(0, grown, PageHeap::Callbacks::Allowed);
    heap->removeStatusObserver(&a);
    heap->removeStatusObserver(&b);
}

TEST(PageHeapLimits, HardLimitAsksForTheExcessPlusATenth) {
    HeapScope scope;
    PageHeap* heap = scope.heap;
    std::string log;
    // Both regions are taken before the limit is set and before anyone is registered, so building
    // them causes no calls.
    Releaser a("A", &log, heap, 1500, 1);
    Releaser b("B", &log, heap, 600, 1);
    TestObserver c("C", &log);
    heap->addStatusObserver(&a);
    heap->addStatusObserver(&b);
    heap->addStatusObserver(&c);
    // Committed total 11000 pages against a hard limit of 10000: 2000 asked.
    heap->noteExternalAllocation((11000 - heap->committedTotal()) * 4096);
    ASSERT_EQ(heap->committedTotal(), 11000u);
    heap->mutableConfig().heapLimit = 10000;
    // Notes no new bytes; it is there to have the total checked against the limit just set.
    // Afterwards the total is 11000 - 2100 = 8900 pages, below 10000, so the status stays normal.
    heap->noteExternalAllocation(0);
    EXPECT_EQ(log, "A00 B00 ") << "A's 1500 pages are not enough, A and B's 2100 are";
    EXPECT_EQ(heap->status, MemoryNormal);
    heap->removeStatusObserver(&a);
    heap->removeStatusObserver(&b);
    heap->removeStatusObserver(&c);
}

TEST(PageHeapLimits, SoftLimitChangesTheStatusBothWays) {
    HeapConfig config = HeapScope::defaults();
    HeapScope scope(config);
    PageHeap* heap = scope.heap;
    heap->mutableConfig().heapSoftLimit = heap->committedTotal() + 100;
    std::string log;
    TestObserver a("A", &log);
    heap->addStatusObserver(&a);

    // 150 pages against a margin of 100 put the total 50 over, and A frees nothing, so the status
    // changes. Taking 100 back leaves it 50 under, which restores the normal status without a
    // request.
    heap->noteExternalAllocation(150 * 4096);
    EXPECT_EQ(heap->status, MemorySoftLimit);
    EXPECT_EQ(log, "A00 A12 ") << "asked for memory first, then told of the status";
    log.clear();
    heap->noteExternalRelease(100 * 4096);
    EXPECT_EQ(heap->status, MemoryNormal);
    EXPECT_EQ(log, "A21 ");
    // More released than noted: the count stops at zero.
    heap->noteExternalRelease(1000 * 4096);
    EXPECT_EQ(heap->externalBytes, 0u);
    heap->removeStatusObserver(&a);
}

// The heap grows by 100 pages against a margin of 10. With PageNoCallbacks it passes the limit
// just the same, but nobody is called and the status stays normal.
TEST(PageHeapLimits, PageAllocationOverTheSoftLimitNotifiesUnlessCallbacksAreOff) {
    struct Case {
        uint32_t flags;
        const char* log;
        uint32_t status;
    } cases[] = {
        {PageExpand, "A00 A00 A12 ", MemorySoftLimit},
        {PageExpand | PageNoCallbacks, "", MemoryNormal},
    };
    for (const Case& c : cases) {
        HeapScope scope;
        PageHeap* heap = scope.heap;
        heap->mutableConfig().heapSoftLimit = heap->committedTotal() + 10;
        std::string log;
        TestObserver a("A", &log);
        heap->addStatusObserver(&a);
        void* p = heap->allocPages(0, 100, c.flags);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(heap->status, c.status);
        EXPECT_EQ(heap->callbacksAllowed, 1) << "restored after the request";
        heap->removeStatusObserver(&a);
    }
}

TEST(PageHeapLimits, ExternalMemoryOverTheHardLimitAborts) {
    HeapScope scope;
    PageHeap* heap = scope.heap;
    heap->mutableConfig().heapLimit = heap->committedTotal() + 50;
    std::string log;
    TestObserver a("A", &log);
    heap->addStatusObserver(&a);
    heap->clientCount = 1;  // keep the heap through the abort
    LogCapture capture;
    // enterHeap supplies the frame that the abort leaves, and returns false when that happened.
    // The 100 external pages are 50 over the limit and A frees nothing. The status is already 3
    // when A is told, so the call carries 3 as both old and new value.
    EXPECT_FALSE(enterHeap([&] { heap->noteExternalAllocation(100 * 4096); }));
    EXPECT_EQ(heap->status, MemoryAbort);
    EXPECT_EQ(log, "A00 A33 ") << "asked once, then told of the abort when the frame was left";
    EXPECT_EQ(capture.text(), "error: out of memory\n");
    heap->removeStatusObserver(&a);
    // Put back so that the heap is not torn down while counting a client that does not exist.
    heap->clientCount = 0;
}

TEST(PageHeapLimits, ObserverRemovedDuringANotificationLeavesAHole) {
    HeapScope scope;
    PageHeap* heap = scope.heap;
    heap->mutableConfig().heapSoftLimit = heap->committedTotal() + 10;
    std::string log;
    TestObserver a("A", &log), b("B", &log), c("C", &log);
    // The test on n keeps A registered through the A00 request, so it is removed in the middle of
    // the status walk. Its slot is emptied and not closed up: if B moved into it, the walk would
    // go on to the next slot and miss B.
    a.action = [&](uint32_t o, uint32_t n) {
        if (n == MemorySoftLimit) {
            heap->removeStatusObserver(&a);
            EXPECT_TRUE(heap->statusObservers.holes);
        }
    };
    heap->addStatusObserver(&a);
    heap->addStatusObserver(&b);
    heap->addStatusObserver(&c);
    heap->noteExternalAllocation(20 * 4096);
    EXPECT_EQ(log, "A00 B00 C00 A12 B12 C12 ");
    EXPECT_FALSE(heap->statusObservers.holes) << "compacted when the walk ended";
    EXPECT_EQ(heap->statusObservers.count, 2u);
    EXPECT_FALSE(heap->statusObservers.contains(&a));
    heap->removeStatusObserver(&b);
    heap->removeStatusObserver(&c);
}

// One thread is inside an observer's call (made with the heap lock released)
// while another removes and deletes that observer: the removal returns only
// after the call has. The call waits until the remover either has returned
// (the fault) or reports that it is waiting for the call.
std::atomic<bool> gInsideCall{false};
std::atomic<bool> gRemovalReturned{false};
std::atomic<bool> gCallOutlivedRemoval{false};
struct SlowObserver : MemoryStatusObserver {
    void memoryStatusChange(uint32_t, uint32_t) override {
        gInsideCall.store(true);
        PageHeap* heap = gPageHeap;
        // Both conditions are needed. If the call waited only for the removal to return, the two
        // threads would wait for each other for ever, as the removal is itself waiting for this
        // call.
        while (!gRemovalReturned.load() && __atomic_load_n(&heap->observerCallWaits, __ATOMIC_ACQUIRE) == 0)
            std::this_thread::yield();
        if (gRemovalReturned.load())
            gCallOutlivedRemoval.store(true);
        // A plain int is enough because the other thread reads it only after the removal has
        // returned, and so after this call.
        calls += 1;
    }
    int calls = 0;
};

TEST(PageHeapLimits, RemovingAnObserverWaitsForItsRunningCallOnAnotherThread) {
    HeapScope scope;
    PageHeap* heap = scope.heap;
    auto* observer = new SlowObserver;
    heap->addStatusObserver(observer);
    std::thread requester([heap] { heap->releaseMemory(10 * 4096); });
    // The removal has to start during the call; without this wait it could unregister the observer
    // before the requester got to it.
    while (!gInsideCall.load())
        std::this_thread::yield();
    heap->removeStatusObserver(observer);
    gRemovalReturned.store(true);
    EXPECT_EQ(observer->calls, 1);
    delete observer;
    requester.join();
    // Read after the join, when the requester can no longer change it.
    EXPECT_FALSE(gCallOutlivedRemoval.load());
    EXPECT_EQ(heap->observerCalls, nullptr);
}

TEST(PageHeapLimits, RemovingACollectorClearsTheFramesCurrentCollector) {
    HeapScope scope;
    PageHeap* heap = scope.heap;
    alignas(8) char storage[2][8];
    // These are raw bytes and no constructed collectors, so the test depends on registration
    // working with the pointers alone.
    GC* mine = reinterpret_cast<GC*>(storage[0]);
    GC* other = reinterpret_cast<GC*>(storage[1]);
    heap->addCollector(mine);
    heap->addCollector(other);
    EXPECT_TRUE(heap->collectors.contains(mine));
    // Gives the test a current frame. Removing a collector clears the frame's gc only if it is
    // that same collector, so removing the other one first must leave it set.
    EXPECT_TRUE(enterHeap([&] {
        EnterFrame::current()->gc = mine;
        heap->removeCollector(other);
        EXPECT_EQ(EnterFrame::current()->gc, mine);
        heap->removeCollector(mine);
        EXPECT_EQ(EnterFrame::current()->gc, nullptr);
    }));
    EXPECT_EQ(heap->collectors.count, 0u);
    // Without a frame removal just unregisters.
    heap->addCollector(mine);
    heap->removeCollector(mine);
    EXPECT_FALSE(heap->collectors.contains(mine));
}

// The request is served by growth, so the peak rises by exactly 400 pages. This relies on the
// default heap having no free run of that length, which would serve the request and leave the peak
// as it was.
TEST(PageHeapLimits, PeakFollowsTheCommittedPages) {
    HeapScope scope;
    PageHeap* heap = scope.heap;
    uint64_t before = heap->peakBytes;
    void* big = heap->allocPages(0, 400, PageExpand);
    EXPECT_EQ(heap->peakBytes, before + 400 * 4096);
    heap->freePages(0, big, PageHeap::Callbacks::Allowed);
    EXPECT_EQ(heap->peakBytes, before + 400 * 4096) << "the peak stays";
    checkHeap(heap);
}

}  // namespace
}  // namespace tuvo
