#include "player/display/BitmapQuad.h"

#include <cmath>

#include "player/base/geom/FillSamplingMatrix.h"
#include "player/base/geom/SCURVE.h"
#include "player/display/NodePaintData.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"

namespace tuvo {

int32_t buildQuadEdges(const SPOINT corners[4], ShapeEdgeBuilder& edges) {
    int32_t made = 0;
    for (int i = 0; i < 4; ++i) {
        const SPOINT& from = corners[i];
        const SPOINT& to = corners[(i + 1) % 4];
        SCURVE c;
        makeLineCurve(c, from, to);
        edges.addCurve(c);
        made += from.y != to.y;
    }
    return edges.edges() ? made : 0;
}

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
    if (!computeBitmapSamplingMatrix(pixelsToTwips, setup, texels))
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

bool BitmapQuad::setUpProjected(RasterBitmap* bitmap, const PictureProjection& projection,
                                const SCXFORM& colorTransform, int32_t aaFactor) {
    if (!bitmap || built_ || bitmap->width() <= 0 || bitmap->height() <= 0 || aaFactor <= 0)
        return false;
    // The rasterizer asks at a pixel's corner and divides (u, v) by w; the
    // map is taken at the pixel's centre and gives 16.16 texel positions
    // whose whole numbers are texel centres (half a pixel in from the
    // picture's corner). The rows are scaled so that w is 1 at the
    // corners' centre, which keeps them in float range.
    const double (*f)[3] = projection.fromDevice;
    double centreW = projection.wAtCentre(aaFactor);
    if (!(centreW > 0))
        return false;
    float m[3][3];
    for (int k = 0; k < 3; ++k) {
        double row[3];
        for (int j = 0; j < 3; ++j)
            row[j] = (k < 2 ? (f[k][j] - 0.5 * f[2][j]) * 65536.0 : f[k][j]) / centreW;
        m[k][0] = float(row[0]);
        m[k][1] = float(row[1]);
        m[k][2] = float(row[2] + 0.5 * (row[0] + row[1]));
    }
    colorTransform_ = colorTransform;
    fill_.setPerspectiveBitmap(&colorTransform_, bitmap, m, kBitmapClamp, RasterFill::Smoothing::On);
    edges_.setFill(&fill_, nullptr, kRuleEvenOdd);
    SPOINT corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = {int32_t(std::lround(projection.corners[i][0])), int32_t(std::lround(projection.corners[i][1]))};
    if (buildQuadEdges(corners, edges_) == 0)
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
