// Safepoints between workers on two threads, each with its own collector
// and VM: a job runs only while the other worker's thread stands still, and
// the operations that change a shared byte array's storage are single steps
// for every worker. Synchronised through the shared bytes (read only inside
// jobs), the VMs' own calls and latches, never through time.
#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <thread>

#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/workers/ChannelValue.h"
#include "vm/core/Safepoint.h"
#include "vm/gc/tests/HeapTestSupport.h"
#include "vm/lib/tests/WorkerVMSupport.h"

namespace tuvo::test {
namespace {

const char* kSharedBytesProgram = R"AS(
import zarvel.utils.ByteArray;
var b:ByteArray;
function setup():String {
    b = new ByteArray();
    b.shareable = true;
    b.length = 8;
    return "ready";
}
// Counts up in the first word, in place, until the stop byte is set.
function spin():String {
    var n:int = 1;
    while (b[4] == 0) {
        b.position = 0;
        b.writeInt(n++);
    }
    return "stopped";
}
// k length increments through compare-and-swap, retried when the other
// worker changed the length between the read and the swap.
function grow(k:int):String {
    for (var i:int = 0; i < k; i++) {
        var n:uint;
        do {
            n = b.length;
        } while (b.atomicCompareAndSwapLength(n, n + 1) != n);
    }
    return "grown";
}
function size():uint { return b.length; }
function resize(n:int):String { b.length = n; return "resized"; }
function waitForLength(n:int):String {
    while (b.length < n) {
    }
    return "seen";
}
)AS";

class TwoWorkers {
public:
    TwoWorkers() {
        registry = WorkerRegistry::create();
        registry->retain();
        first = registry->createIsolate(nullptr);
        second = registry->createIsolate(first);
        registry->setState(first, kWorkerRunning);
        registry->setState(second, kWorkerRunning);
        firstId = first->id();
        secondId = second->id();
    }
    ~TwoWorkers() {
        endWorker(registry, secondId);
        endWorker(registry, firstId);
        registry->release();
    }
    void publish(WorkerVM& from) {
        first->setSharedProperty(reinterpret_cast<const uint8_t*>("b"), 1,
                                 makeChannelValue(from.toplevel(), from.global("b")));
    }
    void receive(WorkerVM& to) {
        to.setGlobal("b", first->getSharedProperty(reinterpret_cast<const uint8_t*>("b"), 1, to.toplevel()));
    }
    WorkerRegistry* registry;
    WorkerIsolate* first;
    WorkerIsolate* second;
    int32_t firstId;
    int32_t secondId;
};

int32_t wordAt(const uint8_t* data) {
    int32_t v;
    std::memcpy(&v, data, 4);
    return v;
}

TEST(SafepointThread, AJobRunsOnlyWhileTheOtherWorkerStandsStill) {
    HeapScope scope;
    std::vector<uint8_t> program = compileWorkerProgram(kSharedBytesProgram);
    TwoWorkers w;
    std::latch published(1);
    std::string spun;
    int32_t changedDuringAJob = 0, changesSeen = 0;
    std::thread a([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.first, program);
        EXPECT_EQ(vm.call("setup"), "ready");
        w.publish(vm);
        ByteBufferBlock* block = static_cast<ByteArrayObject*>(objectOf(vm.global("b")))->bytes().block();
        published.count_down();
        // This thread takes part without running script: its jobs look at
        // the counter the other worker keeps writing.
        SafepointScope taking(&w.registry->safepoints(), nullptr, w.firstId);
        int32_t last = 0;
        // Until the other worker has been seen counting between jobs many
        // times: every job overlaps its loop.
        for (int32_t jobs = 0; changesSeen < 200 && jobs < 10000000; ++jobs) {
            w.registry->safepoints().runJob([&] {
                int32_t before = wordAt(block->data());
                for (int i = 0; i < 2000; ++i) {
                    if (wordAt(block->data()) != before)
                        ++changedDuringAJob;
                }
                if (before != last)
                    ++changesSeen;
                last = before;
            });
        }
        w.registry->safepoints().runJob([&] { block->data()[4] = 1; });
    });
    std::thread b([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.second, program);
        published.wait();
        w.receive(vm);
        spun = vm.call("spin");
    });
    a.join();
    b.join();
    EXPECT_EQ(spun, "stopped");
    EXPECT_GE(changesSeen, 200);
    EXPECT_EQ(changedDuringAJob, 0);
}

TEST(SafepointThread, CompareAndSwapOfTheLengthIsOneStepForBothWorkers) {
    HeapScope scope;
    std::vector<uint8_t> program = compileWorkerProgram(kSharedBytesProgram);
    TwoWorkers w;
    std::latch published(1), start(2), grown(2);
    std::string firstResult, secondResult, firstSize, secondSize;
    constexpr int32_t kSteps = 20000;
    std::thread a([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.first, program);
        EXPECT_EQ(vm.call("setup"), "ready");
        w.publish(vm);
        published.count_down();
        start.arrive_and_wait();
        firstResult = vm.call("grow", {kSteps});
        grown.arrive_and_wait();
        firstSize = vm.call("size");
    });
    std::thread b([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.second, program);
        published.wait();
        w.receive(vm);
        start.arrive_and_wait();
        secondResult = vm.call("grow", {kSteps});
        grown.arrive_and_wait();
        secondSize = vm.call("size");
    });
    a.join();
    b.join();
    EXPECT_EQ(firstResult, "grown");
    EXPECT_EQ(secondResult, "grown");
    // No increment is lost, and both see the one length.
    EXPECT_EQ(firstSize, std::to_string(8 + 2 * kSteps));
    EXPECT_EQ(secondSize, firstSize);
}

TEST(SafepointThread, DomainMemoryOnSharedBytesFollowsAMoveByAnotherWorker) {
    HeapScope scope;
    std::vector<uint8_t> program = compileWorkerProgram(kSharedBytesProgram);
    TwoWorkers w;
    std::latch published(1), attached(1);
    std::string waited;
    ByteBufferBlock* block = nullptr;
    bool followedWhileRunning = false, followedOnEntry = false;
    constexpr int32_t kLarge = 1 << 20, kLarger = 1 << 21;
    std::thread a([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.first, program);
        EXPECT_EQ(vm.call("setup"), "ready");
        EXPECT_EQ(vm.call("resize", {2048}), "resized");
        w.publish(vm);
        block = static_cast<ByteArrayObject*>(objectOf(vm.global("b")))->bytes().block();
        published.count_down();
        attached.wait();
        // The other worker's domain memory points at the 2048 bytes; these
        // moves copy them elsewhere.
        EXPECT_EQ(vm.call("resize", {kLarge}), "resized");
        EXPECT_EQ(vm.call("resize", {kLarger}), "resized");
    });
    std::thread b([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.second, program);
        published.wait();
        w.receive(vm);
        ASSERT_TRUE(vm.domainEnv()->setMemoryObject(objectOf(vm.global("b"))));
        attached.count_down();
        // Either standing in this loop through the moves, or entering it
        // after them: the domain sees the moved bytes before script runs.
        waited = vm.call("waitForLength", {kLarge});
        followedWhileRunning = vm.domainEnv()->memorySize() >= kLarge;
        vm.call("waitForLength", {kLarger});
        followedOnEntry = vm.domainEnv()->memoryBase() == block->data() && vm.domainEnv()->memorySize() == kLarger;
    });
    a.join();
    b.join();
    EXPECT_EQ(waited, "seen");
    EXPECT_TRUE(followedWhileRunning);
    EXPECT_TRUE(followedOnEntry);
}

}  // namespace
}  // namespace tuvo::test
