// A moving window of eight int32 samples and their sum: the frame loop's
// averages of frame intervals, draw latency and draw time, in milliseconds.
#pragma once

#include <cstdint>

namespace tuvo {

struct TimeAverage {
    static constexpr int32_t kEmpty = 8;

    int32_t sum = 0;
    int32_t index = kEmpty;
    int32_t samples[8] = {};

    // A sample above cap (compared unsigned, so a negative one too) is
    // ignored when cap is not 0. The first accepted sample fills the whole
    // window. Sums wrap as unsigned 32-bit values (no overflow trap).
    void add(int32_t sample, uint32_t cap) {
        if (cap != 0 && uint32_t(sample) > cap)
            return;
        if (index == kEmpty) {
            for (int32_t& s : samples)
                s = sample;
            sum = int32_t(uint32_t(sum) + 8u * uint32_t(sample));
            index = 0;
            return;
        }
        sum = int32_t(uint32_t(sum) - uint32_t(samples[index]) + uint32_t(sample));
        samples[index] = sample;
        index = (index + 1) & 7;
    }
    int32_t average() const { return sum >> 3; }
};

}  // namespace tuvo
