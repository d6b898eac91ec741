// Pictures to a receiver whose flow could take no more: that picture is
// left out, and so is every later one up to the next key frame, since the
// pictures between are differences from the ones left out. A picture's
// message payload starts with its frame type in the high nibble (1: key
// frame). Main thread; one per receiving stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

struct KeyFrameWait {
    // Pictures resume only at a key frame.
    bool videoAwaitsKeyFrame = false;

    // Whether a picture goes out now; congested: its flow takes no more.
    bool admit(const uint8_t* payload, size_t length, bool congested) {
        if (congested) {
            videoAwaitsKeyFrame = true;
            return false;
        }
        if (!videoAwaitsKeyFrame)
            return true;
        if (length == 0 || (payload[0] >> 4) != 1)
            return false;
        videoAwaitsKeyFrame = false;
        return true;
    }
};

}  // namespace tuvo
