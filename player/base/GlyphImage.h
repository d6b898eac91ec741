// A glyph's finished image, as the advanced anti-aliasing renderer makes
// it and every text renderer draws it: one byte of coverage per pixel
// (format 0), or 32-bit 0xAARRGGBB pixels of subpixel coverage; `extra`
// holds what its maker keeps beside the pixels. Counted: whoever keeps or draws an image holds a reference.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tuvo {

struct GlyphImage {
    uint16_t format = 0;
    uint16_t width = 0, height = 0;
    std::vector<uint32_t> extra;
    std::vector<uint8_t> pixels;
    int32_t references = 0;

    static std::unique_ptr<GlyphImage> create(uint16_t format, uint16_t width, uint16_t height, uint16_t extraCount);
    uint32_t pixel32(int32_t x, int32_t y) const;
};

// Drops one reference of an image and frees it when that was the last.
void releaseGlyphImage(GlyphImage* image);

}  // namespace tuvo
