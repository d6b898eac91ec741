/*
 * Keeps decoded pictures sorted by time and hands one out when the caller's clock is near enough
 * to it. Both insert and take first discard pictures that a later due one has overtaken. Records
 * leave through take or through the giveBack_ callback, which runs after the lock is let go, so it
 * may call back into the queue.
 */
#include "player/net/netstream/decoder/DecodedFrameQueue.h"

#include <algorithm>
#include <vector>

namespace tuvo {

DecodedFrameQueue::DecodedFrameQueue(GiveBack giveBack, size_t capacity)
    : giveBack_(std::move(giveBack)), capacity_(capacity) {}

DecodedFrameQueue::~DecodedFrameQueue() { empty(); }

bool DecodedFrameQueue::hasRoom() const {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_.size() < capacity_;
}

size_t DecodedFrameQueue::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_.size();
}

int32_t DecodedFrameQueue::nextTime() const {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_.empty() ? -1 : frames_.front().time;
}

uint32_t DecodedFrameQueue::dropped() const {
    std::lock_guard<std::mutex> hold(lock_);
    return dropped_;
}

bool DecodedFrameQueue::insert(const VideoFrameRecord& record, int32_t nowMs) {
    std::vector<VideoFrameRecord> gone;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Room is checked before outdated pictures are dropped, so a full queue refuses even then;
        // the refused record is not given back here.
        if (frames_.size() >= capacity_)
            return false;
        auto at = frames_.end();
        // Searches from the tail; a record with an equal time goes after those already there.
        while (at != frames_.begin() && (at - 1)->time > record.time)
            --at;
        frames_.insert(at, record);
        while (frames_.size() >= 2 && nowMs != StreamDecoder::kNoClock && nowMs >= frames_[1].time) {
            gone.push_back(frames_.front());
            frames_.pop_front();
            ++dropped_;
        }
    }
    for (VideoFrameRecord& r : gone)
        giveBack_(r);
    return true;
}

bool DecodedFrameQueue::take(int32_t nowMs, VideoFrameRecord& out, bool force) {
    std::vector<VideoFrameRecord> gone;
    bool handed = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // With times 0, 40 and 80 at clock 85, the first two go and 80 stays; the last picture is
        // never dropped for age.
        if (nowMs != StreamDecoder::kNoClock)
            while (frames_.size() >= 2 && nowMs >= frames_[1].time) {
                gone.push_back(frames_.front());
                frames_.pop_front();
                ++dropped_;
            }
        if (!frames_.empty()) {
            const VideoFrameRecord& first = frames_.front();
            // Half way from the last picture shown (0 after the queue was
            // emptied) to this one, this one is the nearer: it shows.
            int64_t midpoint = (int64_t(lastShown_) + first.time) / 2;
            // Last shown 100 and next 140: it is handed out from 120 on.
            if (force || nowMs == StreamDecoder::kNoClock || nowMs >= midpoint) {
                out = first;
                frames_.pop_front();
                lastShown_ = out.time;
                handed = true;
            }
        }
    }
    for (VideoFrameRecord& r : gone)
        giveBack_(r);
    return handed;
}

void DecodedFrameQueue::empty() {
    std::deque<VideoFrameRecord> gone;
    {
        std::lock_guard<std::mutex> hold(lock_);
        gone.swap(frames_);
        lastShown_ = 0;
    }
    for (VideoFrameRecord& r : gone)
        giveBack_(r);
}

}  // namespace tuvo
