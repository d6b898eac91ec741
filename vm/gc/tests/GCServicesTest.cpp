// Roots, running outside the collector, the client and telemetry hooks,
// statistics lines, quick-list budgets and policy entry points.
#include <gtest/gtest.h>

#include "vm/gc/tests/GCTestAccess.h"

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "vm/gc/GCAllocators.h"
#include "vm/gc/GCClient.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/Telemetry.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/tests/GCTestSupport.h"

namespace tuvo::test {
namespace {

// XOR with this mask turns an address into a word that a conservative scan does not take for that
// address, and a second XOR restores it. Tests can so remember an object without keeping it alive.
constexpr uintptr_t kHide = 0x5A5A5A5A5A5A5A5Aull;

// Only the masked address is returned, and being out of line keeps the plain one out of the
// caller's frame.
__attribute__((noinline)) uintptr_t hiddenPointerObject(GC* gc) {
    return reinterpret_cast<uintptr_t>(gc->alloc(32, AllocWithPointers)) ^ kHide;
}
void* unhide(uintptr_t h) {
    return reinterpret_cast<void*>(h ^ kHide);
}

class Counted : public RefCountedObject {};

TEST_F(GCTest, QuickListChargesFlushAllocatorsRoundRobinAndReturnFreeBlocks) {
    // Class 7 serves the 64-byte requests below, as (7 + 1) * 8 = 64. Asking for itemsPerBlock of
    // them gives enough items to fill a block.
    GCSizeClassAllocator* a = gc->allocatorOf(GC::RowLeaf, 7);
    std::vector<void*> items;
    for (uint32_t i = 0; i < a->itemsPerBlock; ++i)
        items.push_back(gc->alloc(64, 0));
    ASSERT_NE(a->firstBlock, nullptr);
    for (void* p : items)
        GC::freeObject(p);  // every item on the quick list
    // Explicitly freed items stay on the quick list, so the block cannot go back until the list is
    // flushed.
    EXPECT_EQ(a->quickCount, a->itemsPerBlock);
    // The round-robin order visits rows pointers, pointers + finalize,
    // counted, leaf, leaf + finalize, young within each class: leaf class 7
    // is position 7 * 6 + 3.
    gc->setQuickListBudget(0, 7 * 6 + 3);
    // With a budget of 0, a charge of 1 is already over it. One allocator is flushed and the
    // position moves by one, from 45 to 46, so the flush must have hit this allocator.
    gc->chargeQuickList(1);
    EXPECT_EQ(gc->quickListRoundRobinPosition(), 7u * 6 + 4);
    EXPECT_EQ(a->firstBlock, nullptr);
    EXPECT_EQ(a->quickCount, 0u);
}

class StatsOn : public GCTest {
    HeapConfig heapConfig() override {
        HeapConfig c = HeapScope::defaults();
        c.gcStats = 1;
        return c;
    }
};

// Nothing ever refers to these five objects, so their count stays zero and a reap can take them
// all. The loop count must match the number in the expected line of the statistics test.
__attribute__((noinline)) void makeCountedGarbage(GC* gc) {
    for (int i = 0; i < 5; ++i)
        new (gc) Counted;
}

TEST_F(StatsOn, CollectionsPrintMemoryLines) {
    makeCountedGarbage(gc);
    // Capturing starts after the garbage is made and ends before the checks, so only the
    // collection's own output is examined.
    testing::internal::CaptureStdout();
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[mem] DRC reaped 5 objects"), std::string::npos) << out;
    EXPECT_NE(out.find("[mem] sweep-start\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[mem] sweep(1) reclaimed "), std::string::npos) << out;
}

// The used part is what remains after both the cycle budget left and the unspent allocation budget
// are taken off: (1000 - 200 - 100) / 1000 = 0.7. Thresholds 0.5 and 0.1 lie below that and
// collect; 0.9 and 2.0 do not.
TEST_F(GCTest, CollectIfBudgetUsedComparesTheFractionUsed) {
    CollectionPolicy& p = gc->collectionPolicy();
    struct Case {
        double fraction;
        bool collects;
    } cases[] = {{0.5, true}, {0.9, false}, {0.1, true}, {2.0, false}};
    for (const Case& c : cases) {
        // Set again for each case, since a collection in the case before may have changed the
        // policy's numbers.
        p.cycleBudget = 1000;
        p.remainingCycleBudget = 200;
        p.allocationBudget = 100;  // 70% used
        EXPECT_NEAR(p.fractionUsed(), 0.7, 1e-12);
        uint64_t sweeps = gc->sweeps();
        gc->collectIfBudgetUsed(c.fraction);
        EXPECT_EQ(gc->sweeps() > sweeps, c.collects) << c.fraction;
    }
}

// The starting values are the opposite of what the test expects, so a callback that never ran
// would fail the checks rather than pass them.
struct OutsideState {
    GC* gc;
    bool ownedInside = true;
    uint64_t sweeps = 0;
};

TEST_F(GCTest, RunningOutsideTheCollectorLetsAnotherThreadCollectAndKeepsTheStackAsARoot) {
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    // Volatile makes the compiler keep both pointers in this frame. The other thread collects
    // without scanning its own stack, so these two survive only if this thread's stack was
    // registered as a root.
    void* volatile local = gc->alloc(32, AllocWithPointers);
    Counted* volatile counted = new (gc) Counted;
    uint32_t depth = gc->enterDepth();
    OutsideState state{gc};
    // The callback is a plain function pointer, so the lambda can capture nothing and gets its
    // state through the void pointer.
    gc->runOutsideGC(
        [](void* data) {
            auto* s = static_cast<OutsideState*>(data);
            s->ownedInside = s->gc->ownedByCurrentThread();
            // Joined before the callback returns, so the second thread has left the collector when
            // this one takes it back, and state on this stack outlives its use.
            std::thread([s] {
                EnterFrame frame;
                GCEntryGuard guard(s->gc);
                s->gc->collect(StackScan::Skip, HeapShrink::Allowed);
                s->sweeps = s->gc->sweeps();
            }).join();
        },
        &state);
    EXPECT_FALSE(state.ownedInside);
    EXPECT_GT(state.sweeps, 0u);
    EXPECT_TRUE(gc->ownedByCurrentThread());
    // Coming back must restore the nesting depth as well as the ownership, or the guards further
    // up would unwind from the wrong count.
    EXPECT_EQ(gc->enterDepth(), depth);
    EXPECT_TRUE(gc->isLiveObject(local));
    EXPECT_TRUE(gc->isLiveObject(counted));
    EXPECT_EQ(gc->firstStackLikeRoot()->nextLike, nullptr);  // only the scratch root remains
}

TEST(GCOutsideAbortTest, AnAbortWhileOutsideTheCollectorLeavesItReleasedAndItsMarkingAbandoned) {
    HeapScope scope;
    AbortTestCollector collector(scope.heap);
    GC* gc = collector.gc;
    // Remembered so the last check can tell the root that was there all along from one left behind
    // by the outside call.
    StackLikeRoot* scratchRoot = gc->firstStackLikeRoot();
    bool completed = enterHeap([&] {
        GCEntryGuard guard(gc);
        // Marking is started first, so the abort has something to abandon.
        gc->startIncrementalMark();
        gc->runOutsideGC([](void*) { abortOnTooLargeAllocation(); }, nullptr);
    });
    // enterHeap reports false because the abort unwinds out of the lambda. The guard inside is
    // unwound too, which is why depth and lock must be back to nothing.
    EXPECT_FALSE(completed);
    EXPECT_EQ(gc->enterDepth(), 0u);
    EXPECT_FALSE(gc->entryLocked());
    EXPECT_FALSE(gc->isMarking());
    EXPECT_EQ(gc->firstStackLikeRoot(), scratchRoot);  // the outside call's stack root is gone
}

TEST_F(GCTest, AResizableRootScansItsCurrentRange) {
    std::vector<uintptr_t> a(4, 0), b(4, 0);
    uintptr_t inA = hiddenPointerObject(gc), inB = hiddenPointerObject(gc);
    a[0] = inA ^ kHide;
    b[0] = inB ^ kHide;
    auto* root = new ResizableRootRegion(gc, a.data(), a.size() * sizeof(uintptr_t));
    root->setRange(b.data(), b.size() * sizeof(uintptr_t));
    // The words are changed after setRange, so the test shows that the collection reads the range
    // as it stands then: inB is found at index 1, where it was not when the range was set. inA is
    // in neither vector any more.
    a[0] = b[0] = 0;
    b[1] = inB ^ kHide;
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_FALSE(gc->isLiveObject(unhide(inA)));
    EXPECT_TRUE(gc->isLiveObject(unhide(inB)));
    delete root;
}

// An exact root whose constructor allocates (and so may collect) before its
// own fields exist is not traced until its constructor has ended.
int gHalfBuiltTraces = 0;
// Members are initialized in the order they are declared: first runs a collection while neither
// field is set, then built gets its value, and attach comes last. Moving attach or built earlier
// would defeat the check in trace.
struct RootBuiltInSteps : ExactRootRegion {
    static constexpr uint64_t kBuilt = 0xB0117;
    explicit RootBuiltInSteps(GC* gc) : ExactRootRegion(gc), first(collectThenAllocate(gc)), built(kBuilt) {
        attach();
    }
    // Static because it runs before the object's own fields exist and so must not touch them.
    static void* collectThenAllocate(GC* gc) {
        gc->collect(StackScan::Skip, HeapShrink::Allowed);
        return gc->alloc(32, 0);
    }
    bool trace(GC* gc, size_t) override {
        // Equals kBuilt only after first has been set, so any other value means the trace came too
        // early.
        if (built != kBuilt)
            gHalfBuiltTraces += 1;
        gc->markObject(first);
        return false;
    }
    void* first;
    uint64_t built;
};

TEST_F(GCTest, AnExactRootIsNotTracedBeforeItsConstructorEnds) {
    auto* root = new RootBuiltInSteps(gc);
    EXPECT_EQ(gHalfBuiltTraces, 0);
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gHalfBuiltTraces, 0);
    // The object has no other holder, so its survival shows that attach did make the root traced.
    EXPECT_TRUE(gc->isLiveObject(root->first));  // traced once attached
    delete root;
}

TEST_F(GCTest, ARootDestroyedWhileItsScanIsPendingErasesItsItems) {
    std::vector<uintptr_t> words(1000, 0);  // 8000 bytes: scanned in chunks
    uintptr_t tail = hiddenPointerObject(gc);
    // The pointer goes into the last of 1000 words, well past the first chunk, so it can be found
    // only by the part of the scan that is still pending.
    words[999] = tail ^ kHide;
    gc->startIncrementalMark();
    auto* root = new RootRegion(gc, words.data(), words.size() * sizeof(uintptr_t));
    gc->markRoots(RootDrain::AtEnd, RootPass::Fixed);  // first chunk scanned, the rest pending
    // Makes sure the scan really was split. If it had finished at once, deleting the root would
    // prove nothing about pending items.
    ASSERT_NE(root->pendingSentinel, nullptr);
    delete root;  // the words stay: only erasure keeps them from being scanned
    gc->finishCollection(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_FALSE(gc->isLiveObject(unhide(tail)));
}

// Adds one letter per call, so a single string comparison checks both which calls came and in what
// order.
struct RecordingClient : GCClient {
    uintptr_t stackBase() override {
        log += "b";
        // A made-up number that is handed back through setStackBase on the way out. Seeing it in
        // restored shows the collector kept the value from entry.
        return 1234;
    }
    void firstCatchFrameEntered() override { log += "f"; }
    void setStackBase(uintptr_t base) override {
        log += "s";
        restored = base;
    }
    std::string log;
    uintptr_t restored = 0;
};

TEST(GCClientTest, TheOutermostEntryAndExitCallTheClient) {
    HeapScope scope;
    EnterFrame frame;
    RecordingClient client;
    GC* gc = new GC(scope.heap, GCConfig(), &client);
    // Drops whatever the constructor may have caused, so the strings below describe the guards
    // alone.
    client.log.clear();
    {
        GCEntryGuard outer(gc);
        EXPECT_EQ(client.log, "bf");
        {
            GCEntryGuard inner(gc);
            // The nested guard adds no letter; only the step from outside to inside, and back,
            // reaches the client.
            EXPECT_EQ(client.log, "bf");
        }
    }
    EXPECT_EQ(client.log, "bfs");
    EXPECT_EQ(client.restored, 1234u);
    delete gc;
}

struct SpanSink : TelemetrySink {
    bool isActive() const override { return true; }
    // Each reading is higher than the last, so a span whose end was read after its start passes
    // EXPECT_LT without depending on a real clock.
    uint64_t now() override { return ++clock; }
    void recordSpan(const char* label, uint64_t start, uint64_t end, SpanReport) override {
        labels.insert(label);
        EXPECT_LT(start, end);
    }
    uint64_t clock = 0;
    std::set<std::string> labels;
};

TEST_F(GCTest, CollectorWorkIsReportedAsTelemetrySpans) {
    SpanSink sink;
    gc->setTelemetrySink(&sink);
    // Gives the collection zero-count objects to work on, so that the reap has something to do.
    makeCountedGarbage(gc);
    gc->collect(StackScan::Conservative, HeapShrink::Allowed);
    gc->collectionWork();
    // The sink is a local object, so it has to be taken out before the function ends and the
    // collector outlives it.
    gc->setTelemetrySink(nullptr);
    for (const char* label : {".gc.Collect", ".gc.Mark", ".gc.Sweep", ".gc.Reap", ".gc.CollectionWork"})
        EXPECT_TRUE(sink.labels.count(label)) << label;
    // Back at zero, so the spans that were opened have all been closed.
    EXPECT_EQ(sink.depth, 0u);
}

struct CountingHook : SamplerHook {
    void recordAllocation(const void*, size_t bytes) override {
        allocations += 1;
        allocatedBytes += bytes;
    }
    void recordDeallocation(const void*, size_t) override { deallocations += 1; }
    // Adds the values up instead of storing the last one, so a repeated or unexpected report would
    // change the total.
    void recordObjectType(const void*, uintptr_t type) override { types += type; }
    int allocations = 0, deallocations = 0;
    size_t allocatedBytes = 0;
    uintptr_t types = 0;
};

TEST_F(GCTest, TheSamplerHookHearsAllocationsFreesAndTypes) {
    CountingHook hook;
    gc->installSamplerHook(&hook);
    void* small = gc->alloc(24, 0);
    void* big = gc->alloc(5000, 0);
    auto* counted = new (gc) Counted;
    EXPECT_EQ(hook.allocations, 3);
    // The hook hears the size of the memory handed out, not the size asked for: the big object
    // counts with its header's size and the counted one with its block's item size.
    EXPECT_EQ(hook.allocatedBytes, 24u + gcBigHeaderOf(big)->size + gcBlockOf(counted)->size);
    EXPECT_EQ(hook.types, 1u);
    GC::freeObject(small);
    GC::freeObject(big);
    EXPECT_EQ(hook.deallocations, 4);  // two reports per explicit free
    // Removed before the local hook is destroyed. The allocation after it shows that the collector
    // no longer calls the hook.
    gc->installSamplerHook(nullptr);
    gc->alloc(24, 0);
    EXPECT_EQ(hook.allocations, 3);
}

// A hook installed over another that hands its calls on, as the
// telemetry's tracer does over the VM's sampler.
struct ForwardingHook : CountingHook {
    SamplerHook* next = nullptr;
    void recordAllocation(const void* item, size_t bytes) override {
        CountingHook::recordAllocation(item, bytes);
        if (next)
            next->recordAllocation(item, bytes);
    }
    void replaceNextHook(SamplerHook* gone, SamplerHook* replacement) override {
        // Each hook mends its own link or passes the request down, so a hook can leave from any
        // depth. With A over B over C, removing B sets A's next to C and leaves C untouched.
        if (next == gone)
            next = replacement;
        else if (next)
            next->replaceNextHook(gone, replacement);
    }
};

// Whichever hook of a chain leaves it, the others keep hearing every call
// and none hands one on to the hook that left (it may be destroyed).
TEST_F(GCTest, AHookLeavesTheChainWhereverItIs) {
    for (bool innerLeaves : {true, false}) {
        CountingHook inner;
        ForwardingHook outer;
        gc->installSamplerHook(&inner);
        // Read before outer is installed, because installing replaces the head of the chain and
        // does not link the two hooks by itself.
        outer.next = gc->samplerHook();
        gc->installSamplerHook(&outer);
        gc->alloc(24, 0);
        EXPECT_EQ(inner.allocations, 1);
        EXPECT_EQ(outer.allocations, 1);
        // The second argument takes the leaver's place. The inner hook is last, so null follows
        // it; the outer one is the head, so its own next becomes the new head.
        if (innerLeaves)
            gc->removeSamplerHook(&inner, nullptr);
        else
            gc->removeSamplerHook(&outer, outer.next);
        gc->alloc(24, 0);
        EXPECT_EQ(gc->samplerHook(), innerLeaves ? static_cast<SamplerHook*>(&outer) : &inner) << innerLeaves;
        // The hook that left stays at 1 from the first allocation, and the one that remains
        // reaches 2.
        EXPECT_EQ(inner.allocations, innerLeaves ? 1 : 2) << innerLeaves;
        EXPECT_EQ(outer.allocations, innerLeaves ? 2 : 1) << innerLeaves;
        // Both hooks end with this round of the loop, so neither may stay installed.
        gc->installSamplerHook(nullptr);
    }
}

TEST_F(GCTest, ResettingTheTableAfterAnAbortOutsideSweepModeOnlyClearsReaping) {
    // Set by hand to imitate a reap that was cut short, without entering sweep mode.
    gc->zct().reaping = 1;
    uint32_t count = gc->zct().count;
    void** cursor = gc->zct().cursor;
    gc->zct().resetAfterAbort();
    EXPECT_EQ(gc->zct().reaping, 0);
    EXPECT_EQ(gc->zct().count, count);
    EXPECT_EQ(gc->zct().cursor, cursor);
    gc->zct().enterSweepMode();
    // Sweep mode parks the cursor at the limit. Resetting out of it must bring back the cursor
    // saved above, or the table would lose its place.
    EXPECT_EQ(gc->zct().cursor, gc->zct().limit);
    gc->zct().resetAfterAbort();
    EXPECT_EQ(gc->zct().sweepMode, 0);
    EXPECT_EQ(gc->zct().cursor, cursor);
}

struct SamplingClient : GCClient {
    void takeDueSamples() override { taken += 1; }
    int taken = 0;
};

TEST(GCClientTest, TheSamplingFlagSetOnAnotherThreadIsSeenByAllocation) {
    HeapScope scope;
    EnterFrame frame;
    SamplingClient client;
    GC* gc = new GC(scope.heap, GCConfig(), &client);
    {
        GCEntryGuard guard(gc);
        gc->alloc(16, 0);
        EXPECT_EQ(client.taken, 0);
        // join orders the other thread's write before the next allocation here, so the result does
        // not depend on timing.
        std::thread([gc] { gc->setSampling(true); }).join();
        gc->alloc(16, 0);
        // One sample for the one allocation made while the flag was set. Clearing it again leaves
        // the number at 1.
        EXPECT_EQ(client.taken, 1);
        std::thread([gc] { gc->setSampling(false); }).join();
        gc->alloc(16, 0);
        EXPECT_EQ(client.taken, 1);
    }
    delete gc;
}

TEST_F(GCTest, AnotherThreadWaitsUntilTheOwnerLeaves) {
    volatile int phase = 0;
    std::thread other([&] {
        EnterFrame f;
        {
            // Has its own scope, so the failed attempt is over before the waiting one begins.
            GCEntryGuard attempt(gc, EntryWait::TryOnly);
            EXPECT_FALSE(attempt.entered());
        }
        // Stored before the blocking guard, so phase 1 means about to wait and phase 2 means
        // inside.
        __atomic_store_n(&phase, 1, __ATOMIC_SEQ_CST);
        GCEntryGuard g(gc);
        EXPECT_TRUE(g.entered());
        EXPECT_TRUE(gc->ownedByCurrentThread());
        __atomic_store_n(&phase, 2, __ATOMIC_SEQ_CST);
    });
    // The other thread reports itself waiting for the lock; it cannot get
    // further while this thread is inside.
    while (gc->contendedEntries() == 0)
        std::this_thread::yield();
    // This thread still owns the collector, so the other cannot have passed its guard and written
    // 2.
    EXPECT_EQ(__atomic_load_n(&phase, __ATOMIC_SEQ_CST), 1);
    // Must come before join: the other thread needs the collector in order to finish, and joining
    // while still inside would hang.
    guard.reset();
    other.join();
    EXPECT_EQ(phase, 2);
    // Puts the fixture's guard back, so the rest of the fixture finds this thread inside the
    // collector as before.
    guard = std::make_unique<GCEntryGuard>(gc);
    EXPECT_TRUE(gc->ownedByCurrentThread());
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

TEST(GCLimitsTest, MayFailRequestsOverTheLimitReturnNull) {
    HeapConfig config = HeapScope::defaults();
    // The limit is counted in pages: 4096 pages of 4096 bytes are 16 MB, so the 64 MB request
    // below cannot fit but the 64-byte one can.
    config.heapLimit = 4096;  // 16 MB
    HeapScope scope(config);
    AbortTestCollector collector(scope.heap);
    GC* gc = collector.gc;
    // Starts non-null, and small starts null, so each check fails if the lambda did not store its
    // result.
    void* big = reinterpret_cast<void*>(1);
    void* small = nullptr;
    ASSERT_TRUE(enterHeap([&] {
        GCEntryGuard guard(gc);
        big = gc->alloc(size_t(64) << 20, AllocMayFail);
        small = gc->alloc(64, AllocMayFail);
    }));
    EXPECT_EQ(big, nullptr);
    EXPECT_NE(small, nullptr);
}

struct TooLarge {
    size_t size;
    uint32_t flags;
};

class GCTooLarge : public ::testing::TestWithParam<TooLarge> {};

// Each case in its own process: an abort leaves the heap unusable.
TEST_P(GCTooLarge, RequestsThatCannotBeRepresentedAbort) {
    HeapScope scope;
    AbortTestCollector collector(scope.heap);
    GC* gc = collector.gc;
    LogCapture log;
    bool completed = enterHeap([&] {
        GCEntryGuard guard(gc);
        gc->alloc(GetParam().size, GetParam().flags);
    });
    EXPECT_FALSE(completed);
    EXPECT_NE(LogCapture::text().find("Implementation limit exceeded"), std::string::npos);
}

// AllocMayFail does not help when the size itself cannot be represented: 0xFFFFFFF9 rounded up to
// a multiple of 8 no longer fits in 32 bits, and that case is expected to abort like the others.
INSTANTIATE_TEST_SUITE_P(Sizes, GCTooLarge,
                         ::testing::Values(TooLarge{0xFFFFEFD0u, 0}, TooLarge{0xFFFFFFF9u, AllocMayFail},
                                           TooLarge{~size_t(0), 0}),
                         [](const ::testing::TestParamInfo<TooLarge>& info) {
                             char name[48];
                             // The longest result is 5 letters, 16 hex digits, 8 characters of
                             // suffix and the end mark, 30 bytes, so it fits the buffer.
                             snprintf(name, sizeof name, "bytes%zx%s", info.param.size,
                                      info.param.flags & AllocMayFail ? "_mayFail" : "");
                             return std::string(name);
                         });

TEST(GCLimitsTest, AllocExtraRefusesOverflowingSums) {
    HeapScope scope;
    AbortTestCollector collector(scope.heap);
    GC* gc = collector.gc;
    LogCapture log;
    bool completed = enterHeap([&] {
        GCEntryGuard guard(gc);
        // The sum wraps: the largest size_t minus 4, plus 16, comes out as 11. Without a check on
        // the addition this would pass as a tiny request.
        gc->allocExtra(~size_t(0) - 4, 16, 0);
    });
    EXPECT_FALSE(completed);
    EXPECT_NE(LogCapture::text().find("Implementation limit exceeded"), std::string::npos);
}

class ValueHolder : public GCTraceableObject {
public:
    bool gcTrace(GC* gc, size_t) override {
        for (ValueMember& v : values)
            gc->markValue(v.word());
        return false;
    }
    ValueMember values[4];
};

// The low three bits of a value word are its tag. Words tagged 1 and 7 lead to objects and must be
// marked; tag 6 is an integer whose upper bits merely look like an address and must not keep
// notValue alive.
__attribute__((noinline)) void fillValues(GC* gc, ValueHolder* h, uintptr_t* hidden) {
    void* counted = new (gc) Counted;
    void* boxed = gc->alloc(8, 0);
    void* notValue = gc->alloc(16, 0);
    h->values[0].set(h, reinterpret_cast<uint64_t>(counted) | 1);
    h->values[1].set(h, reinterpret_cast<uint64_t>(boxed) | 7);
    h->values[2].set(h, reinterpret_cast<uint64_t>(notValue) | 6);  // an integer's bits
    hidden[0] = reinterpret_cast<uintptr_t>(counted) ^ kHide;
    hidden[1] = reinterpret_cast<uintptr_t>(boxed) ^ kHide;
    hidden[2] = reinterpret_cast<uintptr_t>(notValue) ^ kHide;
}

TEST_F(GCTest, ExactTracesMarkObjectsBehindValueWords) {
    auto* h = new (gc) ValueHolder;
    // One word in ordinary memory is the holder's only root, so the three objects can be reached
    // solely through the holder's exact trace.
    std::vector<uintptr_t> roots(1, reinterpret_cast<uintptr_t>(h));
    auto* root = new RootRegion(gc, roots.data(), sizeof(uintptr_t));
    uintptr_t hidden[3];
    fillValues(gc, h, hidden);
    h = nullptr;
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_TRUE(gc->isLiveObject(unhide(hidden[0])));
    EXPECT_TRUE(gc->isLiveObject(unhide(hidden[1])));
    EXPECT_FALSE(gc->isLiveObject(unhide(hidden[2])));
    delete root;
}

int gCountedDestroyed = 0;
class CountedProbe : public RefCountedObject {
public:
    ~CountedProbe() override { gCountedDestroyed += 1; }
};

// The objects are dropped as soon as they are made, so each one enters the table with a count of
// zero.
__attribute__((noinline)) void makeManyCounted(GC* gc, int n) {
    for (int i = 0; i < n; ++i)
        new (gc) CountedProbe;
}

TEST_F(GCTest, AFullTableBlockStartsAReap) {
    gCountedDestroyed = 0;
    makeManyCounted(gc, 600);
    // The 513th addition found the block full with no growth credit and
    // reaped (scanning the stack) before growing.
    EXPECT_GE(gCountedDestroyed, 500);
    EXPECT_LE(gc->zct().count, 600u - 500u);
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

// Pages in use by clients of the heap (without its own table and records).
uint64_t clientPages(PageHeap* heap) {
    return heap->pagesInUse - heap->tableRunPages(heap->partition) - heap->partition.bookkeepingPages;
}

TEST(GCLifeTest, ADestroyedCollectorGivesEveryPageBack) {
    HeapScope scope;
    EnterFrame frame;
    // Taken before the collector exists, so its own first pages are part of what must come back.
    uint64_t before = clientPages(scope.heap);
    uint64_t fixedBefore = scope.heap->fixedMalloc()->bytesInUse();
    GC* gc = new GC(scope.heap, GCConfig());
    {
        GCEntryGuard guard(gc);
        std::vector<uintptr_t> words(64, 0);
        auto* root = new RootRegion(gc, words.data(), words.size() * sizeof(uintptr_t));
        for (int i = 0; i < 20000; ++i) {
            // Sizes run from 8 to 3007 bytes and so spread over many size classes; i = 100, for
            // example, gives 8 + 3700 % 3000 = 708. Two allocations in three may hold pointers.
            void* p = gc->alloc(8 + (i * 37) % 3000, i % 3 ? uint32_t(AllocWithPointers) : 0u);
            // The vector works as a ring: the latest 64 allocations stay rooted and older ones
            // turn into garbage.
            words[size_t(i) % 64] = reinterpret_cast<uintptr_t>(p);
            if (i % 7 == 0)
                new (gc) Counted;
            if (i % 11 == 0)
                gc->getWeakRef(p);
        }
        ScratchMark mark;
        // Left pushed on purpose of the check, like the mark started next: the destructor has to
        // release scratch memory and marking state that nobody finished with.
        gc->pushScratch(5000, &mark);
        gc->startIncrementalMark();
        delete root;
    }
    // After the guard's scope, so the collector is destroyed while no thread is inside it.
    delete gc;
    // The collector's FixedMalloc items wait in this thread's cache, whose
    // blocks are FixedMalloc's pages, not the collector's.
    scope.heap->fixedMalloc()->flushThreadCache();
    EXPECT_EQ(clientPages(scope.heap), before);
    EXPECT_EQ(scope.heap->fixedMalloc()->bytesInUse(), fixedBefore);
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

TEST_F(GCTest, NumberBoxesComeFromBlocksOfTheirOwnKind) {
    auto* box = static_cast<double*>(gc->allocBox());
    EXPECT_EQ(*box, 0.0);
    EXPECT_EQ(gcBlockOf(box)->kind, GCBlockBox8);
    EXPECT_EQ(gcBlockOf(box)->size, 8u);
    // The same size as a box but an ordinary block, so the kind is decided by the entry point and
    // not by the number of bytes.
    EXPECT_EQ(gcBlockOf(gc->alloc(8, 0))->kind, GCBlockOrdinary);
    uintptr_t hidden = reinterpret_cast<uintptr_t>(box) ^ kHide;
    box = nullptr;
    clearStackBelow();
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_FALSE(gc->isLiveObject(unhide(hidden)));
}

TEST_F(GCTest, TheInteriorBarrierGreysTheObjectHoldingAnAddress) {
    auto* big = static_cast<char*>(gc->alloc(9000, AllocWithPointers));
    auto* small = static_cast<char*>(gc->alloc(200, AllocWithPointers));
    // Sets the flag directly instead of starting a mark, so no marking work can change the bits
    // and items this test counts.
    GCTestAccess::marking(gc) = 1;
    gcBigHeaderOf(big)->bits = GCBitMarked;
    gcBitsOf(small) = GCBitMarked;
    // Offset 6000 is past the first 4096-byte page, so the barrier has to find the object's header
    // from a page that does not hold it.
    gc->writeBarrierInterior(big + 6000);  // on a later page
    gc->writeBarrierInterior(small + 150);
    int dummy = 0;
    gc->writeBarrierInterior(&dummy);  // not collected memory: nothing
    // Compared as a whole, so the marked bit must be gone and not merely joined by the queued one.
    EXPECT_EQ(gcBigHeaderOf(big)->bits, GCBitQueued);
    EXPECT_EQ(gcBitsOf(small), GCBitQueued);
    // One item for each object; the address of the local variable added none.
    EXPECT_EQ(gc->barrierItems().depth(), 2u);
    // Ends the pretended mark and drops the queued items before the fixture tears the collector
    // down.
    gc->abortMarking();
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

// Armed only around the collection. It must be off again before the collector is destroyed,
// because objects still there may be finalized then.
bool gAbortInFinalizer = false;
class AbortsWhenFinalized : public GCFinalizedObject {
public:
    ~AbortsWhenFinalized() override {
        if (gAbortInFinalizer)
            abortOnTooLargeAllocation();
    }
};

__attribute__((noinline)) void makeAborters(GC* gc) {
    for (int i = 0; i < 3; ++i)
        new (gc) AbortsWhenFinalized;
    // Wholly dead blocks of the 8-byte leaf class: swept (onto the release
    // list) before the finalizing 8-byte class whose finalizer aborts.
    for (int i = 0; i < 1100; ++i)
        gc->alloc(8, 0);
}

TEST(GCAbortTest, AnAbortInsideTheSweepLeavesNoCollectionUnderWay) {
    HeapScope scope;
    AbortTestCollector collector(scope.heap);
    GC* gc = collector.gc;
    gAbortInFinalizer = true;
    bool completed = enterHeap([&] {
        GCEntryGuard guard(gc);
        makeAborters(gc);
        gc->collect(StackScan::Skip, HeapShrink::Allowed);
    });
    gAbortInFinalizer = false;
    EXPECT_FALSE(completed);
    // The abort leaves from the middle of the sweep, so marking, collecting, the table's sweep
    // mode, the release lists and the entry lock must each have been put back on the way out.
    EXPECT_FALSE(gc->isMarking());
    EXPECT_FALSE(gc->isCollecting());
    EXPECT_EQ(gc->zct().sweepMode, 0);
    EXPECT_TRUE(gc->releaseListsEmpty());
    EXPECT_FALSE(gc->entryLocked());
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

int gReapAborterRuns = 0;
class AbortsWhenReaped : public RefCountedObject {
public:
    ~AbortsWhenReaped() override {
        // Counted before the abort, since nothing after that call runs.
        gReapAborterRuns += 1;
        abortOnTooLargeAllocation();
    }
};

__attribute__((noinline)) uintptr_t makeReapAborter(GC* gc) {
    return reinterpret_cast<uintptr_t>(new (gc) AbortsWhenReaped) ^ kHide;
}

TEST(GCAbortTest, AnAbortOutOfAReapedDestructorIsNotFinalizedAgain) {
    HeapScope scope;
    AbortTestCollector collector(scope.heap);
    GC* gc = collector.gc;
    // Declared outside the lambda because the lambda does not finish; the address has to outlive
    // the abort.
    uintptr_t hidden = 0;
    bool completed = enterHeap([&] {
        GCEntryGuard guard(gc);
        hidden = makeReapAborter(gc);
        gc->zct().reap(StackScan::Skip);
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(gReapAborterRuns, 1);
    EXPECT_EQ(gc->zct().reaping, 0);
    // The bit is already clear although the destructor never returned, so a later sweep will not
    // run it a second time.
    EXPECT_EQ(gcBitsOf(unhide(hidden)) & GCBitFinalize, 0);
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

struct ListNode : GCTraceableObject {
    bool gcTrace(GC* gc, size_t) override {
        gc->markObject(next.get());
        return false;
    }
    GCMember<ListNode> next;
    // The number of the thread that made the node, so a node that ends up in another thread's list
    // is noticed.
    uint64_t owner = 0;
};

struct ListRoots : ExactRootRegion {
    explicit ListRoots(GC* gc) : ExactRootRegion(gc) { attach(); }
    bool trace(GC* gc, size_t) override {
        for (ListNode* h : heads)
            gc->markObject(h);
        return false;
    }
    // One list head per thread. Each thread writes its own entry while inside the collector, and a
    // trace also happens inside, so the array needs no lock of its own.
    ListNode* heads[4] = {};
};

TEST(GCThreadsTest, ThreadsTakeTurnsAndLoseNothing) {
    HeapScope scope;
    EnterFrame frame;
    GCConfig config;
    config.initialBlocks = 8;
    GC* gc = new GC(scope.heap, config);
    ListRoots* roots;
    {
        GCEntryGuard guard(gc);
        gc->setVerification(true);
        roots = new ListRoots(gc);
    }
    constexpr int kPerThread = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([gc, roots, t] {
            EnterFrame threadFrame;
            for (int i = 0; i < kPerThread; ++i) {
                // Entered afresh on each round, so threads can change places between nodes but
                // never between making a node and linking it into its list.
                GCEntryGuard guard(gc);
                auto* n = new (gc) ListNode;
                n->owner = uint64_t(t);
                // The old head is linked behind the new node before the head moves, so the rest of
                // the list stays reachable throughout.
                n->next.set(n, roots->heads[t]);
                roots->heads[t] = n;
                for (int j = 0; j < 8; ++j)
                    gc->alloc(48, AllocWithPointers);  // garbage
                // Happens at i = 0, 500 and so on up to 2500: six collections per thread, 24 in
                // all, which puts the sweep count checked below well over 8.
                if (i % 500 == 0)
                    gc->collect(StackScan::Conservative, HeapShrink::Allowed);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    {
        GCEntryGuard guard(gc);
        gc->collect(StackScan::Conservative, HeapShrink::Allowed);
        EXPECT_EQ(gc->verificationFailures(), 0u);
        EXPECT_GT(gc->sweeps(), 8u);
        for (int t = 0; t < 4; ++t) {
            int n = 0;
            for (ListNode* p = roots->heads[t]; p; p = p->next) {
                ASSERT_TRUE(gc->isLiveObject(p));
                ASSERT_EQ(p->owner, uint64_t(t));
                ++n;
            }
            // A node freed too early or a lost link would fail a check in the walk or cut the list
            // short of 3000.
            EXPECT_EQ(n, kPerThread);
        }
        // Done while still inside, and before the collector it belongs to is deleted.
        delete roots;
    }
    delete gc;
}

}  // namespace
}  // namespace tuvo::test
