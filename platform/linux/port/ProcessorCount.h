// The number of processors the player plans its threads for: the system's
// (sysconf, at least 1, read once) unless a count is set (the headless
// shell runs on one; tests ask for 2 or 24).
#pragma once

#include <cstdint>

namespace tuvo {

int32_t processorCount();
// 0 returns to the system's count.
void setProcessorCountOverride(int32_t count);
// The process's processor time in seconds per processor (user plus system
// time over processorCount).
double processorSecondsPerCore();

}  // namespace tuvo
