// The software paint of a display list: the tree walked in depth order with
// the render state carried down (the matrix to raster units, the
// concatenated colour transform and the stack of blend layers), each
// shape's edges and fills handed to the raster context, clip layers
// bracketing the siblings they clip and masks clipping what they mask.
//
// A pass owns the clip geometry it makes and releases what it built of the
// nodes' fills when it ends, so it must live until the context has painted
// (or been reset) and end before the nodes or the context go away. The walk nests at most kMaxDepth
// levels; what lies deeper is not painted. The states of the levels live
// in the pass, so a level costs the walk a small frame of the machine
// stack.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"
#include "player/display/Scale9Mapping.h"
#include "player/render/raster/RasterLayerStack.h"

namespace tuvo {

class BitmapQuad;
class DisplayList;
class DisplayNode;
class PaintTarget;
class RasterContext;
class RasterFill;
class ShapeEdgeBuilder;

// What the walk carries down to a node: node space to raster units, the
// colour transform of the node and its ancestors (those not taken by a
// layer), and the blend layers it draws in.
struct PaintState {
    SMATRIX matrix{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    SCXFORM colorTransform;
    RasterLayerStack layers{};
    // The scale-9 mapping the node is drawn through (its own grid's, or
    // for a shape its parent's), or null; not copied.
    const Scale9Mapping* scale9 = nullptr;
    Scale9Mapping ownScale9{};

    PaintState() = default;
    ~PaintState() { freeLayerEntries(&layers); }
    PaintState(const PaintState&) = delete;
    PaintState& operator=(const PaintState&) = delete;
    // Copies matrix, colour transform and the layers (their colour
    // transforms deep-copied).
    void copyFrom(const PaintState& source);
};

class PaintPass {
public:
    static constexpr int32_t kMaxDepth = 2048;

    PaintPass(DisplayList* list, RasterContext* context);
    ~PaintPass();
    PaintPass(const PaintPass&) = delete;
    PaintPass& operator=(const PaintPass&) = delete;

    // Adds the list's tree (its bounds brought up to date by the
    // calculation pass) to the context; the caller paints the context.
    void paintTree();
    // Adds one node's subtree outside any display list's frame (a draw
    // into pixels): the node under `matrix` (its own node space to raster
    // units) and `colorTransform` instead of its own transform, blended
    // with `blendMode`. Every node is painted (there is no dirty area and
    // the stage's bounds do not apply). The list may be null.
    void paintSubtree(DisplayNode* top, const SMATRIX& matrix, const SCXFORM& colorTransform, uint8_t blendMode);

private:
    PaintState& stateAt(int32_t level);
    void paintChildren(DisplayNode* parent, int32_t level, uintptr_t clip);
    void paintChild(DisplayNode* child, int32_t parentLevel, uintptr_t clip);
    void paintNode(DisplayNode* node, int32_t level, uintptr_t clip);
    bool paintFromCache(DisplayNode* node, uint8_t request, const SMATRIX& nodeMatrix, PaintState& state,
                        uintptr_t clip);
    DisplayNode* paintClipBracket(DisplayNode* layer, int32_t parentLevel, uintptr_t clip);
    // A clip fill over the filled outlines of a subtree, added to the
    // context under the enclosing chain; null when the outlines are empty.
    RasterFill* subtreeClip(DisplayNode* top, const SMATRIX& topMatrix, uintptr_t enclosing);
    // A clip fill over a rectangle of a node's space (a scroll rectangle's
    // view), added the same way.
    RasterFill* rectangleClip(const SRECT& area, const SMATRIX& matrix, uintptr_t enclosing);
    RasterFill* addClip(std::unique_ptr<ShapeEdgeBuilder> builder, std::unique_ptr<RasterFill> fill,
                        uintptr_t enclosing);
    bool touchesDirtyArea(const DisplayNode* node) const;
    bool contentFailed() const;
    // What a layer holds: one node's own drawing or a group of children.
    enum class LayerContent : uint8_t { Single, Group };
    void pushLayer(PaintState& state, uint8_t mode, LayerContent content);
    bool maskToDevice(const DisplayNode* mask, SMATRIX& out) const;

    DisplayList* list_;
    RasterContext* context_;
    bool wholeTree_ = false;  // painting a subtree: no dirty test
    const DisplayNode* top_ = nullptr;
    SMATRIX topMatrix_{};
    std::deque<PaintState> states_;  // by nesting level; never moved
    std::vector<std::unique_ptr<ShapeEdgeBuilder>> clipEdges_;
    std::vector<std::unique_ptr<RasterFill>> clipFills_;
    // The node fills built for the context, released when the pass ends.
    std::vector<RasterFill*> built_;
    // Pictures painted for this pass alone, and the quads that draw
    // pictures (destroyed first: they read the pictures).
    std::vector<std::unique_ptr<PaintTarget>> pictures_;
    std::vector<std::unique_ptr<BitmapQuad>> quads_;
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
