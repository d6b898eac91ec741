// The decoded pictures waiting for the renderer, oldest first, with room
// for a fixed number. The video decode thread inserts, the player's thread
// takes; pictures whose time has passed while a later one is due too are
// given back unshown and counted as dropped. One lock guards it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "player/net/netstream/decoder/StreamDecoder.h"

namespace tuvo {

class DecodedFrameQueue {
public:
    // How a picture is given back (to the stage that made it).
    using GiveBack = std::function<void(VideoFrameRecord&)>;

    DecodedFrameQueue(GiveBack giveBack, size_t capacity);
    ~DecodedFrameQueue();  // gives back what it holds
    DecodedFrameQueue(const DecodedFrameQueue&) = delete;
    DecodedFrameQueue& operator=(const DecodedFrameQueue&) = delete;

    bool hasRoom() const;
    // Takes the record (kept in time order); false when full.
    bool insert(const VideoFrameRecord& record, int32_t nowMs);
    // The picture for the time nowMs (kNoClock: the first, whatever its
    // time): older pictures go as long as a later one is due too; the
    // first is handed out once nowMs reached the midpoint between its time
    // and the last one handed out, or when forced.
    bool take(int32_t nowMs, VideoFrameRecord& out, bool force);
    // Gives back every picture; the last handed-out time goes back to 0.
    void empty();
    uint32_t dropped() const;
    size_t size() const;
    // The time of the oldest picture waiting (-1: none).
    int32_t nextTime() const;

private:
    void dropOutdated(int32_t nowMs);

    GiveBack giveBack_;
    size_t capacity_;
    mutable std::mutex lock_;
    std::deque<VideoFrameRecord> frames_;
    int32_t lastShown_ = 0;
    uint32_t dropped_ = 0;
};

}  // namespace tuvo
