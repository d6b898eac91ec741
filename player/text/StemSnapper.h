// Pixel fitting of glyph outlines that are already in image pixels (before
// their curves are flattened): horizontal and vertical stems of filled
// outlines start on pixel centres and thin stems keep a visible width;
// axis-aligned lines of stroke outlines move onto whole pixels and the
// stroke width is rounded. Points between the snapped features follow by
// interpolation.
#pragma once

#include <cstdint>
#include <vector>

#include "player/text/GlyphPlacement.h"

namespace tuvo {

// A bounding box in image pixels.
struct PixelBox {
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// Snaps the stems of a filled outline in place. pixelSize is the size of
// one normalized outline unit in pixels. False (the path unchanged) when
// a line or curve comes before the first move, or the path holds only one
// point.
bool snapStems(std::vector<OutlineElement>& path, float pixelSize);

// Snaps the axis-aligned lines of a stroke outline in place and rounds its
// stroke width (pixels, at least 1). box is the outline's bounding box in
// the same pixels.
bool snapStrokeLines(std::vector<OutlineElement>& path, float& strokeWidth, const PixelBox& box);

}  // namespace tuvo
