// The node-side render data of a shape or morph shape: the edges of its
// fills and the centre lines of its strokes, in supersampled device pixels
// for the matrix they were built under. Painting and hit testing share it;
// it is rebuilt when the matrix (or the morph ratio) changes and freed when
// the node changes or goes away.
#pragma once

#include <cstdint>
#include <vector>

#include "player/base/geom/SMATRIX.h"
#include "player/display/OutlineEdgeBuilder.h"

namespace tuvo {

class DisplayNode;

struct StrokeSegment {
    SPOINT start;
    SPOINT control;
    SPOINT end;
    bool straight;
    int32_t halfWidth;  // device units, at least 1
};

struct NodeRenderData {
    SMATRIX matrix{};
    uint16_t ratio = 0;
    int32_t aaFactor = 1;  // device units per pixel the widths were worked out for
    OutlineEdgeList edges;
    std::vector<StrokeSegment> strokes;
    bool contentError = false;  // the shape records ran past their data
};

// The node's render data for the device matrix `m` (device units of
// `aaFactor` to the pixel, the measure of lines that keep their width),
// built on demand (null for nodes without an outline).
NodeRenderData* buildGeometry(DisplayNode* node, const SMATRIX& m, int32_t aaFactor);

}  // namespace tuvo
