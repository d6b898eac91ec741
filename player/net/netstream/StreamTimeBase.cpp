/*
 * Measures published time against a clock callback, called before the lock is taken so it never
 * runs under it.
 */
#include "player/net/netstream/StreamTimeBase.h"

namespace tuvo {

void StreamTimeBase::set(int32_t state) {
    uint32_t now = clock_ ? clock_() : 0;
    std::lock_guard<std::mutex> hold(lock_);
    if (state == kRunning) {
        base_ = now;
        changedAt_ = -1;
    } else {
        changedAt_ = now;
    }
    state_ = state;
}

int32_t StreamTimeBase::state() const {
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

int64_t StreamTimeBase::elapsedMs() const {
    uint32_t now = clock_ ? clock_() : 0;
    std::lock_guard<std::mutex> hold(lock_);
    // Across a wrap, base 0xFFFFFFF0 and end 0x10 still give 32 ms.
    uint32_t end = changedAt_ >= 0 ? uint32_t(changedAt_) : now;
    // The clock's 32 bits wrap: the difference is taken in them.
    return int64_t(uint32_t(end - base_));
}

}  // namespace tuvo
