// A picture in memory that filters and the colour transform of filtered
// pictures read and write: premultiplied 32-bit pixels (alpha in the top
// byte), rows top-down, `width` pixels a row.
#pragma once

#include <cstdint>

#include "player/display/FilterPixels.h"

namespace tuvo {

struct FilterSurface {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    PictureAlpha alpha = PictureAlpha::Transparent;
};

}  // namespace tuvo
