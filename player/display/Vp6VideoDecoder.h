// The VP6 decoder of video in FLV streams and SWF timelines: codec 4, and
// codec 5 with an alpha channel (a second VP6 frame whose luma is the
// alpha, after the colour frame). A message's second byte gives the pixels
// the coded size (a multiple of 16) has over the picture, horizontally in
// its high nibble; embedded frames are shown at their definition's size.
#pragma once

#include "player/display/VideoDecoder.h"

namespace tuvo {

class Vp6VideoDecoder final : public VideoDecoder {
public:
    // codec: 4, or 5 for a stream with alpha (what isKeyFrame reads until
    // the first message says).
    explicit Vp6VideoDecoder(uint8_t codec = kVideoCodecVp6) : streamCodec_(codec) {}
    ~Vp6VideoDecoder() override;

    int32_t codecId(int32_t variant) const override {
        return variant == 0 ? kVideoCodecVp6 : variant == 1 ? kVideoCodecVp6Alpha : -1;
    }
    bool decodeMessage(DisplayNode* node, const MediaMessage& message, VideoSurfaceUse use, VideoOutput output) override;
    bool decodeData(DisplayNode* node, const uint8_t* data, uint32_t length) override;
    // Bit 7 of the first VP6 byte clear (after the 3-byte alpha offset of
    // codec 5).
    bool isKeyFrame(const uint8_t* data, uint32_t length) override;
    VideoCodecHandle* codecHandle() override { return colour_; }
    bool codecDescription(std::string* out) const override;

    int32_t outputWidth() const { return outputWidth_; }
    int32_t outputHeight() const { return outputHeight_; }

private:
    bool decode(DisplayNode* node, const uint8_t* data, uint32_t length, bool alpha, VideoSurfaceUse use,
                VideoOutput output);
    // The output size from a key frame's header and the adjustments.
    bool sizeFromHeader(VideoCodecHandle* handle, const uint8_t* data, uint32_t length);

    VideoCodecHandle* colour_ = nullptr;
    VideoCodecHandle* alpha_ = nullptr;
    int32_t outputWidth_ = 0, outputHeight_ = 0;
    int32_t adjustH_ = -1, adjustV_ = -1;
    uint8_t streamCodec_;
};

}  // namespace tuvo
