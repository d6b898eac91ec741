// The wait before a call into script code made for native code (listeners,
// callbacks). The tick clock that times it lives above the core, in the
// builtin classes' module, which installs the wait when it starts; until
// then, and with a budget of 0, nothing waits.
#pragma once

#include <cstdint>

namespace tuvo {

// Busy-waits the first part of a random split of budgetMicros (not 0).
using EventJitterWait = void (*)(uint32_t budgetMicros);

// Process-wide; installed once at start-up (null uninstalls).
void installEventJitterWait(EventJitterWait wait);

// Waits before a callback when budgetMicros is positive and a wait is
// installed; otherwise returns at once without touching the generator.
void waitEventJitter(int32_t budgetMicros);

}  // namespace tuvo
