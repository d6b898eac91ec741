// What one display node draws, as the paint walk hands it to a paint
// device (PaintDevice.h): the node's content under the walk's matrix and
// colour transform, in the forms the devices take. The walk makes one per
// draw; a device asks it for the form it draws.
#pragma once

namespace tuvo {

class RasterContext;
class RasterFill;
class ShapeEdgeBuilder;
struct RasterEdge;

// The software rasterizer's form: edges in raster units and the fills
// they name (linked through nextFill), unbuilt. The node keeps them until
// their next build; a device builds the fills for its context and
// releases them once the context has painted.
struct RasterShape {
    RasterEdge* edges = nullptr;
    RasterFill* fills = nullptr;
};

class PaintSource {
public:
    virtual ~PaintSource() = default;
    // The content for `context` (its anti-alias factor); empty when it
    // draws nothing.
    virtual RasterShape rasterShape(RasterContext& context) = 0;
    // The content's filled outlines as edges of `clip` under the non-zero
    // rule, added to `edges` (the content of a clip: strokes are left out,
    // a text field clips with what it draws).
    virtual void addClipOutlines(RasterContext& context, ShapeEdgeBuilder& edges, RasterFill* clip) = 0;
};

}  // namespace tuvo
