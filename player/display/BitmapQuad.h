// One bitmap drawn as a rectangle of the rasterizer: a bitmap fill over the
// bitmap's four corners. Used for bitmaps drawn into pixels and for the
// pictures of bitmap caches. The quad owns its fill and edges; it must live
// until the context it was added to has painted (or been reset), then
// release what it built.
#pragma once

#include <cstdint>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/render/PaintSource.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {

class RasterBitmap;
class RasterContext;

// The line edges of a quad's four sides (raster units, in order around it)
// into the builder, whose fill they take; horizontal sides make none.
// Answers how many it made.
int32_t buildQuadEdges(const SPOINT corners[4], ShapeEdgeBuilder& edges);

class BitmapQuad {
public:
    BitmapQuad() = default;
    ~BitmapQuad() { release(); }
    BitmapQuad(const BitmapQuad&) = delete;
    BitmapQuad& operator=(const BitmapQuad&) = delete;

    // Builds the quad of `bitmap` under `raster` (a bitmap pixel is 20
    // units of its space; the matrix takes them to raster units) with the
    // colour transform, for `context`. False when the matrix cannot be
    // inverted or the quad is empty.
    bool build(RasterBitmap* bitmap, const SMATRIX& raster, const SCXFORM& colorTransform,
               RasterFill::Smoothing smoothing, RasterContext* context);
    // The same for a context of anti-alias factor `aaFactor`, the fill left
    // unbuilt: whoever adds it builds and releases it.
    bool setUp(RasterBitmap* bitmap, const SMATRIX& raster, const SCXFORM& colorTransform,
               RasterFill::Smoothing smoothing, int32_t aaFactor);
    // The same for a bitmap drawn through a projection (its corners and
    // the map from device pixels back to the bitmap's), sampled smoothly,
    // for a context of anti-alias factor `aaFactor`.
    bool setUpProjected(RasterBitmap* bitmap, const PictureProjection& projection, const SCXFORM& colorTransform,
                        int32_t aaFactor);
    RasterFill* fill() { return &fill_; }
    RasterEdge* edges() { return edges_.edges(); }
    // Releases the fill's built data (once, when build built it).
    void release();

private:
    RasterFill fill_;
    ShapeEdgeBuilder edges_;
    SCXFORM colorTransform_;
    bool built_ = false;
};

}  // namespace tuvo
