/*
 * Stream messages and raw timeline data both funnel into one decode, which updates the codec's
 * image, fits the node's picture to it and paints on request.
 */
#include "player/display/ScreenVideoDecoder.h"

#include "player/media/MediaMessage.h"

namespace tuvo {

bool ScreenVideoDecoder::decodeMessage(DisplayNode* node, const MediaMessage& message, VideoSurfaceUse,
                                       VideoOutput output) {
    return decode(node, message.payload(), message.length(), output);
}

bool ScreenVideoDecoder::decodeData(DisplayNode* node, const uint8_t* data, uint32_t length) {
    return decode(node, data, length, VideoOutput::Paint);
}

bool ScreenVideoDecoder::decode(DisplayNode* node, const uint8_t* data, uint32_t length, VideoOutput output) {
    if (codec_.decodeFrame(data, length) != kScreenOk)
        return false;
    // The dimensions are the codec's, so decodeFrame must run first.
    if (!prepareFrameTarget(node, codec_.imageWidth(), codec_.imageHeight(), VideoSurfaceUse::No, VideoKeepSurface::No))
        return false;
    markTransparent(false);
    // An unpainted frame has still updated the codec, whose blocks later difference frames build
    // on.
    if (output == VideoOutput::Paint) {
        if (uint8_t* pixels = picturePixels())
            codec_.paint(pixels, int64_t(codec_.imageWidth()) * 4);
    }
    return finishFrame(output);
}

}  // namespace tuvo
