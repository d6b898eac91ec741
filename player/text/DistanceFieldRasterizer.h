// The advanced anti-aliasing rasterizer: instead of scan-converting
// coverage it finds, at every sample point, the distance to the nearest
// point of the glyph's outline within a band, signs it (positive inside by
// the non-zero rule) and maps it linearly between the two cutoffs to a
// coverage value. Moving the outside cutoff out thickens a glyph; moving
// the inside cutoff in sharpens its edges. Subpixel layouts take three
// samples per pixel and write 32-bit pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/text/GlyphPlacement.h"

namespace tuvo {

// Signed distances in pixels, one float per sample in rows: −1000 far
// outside, −d at distance d outside the outline, +d inside. Sample (i, j)
// lies at (i · xStep, j · yStep) image pixels.
struct SampleBuffer {
    static constexpr float kFarOutside = -1000.0f;

    int32_t width = 0, height = 0;
    float xStep = 1, yStep = 1;
    float xScale = 1, yScale = 1;  // samples per pixel
    std::vector<float> values;

    // The buffer of an image of width × height pixels for a layout (null
    // for a layout the rasterizer does not know).
    static std::unique_ptr<SampleBuffer> forLayout(uint32_t layout, int32_t width, int32_t height);
    float& at(int32_t i, int32_t j) { return values[size_t(j) * size_t(width) + size_t(i)]; }
};

// A flattened outline in image pixels: moves and lines only.
struct DevicePath {
    bool stroke = false;
    float strokeWidth = 0;  // pixels
    std::vector<OutlineElement> elements;
};

void rasterizeGlyph(const NormalizedOutline* outline, const RasterParams& params, GlyphImage& image);
std::unique_ptr<DevicePath> buildDevicePath(const NormalizedOutline& outline, const RasterParams& params);
void addDistanceBand(const DevicePath& path, const RasterParams& params, SampleBuffer& buffer);
void applyWinding(const DevicePath& path, SampleBuffer& buffer);
void mapCoverage(const SampleBuffer& buffer, const RasterParams& params, uint32_t layout, GlyphImage& image);

}  // namespace tuvo
