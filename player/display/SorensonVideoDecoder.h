// The Sorenson Spark decoder of video in FLV streams and SWF timelines
// (codec 2): one codec handle, made anew when the pictures change size.
#pragma once

#include "player/display/VideoDecoder.h"

namespace tuvo {

class SorensonVideoDecoder final : public VideoDecoder {
public:
    SorensonVideoDecoder();
    ~SorensonVideoDecoder() override;

    int32_t codecId(int32_t variant) const override { return variant == 0 ? kVideoCodecSorenson : -1; }
    // The tag byte's frame type must not be 0; the picture follows it.
    bool decodeMessage(DisplayNode* node, const MediaMessage& message, VideoSurfaceUse use, VideoOutput output) override;
    bool decodeData(DisplayNode* node, const uint8_t* data, uint32_t length) override;
    // A picture of type 0 (intra); true while no handle exists.
    bool isKeyFrame(const uint8_t* data, uint32_t length) override;
    VideoCodecHandle* codecHandle() override { return handle_; }
    bool describe(std::string* out) const override;

private:
    bool decode(DisplayNode* node, const uint8_t* data, uint32_t length, VideoSurfaceUse use, VideoOutput output);
    VideoCodecHandle* handle_ = nullptr;
};

}  // namespace tuvo
