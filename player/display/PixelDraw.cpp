#include "player/display/PixelDraw.h"

#include <algorithm>
#include <memory>

#include "player/base/geom/BlendMode.h"
#include "player/display/BitmapQuad.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/display/NodePaintData.h"
#include "player/display/PaintWalk.h"
#include "player/display/Perspective3D.h"
#include "player/render/gl/PixelSurface.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPaintDevice.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/RasterPlayerLink.h"

namespace tuvo {

namespace {

// Pixel memory someone else owns, as a surface the rasterizer paints. A
// negative row step is rows stored bottom-up: the memory starts at the
// bottom row.
class BorrowedPixelSurface final : public PixelSurface {
public:
    explicit BorrowedPixelSurface(const PixelDrawTarget& target)
        : PixelSurface(nullptr, target.width, target.height, kPixels32Alpha, kSurfaceExternalPixels),
          bottomUp_(target.rowBytes < 0) {
        if (bottomUp_)
            setPixelMemory(target.pixels + ptrdiff_t(target.height - 1) * target.rowBytes, -target.rowBytes);
        else
            setPixelMemory(target.pixels, target.rowBytes);
    }
    bool isBottomUp() const override { return bottomUp_; }

private:
    bool bottomUp_;
};

// One paint over the target's pixels: the content adds its shapes to the
// context, which composites them over what the pixels hold.
// How a paint samples: the context's quality flags and linear averaging.
struct PaintSampling {
    int32_t qualityFlags = 0;
    uint8_t linearAveraging = 0;
};

PaintSampling samplingOf(PixelDrawQuality quality) {
    PaintSampling s;
    if (quality == PixelDrawQuality::Best)
        s.qualityFlags = kQualitySmoothBitmaps | kQualityHigh;
    s.linearAveraging = quality == PixelDrawQuality::Linear ? 1 : 0;
    return s;
}

template <typename AddContent>
bool paintOver(const PixelDrawTarget& target, const SRECT& clip, int32_t factor, const SMATRIX& raster,
               PaintSampling sampling, AddContent add) {
    if (!target.pixels || target.width <= 0 || target.height <= 0)
        return false;
    SRECT whole{0, target.width, 0, target.height};
    SRECT area = clip.isEmpty() ? whole : SRECT::intersect(clip, whole);
    if (area.isEmpty() || area.xmin >= area.xmax || area.ymin >= area.ymax)
        return false;
    BorrowedPixelSurface surface(target);
    if (!surface.lock(&area, 0))
        return false;
    RasterPlayerLink link;
    RasterGlobals globals;
    RasterContext context(&globals, &link);
    context.attachTarget(&surface, &area, factor);
    context.reset();
    context.setDirtyRects(&area, 1);
    context.composeOverTarget = 1;
    context.qualityFlags = sampling.qualityFlags;
    context.linearAveraging = sampling.linearAveraging;
    // The content paints the context itself, while what it added lives.
    add(context, raster);
    context.reset();
    surface.unlock(0);
    return true;
}

// The state's matrix (target twips) to raster units.
template <typename AddContent>
bool paintOver(const PixelDrawTarget& target, const PixelDrawState& state, AddContent add) {
    int32_t factor = std::max(state.aaFactor, 1);
    SMATRIX scale{};
    scale.setFloats(float(factor) / 20.0f, 0, 0, float(factor) / 20.0f);
    scale.mode = kMatrixFloat;
    return paintOver(target, state.clip, factor, concatenated(state.matrix, scale), samplingOf(state.quality), add);
}

}  // namespace

bool drawDisplayObject(DisplayNode* node, const PixelDrawTarget& target, const PixelDrawState& state) {
    if (!node)
        return false;
    // Its 3D descendants are projected onto the pixels: through the
    // projection that looks at the node, or one that looks at the centre
    // of the drawn area.
    View3D view;
    view.top = node;
    if (!findPerspectiveProjection(node, view.projection)) {
        SRECT area = state.clip.isEmpty() ? SRECT{0, target.width, 0, target.height} : state.clip;
        view.projection = projectionForArea(double(int64_t(area.xmax) - area.xmin),
                                            double(int64_t(area.ymax) - area.ymin));
    }
    return paintOver(target, state, [&](RasterContext& context, const SMATRIX& raster) {
        // The device releases what it built of the nodes' fills when it
        // ends: it must end after the paint, so it paints itself.
        PaintPass pass(node->getDisplayList());
        RasterPaintDevice device(&context);
        view.topToRaster = raster;
        pass.paintSubtree(device, node, raster, state.colorTransform, state.blendMode, Nested3D::Flat, &view);
        context.paint();
    });
}

bool paintSubtreeIntoPixels(DisplayNode* node, const PixelDrawTarget& target, const SMATRIX& raster,
                            int32_t aaFactor, int32_t qualityFlags, Nested3D nested, const PictureTop* top) {
    if (!node)
        return false;
    SCXFORM identity;
    PaintSampling sampling;
    sampling.qualityFlags = qualityFlags;
    return paintOver(target, SRECT::empty(), std::max(aaFactor, 1), raster, sampling, [&](RasterContext& context, const SMATRIX& m) {
        PaintPass pass(node->getDisplayList());
        RasterPaintDevice device(&context);
        pass.paintSubtree(device, node, m, identity, kBlendNormal, nested, nullptr, top);
        context.paint();
    });
}

SRECT bitmapDrawnPixels(int32_t width, int32_t height, const SMATRIX& matrix) {
    if (width <= 0 || height <= 0)
        return SRECT::empty();
    // Source pixels through the linear part, the translation from twips.
    return roundedOutImage(matrix, 0, width, 0, height, 1.0 / 20);
}

bool drawPixelBufferToSurface(RasterBitmap* bitmap, const PixelDrawTarget& target, const PixelDrawState& state,
                    PixelDrawSmoothing smoothing) {
    if (!bitmap || !bitmap->hasPixels())
        return false;
    return paintOver(target, state, [&](RasterContext& context, const SMATRIX& raster) {
        BitmapQuad quad;
        if (!quad.build(bitmap, raster, state.colorTransform,
                        smoothing == PixelDrawSmoothing::On ? RasterFill::Smoothing::On : RasterFill::Smoothing::Off,
                        &context))
            return;
        RasterLayerStack layers{};
        uint8_t mode = state.blendMode;
        if (mode > kBlendNormal && mode <= kBlendShader) {
            // A shader blend without a shader keeps its content apart
            // like a layer.
            layers.modes[0] = mode == kBlendShader ? uint8_t(kBlendLayer) : mode;
            layers.count = 1;
        }
        context.addFills(quad.edges(), quad.fill(), kNoClipChain, layers.count ? &layers : nullptr);
        context.paint();
    });
}

}  // namespace tuvo
