// The software rasterizer as a paint device: every draw is added to one
// RasterContext (a display list of edges and fills it paints afterwards)
// under the device's clip chain and layer stack.
//
// Clips are clip fills over outlines, chained below the enclosing clip.
// Blend layers are the rasterizer's layer stacks: inside a layer every node
// opens one of its own (normal ones compose like plain drawing), so that
// the fills of one subtree share the layer's number; a 25th layer is never
// opened and deeper nodes draw in the 24th with their own mode ignored. A
// blended group takes its colour transform as a whole.
//
// The device owns the clip geometry it makes and releases the fills it
// built when it goes, so it must live until the context has painted (or
// been reset), and go before the nodes and the context do.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "player/render/PaintDevice.h"
#include "player/render/raster/RasterLayerStack.h"

namespace tuvo {

class PaintTargetBase;
class RasterContext;
class RasterFill;
class ShapeEdgeBuilder;
struct RasterShape;

class RasterPaintDevice final : public PaintDevice {
public:
    explicit RasterPaintDevice(RasterContext* context);
    ~RasterPaintDevice() override;
    RasterPaintDevice(const RasterPaintDevice&) = delete;
    RasterPaintDevice& operator=(const RasterPaintDevice&) = delete;

    int32_t aaFactor() const override;
    int32_t qualityFlags() const override;
    bool touches(const SRECT& bounds) const override;
    bool runsFilters() const override { return false; }
    void pushLayer(const LayerRequest& layer, SCXFORM& transform) override;
    void popLayer() override;
    bool pushRectClip(const SRECT& area, const SMATRIX& matrix) override;
    bool beginClip(const SRECT& bounds) override;
    bool endClip() override;
    void popClip() override;
    void drawShape(PaintSource& source) override { add(source); }
    // A bitmap drawn one device pixel per bitmap pixel at a whole-pixel
    // place, with nothing that changes its colours, clips or blends it, is
    // copied straight onto the target like a picture; any other is a fill.
    void drawBitmap(PaintSource& source) override {
        if (!drawBitmapDirect(source))
            add(source);
    }
    void drawGlyphs(PaintSource& source) override { add(source); }
    // A picture at whole device pixels with nothing that changes its colours
    // or clips it is copied straight onto the target (canBlit); any other
    // goes through the rasterizer as a bitmap fill.
    bool drawPicture(PaintSource& source) override;

private:
    // One nesting level of layers: the stack its draws are added with, and
    // whether a draw (or a skip) has given its innermost layer its number.
    struct Level {
        RasterLayerStack layers{};
        bool numbered = false;
        // Pushes made at this level that opened none: a normal blend with
        // no layer open draws as its parent does (no stack, nothing to
        // number), so it keeps the parent's level; its pop only counts down.
        uint32_t unopened = 0;
    };

    void add(PaintSource& source);
    // Whether the picture can be copied onto the target: the paint allows
    // it, the picture is flat (not projected) with an identity colour
    // transform, no clip or blend layer is open, and the target has 32-bit
    // pixels of its own. A picture is always placed at whole device pixels
    // in 2D, at the paint's scale.
    bool canBlit(PaintSource& source) const;
    // Copies it (copyOnto).
    bool blitToTarget(const PaintTargetBase& picture);
    // The bitmap's copy; false when it must be drawn as a fill: 32-bit
    // premultiplied pixels only (palette and 5-5-5 bitmaps are fetched by
    // the fill), under the conditions of takesCopies.
    bool drawBitmapDirect(PaintSource& source);
    // Whether anything may be copied onto the target now: the paint allows
    // it, no clip is being drawn or is open, no layer is open, and the
    // target has 32-bit pixels of its own.
    bool takesCopies() const;
    // Copies width x height premultiplied words (rows `stride` words apart)
    // with their top-left corner at device pixel (x, y): what was drawn
    // under them is painted first (or dropped when opaque pixels cover the
    // whole paint), then they go onto the target, replacing its pixels when
    // opaque, laid over them otherwise; later draws are laid over them.
    // True when copied or outside the clip.
    bool copyOnto(const uint32_t* pixels, int32_t stride, int32_t x, int32_t y, int32_t width, int32_t height,
                  bool opaque);
    void drawAsBitmapFill(PaintSource& source) { add(source); }
    Level& level() { return levels_[depth_]; }
    RasterLayerStack* currentLayers();
    // Adds a clip fill over the builder's edges below the current clip;
    // false when the edges are empty.
    bool pushClipFill(std::unique_ptr<ShapeEdgeBuilder> builder, std::unique_ptr<RasterFill> fill);

    RasterContext* context_;
    std::deque<Level> levels_;  // by depth; never moved, reused
    size_t depth_ = 0;
    std::vector<uintptr_t> clips_;  // the clip chains, innermost last
    // The clip being drawn between beginClip and endClip.
    std::unique_ptr<ShapeEdgeBuilder> clipEdges_;
    std::unique_ptr<RasterFill> clipFill_;
    std::vector<std::unique_ptr<ShapeEdgeBuilder>> clipGeometry_;
    std::vector<std::unique_ptr<RasterFill>> clipFills_;
    // The fills built for the context, released when the device goes.
    std::vector<RasterFill*> built_;
};

}  // namespace tuvo
