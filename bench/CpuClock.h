// The processor time of this process, for the ratios set beside a peer run
// in the same way: wall time on a shared machine mostly measures the other
// work on it.
#pragma once

#include <time.h>

namespace tuvo::bench {

// Milliseconds of processor time (user and system, every thread) used by
// this process so far.
inline double processCpuMillis() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace tuvo::bench
