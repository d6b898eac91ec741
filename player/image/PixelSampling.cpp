// Filtered reads of a pixel buffer for bitmap fills: bilinear for
// magnification, an area average for minification. Weights are 8-bit
// fractions of a source pixel (256 = one whole pixel).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "player/image/PixelBuffer.h"

namespace tuvo {

namespace {

constexpr int32_t kOnePixel = 0x10000;

struct ChannelSums {
    uint64_t blue = 0, green = 0, red = 0, alpha = 0;
    void add(const ExpandedPixel& p, uint32_t weight) {
        blue += uint64_t(p.blue) * weight;
        green += uint64_t(p.green) * weight;
        red += uint64_t(p.red) * weight;
        alpha += uint64_t(p.alpha) * weight;
    }
};

// Whether the format is one the sampler reads.
bool sampledFormat(int32_t format) {
    return format == PixelFormat::Indexed8 || format == PixelFormat::Rgb555 || format == PixelFormat::Argb32;
}

ExpandedPixel bilinear(PixelBuffer& b, int32_t x, int32_t y) {
    int32_t w = b.width(), h = b.height();
    int32_t cx = std::min(x < 0 ? 0 : x >> 16, w - 1);
    int32_t cy = std::min(y < 0 ? 0 : y >> 16, h - 1);
    int32_t nx = x >= 0 && cx < w - 1 ? cx + 1 : cx;
    int32_t ny = y >= 0 && cy < h - 1 ? cy + 1 : cy;
    uint32_t fx = uint32_t(x >> 8) & 0xff, fy = uint32_t(y >> 8) & 0xff;
    uint32_t topLeft = (256 - fy) * (256 - fx) >> 8;
    uint32_t topRight = (256 - fy) * fx >> 8;
    uint32_t bottomLeft = (256 - fx) * fy >> 8;
    uint32_t bottomRight = 256 - topLeft - topRight - bottomLeft;
    ChannelSums sums;
    sums.add(b.readPixel(cx, cy), topLeft);
    sums.add(b.readPixel(nx, cy), topRight);
    sums.add(b.readPixel(cx, ny), bottomLeft);
    sums.add(b.readPixel(nx, ny), bottomRight);
    return {uint16_t(sums.blue >> 8), uint16_t(sums.green >> 8), uint16_t(sums.red >> 8), uint16_t(sums.alpha >> 8)};
}

// One channel's weighted mean: through the reciprocal while the total
// weight allows it (one multiply per channel instead of a divide).
uint16_t mean(uint64_t sum, uint64_t total) {
    if (total < 65536)
        return uint16_t((sum * (0x1000000u / total)) >> 24);
    return uint16_t(sum / total);
}

}  // namespace

ExpandedPixel PixelBuffer::samplePixel(int32_t x, int32_t y, const SampleFillState& fill) {
    if (!bits())
        ensurePixels();
    int32_t w = width(), h = height();
    if (w <= 0 || h <= 0)
        return {0, 0, 0, 255};
    if (!sampledFormat(format()) || !bits())
        return {};
    int64_t stepX = std::max(std::llabs(fill.dxX), std::llabs(fill.dyX));
    int64_t stepY = std::max(std::llabs(fill.dxY), std::llabs(fill.dyY));
    if ((stepX <= kOnePixel && stepY <= kOnePixel) || (!fill.skipTransparent && transparentBorder()))
        return bilinear(*this, x, y);

    // The source area of one destination pixel, whole pixels inclusive;
    // the first and last column and row count by the part covered.
    int64_t x0 = int64_t(x), y0 = int64_t(y);
    int64_t x1 = x0 + stepX, y1 = y0 + stepY;
    int64_t firstColumn = x0 >> 16, lastColumn = x1 >> 16;
    int64_t firstRow = y0 >> 16, lastRow = y1 >> 16;
    uint32_t fx = uint32_t(x0 >> 8) & 0xff, fy = uint32_t(y0 >> 8) & 0xff;
    uint32_t lastFx = uint32_t(x1 >> 8) & 0xff, lastFy = uint32_t(y1 >> 8) & 0xff;
    ChannelSums sums;
    uint64_t total = 0;
    for (int64_t row = std::max<int64_t>(firstRow, 0); row <= std::min<int64_t>(lastRow, h - 1); ++row) {
        for (int64_t column = std::max<int64_t>(firstColumn, 0); column <= std::min<int64_t>(lastColumn, w - 1);
             ++column) {
            uint32_t weight = 256;
            if (column == firstColumn)
                weight = 255 - fx;
            else if (column == lastColumn)
                weight = lastFx;
            if (row == firstRow)
                weight = weight * (255 - fy) >> 8;
            else if (row == lastRow)
                weight = weight * lastFy >> 8;
            ExpandedPixel p = readPixel(int32_t(column), int32_t(row));
            if (fill.skipTransparent && p.alpha == 0)
                continue;
            sums.add(p, weight);
            total += weight;
        }
    }
    if (sums.alpha == 0) {
        if (!fill.skipTransparent && total > 0)
            return {};
        return readPixel(x < 0 ? 0 : x >> 16, y < 0 ? 0 : y >> 16);
    }
    return {mean(sums.blue, total), mean(sums.green, total), mean(sums.red, total), mean(sums.alpha, total)};
}

}  // namespace tuvo
