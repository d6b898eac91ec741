// The paint of a display list: the tree walked in depth order with the
// render state carried down (the matrix to raster units, the concatenated
// colour transform, the scale-9 mapping), every draw handed to a paint
// device (player/render/PaintDevice.h: the software rasterizer's, the GPU
// renderer's). The walk decides what is drawn and how it nests: visibility,
// masks and clip layers (clips made of their subtree's outlines), scroll
// rectangles, bitmap caches (a cached node is drawn as its picture) and
// blend layers; the device draws.
//
// A pass owns the pictures it paints for itself and what the software
// form of a picture is drawn with, so it must outlive the device's paint
// (declare it before the device). The walk nests at most kMaxDepth levels;
// what lies deeper is not painted. The states of the levels live in the
// pass, so a level costs the walk a small frame of the machine stack.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"
#include "player/base/geom/Scale9Mapping.h"
#include "player/display/PixelDraw.h"

namespace tuvo {

class BitmapQuad;
class CorePlayer;
class DisplayList;
class TelemetryReporter;
class TelemetrySink;
class DisplayNode;
class PaintDevice;
class PaintSource;
class PaintTarget;
struct View3D;

// What the walk carries down to a node: node space to raster units and
// the colour transform of the node and its ancestors (those not taken by
// a layer).
struct PaintState {
    SMATRIX matrix{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    SCXFORM colorTransform;
    // The scale-9 mapping the node is drawn through (its own grid's, or
    // for a shape its parent's), or null; not copied.
    const Scale9Mapping* scale9 = nullptr;
    Scale9Mapping ownScale9{};

    // The state of `node` under `parent`: its matrix after the parent's,
    // its colour transform applied first. The scale-9 mapping is left.
    void applyNode(const PaintState& parent, const DisplayNode* node);
};

class PaintPass {
public:
    static constexpr int32_t kMaxDepth = 2048;

    explicit PaintPass(DisplayList* list);
    ~PaintPass();
    PaintPass(const PaintPass&) = delete;
    PaintPass& operator=(const PaintPass&) = delete;

    // Draws the list's tree (its bounds brought up to date by the
    // calculation pass) through the device.
    void paintTree(PaintDevice& device);
    // Draws one node's subtree outside any display list's frame (a draw
    // into pixels): the node under `matrix` (its own node space to raster
    // units) and `colorTransform` instead of its own transform, blended
    // with `blendMode`. Every node is painted (there is no dirty area and
    // the stage's bounds do not apply). The list may be null.
    // With `view`, its 3D descendants are drawn through their projections
    // onto the pixels (View3D); without, flat.
    // With `pictureTop` (a bitmap cache's picture), the top is drawn
    // through its scale-9 mapping and clipped by its scroll rectangle's view
    // as the stage's pass draws it.
    void paintSubtree(PaintDevice& device, DisplayNode* top, const SMATRIX& matrix, const SCXFORM& colorTransform,
                      uint8_t blendMode, Nested3D nested = Nested3D::Flat, const View3D* view = nullptr,
                      const PictureTop* pictureTop = nullptr);

    bool contentFailed() const;

private:
    // The state of a nesting level, made when first reached.
    PaintState& stateAt(int32_t level) {
        return static_cast<size_t>(level) < stateIndex_.size() ? *stateIndex_[static_cast<size_t>(level)]
                                                               : addStatesTo(level);
    }
    PaintState& addStatesTo(int32_t level);
    void paintChildren(DisplayNode* parent, int32_t level);
    void paintChild(DisplayNode* child, int32_t parentLevel);
    void paintNode(DisplayNode* node, int32_t level);
    // Hands the node's content to the device as the draw of its kind.
    void drawContent(DisplayNode* node, PaintSource& source);
    // Clip layers, masks and scroll rectangles push clips; each is popped
    // when what it clips is drawn.
    DisplayNode* paintClipBracket(DisplayNode* layer, int32_t parentLevel);
    bool pushSubtreeClip(DisplayNode* top, const SMATRIX& topMatrix);
    // Clips what the node shows to its scroll rectangle's view under
    // `nodeMatrix` (its space to raster units), turned or not; `clipped`
    // tells whether a clip was pushed (none without a scroll rectangle).
    // False when the view is empty: nothing of the node shows.
    bool addScrollClip(const DisplayNode* node, const SMATRIX& nodeMatrix, bool& clipped);
    bool paintFromCache(DisplayNode* node, uint8_t request, const SMATRIX& nodeMatrix, PaintState& state);
    // Repaints what is stale of the node's picture and hands it to the
    // device; false when the node has no picture to draw (it is then drawn
    // without its cache).
    bool drawCachedSurface(DisplayNode* node, uint8_t request, const SMATRIX& nodeMatrix, PaintState& state);
    // Paints the node and its subtree directly, under its blend layer.
    void drawWithoutCache(DisplayNode* node, int32_t level, PaintState& state);
    // Draws the 3D descendants of a node drawn in 3D (its content space to
    // raster units `matrix`, its colour transform `colorTransform`), each
    // through its own projection, in paint order.
    void paintNested3D(DisplayNode* node, const SMATRIX& matrix, const SCXFORM& colorTransform, int32_t depth);
    bool touchesArea(const DisplayNode* node) const;
    // The node or any descendant meets the paint's area.
    bool subtreeTouchesArea(const DisplayNode* node) const;
    bool maskToDevice(const DisplayNode* mask, SMATRIX& out) const;
    // Painting a subtree: whether the node under `nodeMatrix` (its own and
    // its parent's) can draw anything into the device's area.
    bool subtreeDrawsIntoArea(const DisplayNode* node, const SMATRIX& nodeMatrix);

