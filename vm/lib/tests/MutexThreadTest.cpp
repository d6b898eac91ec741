// Mutex, Condition and the memory intrinsics between VMs on two threads:
// each thread runs its own collector and VM, bound to its worker record;
// the shared objects travel as channel values through a shared property.
// Every test synchronises with the mutexes and conditions themselves (or
// with a latch outside the VMs), never with time.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/workers/ChannelValue.h"
#include "vm/builtins/workers/MutexObject.h"
#include "vm/gc/tests/HeapTestSupport.h"
#include "vm/lib/tests/WorkerVMSupport.h"

namespace tuvo::test {
namespace {

// Two VMs run the same compiled program on two threads, but only the first calls setup; the second
// gets m, c and b through the first worker's shared properties and stores them in its own globals.
// The shared ByteArray holds two words: the counter at 0 and the number of the worker whose turn
// it is at 4. Latches order publishing, receiving and teardown, while the scripts themselves
// compete for the mutex. A script error comes back from call as text, which the tests compare like
// any other result.
const char* kCounterProgram = R"AS(
import zarvel.concurrent.Mutex;
import zarvel.concurrent.Condition;
import zarvel.utils.ByteArray;
var m:Mutex;
var c:Condition;
var b:ByteArray;
function setup():String {
    m = new Mutex();
    c = new Condition(m);
    b = new ByteArray();
    b.shareable = true;
    b.length = 8;
    return "ready";
}
function counter():int { b.position = 0; return b.readInt(); }
// n increments of the shared counter, each under the mutex.
function count(n:int):String {
    for (var i:int = 0; i < n; i++) {
        m.lock();
        b.position = 0;
        var v:int = b.readInt();
        b.position = 0;
        b.writeInt(v + 1);
        m.unlock();
    }
    return "counted";
}
// Takes turns with the other worker: waits on the condition until the turn
// word names this worker, counts, hands the turn over.
function alternate(me:int, rounds:int):String {
    m.lock();
    for (var i:int = 0; i < rounds; i++) {
        b.position = 4;
        while (b.readInt() != me) {
            c.wait();
            b.position = 4;
        }
        b.position = 0;
        var v:int = b.readInt();
        b.position = 0;
        b.writeInt(v + 1);
        b.position = 4;
        b.writeInt(1 - me);
        c.notifyAll();
    }
    m.unlock();
    return "alternated";
}
function lockOnly():String { m.lock(); return "locked"; }
function unlockOnly():String { m.unlock(); return "unlocked"; }
function sameObjects(m2:*, c2:*, b2:*):Boolean { return m === m2 && c === c2 && b === b2 && c.mutex === m; }
)AS";

// Owns a registry reference and two worker records for one test. It must outlive both threads, so
// each test joins them before it leaves its scope.
class Workers {
public:
    Workers() {
        registry = WorkerRegistry::create();
        registry->retain();
        first = registry->createIsolate(nullptr);
        second = registry->createIsolate(first);
        registry->setState(first, kWorkerRunning);
        registry->setState(second, kWorkerRunning);
        // The ids are kept apart from the records because a test may end a worker itself, and the
        // destructor then still has a number to pass on without touching the record.
        firstId = first->id();
        secondId = second->id();
    }
    ~Workers() {
        endWorker(registry, secondId);
        endWorker(registry, firstId);
        registry->release();
    }
    // Moves the shared objects of the first VM to the second through the
    // first worker's shared properties.
    static void publish(WorkerVM& from, WorkerIsolate* record) {
        // Each name is a single character, which is why the length passed along is 1.
        for (const char* name : {"m", "c", "b"})
            record->setSharedProperty(reinterpret_cast<const uint8_t*>(name), 1,
                                      makeChannelValue(from.toplevel(), from.global(name)));
    }
    static void receive(WorkerVM& to, WorkerIsolate* record) {
        for (const char* name : {"m", "c", "b"})
            to.setGlobal(name, record->getSharedProperty(reinterpret_cast<const uint8_t*>(name), 1, to.toplevel()));
    }
    WorkerRegistry* registry;
    WorkerIsolate* first;
    WorkerIsolate* second;
    int32_t firstId;
    int32_t secondId;
};

TEST(MutexThread, TwoWorkersCountExactlyUnderTheMutexAndTakeTurnsOnTheCondition) {
    HeapScope scope;
    std::vector<uint8_t> program = compileWorkerProgram(kCounterProgram);
    Workers w;
    // published opens once for everyone who waits on it; done needs both threads to arrive.
    std::latch published(1), done(2);
    std::string firstResult, secondResult, firstCount, secondCount, identity;
    std::thread a([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.first, program);
        EXPECT_EQ(vm.call("setup"), "ready");
        Workers::publish(vm, w.first);
        published.count_down();
        // The increment is a separate read and write, so without the mutex two workers could read
        // the same value and lose a count.
        firstResult = vm.call("count", {100000});
        // Worker 0 goes first because the turn word still holds 0 from setup. It keeps the mutex
        // between rounds and gives it up only inside wait, which lets the other worker finish
        // counting or take its turn.
        firstResult += " " + vm.call("alternate", {0, 1000});
        // Neither thread reads the final counter until both have finished, since counter takes no
        // lock. The wait also keeps both VMs alive until then.
        done.arrive_and_wait();
        firstCount = vm.call("counter");
    });
    std::thread b([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.second, program);
        // The properties exist only after the first thread has published them.
        published.wait();
        Workers::receive(vm, w.first);
        // The same records arriving again give the same objects.
        ScriptValue args[4] = {
            vm.toplevel()->global()->toValue(),
            w.first->getSharedProperty(reinterpret_cast<const uint8_t*>("m"), 1, vm.toplevel()),
            w.first->getSharedProperty(reinterpret_cast<const uint8_t*>("c"), 1, vm.toplevel()),
            w.first->getSharedProperty(reinterpret_cast<const uint8_t*>("b"), 1, vm.toplevel())};
        CatchFrame catcher(vm.core());
        try {
            // The count 3 leaves out args[0], which is the receiver; the three arguments follow
            // it.
            ScriptValue v = objectOf(vm.global("sameObjects"))->call(3, args);
            identity = vm.describe(v);
        } catch (ScriptThrow& thrown) {
            catcher.beginCatch(thrown);
            identity = "threw";
        }
        secondResult = vm.call("count", {100000});
        secondResult += " " + vm.call("alternate", {1, 1000});
        done.arrive_and_wait();
        secondCount = vm.call("counter");
    });
    a.join();
    b.join();
    EXPECT_EQ(firstResult, "counted alternated");
    EXPECT_EQ(secondResult, "counted alternated");
    EXPECT_EQ(identity, "true");
    // Both read the one shared block.
    EXPECT_EQ(firstCount, "202000");
    EXPECT_EQ(secondCount, "202000");
}

