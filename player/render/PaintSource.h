// What one display node draws, as the paint walk hands it to a paint
// device (PaintDevice.h): the node's content under the walk's matrix and
// colour transform, in the forms the devices take. The walk makes one per
// draw; a device asks it for the form it draws. Every source has the
// software rasterizer's form; the GPU renderer's forms are optional, and a
// source without one is painted in software by the GPU device too.
#pragma once

#include <cstdint>

#include "player/codecs/yuv/VideoCodecHandle.h"
#include "player/base/ColorTransform.h"
#include "player/base/FilterRecord.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

class PaintTargetBase;
class GpuPaint;
class GpuRenderer;
class GpuShape;
class GpuShapeCache;
class RasterBitmap;
class RasterContext;
class RasterFill;
class ShapeEdgeBuilder;
struct RasterEdge;
struct Scale9Mapping;

// The software rasterizer's form: edges in raster units and the fills
// they name (linked through nextFill), unbuilt. The node keeps them until
// their next build; a device builds the fills for its context and
// releases them once the context has painted.
struct RasterShape {
    RasterEdge* edges = nullptr;
    RasterFill* fills = nullptr;
};

// A video picture as its decoder holds it: planes valid until the next
// decode. `bounds` is the picture's place in the node (twips).
struct VideoFrame {
    FramePlanes planes;
    int32_t lumaStride = 0;
    int32_t chromaStride = 0;
    int32_t alphaStride = 0;
    int32_t width = 0;
    int32_t height = 0;
    SRECT bounds = SRECT::empty();
    uint64_t serial = 0;    // the decoder's: who keeps its planes keys them by it
    uint32_t revision = 0;  // moves with every new picture
    // The decoder's colour space (0 BT.601, 1 BT.709, 2 SMPTE 240M, 3 FCC)
    // and range.
    int32_t colorSpace = 0;
    bool fullRange = false;
};

// How a picture drawn through a perspective projection lands on the
// device: `fromDevice` takes a device pixel (x, y, 1) to homogeneous
// picture pixels (u w, v w, w), u and v measured from the picture's corner;
// `corners` are the picture's corners (0, 0), (width, 0), (width, height)
// and (0, height) in raster units. w is positive over the picture.
struct PictureProjection {
    double fromDevice[3][3] = {};
    double corners[4][2] = {};
    // w at the centre of the corners, for a device of anti-alias factor
    // `aa`: who scales the map by it keeps its values near 1.
    double wAtCentre(int32_t aa) const {
        double x = 0, y = 0;
        for (const auto& c : corners)
            x += c[0] / (4.0 * aa), y += c[1] / (4.0 * aa);
        return fromDevice[2][0] * x + fromDevice[2][1] * y + fromDevice[2][2];
    }
};

class PaintSource {
public:
    virtual ~PaintSource() = default;

    // Node twips to raster units, the node's colour transform with its
    // ancestors' (those no layer took), the scale-9 mapping it is drawn
    // through (null outside one), its device bounds (raster units) and its
    // morph ratio (0 to 65535).
    SMATRIX matrix{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    SCXFORM colorTransform;
    const Scale9Mapping* scale9 = nullptr;
    SRECT bounds = SRECT::empty();
    uint16_t ratio = 0;

    // The content for `context` (its anti-alias factor); empty when it
    // draws nothing.
    virtual RasterShape rasterShape(RasterContext& context) = 0;
    // The content's filled outlines as edges of `clip` under the non-zero
    // rule, added to `edges` (the content of a clip: strokes are left out,
    // a text field clips with what it draws).
    virtual void addClipOutlines(RasterContext& context, ShapeEdgeBuilder& edges, RasterFill* clip) = 0;

    // ---- the GPU renderer's forms ----

    // Whether the content has meshes (a shape, a morph shape, drawing-API
    // content); then gpuShape gives them, kept in `shapes` or made and kept
    // there, or null when they cannot be made (nothing is drawn).
    virtual bool hasGpuShape() const { return false; }
    virtual GpuShape* gpuShape(GpuShapeCache& shapes) {
        (void)shapes;
        return nullptr;
    }
    // A video node's current picture; false when it has none to show.
    virtual bool videoFrame(VideoFrame& frame) {
        (void)frame;
        return false;
    }
    // Text drawn from textures of its own over the software form: true
    // from beginGpuText leaves that text out of the next rasterShape and
    // draws it in drawGpuText, inside clip (device pixels); scratch is the
    // size of the surface runs are rendered in.
    virtual bool beginGpuText(int32_t aaFactor, const SRECT& clip) {
        (void)aaFactor, (void)clip;
        return false;
    }
    virtual void drawGpuText(GpuRenderer* renderer, const SRECT& clip, int32_t scratchWidth, int32_t scratchHeight) {
        (void)renderer, (void)clip, (void)scratchWidth, (void)scratchHeight;
    }
    // Content that clips on the GPU with shapes of its own (a text line's
    // glyph meshes) draws them in paint; false leaves it to the tile of
    // what it draws.
    virtual bool drawGpuClip(GpuRenderer* renderer, const GpuPaint* paint) {
        (void)renderer, (void)paint;
        return false;
    }
    // A cached node's picture and the filters to run over it (null for
    // none).
    virtual PaintTargetBase* picture() { return nullptr; }
    // The projection a picture is drawn through (null: drawn flat at its
    // offset).
    virtual const PictureProjection* pictureProjection() const { return nullptr; }
    virtual const FilterList* filters() const { return nullptr; }

    // ---- the software device's copy ----

    // A bitmap node's pixels where they land one device pixel per bitmap
    // pixel at a whole-pixel place (anti-alias factor `aaFactor`): the
    // bitmap, and in x and y the device pixel of its top-left corner; null
    // for anything else.
    virtual RasterBitmap* bitmapAtWholePixels(int32_t aaFactor, int32_t& x, int32_t& y) {
        (void)aaFactor, (void)x, (void)y;
        return nullptr;
    }
};

}  // namespace tuvo