    // Reports the node's redraw, begun at start, to the profiler.
    void reportUpdate(const char* label, DisplayNode* node, const SRECT& bounds, uint64_t start);
    uint64_t captureStart() const;

    DisplayList* list_;
    // The reporter told of every redraw while the profiler captures display
    // objects (null otherwise), and the session whose clock times them.
    TelemetryReporter* capture_ = nullptr;
    TelemetrySink* captureClock_ = nullptr;
    PaintDevice* device_ = nullptr;
    bool wholeTree_ = false;  // painting a subtree: no dirty test
    bool stagePicture_ = false;  // the subtree is a bitmap cache's picture of the stage
    bool leaveNested3D_ = false;  // painting a 3D node's picture: its 3D descendants are left out
    // Painting a subtree into pixels whose 3D nodes are projected; null:
    // the stage's pass, or a subtree painted flat.
    const View3D* view3D_ = nullptr;
    // Whether 3D nodes are drawn through their projections.
    bool projects3D() const { return !wholeTree_ || view3D_; }
    const DisplayNode* top_ = nullptr;
    SMATRIX topMatrix_{};
    std::deque<PaintState> states_;  // by nesting level; never moved
    std::vector<PaintState*> stateIndex_;  // states_ by level, read at every node
    // The pending nodes of subtreeDrawsIntoArea, kept between calls.
    struct CullItem {
        const DisplayNode* node;
        SMATRIX matrix;
    };
    static constexpr int32_t kCullBudget = 64;
    std::vector<CullItem> cullStack_;
    // Pictures painted for this pass alone, and the quads that draw
    // pictures in software (destroyed first: they read the pictures).
    std::vector<PaintTarget*> pictures_;
    std::vector<std::unique_ptr<BitmapQuad>> quads_;
    // The list's caches this pass draws, held and marked painting until it
    // ends: the pixel cache may not take their pictures before the device
    // has read them.
    std::vector<PaintTarget*> drawing_;
};

// The player's telemetry reporter while it captures display objects (the
// session is active and the profiler started "displayobjects"), else null.
TelemetryReporter* displayObjectCapture(CorePlayer* player);

// Bitmap code painting into a cache surface at (x, y) (supersampled pixels
// of the context the surface is drawn in) tells the capture for the scope,
// so that what is drawn inside is reported in stage pixels.
class CaptureOffsetScope {
public:
    CaptureOffsetScope(const DisplayNode* node, int64_t x, int64_t y);
    ~CaptureOffsetScope();
    CaptureOffsetScope(const CaptureOffsetScope&) = delete;
    CaptureOffsetScope& operator=(const CaptureOffsetScope&) = delete;

private:
    TelemetryReporter* capture_;
};

// The mask that clips a node: its mask, unless the node is a mask itself,
// or the mask is the node or one of its ancestors, or the mask lies inside
// another mask.
DisplayNode* activeMask(const DisplayNode* node);

// Whether a text node may draw its glyphs as glyph images (advanced
// anti-aliasing): neither it nor any ancestor is a clip layer (whose
// outlines clip what follows it instead of showing) or drawn under an
// active mask. A node on the shared extras record carries neither.
bool allowsGlyphImages(const DisplayNode* node);

}  // namespace tuvo