// Waits (on the mutex's own state, not on time) until a thread waits for it.
void waitUntilSomeoneWaits(MutexState* state) {
    // There is no time limit: the loop ends only when the waiter count leaves zero.
    while (state->waiters() == 0)
        std::this_thread::yield();
}

TEST(MutexThread, TerminatingAWorkerBlockedInLockEndsItsWaitWithError1513) {
    HeapScope scope;
    std::vector<uint8_t> program = compileWorkerProgram(kCounterProgram);
    Workers w;
    std::latch published(1), blockedOutcome(1);
    std::string blocked;
    MutexState* state = nullptr;
    std::thread a([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.first, program);
        vm.call("setup");
        EXPECT_EQ(vm.call("lockOnly"), "locked");
        // Written before the latch is counted down and read by the main thread after waiting on
        // it, so the plain pointer needs no atomic.
        state = static_cast<MutexObject*>(objectOf(vm.global("m")))->state();
        Workers::publish(vm, w.first);
        published.count_down();
        // The mutex stays locked until the other thread has its outcome; an earlier unlock would
        // let that thread in and the lock would succeed.
        blockedOutcome.wait();
        EXPECT_EQ(vm.call("unlockOnly"), "unlocked");
    });
    std::thread b([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.second, program);
        published.wait();
        Workers::receive(vm, w.first);
        blocked = vm.call("lockOnly");
        blockedOutcome.count_down();
    });
    published.wait();
    // Terminating before the second worker is blocked would not test the interruption of a wait.
    waitUntilSomeoneWaits(state);
    // The id is read before terminate, because the record is not to be used once the worker has
    // been removed.
    int32_t id = w.second->id();
    EXPECT_TRUE(w.registry->terminate(id, nullptr));
    b.join();
    a.join();
    EXPECT_EQ(blocked, "Error 1513");
    // Gone from the table: a second terminate finds nothing.
    EXPECT_FALSE(w.registry->terminate(id, nullptr));
}

TEST(MutexThread, AWorkerThatEndsHoldingTheMutexLetsTheWaitingOneIn) {
    HeapScope scope;
    std::vector<uint8_t> program = compileWorkerProgram(kCounterProgram);
    Workers w;
    std::latch published(1), waiting(1), ended(1);
    std::string second;
    MutexState* state = nullptr;
    std::thread a([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.first, program);
        vm.call("setup");
        vm.call("lockOnly");
        state = static_cast<MutexObject*>(objectOf(vm.global("m")))->state();
        Workers::publish(vm, w.first);
        published.count_down();
        // Holds the end of this worker back until the main thread has seen the other one blocked,
        // so the mutex has to pass to a thread already waiting.
        waiting.wait();
        // The worker's thread ends without unlocking.
        w.registry->finishWorker(w.first);
        // The VM stays alive until the other thread has locked and unlocked, so it is finishWorker
        // that frees the mutex and not the destruction of the VM.
        ended.wait();
    });
    std::thread b([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.second, program);
        published.wait();
        Workers::receive(vm, w.first);
        second = vm.call("lockOnly");
        // The unlock succeeds only if the second worker really became the owner; otherwise the
        // text would hold an error instead.
        second += " " + vm.call("unlockOnly");
        ended.count_down();
    });
    published.wait();
    waitUntilSomeoneWaits(state);
    waiting.count_down();
    b.join();
    a.join();
    EXPECT_EQ(second, "locked unlocked");
}

}  // namespace
}  // namespace tuvo::test
