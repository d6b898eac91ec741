#pragma once

#include <string>

#include "player/base/FloorHook.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;
class GpuPaint;
class GpuRenderer;
class RasterContext;
struct NodePaintData;
struct SCXFORM;
struct SMATRIX;

// Content of a node that lays itself out instead of coming from a
// definition (a text field): the display list asks it for the node's local
// bounds in twips and, when it paints, for what the software rasterizer
// draws of it. The node owns its content and deletes it when it dies.
class NodeContent {
public:
    virtual ~NodeContent() = default;
    virtual SRECT localBounds() = 0;
    // Device pixels the content paints past the right and bottom edges of
    // its bounds (a text field's border lines lie on its last twips); the
    // node's device bounds, which its redraws and tiles cover, take them.
    virtual int32_t pixelsPastFarEdges() { return 0; }
    // Edges and fills of the content under `matrix` (node twips to raster
    // units) and the colour transform, kept by the content until the next
    // call; null when nothing is to be drawn. The paint walk builds and
    // releases the fills as it does a shape's.
    virtual NodePaintData* paintData(const SMATRIX& matrix, const SCXFORM& colorTransform, RasterContext* context) = 0;
    // What the content clips with when it is a mask, built as paintData
    // builds its edges (the fills do not count); what it draws unless it
    // says otherwise.
    virtual NodePaintData* clipData(const SMATRIX& matrix, RasterContext* context);
    // Text drawn by the GPU renderer from textures of its own (device-font
    // runs from run textures, glyph images from glyph atlases) or from
    // meshes (embedded glyphs from their outlines): a content
    // that answers true to beginGpuText for the node's matrix (twips to
    // raster units at the anti-alias factor), colour transform and the
    // draw's clip (device pixels) leaves that text out of its next
    // paintData and draws it in drawGpuText, over what paintData drew,
    // inside clip; scratch is the size of the surface runs are rendered in.
    virtual bool beginGpuText(const SMATRIX& matrix, const SCXFORM& colorTransform, int32_t aaFactor,
                              const SRECT& clip) {
        (void)matrix, (void)colorTransform, (void)aaFactor, (void)clip;
        return false;
    }
    virtual void drawGpuText(GpuRenderer* renderer, const SRECT& clip, int32_t scratchWidth, int32_t scratchHeight) {
        (void)renderer, (void)clip, (void)scratchWidth, (void)scratchHeight;
    }
    // A content that clips on the GPU with meshes of its own draws them
    // under matrix (twips to world units) in paint; false leaves the clip
    // to what paintData draws.
    virtual bool drawGpuClip(GpuRenderer* renderer, const SMATRIX& matrix, const GpuPaint* paint) {
        (void)renderer, (void)matrix, (void)paint;
        return false;
    }
    // Whether the content takes part in the text snapshots of its parent
    // (edit text that was static text), and then its whole text with "\r"
    // between lines.
    virtual bool snapshotText(std::u16string& out) {
        (void)out;
        return false;
    }
};

// The content of a node placed from a DefineEditText definition (set by
// player/text, TextFieldContent.h; unset, the node is placed without
// content).
inline FloorHook<NodeContent*(DisplayNode*)> createEditTextContent;
// Puts a placed legacy text field with a variable in the player's table of
// fields bound to variables (set by the legacy text objects,
// player/text/field).
inline FloorHook<void(CorePlayer*, DisplayNode*)> bindTextVariable;

}  // namespace tuvo
