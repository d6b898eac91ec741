/*
 * Buffers script-written sound between the thread that appends events and the thread that decodes.
 * append sizes the ring from the largest event and drops what does not fit; decompress drains it
 * and pads with silence until the source is both marked finished and empty. Beside the ring run
 * the counters from which position() is worked out.
 */
#include "player/sound/GeneratedSoundSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tuvo {

// The caller holds lock_, which is not recursive, so methods that hold it use this and not
// availableFrames.
int32_t GeneratedSoundSource::bufferedLocked() const {
    if (capacity_ > kRingFrames)
        return 0;  // nothing arrived yet
    // With read_ 40000, write_ 100 and a capacity of 44100 the difference wraps to 4200.
    int32_t n = write_ - read_;
    return n < 0 ? n + capacity_ : n;
}

int32_t GeneratedSoundSource::availableFrames() const {
    std::lock_guard<std::mutex> hold(lock_);
    return bufferedLocked();
}

int64_t GeneratedSoundSource::position() const {
    std::lock_guard<std::mutex> hold(lock_);
    return handedOut_ + bufferedLocked() - std::max(notYetReplaced_, 0);
}

void GeneratedSoundSource::markFinished() {
    std::lock_guard<std::mutex> hold(lock_);
    finished_ = true;
}

bool GeneratedSoundSource::finished() const {
    std::lock_guard<std::mutex> hold(lock_);
    return finished_;
}

int32_t GeneratedSoundSource::capacity() const {
    std::lock_guard<std::mutex> hold(lock_);
    return capacity_;
}

int32_t GeneratedSoundSource::largestEvent() const {
    std::lock_guard<std::mutex> hold(lock_);
    return largest_;
}

void GeneratedSoundSource::resetCodec(const CoreSound*, uint32_t options) {
    std::lock_guard<std::mutex> hold(lock_);
    handedOut_ = 0;
    // Frames left in the ring will still be played; counting them here makes position() start from
    // 0.
    notYetReplaced_ = bufferedLocked();
    if (options)
        finished_ = false;
}

void GeneratedSoundSource::append(const float* samples, int32_t frames, int32_t minimumCapacity) {
    if (frames <= 0)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    largest_ = std::max(largest_, frames);
    // Room for what the handlers deliver at once and the output's queue,
    // growing a little faster than the events.
    double grown = std::round(std::pow(double(std::max(0, largest_ - kMinimumEventFrames)), 1.1727));
    // Events of 2048 frames add no growth term, so the target is 4096, or the minimum if that is
    // larger.
    int64_t target = std::max<int64_t>(minimumCapacity, int64_t(grown) + 2 * int64_t(largest_));
    target = std::clamp<int64_t>(target, 0, kRingFrames);
    if (capacity_ > kRingFrames) {
        capacity_ = int32_t(target);
        read_ = write_ = 0;
    } else if (capacity_ < target && read_ <= write_) {
        // Only while the buffered frames do not wrap: they stay in place.
        capacity_ = int32_t(target);
    }
    for (int32_t i = 0; i < frames; ++i) {
        // One slot stays free, since read_ == write_ means empty: a capacity of 4096 holds 4095
        // frames.
        if (bufferedLocked() >= capacity_ - 1)
            break;  // a full ring keeps what it has
        for (int32_t c = 0; c < 2; ++c) {
            double v = std::round(double(samples[2 * i + c]) * 32768.0);
            ring_[2 * write_ + c] = int16_t(std::clamp(v, -32768.0, 32767.0));
        }
        write_ = write_ + 1 == capacity_ ? 0 : write_ + 1;
        notYetReplaced_ -= 1;
    }
}

int32_t GeneratedSoundSource::decompress(void* destination, int32_t frames) {
    std::lock_guard<std::mutex> hold(lock_);
    int32_t buffered = bufferedLocked();
    if (finished_ && buffered == 0)
        return 0;
    if (frames <= 0)
        return 0;
    int32_t n = std::min(frames, buffered);
    if (auto* out = static_cast<int16_t*>(destination)) {
        // Two copies when the run wraps: from 4000 in a ring of 4096, 200 frames are 96 and then
        // 104.
        int32_t first = std::min(n, capacity_ - read_);
        std::memcpy(out, ring_ + 2 * read_, size_t(first) * 4);
        std::memcpy(out + 2 * first, ring_, size_t(n - first) * 4);
        // An underrun is silence; the sound goes on.
        std::memset(out + 2 * n, 0, size_t(frames - n) * 4);
    }
    if (n > 0)
        read_ = (read_ + n) % capacity_;
    // Silence counts as handed out too, so the position advances through an underrun.
    handedOut_ += frames;
    return frames;
}

}  // namespace tuvo
