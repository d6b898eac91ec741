/*
 * Shortens a buffer of 16-bit frames in place and returns how many frames remain. The dropper
 * keeps no state between calls. The compressor keeps its stretchers from call to call, rebuilds
 * them when the rate or channel count changes, and only adjusts their speed when the level does.
 */
#include "player/sound/CatchUpProcessor.h"

#include <algorithm>
#include <cstring>

#include "player/sound/CoreSound.h"

namespace tuvo {

int32_t FrameDropper::process(int16_t* samples, int32_t frames, int32_t level, int32_t, uint32_t format) {
    if (level <= 0)
        return frames;
    int32_t channels = soundIsStereo(format) ? 2 : 1;
    int32_t kept = 0;
    for (int32_t i = 0; i < frames; ++i) {
        if (i % level == 0)
            continue;
        // The kept count never passes the read index, so no unread frame is overwritten. Level 4
        // over 8 frames drops 0 and 4 and returns 6.
        if (kept != i)
            std::memmove(samples + kept * channels, samples + i * channels, size_t(channels) * 2);
        kept += 1;
    }
    return kept;
}

int32_t SolaCompressor::process(int16_t* samples, int32_t frames, int32_t level, int32_t capacityBytes,
                                uint32_t format) {
    // Level 4 gives 4 / 3, so four frames play in the time of three.
    double speed = level > 1 ? double(level) / (level - 1) : 1.0;
    // Level 0 leaves the samples alone only before a stretcher exists; afterwards sound still
    // passes through it, at speed 1.
    if (level == 0 && !mid_)
        return frames;
    if (frames > kMaxFrames)
        return 0;
    bool stereo = soundIsStereo(format);
    int32_t rate = int32_t(soundCodecRate(format));
    if (!mid_ || rate != rate_ || stereo != bool(side_)) {
        mid_ = std::make_unique<SolaTimeStretcher>(rate, speed);
        side_ = stereo ? std::make_unique<SolaTimeStretcher>(rate, speed) : nullptr;
        rate_ = rate;
        speed_ = speed;
    } else if (speed != speed_) {
        mid_->setSpeed(speed);
        if (side_)
            side_->setSpeed(speed);
        speed_ = speed;
    }
    int32_t hint = -1;
    if (!stereo) {
        // The input is copied out first because the output goes to the same samples.
        work_[0].assign(samples, samples + frames);
        int32_t capacity = capacityBytes / 2;
        if (!mid_->processStream(work_[0].data(), frames, samples, capacity, false, hint))
            return 0;
        return capacity;
    }
    int32_t capacity = capacityBytes / 4;
    for (auto& w : work_)
        w.resize(size_t(std::max(frames, capacity)));
    // Left 100 and right 50 become mid 75 and side 25, which add and subtract back to 100 and 50
    // below.
    for (int32_t i = 0; i < frames; ++i) {
        int32_t l = samples[2 * i], r = samples[2 * i + 1];
        work_[0][size_t(i)] = int16_t((l + r) / 2);
        work_[1][size_t(i)] = int16_t((l - r) / 2);
    }
    int32_t midCapacity = capacity, sideCapacity = capacity;
    std::vector<int16_t> mid(static_cast<size_t>(capacity)), side(static_cast<size_t>(capacity));
    // The mid must run before the side, as both calls share hint.
    if (!mid_->processStream(work_[0].data(), frames, mid.data(), midCapacity, false, hint))
        return 0;
    // The side follows the lag the mid chose for its staged frame.
    side_->processStream(work_[1].data(), frames, side.data(), sideCapacity, false, hint);
    // Only frames that have both a mid and a side can be turned back into left and right.
    int32_t produced = std::min(midCapacity, sideCapacity);
    for (int32_t i = 0; i < produced; ++i) {
        samples[2 * i] = int16_t(std::clamp(mid[size_t(i)] + side[size_t(i)], -32767, 32767));
        samples[2 * i + 1] = int16_t(std::clamp(mid[size_t(i)] - side[size_t(i)], -32767, 32767));
    }
    return produced;
}

}  // namespace tuvo
