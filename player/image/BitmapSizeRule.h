// The largest bitmaps content may make, by the SWF version of the code that
// asks: up to version 9 at most 2880 x 2880; versions 10 to 12 each side
// below 8192 and fewer than 16,777,216 pixels; from version 13 each side
// below 107,374,183 and fewer than 536,870,912 pixels (the product taken in
// 64 bits). Sizes of 0 or less are never allowed.
#pragma once

#include <cstdint>

namespace tuvo {

bool isBitmapSizeAllowed(int32_t swfVersion, int32_t width, int32_t height);

}  // namespace tuvo
