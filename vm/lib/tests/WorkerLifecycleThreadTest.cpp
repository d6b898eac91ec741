// A worker started by the registry on a thread of its own: it builds its
// VM, echoes what arrives on one channel to another until it is
// terminated during its wait, and ends; its states arrive in order and the
// registry waits for its thread.
#include <gtest/gtest.h>

#include <mutex>

#include "vm/builtins/workers/MessageChannelCore.h"
#include "vm/gc/tests/HeapTestSupport.h"
#include "vm/lib/tests/WorkerVMSupport.h"

namespace tuvo::test {
namespace {

// A String comes back prefixed, so "one" gives "echo one"; any other value is doubled, so 21 gives
// 42.
const char* kEchoProgram = R"AS(
function reply(v:*):* { return v is String ? "echo " + v : v * 2; }
)AS";

// The creating thread fills in heap, program and the two channels before startThread, because run
// reads them on the worker's own thread without a null check. The pointers are bare: whoever sets
// them must keep their targets alive until that thread has ended.
class EchoWorker final : public WorkerIsolate {
public:
    EchoWorker(WorkerRegistry* r, int32_t id, int32_t parent) : WorkerIsolate(r, id, parent) {}

    void run() override {
        {
            // The inner block destroys the VM and its frame on this thread before finishWorker
            // reports the worker as done.
            EnterFrame frame;
            WorkerVM vm(heap, this, *program);
            registry()->setState(this, kWorkerRunning);
            for (;;) {
                ScriptValue v = in->receive(vm.toplevel(), true);
                // An undefined result ends the loop: it is what the blocking receive yields when
                // the worker is terminated during its wait. An undefined sent as a message would
                // end it too.
                if (v == kUndefinedValue)
                    break;
                // Slot 0 is the receiver, here the global object, and is not counted: the call
                // passes 1 for the single argument v.
                ScriptValue args[2] = {vm.toplevel()->global()->toValue(), v};
                CatchFrame catcher(vm.core());
                try {
                    out->send(vm.toplevel(), objectOf(vm.global("reply"))->call(1, args), -1);
                } catch (ScriptThrow& thrown) {
                    // A script error leaves the loop instead of the thread function, so
                    // finishWorker still runs.
                    catcher.beginCatch(thrown);
                    break;
                }
            }
        }
        registry()->finishWorker(this);
    }
    void stateChanged(int32_t state) override {
        // States can be reported from more than one thread, so appends are serialised.
        std::lock_guard<std::mutex> hold(statesLock);
        states.push_back(state);
    }

    PageHeap* heap = nullptr;
    const std::vector<uint8_t>* program = nullptr;
    MessageChannelCore* in = nullptr;
    MessageChannelCore* out = nullptr;
    std::mutex statesLock;
    std::vector<int32_t> states;
};

TEST(WorkerLifecycleThread, AStartedWorkerEchoesUntilTerminatedDuringItsWaitAndEnds) {
    HeapScope scope;
    std::vector<uint8_t> program = compileWorkerProgram(kEchoProgram);
    WorkerRegistry* registry = WorkerRegistry::create();
    registry->retain();
    WorkerIsolate* primordial = registry->createIsolate(nullptr);
    registry->setState(primordial, kWorkerRunning);
    // The factory makes the registry build an EchoWorker, which is what makes the downcast valid.
    auto* worker = static_cast<EchoWorker*>(registry->createIsolate(primordial, [](WorkerRegistry* r, int32_t id, int32_t parent) {
        return new EchoWorker(r, id, parent);
    }));
    // Holds a reference so that the worker can still be examined after it has finished.
    AtomicRef<WorkerIsolate> keep(worker);
    worker->heap = scope.heap;
    worker->program = &program;
    // The sender's id comes first, then the receiver's: in runs from the primordial worker to the
    // echo worker, out the other way.
    AtomicRef<MessageChannelCore> in(MessageChannelCore::create(primordial->id(), worker->id()));
    AtomicRef<MessageChannelCore> out(MessageChannelCore::create(worker->id(), primordial->id()));
    worker->in = in.get();
    worker->out = out.get();
    EXPECT_EQ(worker->parentId(), primordial->id());
    EXPECT_EQ(registry->stateOf(worker), kWorkerNew);
    // Terminating a worker that never started changes nothing.
    EXPECT_FALSE(registry->terminate(worker->id(), nullptr));
    EXPECT_EQ(registry->stateOf(worker), kWorkerNew);

    std::vector<std::string> replies;
    {
        EnterFrame frame;
        WorkerVM vm(scope.heap, primordial, program);
        ASSERT_TRUE(registry->startThread(worker));
        for (const char* text : {"one", "two"})
            in->send(vm.toplevel(), stringToValue(vm.core()->internStringLatin1(text)), -1);
        in->send(vm.toplevel(), intToValue(21), -1);
        for (int i = 0; i < 3; ++i)
            replies.push_back(vm.describe(out->receive(vm.toplevel(), true)));
        // The worker waits on its channel now; terminating ends the wait.
        while (in->waiters() == 0)
            std::this_thread::yield();
        // All three replies are in and a waiter is registered, so this reaches the worker inside
        // receive and not in script.
        EXPECT_TRUE(registry->terminate(worker->id(), nullptr));
    }
    // The application ends: the primordial worker is done too.
    registry->finishWorker(primordial);
    // The checks below read states without its lock, which relies on the worker's thread being
    // done by now.
    registry->waitForAllWorkers();
    EXPECT_EQ(replies, (std::vector<std::string>{"echo one", "echo two", "42"}));
    EXPECT_EQ(registry->stateOf(worker), kWorkerTerminated);
    // kWorkerNew is missing because only changes are recorded; kWorkerRunning is the one run sets
    // itself.
    EXPECT_EQ(worker->states, (std::vector<int32_t>{kWorkerCanStart, kWorkerStarting, kWorkerRunning,
                                                    kWorkerFinishing, kWorkerTerminated}));
    EXPECT_EQ(worker->core(), nullptr);
    EXPECT_FALSE(registry->terminate(worker->id(), nullptr));
    registry->release();
}

}  // namespace
}  // namespace tuvo::test
