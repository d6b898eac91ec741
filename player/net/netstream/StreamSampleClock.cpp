/*
 * Turns delivered frames into stream time, correcting the base only for large stamp drift.
 */
#include "player/net/netstream/StreamSampleClock.h"

namespace tuvo {

void StreamSampleClock::reset(int64_t baseMs) {
    counter_ = 0;
    timeBase_ = baseMs;
}

void StreamSampleClock::pull(int64_t frames, uint32_t rateShift, int64_t audioClockMs) {
    if (frames <= 0)
        return;
    // Compared before the counter moves, because the stamp belongs to this pull's first frame.
    int64_t drift = audioClockMs - timeMs();
    if (audioClockMs != 0 && (drift >= kDriftMs || drift <= -kDriftMs))
        timeBase_ += drift;
    counter_ += frames << rateShift;
    while (counter_ > kHourFrames44) {
        counter_ -= kHourFrames44;
        timeBase_ += kHourMs;
    }
}

}  // namespace tuvo
