/*
 * Two frames and an index make the handover: beginWrite picks the buffer opposite shown_, the
 * writer fills it with the mutex released, and submit flips the index. writing_ marks that
 * unlocked stretch, so each successful beginWrite must be followed by submit or cancelWrite; until
 * then another beginWrite gets null and reset blocks. Sizes, rectangle pairs and counters change
 * only under the mutex.
 */
#include "player/render/gl/VideoFrameExchange.h"

#include <algorithm>

namespace tuvo {

VideoFrameExchange::~VideoFrameExchange() { reset(); }

bool VideoFrameExchange::setRequestedSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    requestedWidth_ = width, requestedHeight_ = height;
    return true;
}

uint8_t* VideoFrameExchange::beginWrite(const SRECT& rect, int32_t* rowBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (writing_ || requestedWidth_ <= 0 || rect.isEmpty() || rect.xmin < 0 || rect.ymin < 0 ||
        rect.xmax > requestedWidth_ || rect.ymax > requestedHeight_ || rect.xmin >= rect.xmax || rect.ymin >= rect.ymax)
        return nullptr;
    Frame& f = frames_[1 - shown_];
    // The buffer takes a new size only here, so a changed request leaves the shown frame and a
    // write in progress alone.
    if (f.width != requestedWidth_ || f.height != requestedHeight_) {
        size_t bytes = size_t(requestedWidth_) * size_t(requestedHeight_) * 4;
        if (f.pixels.size() < bytes)
            f.pixels.resize(bytes);
        f.width = requestedWidth_, f.height = requestedHeight_;
        f.rowBytes = requestedWidth_ * 4;
        f.newSize = true;
    }
    writing_ = true;
    if (rowBytes)
        *rowBytes = f.rowBytes;
    return f.pixels.data() + size_t(rect.ymin) * size_t(f.rowBytes) + size_t(rect.xmin) * 4;
}

void VideoFrameExchange::cancelWrite() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        writing_ = false;
    }
    writeDone_.notify_all();
}

bool VideoFrameExchange::submit(const SRECT* dest, const SRECT* source, int32_t count) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!writing_)
            return false;
        int32_t written = 1 - shown_;
        // A replaced frame counts as dropped only if it had pairs to draw and its changed flag is
        // still set.
        if (pairCount_ > 0 && frames_[shown_].changed)
            ++dropped_;
        shown_ = written;
        Frame& f = frames_[written];
        f.changed = true;
        f.serial = ++submitted_;
        pairCount_ = 0;
        for (int32_t i = 0; i < std::min(count, kMaxRectPairs); ++i) {
            if (!dest || !source)
                break;
            SRECT s = source[i];
            if (s.isEmpty() || dest[i].isEmpty())
                continue;
            // In a frame 100 wide, a source from 90 to 110 is cut to 90 to 100, and one from 200
            // to 300 ends up inverted and is skipped.
            s.xmin = std::max(s.xmin, 0), s.ymin = std::max(s.ymin, 0);
            s.xmax = std::min(s.xmax, f.width), s.ymax = std::min(s.ymax, f.height);
            if (s.xmin >= s.xmax || s.ymin >= s.ymax || dest[i].xmin >= dest[i].xmax || dest[i].ymin >= dest[i].ymax)
                continue;
            pairs_[pairCount_++] = {dest[i], s};
        }
        writing_ = false;
    }
    writeDone_.notify_all();
    return true;
}

std::vector<uint32_t> VideoFrameExchange::reset() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait gives the mutex up, so the writer can finish. The writing thread itself must not
    // call this mid-write, or it would wait forever.
    writeDone_.wait(lock, [this] { return !writing_; });
    std::vector<uint32_t> names;
    for (Frame& f : frames_) {
        if (f.texture)
            names.push_back(f.texture);
        f = Frame();
    }
    shown_ = 0;
    pairCount_ = 0;
    return names;
}

uint64_t VideoFrameExchange::submitted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return submitted_;
}

uint64_t VideoFrameExchange::dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

}  // namespace tuvo
