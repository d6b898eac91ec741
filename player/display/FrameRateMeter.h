// Frames and bytes per second of a stream of frames over about the last
// second: each record keeps the interval since the one before and a value
// (0 a dropped frame, else 1 for a frame or the frame's byte count). Times
// are the caller's milliseconds, so a test's clock can drive it.
#pragma once

#include <cstdint>
#include <deque>

namespace tuvo {

class FrameRateMeter {
public:
    // Whether a frame arriving now keeps the rate at or under fps (taken
    // when as much time passed since the last one as a frame at that rate
    // lasts, or when the recorded frames and this one average that long); a
    // taken frame is recorded with value 1.
    bool accept(int64_t now, int32_t fps);
    // Records a frame's value. The records kept are the newest, enough to
    // hold fps of them with at least one that is not a drop.
    void record(int64_t now, int64_t value, int32_t fps);
    // The duration of the records kept (ms), with the frame rate and the
    // byte rate over it; the byte rate is written only when some record is
    // no drop.
    int64_t measure(double* fps, double* byteRate) const;
    void clear();
    size_t entries() const { return entries_.size(); }

private:
    struct Entry {
        int64_t interval;
        int64_t value;
    };
    std::deque<Entry> entries_;  // newest first
    int64_t lastTime_ = 0;       // 0: nothing recorded
};

}  // namespace tuvo
