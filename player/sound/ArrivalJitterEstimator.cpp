#include "player/sound/ArrivalJitterEstimator.h"

#include <algorithm>
#include <limits>

namespace tuvo {

ArrivalJitterEstimator::ArrivalJitterEstimator() {
    for (Window& w : windows_)
        empty(w);
}

void ArrivalJitterEstimator::empty(Window& w) {
    w.minDelay = std::numeric_limits<double>::infinity();
    w.maxDelay = 0;
    w.carry = 0;
}

void ArrivalJitterEstimator::recordArrival(uint32_t nowMs, uint32_t stamp, int32_t durationMs) {
    // Offset so that a stamp ahead of the clock still gives a positive
    // delay; only differences of delays count.
    double d = double(int32_t(nowMs)) - double(stamp) + 4294967295.0;
    Window& w = windows_[current_];
    if (w.minDelay == std::numeric_limits<double>::infinity()) {
        w.minDelay = w.maxDelay = d;
    } else {
        // Both ends: a window whose first block came late still measures
        // the blocks that came early after it.
        w.maxDelay = std::max(w.maxDelay, d);
        w.minDelay = std::min(w.minDelay, d);
        // A spread this wide is a stream that started again: forget it.
        if (w.maxDelay - w.minDelay + w.carry > 2147483647.0) {
            accumulatedMs_ = 0;
            empty(w);
        }
    }
    accumulatedMs_ += durationMs;
    if (accumulatedMs_ > kWindowMs) {
        current_ = (current_ + 1) % kWindows;
        accumulatedMs_ = 0;
        empty(windows_[current_]);
    }
}

void ArrivalJitterEstimator::restartWindow() {
    accumulatedMs_ = 0;
    empty(windows_[current_]);
}

void ArrivalJitterEstimator::rebase() {
    Window& w = windows_[current_];
    if (w.minDelay != std::numeric_limits<double>::infinity())
        w.carry += w.maxDelay - w.minDelay;
    w.maxDelay = 0;
    w.minDelay = std::numeric_limits<double>::infinity();
}

int32_t ArrivalJitterEstimator::targetDelay() const {
    double sum = 0;
    double weight = 1, before = 1;
    // Oldest first: the window after the current one.
    for (int32_t k = 1; k < kWindows; ++k) {
        const Window& w = windows_[(current_ + k) % kWindows];
        double value = kFloorMs;
        if (w.minDelay != std::numeric_limits<double>::infinity())
            value = std::max<double>(kFloorMs, w.maxDelay - w.minDelay + w.carry);
        sum += value * weight;
        double next = k == 1 ? 2 : weight + before;
        before = weight;
        weight = next;
    }
    double target = sum / 2582;
    return int32_t(std::clamp(target, double(kFloorMs), double(kCeilingMs)));
}

}  // namespace tuvo
