// The auto-reset event and the named thread: its name as the system keeps
// it (15 characters), its explicit stack size, stop and pause.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/linux/shell/PlatformEvent.h"
#include "platform/linux/shell/ShellHeap.h"
#include "platform/linux/shell/TSafeThread.h"

namespace tuvo {
namespace {

TEST(PlatformEvent, AutoReset) {
    PlatformEvent e;
    EXPECT_EQ(e.wait(20), PlatformEvent::kTimedOut);
    e.signal();
    EXPECT_EQ(e.wait(20), PlatformEvent::kSignalled);
    EXPECT_EQ(e.wait(20), PlatformEvent::kTimedOut);  // cleared by the wait
    e.signal();
    e.reset();
    EXPECT_EQ(e.wait(0), PlatformEvent::kTimedOut);
}

TEST(TSafeThreadNames, NameCutStackSizedStopAndPause) {
    launchShellHeap();
    std::string name;
    size_t stack = 0;
    std::atomic<int> spins{0};
    TSafeThread* self = nullptr;
    TSafeThread t("ScriptTimeoutWatchdogThread", [&] {
        std::ifstream comm("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/comm");
        std::getline(comm, name);
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        while (!self->isStopRequested()) {
            self->checkSuspend();
            spins.fetch_add(1);
        }
    }, 256 * 1024);
    self = &t;
    ASSERT_TRUE(t.start());
    while (spins.load() == 0)
        ;
    EXPECT_TRUE(t.isRunning());
    t.pause();
    EXPECT_TRUE(t.stop(2000));
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(name, "ScriptTimeoutWa");
    // glibc may hand the thread a cached stack of an ended thread that is
    // larger than asked (up to four times), so the size is a range, and far
    // below the 8 MB default a thread gets when no size is set.
    EXPECT_GE(stack, 256u * 1024u);
    EXPECT_LE(stack, 4u * 256u * 1024u);
    shutdownShellHeap();
}

}  // namespace
}  // namespace tuvo
