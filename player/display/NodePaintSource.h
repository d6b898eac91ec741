// A display node's content as the paint walk hands it to a paint device:
// the software form is the node's paint data (NodePaintData.h), the GPU
// forms its meshes (a shape or morph-shape definition's, its drawing's),
// its video picture and the text it draws itself.
#pragma once

#include "player/render/PaintSource.h"

namespace tuvo {

class DisplayNode;
class PaintPass;

class NodePaintSource final : public PaintSource {
public:
    // The state fields are the caller's to set.
    NodePaintSource(const PaintPass& pass, DisplayNode* node) : pass_(pass), node_(node) {}

    RasterShape rasterShape(RasterContext& context) override;
    void addClipOutlines(RasterContext& context, ShapeEdgeBuilder& edges, RasterFill* clip) override;
    bool hasGpuShape() const override;
    GpuShape* gpuShape(GpuShapeCache& shapes) override;
    bool videoFrame(VideoFrame& frame) override;
    bool beginGpuText(int32_t aaFactor, const SRECT& clip) override;
    void drawGpuText(GpuRenderer* renderer, const SRECT& clip, int32_t scratchWidth, int32_t scratchHeight) override;
    bool drawGpuClip(GpuRenderer* renderer, const GpuPaint* paint) override;
    RasterBitmap* bitmapAtWholePixels(int32_t aaFactor, int32_t& x, int32_t& y) override;

private:
    const PaintPass& pass_;
    DisplayNode* node_;
};

}  // namespace tuvo
