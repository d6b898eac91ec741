// What the software rasterizer draws of one shape or morph-shape node: its
// edges (fills and strokes) in raster units and one RasterFill per style,
// built from the shape's records under one matrix, colour transform and
// morph ratio, and kept on the node until one of them changes or the node
// is changed, masked or removed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/display/ColorTransform.h"
#include "player/render/geom/SMATRIX.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {

class DisplayNode;
class RasterContext;

struct NodePaintData {
    SMATRIX matrix{};
    SCXFORM colorTransform;
    uint16_t ratio = 0;
    int32_t aaFactor = 0;
    StrokeDisplay strokeDisplay;
    ShapeEdgeBuilder edges;
    std::vector<std::unique_ptr<RasterFill>> fills;  // in drawing order
    RasterFill* firstFill = nullptr;                  // the same fills linked through nextFill
};

// The node's paint data under this matrix and colour transform, made when
// missing or stale; null for nodes without shape records. A shape whose
// records run past their data marks the player's content as failed. The
// fills are built for a context by whoever adds them to it and released
// after its paint: built fills refer to the context's player link.
NodePaintData* buildPaintData(DisplayNode* node, const SMATRIX& matrix, const SCXFORM& colorTransform,
                              RasterContext* context);

// Adds the filled outlines of a shape node under `matrix` to `builder` as
// edges of `fill` under the non-zero rule, each oriented with its filled
// side on the same hand, and leaves out edges with fills on both sides:
// overlapping outlines of any number of nodes unite. Strokes are left out.
void addFilledOutlines(DisplayNode* node, const SMATRIX& matrix, int32_t aaFactor, ShapeEdgeBuilder& builder,
                       RasterFill* fill);

}  // namespace tuvo
