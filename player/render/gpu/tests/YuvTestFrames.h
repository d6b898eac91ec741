// YUV 4:2:0 test frames and their colours as the codecs' software converter
// makes them: the oracle of the GPU video paths' colour conversion.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/codecs/yuv/YuvConverter.h"
#include "player/render/gl/BlitProgramSet.h"

namespace tuvo {

struct YuvTestPlanes {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> luma, cb, cr;  // strides width and chromaStride()
    // Chroma samples cover two columns and two rows, the last ones of an
    // odd size one.
    int32_t chromaStride() const { return (width + 1) / 2; }
    int32_t chromaRows() const { return (height + 1) / 2; }
};

// Samples within the legal video range (luma 16 to 235, chroma 16 to
// 240): the converter clamps its luma term before adding chroma, so
// out-of-range luma is where it parts from the plain matrix.
inline YuvTestPlanes videoRangeTestPlanes(int32_t w, int32_t h) {
    YuvTestPlanes p;
    p.width = w, p.height = h;
    p.luma.resize(size_t(w) * size_t(h));
    p.cb.resize(size_t(p.chromaStride()) * size_t(p.chromaRows()));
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
    convertYuv420ToArgb(converter, p.luma.data(), p.cb.data(), p.cr.data(), p.width, p.chromaStride(), p.width,
                        p.height, target);
    destroyYuvConverter(converter);
    return want;
}

// The (luma, Cb, Cr) rows of a colour matrix the way a video stream's
// colour space gives them: the luma gain and the four chroma gains of
// video range, narrowed for full range (full-range chroma spans 255 steps
// where video range spans 224).
inline BlitColorMatrix lumaCbCrMatrixOf(float cr, float cgb, float cgr, float cb, bool fullRange) {
    float y = fullRange ? 1.0f : 1.164383f;
    float k = fullRange ? 224.0f / 255.0f : 1.0f;
    BlitColorMatrix m{};
    const float rows[9] = {y, 0, cr * k, y, cgb * k, cgr * k, y, cb * k, 0};
    for (int i = 0; i < 9; ++i)
        m.m[i] = rows[i];
    return m;
}

// Rows of B G R A pixels (opaque) and the same colours as three-byte
// B G R pixels, packed (strides width x 4 and width x 3).
struct RgbTestRows {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bgra, bgr;
    // The colour of pixel i as the GPU reads it back, 0xRRGGBBAA.
    uint32_t rgbaAt(int32_t i) const {
        const uint8_t* p = &bgra[size_t(i) * 4];
        return uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8 | 0xff;
    }
};

inline RgbTestRows rgbTestRows(int32_t w, int32_t h) {
    RgbTestRows rows;
    rows.width = w, rows.height = h;
    rows.bgra.resize(size_t(w) * size_t(h) * 4);
    rows.bgr.resize(size_t(w) * size_t(h) * 3);
    for (int32_t i = 0; i < w * h; ++i) {
        uint8_t b = static_cast<uint8_t>(i * 13), g = static_cast<uint8_t>(200 - i * 7), r = static_cast<uint8_t>(i * 17 + 3);
        uint8_t* wide = &rows.bgra[size_t(i) * 4];
        uint8_t* narrow = &rows.bgr[size_t(i) * 3];
        wide[0] = b, wide[1] = g, wide[2] = r, wide[3] = 255;
        narrow[0] = b, narrow[1] = g, narrow[2] = r;
    }
    return rows;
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
