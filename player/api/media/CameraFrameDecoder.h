// The decoder a camera's display nodes show: no codec, the camera's
// 32-bit frames copied into the node's picture as they come.
#pragma once

#include <cstdint>

#include "player/display/VideoDecoder.h"

namespace tuvo {

class CameraFrameDecoder final : public VideoDecoder {
public:
    CameraFrameDecoder() = default;
    int32_t codecId(int32_t variant) const override { return variant == 0 ? 0 : -1; }
    bool decodeMessage(DisplayNode*, const MediaMessage&, VideoSurfaceUse, VideoOutput) override { return false; }
    bool decodeData(DisplayNode*, const uint8_t*, uint32_t) override { return false; }
    bool isKeyFrame(const uint8_t*, uint32_t) override { return true; }
    VideoCodecHandle* codecHandle() override { return nullptr; }
    bool codecDescription(std::string* out) const override;
    // Shows width x height opaque pixels (0xAARRGGBB, rows top down) on the
    // node; false when the size cannot be shown.
    bool showPixels(DisplayNode* node, const uint32_t* pixels, int32_t width, int32_t height);
};

}  // namespace tuvo
