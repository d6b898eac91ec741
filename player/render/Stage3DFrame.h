// The last frame a Stage3D context presented, as the stage shows it under
// the display list: the back buffer's pixels (premultiplied B G R A bytes,
// the top row first), the Stage3D's position on the stage (stage pixels)
// and whether it is visible. The serial changes with every present, so a
// display uploads the pixels again only when they changed. A frame drawn on
// the display's own GL context has no pixels: the display composites it
// from its Stage3D device layer (onDisplay).
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo {

struct Stage3DFrame {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    double x = 0;
    double y = 0;
    bool visible = true;
    uint32_t serial = 0;
    bool onDisplay = false;

    bool shows() const {
        return visible && width > 0 && height > 0 && (onDisplay || pixels.size() >= size_t(width) * height * 4);
    }
};

}  // namespace tuvo
