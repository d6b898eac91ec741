/*
 * Turns away empty sizes first, then applies the single limit that the version selects.
 */
#include "player/image/BitmapSizeRule.h"

namespace tuvo {

bool isBitmapSizeAllowed(int32_t swfVersion, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return false;
    int64_t pixels = int64_t(width) * int64_t(height);
    if (swfVersion <= 9)
        return width <= 2880 && height <= 2880;
    // 4096 x 4096 is exactly 16777216 pixels, so it fails although both sides pass.
    if (swfVersion <= 12)
        return width < 8192 && height < 8192 && pixels < 16777216;
    return width < 107374183 && height < 107374183 && pixels < 536870912;
}

}  // namespace tuvo
