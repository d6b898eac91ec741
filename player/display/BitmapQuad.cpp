#include "player/display/BitmapQuad.h"

#include "player/base/geom/FillSamplingMatrix.h"
#include "player/display/NodePaintData.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"

namespace tuvo {

bool BitmapQuad::build(RasterBitmap* bitmap, const SMATRIX& raster, const SCXFORM& colorTransform,
                       RasterFill::Smoothing smoothing, RasterContext* context) {
    if (built_ || !setUp(bitmap, raster, colorTransform, smoothing, context->aaFactor))
        return false;
    fill_.build(context);
    built_ = true;
    return true;
}

bool BitmapQuad::setUp(RasterBitmap* bitmap, const SMATRIX& raster, const SCXFORM& colorTransform,
                       RasterFill::Smoothing smoothing, int32_t aaFactor) {
    if (!bitmap || built_)
        return false;
    const SMATRIX pixelsToTwips{20 << 16, 0, 0, 20 << 16, 0, 0, kMatrixFixed};
    FillMatrixSetup setup = fillSetupFor(raster, 10, aaFactor).matrices;
    SMATRIX texels;
    if (!bitmapSamplingMatrix(pixelsToTwips, setup, texels))
        return false;
    // The fill keeps a pointer to the transform: it lives in the quad.
    colorTransform_ = colorTransform;
    fill_.setBitmap(&colorTransform_, bitmap, pixelsToTwips, kBitmapClamp, smoothing);
    fill_.setTexelMatrix(texels);
    edges_.setFill(&fill_, nullptr, kRuleEvenOdd);
    addRectEdges(edges_, raster, {0, bitmap->width() * 20, 0, bitmap->height() * 20});
    if (!edges_.edges())
        return false;
    fill_.nextFill = nullptr;
    return true;
}

void BitmapQuad::release() {
    if (built_) {
        fill_.releaseData();
        built_ = false;
    }
}

}  // namespace tuvo
