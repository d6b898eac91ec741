/*
 * Answers from a process-wide override while it is positive, and otherwise from a system count
 * read on first need and then kept. The per-core time divides by whichever count is in force at
 * the call.
 */
#include "platform/linux/port/ProcessorCount.h"

#include <atomic>

#include <sys/resource.h>
#include <unistd.h>

namespace tuvo {

namespace {

std::atomic<int32_t> gOverride{0};

int32_t systemCount() {
    static const int32_t count = [] {
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        // A failed query gives -1, which becomes 1; a report of 5000 becomes 4096.
        return n < 1 ? 1 : n > 4096 ? 4096 : int32_t(n);
    }();
    return count;
}

}  // namespace

int32_t processorCount() {
    int32_t o = gOverride.load(std::memory_order_relaxed);
    return o > 0 ? o : systemCount();
}

// A negative count is stored as 0, which processorCount reads as no override.
void setProcessorCountOverride(int32_t count) { gOverride.store(count > 0 ? count : 0, std::memory_order_relaxed); }

double processorSecondsPerCore() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    // With 3 s of user and 1 s of system time on 4 processors the result is 1.0.
    double seconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
                     double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    int32_t count = processorCount();
    return count > 0 ? seconds / count : seconds;
}

}  // namespace tuvo
