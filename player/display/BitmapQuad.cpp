#include "player/display/BitmapQuad.h"

#include "player/display/NodePaintData.h"
#include "player/movie/FillSamplingMatrix.h"
#include "player/render/geom/SCURVE.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"

namespace tuvo {

bool BitmapQuad::build(RasterBitmap* bitmap, const SMATRIX& raster, const SCXFORM& colorTransform,
                       RasterFill::Smoothing smoothing, RasterContext* context) {
    if (!bitmap || built_)
        return false;
    const SMATRIX pixelsToTwips{20 << 16, 0, 0, 20 << 16, 0, 0, kMatrixFixed};
    FillMatrixSetup setup = fillSetupFor(raster, 10, context->aaFactor).matrices;
    SMATRIX texels;
    if (!bitmapSamplingMatrix(pixelsToTwips, setup, texels))
        return false;
    // The fill keeps a pointer to the transform: it lives in the quad.
    colorTransform_ = colorTransform;
    fill_.setBitmap(&colorTransform_, bitmap, pixelsToTwips, kBitmapClamp, smoothing);
    fill_.setTexelMatrix(texels);
    int32_t w = bitmap->width() * 20, h = bitmap->height() * 20;
    SPOINT corners[4] = {raster.transformPoint({0, 0}), raster.transformPoint({w, 0}), raster.transformPoint({w, h}),
                         raster.transformPoint({0, h})};
    edges_.setFill(&fill_, nullptr, kRuleEvenOdd);
    for (int i = 0; i < 4; ++i) {
        SCURVE c;
        makeLineCurve(c, corners[i], corners[(i + 1) % 4]);
        edges_.addCurve(c);
    }
    if (!edges_.edges())
        return false;
    fill_.build(context);
    fill_.nextFill = nullptr;
    built_ = true;
    return true;
}

void BitmapQuad::release() {
    if (built_) {
        fill_.releaseData();
        built_ = false;
    }
}

}  // namespace tuvo
