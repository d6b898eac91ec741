// YUV 4:2:0 test frames and their colours as the codecs' software converter
// makes them: the oracle of the GPU video paths' colour conversion.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/codecs/yuv/YuvConverter.h"

namespace tuvo {

struct YuvTestPlanes {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> luma, cb, cr;  // strides width and width / 2
};

// Samples within the legal video range (luma 16 to 235, chroma 16 to
// 240): the converter clamps its luma term before adding chroma, so
// out-of-range luma is where it parts from the plain matrix. Even sizes.
inline YuvTestPlanes videoRangeTestPlanes(int32_t w, int32_t h) {
    YuvTestPlanes p;
    p.width = w, p.height = h;
    p.luma.resize(size_t(w) * size_t(h));
    p.cb.resize(size_t(w / 2) * size_t(h / 2));
    p.cr.resize(p.cb.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p.luma[size_t(y) * size_t(w) + size_t(x)] = static_cast<uint8_t>(16 + (x * 6 + y * 3) % 220);
    for (size_t i = 0; i < p.cb.size(); ++i) {
        p.cb[i] = static_cast<uint8_t>(16 + (i * 37) % 225);
        p.cr[i] = static_cast<uint8_t>(16 + (i * 71 + 90) % 225);
    }
    return p;
}

// The converter's picture, 0xFFRRGGBB per pixel, rows top first. matrix as
// createYuvConverter takes it.
inline std::vector<uint32_t> codecsConversionOf(const YuvTestPlanes& p, int matrix, int fullRange) {
    std::vector<uint32_t> want(size_t(p.width) * size_t(p.height));
    YuvConverter* converter = createYuvConverter(matrix, fullRange);
    PixelTarget target;
    target.width = p.width;
    target.rows = static_cast<uint32_t>(p.height);
    target.stride = static_cast<uint32_t>(p.width) * 4;
    target.pixels = reinterpret_cast<uint8_t*>(want.data());
    convertYuv420ToArgb(converter, p.luma.data(), p.cb.data(), p.cr.data(), p.width, p.width / 2, p.width, p.height,
                        target);
    destroyYuvConverter(converter);
    return want;
}

// Colour channels of the GPU's pixels (0xRRGGBBAA) further than the
// tolerance from the converter's (0xFFRRGGBB); the first few are reported.
// The converter works in quarter steps of 8-bit channels and clamps once,
// the GPU in float, rounding on store.
inline int yuvChannelMismatches(const std::vector<uint32_t>& gotRgba, const std::vector<uint32_t>& wantArgb,
                                int tolerance, const std::string& label) {
    int wrong = 0;
    for (size_t i = 0; i < gotRgba.size() && i < wantArgb.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            int g = static_cast<int>(gotRgba[i] >> (24 - 8 * k) & 0xff);
            int e = static_cast<int>(wantArgb[i] >> (16 - 8 * k) & 0xff);
            if (std::abs(g - e) > tolerance && ++wrong < 4)
                ADD_FAILURE() << label << " pixel " << i << " channel " << k << ": " << g << " vs " << e;
        }
    return wrong;
}

}  // namespace tuvo
