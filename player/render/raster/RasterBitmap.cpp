/*
 * Reads single pixels and bilinear samples from bitmap memory, a palette or a video frame, and
 * gives them as span lanes whatever the source format. sampleBilinearClamped builds on
 * readPixelClamped, which does the clamping and the format switch, so both treat edges alike. The
 * pixel memory is borrowed: nothing here allocates or frees it.
 */
#include "player/render/raster/RasterBitmap.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

// Indexed by a 5-bit channel; 0 stays 0 and 31 becomes 255, so black and white come out exact.
const uint32_t kExpand5To8[32] = {0,   15,  23,  31,  39,  47,  55,  63,  71,  79,  87,  95,  95,  111, 119, 127,
                                  135, 143, 151, 159, 167, 175, 183, 191, 199, 207, 215, 223, 223, 239, 247, 255};

RasterBitmap::RasterBitmap(int32_t format, int32_t width, int32_t height, int32_t rowBytes, uint8_t* pixels)
    : format_(format), width_(width), height_(height), rowBytes_(rowBytes), pixels_(pixels) {}

void RasterBitmap::setShape(int32_t format, int32_t width, int32_t height, int32_t rowBytes) {
    format_.set(format);
    width_.set(width);
    height_.set(height);
    rowBytes_.set(rowBytes);
}

void RasterBitmap::setPixels(uint8_t* pixels, int32_t rowBytes) {
    pixels_.set(pixels);
    rowBytes_.set(rowBytes);
}

void RasterBitmap::setPalette(const uint32_t* colors, int32_t count) {
    // Cleared first, so that a shorter palette leaves no colours of the previous one behind.
    std::memset(palette_, 0, sizeof(palette_));
    if (colors)
        std::memcpy(palette_, colors, static_cast<size_t>(std::clamp(count, 0, 256)) * 4);
}

bool RasterBitmap::hasPixels() const {
    if (format() == kBitmapVideo)
        return video && video->hasFrame();
    return pixels() != nullptr;
}

SpanPixel RasterBitmap::readPixelClamped(int32_t x, int32_t y) const {
    int32_t w = width(), h = height();
    // An empty bitmap reads as opaque black, but one with a size and no pixels or frame reads as
    // transparent. The test also has to precede the clamps, whose upper bound would be -1.
    if (w <= 0 || h <= 0)
        return spanPixel(0, 0, 0, 255);
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    int32_t f = format();
    if (f == kBitmapVideo) {
        if (!video || !video->hasFrame())
            return spanPixel(0, 0, 0, 0);
        return pixelOfLanes(lanesOfWord(video->pixel8888(x, y)));
    }
    const uint8_t* row = pixels();
    if (!row)
        return spanPixel(0, 0, 0, 0);
    row += static_cast<intptr_t>(rowBytes()) * y;
    switch (f) {
    case kBitmapIndexed8:
        return pixelOfLanes(lanesOfWord(palette_[row[x]]));
    case kBitmap555: {
        uint16_t p;
        std::memcpy(&p, row + 2 * x, 2);
        return spanPixel(kExpand5To8[p & 31], kExpand5To8[(p >> 5) & 31], kExpand5To8[(p >> 10) & 31], 255);
    }
    case kBitmap8888: {
        uint32_t p;
        std::memcpy(&p, row + 4 * x, 4);
        return pixelOfLanes(lanesOfWord(p));
    }
    default:
        return spanPixel(0, 0, 0, 0);
    }
}

SpanPixel RasterBitmap::sampleBilinearClamped(int32_t x, int32_t y) const {
    if (width() <= 0 || height() <= 0)
        return spanPixel(0, 0, 0, 255);
    int32_t ix = x >> 16, iy = y >> 16;
    uint32_t fx = (static_cast<uint32_t>(x) >> 8) & 0xff;
    uint32_t fy = (static_cast<uint32_t>(y) >> 8) & 0xff;
    uint64_t tl = lanesOf(readPixelClamped(ix, iy));
    uint64_t tr = lanesOf(readPixelClamped(ix + 1, iy));
    uint64_t bl = lanesOf(readPixelClamped(ix, iy + 1));
    uint64_t br = lanesOf(readPixelClamped(ix + 1, iy + 1));
    // The weights are in 1/256 and must sum to 256; the last takes what the shifts cut off. For fx
    // = 128 and fy = 64 they are 96, 96, 32 and 32; for fx = fy = 1 they are 254, 0, 0 and 2.
    uint32_t wtl = (256 - fx) * (256 - fy) >> 8;
    uint32_t wtr = fx * (256 - fy) >> 8;
    uint32_t wbl = (256 - fx) * fy >> 8;
    uint32_t wbr = 256 - wtl - wtr - wbl;
    // Each weighted lane stays below 2^16 (255 * 256).
    uint64_t sum = tl * wtl + tr * wtr + bl * wbl + br * wbr;
    return pixelOfLanes((sum >> 8) & kLaneMask);
}

}  // namespace tuvo
