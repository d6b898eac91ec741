// The Screen Video decoder of FLV streams and SWF timelines (codecs 3 and
// 6): the block grid of ScreenVideoCodec, painted into the node's 32-bit
// picture after every frame. It draws no planes, so it never uses an
// external frame.
#pragma once

#include "player/codecs/screen/ScreenVideoCodec.h"
#include "player/display/VideoDecoder.h"

namespace tuvo {

class ScreenVideoDecoder final : public VideoDecoder {
public:
    int32_t codecId(int32_t variant) const override {
        return variant == 0 ? kVideoCodecScreen : variant == 1 ? kVideoCodecScreen2 : -1;
    }
    bool decodeMessage(DisplayNode* node, const MediaMessage& message, VideoSurfaceUse use, VideoOutput output) override;
    bool decodeData(DisplayNode* node, const uint8_t* data, uint32_t length) override;
    bool isKeyFrame(const uint8_t* data, uint32_t length) override {
        return ScreenVideoCodec::isKeyFrame(data, length);
    }
    VideoCodecHandle* codecHandle() override { return nullptr; }
    const ScreenVideoCodec& codec() const { return codec_; }

private:
    bool decode(DisplayNode* node, const uint8_t* data, uint32_t length, VideoOutput output);
    ScreenVideoCodec codec_;
};

}  // namespace tuvo
