/*
 * Copies a camera's frames into the decoder's own picture and paints them; without pixels or a
 * usable target nothing is copied.
 */
#include "player/api/media/CameraFrameDecoder.h"

#include <cstring>
#include <string>

namespace tuvo {

bool CameraFrameDecoder::codecDescription(std::string* out) const {
    *out = "Software,RGB,Korvani,,";
    return true;
}

bool CameraFrameDecoder::showPixels(DisplayNode* node, const uint32_t* pixels, int32_t width, int32_t height) {
    if (!pixels || !prepareFrameTarget(node, width, height, VideoSurfaceUse::No, VideoKeepSurface::No))
        return false;
    markTransparent(false);
    // Four bytes a pixel with no padding between rows: 640 x 480 copies 1228800 bytes.
    if (uint8_t* out = picturePixels())
        std::memcpy(out, pixels, size_t(width) * size_t(height) * 4);
    return finishFrame(VideoOutput::Paint);
}

}  // namespace tuvo
