// A picture of the stage: width x height pixels, rows top first, each a
// 0xAARRGGBB word (not premultiplied).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tuvo {

struct PixelFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    // A picture of one colour.
    void fill(int32_t w, int32_t h, uint32_t argb) {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        pixels.assign(size_t(width) * size_t(height), argb);
    }
};

}  // namespace tuvo
