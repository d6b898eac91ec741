// Mutex, Condition and the memory intrinsics in one VM: recursion, misuse
// errors, timed waits that need no other thread, and a VM that runs for no
// worker (where neither class can be made).
#include <gtest/gtest.h>

#include "vm/gc/tests/HeapTestSupport.h"
#include "vm/lib/tests/WorkerVMSupport.h"

namespace tuvo::test {
namespace {

// A single script collects the outcome of each lock, wait and compare-and-swap in an array and
// returns it joined by commas, so one string comparison checks the whole sequence. Calls expected
// to fail go through attempt, which turns an error into its class name and id; an error outside
// attempt would end the run. Each test compiles the same program and calls one of its two entry
// functions, with or without a worker record behind the VM.
const char* kMisuseProgram = R"AS(
import zarvel.concurrent.Mutex;
import zarvel.concurrent.Condition;
import raz2.intrinsics.memory.casi32;
import raz2.intrinsics.memory.mfence;
import orvane.getQualifiedClassName;
function attempt(f:Function):String {
    try {
        return String(f());
    } catch (e:Error) {
        var name:String = getQualifiedClassName(e);
        return name.substr(name.lastIndexOf(":") + 1) + " " + e.errorID;
    }
    return "";
}
function run():String {
    var m:Mutex = new Mutex();
    var c:Condition = new Condition(m);
    var out:Array = [Mutex.isSupported, Condition.isSupported, c.mutex === m];
    m.lock();
    m.lock();
    out.push(m.tryLock());
    m.unlock();
    m.unlock();
    m.unlock();
    out.push(attempt(function():* { m.unlock(); }));
    out.push(attempt(function():* { c.notify(); }));
    out.push(attempt(function():* { c.notifyAll(); }));
    out.push(attempt(function():* { return c.wait(0); }));
    m.lock();
    out.push(attempt(function():* { return c.wait(-2); }));
    out.push(attempt(function():* { return c.wait(0); }));
    out.push(attempt(function():* { return c.wait(NaN); }));
    c.notify();
    c.notifyAll();
    out.push(m.tryLock());
    m.unlock();
    m.unlock();
    out.push(attempt(function():* { return new Condition(null); }));
    out.push(attempt(function():* { return casi32(2, 0, 1); }));
    out.push(attempt(function():* { return casi32(-4, 0, 1); }));
    out.push(casi32(1020, 0, 5));
    out.push(casi32(1020, 0, 7));
    out.push(casi32(1020, 5, 9));
    out.push(attempt(function():* { return casi32(1024, 0, 1); }));
    mfence();
    return out.join(",");
}
function unsupported():String {
    return Mutex.isSupported + "," + attempt(function():* { return new Mutex(); });
}
)AS";

TEST(MutexMisuse, RecursionErrorsAndTimedWaitsInOneWorker) {
    HeapScope scope;
    std::vector<uint8_t> program = compileWorkerProgram(kMisuseProgram);
    WorkerRegistry* registry = WorkerRegistry::create();
    registry->retain();
    WorkerIsolate* record = registry->createIsolate(nullptr);
    {
        // The inner block destroys the VM before its worker is ended and the registry released,
        // and the frame, declared first, outlives the VM.
        EnterFrame frame;
        WorkerVM vm(scope.heap, record, program);
        // The mutex is held three times, so only the fourth unlock fails. Later, both unlocks
        // after the waits run outside attempt: had a wait not taken the mutex back, they could not
        // both succeed. The swaps at 1020 return the old value: 0 (5 is stored), 5 (no match with
        // 0, nothing stored), 5 (9 is stored). Address 2 is unaligned, and 1020 is the last word
        // accepted.
        EXPECT_EQ(vm.call("run"),
                  "true,true,true,true,"
                  "IllegalOperationError 1514,IllegalOperationError 1516,IllegalOperationError 1517,"
                  "IllegalOperationError 1518,ArgumentError 1515,true,true,true,"
                  "ArgumentError 2007,RangeError 1506,RangeError 1506,0,5,5,RangeError 1506");
    }
    endWorker(registry, record->id());
    registry->release();
}

TEST(MutexMisuse, ACoreWithoutAWorkerCannotMakeAMutex) {
    HeapScope scope;
    std::vector<uint8_t> program = compileWorkerProgram(kMisuseProgram);
    EnterFrame frame;
    WorkerVM vm(scope.heap, nullptr, program);
    // The null record makes isSupported false, and the constructor throws instead of returning an
    // unusable object.
    EXPECT_EQ(vm.call("unsupported"), "false,Error 1520");
}

}  // namespace
}  // namespace tuvo::test
