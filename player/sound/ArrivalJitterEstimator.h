// How much a stream's arrivals scatter, and so how much decoded sound a
// stream player keeps queued before it plays: the spread of the arrival
// delays (arrival time less stream time) is kept per window of 10 s of
// stream time, over 16 windows; the target weighs the 15 finished windows,
// the most recent the most (Fibonacci weights), clamped to 120 .. 3000 ms.
#pragma once

#include <cstdint>

namespace tuvo {

class ArrivalJitterEstimator {
public:
    static constexpr int32_t kWindows = 16;
    static constexpr int32_t kWindowMs = 10000;
    static constexpr int32_t kFloorMs = 120;
    static constexpr int32_t kCeilingMs = 3000;

    ArrivalJitterEstimator();

    // A block of durationMs stamped `stamp` (stream ms) arrived at nowMs
    // (the millisecond timer).
    void recordArrival(uint32_t nowMs, uint32_t stamp, int32_t durationMs);
    // The current window starts again, empty (the stream's format changed).
    void restartWindow();
    // After a gap in the stream: the spread seen so far is kept, and the
    // delays are measured afresh from here.
    void rebase();
    // The cushion to keep, ms.
    int32_t targetDelay() const;

private:
    struct Window {
        double minDelay;
        double maxDelay;
        double carry;
    };
    void empty(Window& w);

    int32_t current_ = 0;
    int32_t accumulatedMs_ = 0;
    Window windows_[kWindows];
};

}  // namespace tuvo
