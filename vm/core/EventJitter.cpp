/*
 * Keeps one process-wide function pointer, stored with release and loaded with acquire, so a
 * caller that finds a wait also sees what its installer wrote before.
 */
#include "vm/core/EventJitter.h"

#include <atomic>

namespace tuvo {

namespace {
std::atomic<EventJitterWait> gWait{nullptr};
}  // namespace

void installEventJitterWait(EventJitterWait wait) { gWait.store(wait, std::memory_order_release); }

void waitEventJitter(int32_t budgetMicros) {
    if (budgetMicros <= 0)
        return;
    if (EventJitterWait wait = gWait.load(std::memory_order_acquire))
        wait(uint32_t(budgetMicros));
}

}  // namespace tuvo
