/*
 * Limits and measures a frame rate from the gaps between recorded frames. A refused frame changes
 * nothing, so the next gap still runs from the last recorded one.
 */
#include "player/display/FrameRateMeter.h"

namespace tuvo {

bool FrameRateMeter::accept(int64_t now, int32_t fps) {
    if (fps <= 0)
        return false;
    double frameMs = 1000.0 / fps;
    int64_t d = now - lastTime_;
    bool take = lastTime_ == 0 || double(d) >= frameMs;
    if (!take) {
        int64_t sum = d;
        for (const Entry& e : entries_)
            sum += e.interval;
        // At 10 fps a frame lasts 100 ms: a frame 80 ms after the last is still taken if the one
        // kept interval is 120, since (80 + 120) / 2 = 100.
        take = double(sum) / double(entries_.size() + 1) >= frameMs;
    }
    if (take)
        record(now, 1, fps);
    return take;
}

void FrameRateMeter::record(int64_t now, int64_t value, int32_t fps) {
    if (lastTime_ != 0)
        entries_.push_front(Entry{now - lastTime_, value});
    lastTime_ = now;
    bool sawValue = false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        sawValue = sawValue || entries_[i].value != 0;
        // While the list holds only drops it isn't cut, however long it grows.
        if (int64_t(i) + 1 >= fps && sawValue) {
            entries_.resize(i + 1);
            break;
        }
    }
}

int64_t FrameRateMeter::measure(double* fps, double* byteRate) const {
    int64_t duration = 0, total = 0, frames = 0;
    for (const Entry& e : entries_) {
        duration += e.interval;
        total += e.value;
        frames += e.value != 0;
    }
    if (fps)
        *fps = duration > 0 ? double(frames) * 1000.0 / double(duration) : 0.0;
    if (byteRate && frames > 0)
        *byteRate = duration > 0 ? double(total) * 1000.0 / double(duration) : 0.0;
    return duration;
}

void FrameRateMeter::clear() {
    entries_.clear();
    // Zero makes accept take the next frame whatever its time.
    lastTime_ = 0;
}

}  // namespace tuvo
