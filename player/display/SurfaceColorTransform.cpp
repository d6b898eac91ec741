/*
 * Applies a colour transform in place to part of a surface of 32-bit pixels, with alpha in the
 * highest byte and blue in the lowest. The entry points cut the rectangle to the surface and hand
 * its rows out in bands, using the pool only for large areas. Each band ends in
 * applyColorTransformRows, which scales pixels directly when only alpha is multiplied and
 * otherwise sends each row through lookup tables.
 */
#include "player/display/SurfaceColorTransform.h"

#include <algorithm>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/RowBands.h"
#include "player/display/PixelBandPool.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/SpanPixel.h"

namespace tuvo {

namespace {

constexpr int32_t kMaxColorTransformWorkers = 15;

// The right and bottom edges are exclusive. On a surface 100 wide, -10..40 becomes 0..40, while
// 120..150 becomes 120..100 and so counts as empty.
SRECT cutToSurface(const FilterSurface& s, const SRECT& r) {
    if (r.isEmpty())
        return SRECT::empty();
    SRECT c{std::max(r.xmin, 0), std::min(r.xmax, s.width), std::max(r.ymin, 0), std::min(r.ymax, s.height)};
    return c.xmin < c.xmax && c.ymin < c.ymax ? c : SRECT::empty();
}

struct ColorTransformJob {
    FilterSurface* surface;
    SRECT rect;
    const SCXFORM* transform;
};

// Rows count from the top of the job's rectangle: with ymin 40, rows 0 to 16 cover 40 to 56 of the
// surface.
void colorTransformBand(void* data, int32_t firstRow, int32_t endRow) {
    auto* job = static_cast<ColorTransformJob*>(data);
    SRECT band = job->rect;
    band.ymin = job->rect.ymin + firstRow;
    band.ymax = job->rect.ymin + endRow;
    applyColorTransformRows(job->surface, band, *job->transform);
}

}  // namespace

void applyColorTransformToSurface(FilterSurface* surface, const SRECT& rect, const SCXFORM& transform) {
    applyColorTransformToSurface(surface, rect, transform, pixelBandPool());
}

void applyColorTransformToSurface(FilterSurface* surface, const SRECT& rect, const SCXFORM& transform,
                                  BackgroundThreadPool* pool, int32_t* bandsRun) {
    // Set first, so that every early return reports 0 bands.
    if (bandsRun)
        *bandsRun = 0;
    if (!surface || !surface->pixels || transform.isIdentity())
        return;
    SRECT r = cutToSurface(*surface, rect);
    if (r.isEmpty())
        return;
    // Widened before multiplying, as the area of a large rectangle can exceed 32 bits.
    int64_t pixels = int64_t(r.xmax - r.xmin) * (r.ymax - r.ymin);
    // The job lives on this stack frame, so all bands must be done when runRowBands returns.
    ColorTransformJob job{surface, r, &transform};
    RowBandResult result =
        runRowBands(backgroundThreadsAllowed() && pixels > kColorTransformBandMinPixels ? pool : nullptr,
                    kTaskColorTransformBand, r.ymax - r.ymin, kMaxColorTransformWorkers, ClaimScope::All, 1,
                    colorTransformBand, &job);
    if (bandsRun)
        *bandsRun = result.bands;
}

void applyColorTransformRows(FilterSurface* surface, const SRECT& rect, const SCXFORM& t) {
    if (!surface || !surface->pixels)
        return;
    SRECT r = cutToSurface(*surface, rect);
    if (r.isEmpty())
        return;
    const int32_t w = r.xmax - r.xmin;
    // Rows follow each other without padding, so the width is also the stride.
    auto rowOf = [&](int32_t y) { return surface->pixels + size_t(y) * size_t(surface->width) + size_t(r.xmin); };
    bool coloursKept = t.redMultiplier == 256 && t.greenMultiplier == 256 && t.blueMultiplier == 256 &&
                       t.redOffset == 0 && t.greenOffset == 0 && t.blueOffset == 0;
    // A multiplier of 256 means one. With the colours kept, all four channels are scaled by the
    // alpha multiplier, as premultiplied colour follows its alpha.
    if (coloursKept && t.alphaOffset == 0) {
        // Two channels at a time.
        uint32_t m = uint32_t(std::clamp<int32_t>(t.alphaMultiplier, 0, 256));
        for (int32_t y = r.ymin; y < r.ymax; ++y) {
            uint32_t* row = rowOf(y);
            for (int32_t x = 0; x < w; ++x) {
                uint32_t p = row[x];
                // With m = 128, 0x80402010 gives 0x00200008 from red and blue and 0x40001000 from
                // alpha and green, together 0x40201008.
                row[x] = (((p & 0x00FF00FFu) * m >> 8) & 0x00FF00FFu) | ((((p >> 8) & 0x00FF00FFu) * m) & 0xFF00FF00u);
            }
        }
        return;
    }
    ColorTransformTables tables;
    fillColorTransformTables(t, &tables);
    // Alpha that cannot fall over an opaque picture needs no division by it.
    bool alphaKept = t.alphaMultiplier >= 256 && t.alphaOffset >= 0 && surface->alpha == PictureAlpha::Opaque;
    tables.mode = alphaKept ? ColorTransformTables::kLookup : ColorTransformTables::kPremultiplied;
    // One row of wide pixels, reused for every row of the rectangle.
    std::vector<SpanPixel> span(static_cast<size_t>(w));
    for (int32_t y = r.ymin; y < r.ymax; ++y) {
        uint32_t* row = rowOf(y);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = row[x];
            span[size_t(x)] = SpanPixel{uint16_t(p & 0xFF), uint16_t(p >> 8 & 0xFF), uint16_t(p >> 16 & 0xFF),
                                        uint16_t(p >> 24)};
        }
        applyColorTables(&tables, span.data(), w);
        for (int32_t x = 0; x < w; ++x) {
            const SpanPixel& s = span[size_t(x)];
            row[x] = uint32_t(s.alpha & 0xFF) << 24 | uint32_t(s.red & 0xFF) << 16 | uint32_t(s.green & 0xFF) << 8 |
                     uint32_t(s.blue & 0xFF);
        }
    }
}

}  // namespace tuvo
