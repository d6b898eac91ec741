// The clock of a stream's sound as the mixer pulls it: the played-sample
// counter (frames delivered, counted at 44.1 kHz: a frame at 22050 Hz is
// two, at 11025 four, at 5512 eight) and the time base it counts from, so
// that the sound's time is counter x 10 / 441 + time base (ms). Each pull
// says when its first frame was stamped (the audio clock time); the time
// base follows it only when the two differ by kDriftMs or more, so the
// clock runs smoothly over the stamps' rounding and jumps only where the
// sound did (a catch-up's skip, a gap). Every hour of frames the counter
// goes back by an hour and the time base forward by one.
//
// Used under its owner's lock; times are milliseconds.
#pragma once

#include <cstdint>

namespace tuvo {

class StreamSampleClock {
public:
    static constexpr int64_t kDriftMs = 51;
    // One hour at 44.1 kHz, and in ms.
    static constexpr int64_t kHourFrames44 = 158760000;
    static constexpr int64_t kHourMs = 3600000;

    // Starts again at a time (no frame played).
    void reset(int64_t baseMs);
    // A pull delivered frames at the rate of a rate shift (0 44100 Hz, 1
    // 22050, 2 11025, 3 5512), the first of them stamped audioClockMs (0:
    // no stamp).
    void pull(int64_t frames, uint32_t rateShift, int64_t audioClockMs);
    int64_t timeMs() const { return counter_ * 10 / 441 + timeBase_; }
    int64_t counter() const { return counter_; }
    int64_t timeBase() const { return timeBase_; }

private:
    int64_t counter_ = 0;
    int64_t timeBase_ = 0;
};

}  // namespace tuvo
