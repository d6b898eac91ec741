/*
 * Allocates zeroed glyph images, reads their 32-bit pixels and frees them by count.
 */
#include "player/base/GlyphImage.h"

namespace tuvo {

std::unique_ptr<GlyphImage> GlyphImage::create(uint16_t format, uint16_t width, uint16_t height, uint16_t extraCount) {
    // The count starts at 0: each keeper adds its own reference.
    auto image = std::make_unique<GlyphImage>();
    image->format = format;
    image->width = width;
    image->height = height;
    image->extra.assign(extraCount, 0);
    image->pixels.assign(size_t(width) * height * (format ? 4 : 1), 0);
    return image;
}

// Needs a non-zero format (four bytes per pixel) and coordinates inside the image; neither is
// checked.
uint32_t GlyphImage::pixel32(int32_t x, int32_t y) const {
    const uint8_t* p = &pixels[(size_t(y) * width + size_t(x)) * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void releaseGlyphImage(GlyphImage* image) {
    if (image && --image->references <= 0)
        delete image;
}

}  // namespace tuvo
