#include "player/display/PixelDraw.h"

#include <algorithm>
#include <memory>

#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/display/NodePaintData.h"
#include "player/display/PaintWalk.h"
#include "player/movie/FillSamplingMatrix.h"
#include "player/render/geom/BlendMode.h"
#include "player/render/gl/PixelSurface.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/RasterPlayerLink.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {

namespace {

// Pixel memory someone else owns, as a surface the rasterizer paints.
class BorrowedPixelSurface final : public PixelSurface {
public:
    explicit BorrowedPixelSurface(const PixelDrawTarget& target)
        : PixelSurface(nullptr, target.width, target.height, kPixels32Alpha, kSurfaceExternalPixels) {
        setPixelMemory(target.pixels, target.rowBytes);
    }
};

// One paint over the target's pixels: the content adds its shapes to the
// context, which composites them over what the pixels hold.
template <typename AddContent>
bool paintOver(const PixelDrawTarget& target, const PixelDrawState& state, AddContent add) {
    if (!target.pixels || target.width <= 0 || target.height <= 0)
        return false;
    SRECT whole{0, target.width, 0, target.height};
    SRECT area = state.clip.isEmpty() ? whole : SRECT::intersect(state.clip, whole);
    if (area.isEmpty() || area.xmin >= area.xmax || area.ymin >= area.ymax)
        return false;
    BorrowedPixelSurface surface(target);
    if (!surface.lock(&area, 0))
        return false;
    RasterPlayerLink link;
    RasterGlobals globals;
    RasterContext context(&globals, &link);
    int32_t factor = std::max(state.aaFactor, 1);
    context.attachTarget(&surface, &area, factor);
    context.reset();
    context.setDirtyRects(&area, 1);
    context.composeOverTarget = 1;
    // Target twips to raster units.
    SMATRIX scale{};
    scale.setFloats(float(factor) / 20.0f, 0, 0, float(factor) / 20.0f);
    scale.mode = kMatrixFloat;
    // The content paints the context itself, while what it added lives.
    add(context, concatenated(state.matrix, scale));
    context.reset();
    surface.unlock(0);
    return true;
}

}  // namespace

bool drawNodeIntoPixels(DisplayNode* node, const PixelDrawTarget& target, const PixelDrawState& state) {
    if (!node)
        return false;
    return paintOver(target, state, [&](RasterContext& context, const SMATRIX& raster) {
        // The pass releases what it built of the nodes' fills when it
        // ends: it must end after the paint, so it paints itself.
        PaintPass pass(node->findDisplayList(), &context);
        pass.paintSubtree(node, raster, state.colorTransform, state.blendMode);
        context.paint();
    });
}

bool drawBitmapIntoPixels(RasterBitmap* bitmap, const PixelDrawTarget& target, const PixelDrawState& state,
                          PixelDrawSmoothing smoothing) {
    if (!bitmap || !bitmap->hasPixels())
        return false;
    return paintOver(target, state, [&](RasterContext& context, const SMATRIX& raster) {
        // A bitmap pixel is 20 twips, as a Bitmap node draws it.
        const SMATRIX pixelsToTwips{20 << 16, 0, 0, 20 << 16, 0, 0, kMatrixFixed};
        FillMatrixSetup setup = fillSetupFor(raster, 10, context.aaFactor).matrices;
        SMATRIX texels;
        if (!bitmapSamplingMatrix(pixelsToTwips, setup, texels))
            return;
        RasterFill fill;
        fill.setBitmap(&state.colorTransform, bitmap, pixelsToTwips, kBitmapClamp,
                       smoothing == PixelDrawSmoothing::On ? RasterFill::Smoothing::On : RasterFill::Smoothing::Off);
        fill.setTexelMatrix(texels);
        int32_t w = bitmap->width() * 20, h = bitmap->height() * 20;
        SPOINT corners[4] = {raster.transformPoint({0, 0}), raster.transformPoint({w, 0}),
                             raster.transformPoint({w, h}), raster.transformPoint({0, h})};
        ShapeEdgeBuilder edges;
        edges.setFill(&fill, nullptr, kRuleEvenOdd);
        for (int i = 0; i < 4; ++i) {
            SCURVE c;
            makeLineCurve(c, corners[i], corners[(i + 1) % 4]);
            edges.addCurve(c);
        }
        if (!edges.edges())
            return;
        RasterLayerStack layers{};
        uint8_t mode = state.blendMode;
        if (mode > kBlendNormal && mode <= kBlendShader) {
            // A shader blend without a shader keeps its content apart
            // like a layer.
            layers.modes[0] = mode == kBlendShader ? uint8_t(kBlendLayer) : mode;
            layers.count = 1;
        }
        fill.build(&context);
        fill.nextFill = nullptr;
        context.addFills(edges.edges(), &fill, kNoClipChain, layers.count ? &layers : nullptr);
        context.paint();
        fill.releaseData();
    });
}

}  // namespace tuvo
