// The video encoders of publishing streams and cameras: a camera's frame
// in, a video message (an FLV video tag's payload) out. The Sorenson Spark
// encoder (SorensonVideoEncoder) is the one there is.
#pragma once

#include <cstdint>
#include <memory>

namespace tuvo {

class MediaMessage;

// A camera picture: 32-bit pixels (format 4, bytes blue, green, red,
// alpha) or 24-bit ones (format 3, blue, green, red), rows width * 4 or
// width * 3 bytes apart, stored bottom-up as cameras deliver them unless
// topDown is set.
struct CameraFrame {
    static constexpr int32_t kFormat24 = 3;
    static constexpr int32_t kFormat32 = 4;
    const uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int32_t format = kFormat32;
    bool topDown = false;
};

// What the camera's script settings ask of the encoder: bytes per second
// (0: no limit), quality 0..100 (0: the bandwidth decides), a key frame
// every keyFrameInterval frames, at fps frames per second.
struct VideoEncodeSettings {
    int32_t bandwidth = 16384;
    int32_t quality = 0;
    int32_t keyFrameInterval = 15;
    int32_t fps = 15;
};

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;
    // The FLV codec id of the messages (2 for Sorenson Spark).
    virtual int32_t codecId() const = 0;
    // The frame encoded at nowMs (the player's millisecond timer, the
    // message's timestamp), or null when there is nothing to send (no
    // pixels, a failed encode, or a frame dropped to keep the bandwidth).
    // motion: the picture's motion, 0..100 (100 still).
    virtual std::unique_ptr<MediaMessage> encode(const CameraFrame& frame, const VideoEncodeSettings& settings,
                                                 int64_t nowMs, int32_t* motion) = 0;
    virtual bool hasMoreOutput() const { return false; }
};

}  // namespace tuvo
