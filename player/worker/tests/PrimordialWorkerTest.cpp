// The application's own VM runs as the primordial worker: Mutex and
// Condition work in it, with the misuse errors of a worker.
#include <gtest/gtest.h>

#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using PrimordialWorker = testing::LaunchedHost;
using Lines = std::vector<std::string>;

TEST_F(PrimordialWorker, MutexAndConditionWorkInTheApplication) {
    EXPECT_EQ(run("import zarvel.concurrent.*;"
                  "var m:Mutex = new Mutex(); var c:Condition = new Condition(m);"
                  "trace(Mutex.isSupported, Condition.isSupported, c.mutex === m);"
                  "m.lock(); trace(m.tryLock()); m.unlock(); trace(c.wait(0)); m.unlock();"
                  "try { m.unlock(); } catch (e:Error) { trace(e.errorID); }"),
              (Lines{"true true true", "true", "true", "1514"}));
}

}  // namespace
}  // namespace tuvo
