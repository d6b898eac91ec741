// The backend of a paint of the display list. The paint walk
// (player/display/PaintWalk.h) owns the tree: traversal, matrices, colour
// transforms, visibility, masks and clip layers, bitmap caches and the
// blend-layer decisions; it hands every draw to a device, which owns the
// pixels: the software rasterizer's RasterPaintDevice, the GPU renderer's
// GpuPaintDevice. Calls nest as the tree does: pushLayer with popLayer,
// a clip that was pushed with popClip.
//
// Units: bounds in raster units (device pixels times the anti-alias
// factor); matrices from a node's twips to raster units.
#pragma once

#include <cstdint>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

class PaintSource;
class RasterShader;

// What a layer holds: one node's own drawing, or a group of children.
enum class LayerContent : uint8_t { Single, Group };

// A node's blend layer: its mode, what it holds, and whether anything of
// the node's subtree meets the paint's area (a blended subtree that does
// not needs no layer of its own).
struct LayerRequest {
    uint8_t mode = 0;  // BlendMode
    LayerContent content = LayerContent::Single;
    bool reachesArea = true;
    // The program of a shader blend (null: the layer only isolates).
    RasterShader* shader = nullptr;
};

// A frame of the stage on a display that draws it with a device of its own
// (DisplaySurface::beginStagePaint): its anti-alias factor, the colour the
// frame's rectangles are cleared to (ARGB; 0 for a transparent stage) and
// the stage's matrix (twips to raster units), whose scale the filters'
// sizes follow. A frame a Stage3D context presented (null: none) is drawn
// under the display list, and over it the StageVideo pictures (count of
// them, the last one on top).
struct Stage3DFrame;
struct StageVideoPicture;
struct StageFrame {
    int32_t aaFactor = 1;
    // How the software rasterizer samples under the stage's quality
    // (RasterContext::qualityFlags, linearAveraging).
    int32_t qualityFlags = 0;
    uint8_t linearAveraging = 0;
    uint32_t clearArgb = 0;
    SMATRIX stageMatrix{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    const Stage3DFrame* stage3D = nullptr;
    const StageVideoPicture* videoPictures = nullptr;
    int32_t videoPictureCount = 0;
};

class PaintDevice {
public:
    virtual ~PaintDevice() = default;

    // Raster units per device pixel.
    virtual int32_t aaFactor() const = 0;
    // The rasterizer's quality flags of the paint (RasterContext's
    // kQualitySmoothBitmaps, kQualityHigh): a cached picture drawn into
    // the paint is sampled with them.
    virtual int32_t qualityFlags() const = 0;
    // Whether an area meets what this paint draws.
    virtual bool touches(const SRECT& bounds) const = 0;
    // Whether the device runs a cached node's filters over its picture
    // itself (then the picture is painted without them).
    virtual bool runsFilters() const = 0;

    // What is drawn until the matching popLayer is composed as the device
    // composes the mode (a device opens a layer where its compositing needs
    // one). A device that applies a group's colour transform to the
    // composed layer takes it: `transform` is left the identity, and the
    // walk hands the group's draws the rest.
    virtual void pushLayer(const LayerRequest& layer, SCXFORM& transform) = 0;
    virtual void popLayer() = 0;

    // A clip to `area` of a node's space under `matrix`; false when it
    // cannot be made (nothing it clips is drawn).
    virtual bool pushRectClip(const SRECT& area, const SMATRIX& matrix) = 0;
    // A clip made of what the walk draws until endClip (the outlines of a
    // mask's or a clip layer's subtree, every node of it, visible or not).
    // beginClip false: the walk draws none of it and there is no clip.
    // endClip false: the outlines are empty and there is no clip.
    virtual bool beginClip(const SRECT& bounds) = 0;
    virtual bool endClip() = 0;
    // Ends the innermost clip (one that beginClip and endClip or
    // pushRectClip made).
    virtual void popClip() = 0;

    // A node's vector content (shapes, morph shapes, drawing-API content),
    // its bitmaps (placed bitmaps, video pictures) and its text.
    virtual void drawShape(PaintSource& source) = 0;
    virtual void drawBitmap(PaintSource& source) = 0;
    virtual void drawGlyphs(PaintSource& source) = 0;
    // A cached node's picture (its subtree painted once); false when the
    // device could not draw it (the walk then draws the node as any other).
    virtual bool drawPicture(PaintSource& source) = 0;
};

}  // namespace tuvo
