// A colour transform applied to the pixels of a picture in memory (a
// filtered picture), rows split across the background threads (task kind
// 3) for large rectangles: an alpha-only fade multiplies the channels, any
// other transform goes through the rasterizer's lookup tables.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"
#include "player/display/FilterSurface.h"

namespace tuvo {

class BackgroundThreadPool;
struct SCXFORM;

// A rectangle covering more pixels than this may be cut into bands.
constexpr int64_t kColorTransformBandMinPixels = 4000;

// Nothing without a surface, for the identity or an empty rectangle. The
// second form names the pool (null: one thread) and reports the bands run.
void applyColorTransformToSurface(FilterSurface* surface, const SRECT& rect, const SCXFORM& transform);
void applyColorTransformToSurface(FilterSurface* surface, const SRECT& rect, const SCXFORM& transform,
                                  BackgroundThreadPool* pool, int32_t* bandsRun = nullptr);

// The rows of `rect` (cut to the surface) on the calling thread. When red,
// green and blue are unchanged and the alpha offset is 0, every channel is
// multiplied by the alpha multiplier clamped to 0..256 (>> 8); otherwise
// each pixel is looked up, through its straight colour when alpha can fall
// or the picture is transparent.
void applyColorTransformRows(FilterSurface* surface, const SRECT& rect, const SCXFORM& transform);

}  // namespace tuvo
