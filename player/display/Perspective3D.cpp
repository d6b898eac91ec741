/*
 * Takes points of a display node's plane to the stage and back, by multiplying the transforms from
 * the node up to the root and dividing by the perspective depth. One upward walk gathers the 4 x 4
 * matrix, in pixels, and another finds the nearest projection. Bounds put rectangle corners
 * through both directly, while pictures and single points first fold them into one 3 x 3 matrix
 * from picture pixels to device pixels. Matrices act on column vectors, so the rightmost factor
 * applies first. The functions keep no state and read the node tree afresh on each call.
 */
#include "player/display/Perspective3D.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/DisplayNodeExtras.h"
#include "player/display/Node3D.h"
#include "player/display/NodeBounds.h"
#include "player/display/PaintTarget.h"
#include "player/display/Transform3DRecord.h"

namespace tuvo {

namespace {

using Matrix3 = double[3][3];

// A 2D matrix as a 4 x 4 one, in pixels.
Matrix3DValues widened(const SMATRIX& m) {
    // Elements are stored column by column, so 12 and 13 hold the translation; a tx of 200 twips
    // becomes 10 pixels. Z passes through unchanged.
    Matrix3DValues out = Matrix3DValues::identity();
    out.m[0] = float(m.getA());
    out.m[1] = float(m.getB());
    out.m[4] = float(m.getC());
    out.m[5] = float(m.getD());
    out.m[12] = float(m.tx / 20.0);
    out.m[13] = float(m.ty / 20.0);
    return out;
}

// The product is built in a local array first, so `out` may be the same matrix as `a` or `b`.
void multiply(const Matrix3& a, const Matrix3& b, Matrix3& out) {
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    std::copy(&r[0][0], &r[0][0] + 9, &out[0][0]);
}

// Divides the cofactors by the determinant. `out` is written while `m` is still being read, so the
// two must be different matrices; on false `out` is untouched.
bool invert(const Matrix3& m, Matrix3& out) {
    double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!std::isfinite(det) || std::fabs(det) < 1e-300)
        return false;
    double r = 1 / det;
    out[0][0] = c00 * r;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * r;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * r;
    out[1][0] = c01 * r;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * r;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * r;
    out[2][0] = c02 * r;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * r;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * r;
    return true;
}

// The larger length of the two axes of a 2D matrix.
double largestScale(double a, double b, double c, double d) {
    return std::max(std::hypot(a, b), std::hypot(c, d));
}

}  // namespace

Matrix3DValues pixelsOfRecord(const Transform3DRecord& r) {
    Matrix3DValues v = r.matrix;
    // Elements 12 to 14 are the x, y and z translation; the axes carry no unit, so a scale of 2
    // stays 2.
    for (int i = 12; i < 15; ++i)
        v.m[i] = float(double(r.matrix.m[i]) * 0.05);
    return v;
}

Matrix3DValues computeMatrix3DToRoot(const DisplayNode* node) {
    Matrix3DValues out = Matrix3DValues::identity();
    concatMatrix3DToRoot(node, out, nullptr);
    return out;
}

bool computeMatrix3DToRoot(const DisplayNode* node, Matrix3DValues& out, const SPOINT* devicePoint) {
    // Set before any test, so a false result leaves either the identity or, when the device point
    // missed a picture, the complete matrix.
    out = Matrix3DValues::identity();
    if (!node->parent && !drawnIn3D(node))
        return false;
    return concatMatrix3DToRoot(node, out, devicePoint);
}

namespace {

// The node's space to that of `stop`'s content (null: the stage's).
bool concatMatrix3DUpTo(const DisplayNode* node, const DisplayNode* stop, Matrix3DValues& out,
                        const SPOINT* devicePoint) {
    bool inside = true;
    // Each step multiplies from the left, so an ancestor's transform applies after those below it.
    // `stop` itself is left out.
    for (const DisplayNode* n = node; n && n != stop; n = n->parent) {
        // A node's scroll rectangle moves its content, not its own space, so the shift counts for
        // ancestors alone. It goes in before the ancestor's matrix: a scroll x of 200 twips first
        // moves the content 10 pixels left.
        if (n != node) {
            const DisplayNodeExtras& extras = n->extras();
            if (extras.appearanceFlags & DisplayNodeExtras::kScrollRect)
                out = Matrix3DValues::product(Matrix3DValues::translation(float(-extras.scrollRect[0] / 20.0),
                                                                          float(-extras.scrollRect[1] / 20.0), 0),
                                              out);
        }
        Transform3DRecord* r = n->extras().transform3D;
        // A 3D record takes the place of the 2D matrix; the two are not combined.
        out = Matrix3DValues::product(r ? pixelsOfRecord(*r) : widened(n->matrix), out);
        // A cached 3D node's picture covers all it shows on the device.
        const PaintTarget* cache = n->bitmapCache;
        if (devicePoint && cache && drawnIn3D(n) && n->clipDepth() == 0) {
            const SRECT& b = cache->deviceBounds;
            // The right and bottom edges count as outside. A miss does not end the walk, so `out`
            // is completed either way.
            inside = inside && !b.isEmpty() && b.xmin <= devicePoint->x && devicePoint->x < b.xmax &&
                     b.ymin <= devicePoint->y && devicePoint->y < b.ymax;
        }
    }
    return inside;
}

}  // namespace

bool concatMatrix3DToRoot(const DisplayNode* node, Matrix3DValues& out, const SPOINT* devicePoint) {
    return concatMatrix3DUpTo(node, nullptr, out, devicePoint);
}

SRECT projectRectToStage(const DisplayNode* node, const SRECT& local) {
    if (local.isEmpty())
        return SRECT::empty();
    Matrix3DValues m = computeMatrix3DToRoot(node);
    PerspectiveProjectionRecord projection = findPerspectiveProjection(node);
    double f = projection.focalPixels(), cx = projection.centerX, cy = projection.centerY;
    const double corner[4][2] = {{double(local.xmin), double(local.ymin)},
                                 {double(local.xmax), double(local.ymin)},
                                 {double(local.xmax), double(local.ymax)},
                                 {double(local.xmin), double(local.ymax)}};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& c : corner) {
        // Twips to pixels on the plane z = 0, which is why the matrix's third column goes unused.
        double v[4] = {c[0] / 20, c[1] / 20, 0, 1}, p[4];
        for (int row = 0; row < 4; ++row)
            p[row] = double(m.m[row]) * v[0] + double(m.m[4 + row]) * v[1] + double(m.m[12 + row]) * v[3];
        // x' = (f x + cx z) / (f w + z), as the pictures are drawn.
        double w = f * p[3] + p[2];
        // Written as a negated test so that a depth that is not a number is refused too. One such
        // corner empties the whole result.
        if (!(w > 1e-6 * std::fabs(f)))
            return SRECT::empty();
        // With f 500, cx 250, x 350, z 500 and w 1 this is (175000 + 125000) / 1000 = 300 pixels,
        // or 6000 twips: the distance of 100 from the centre is halved.
        double x = (f * p[0] + cx * p[2]) / w * 20, y = (f * p[1] + cy * p[2]) / w * 20;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    constexpr double kLimit = double(1 << 29);
    // The limit keeps the rounded edges well inside int32_t.
    if (!(x0 > -kLimit && y0 > -kLimit && x1 < kLimit && y1 < kLimit))
        return SRECT::empty();
    // Rounded outwards so the box still covers the projected shape; SRECT takes both x edges
    // before the y edges.
    return SRECT{int32_t(std::floor(x0)), int32_t(std::ceil(x1)), int32_t(std::floor(y0)), int32_t(std::ceil(y1))};
}

namespace {

bool subtreeHas3D(const DisplayNode* node) {
    // An explicit stack instead of recursion, so a deep tree does not use up the call stack. The
    // node itself is tested as well.
    std::vector<const DisplayNode*> pending{node};
    while (!pending.empty()) {
        const DisplayNode* n = pending.back();
        pending.pop_back();
        if (drawnIn3D(n))
            return true;
        for (const DisplayNode* c = n->firstChild; c; c = c->nextSibling)
            pending.push_back(c);
    }
    return false;
}

void projectedBounds(const DisplayNode* node, const SMATRIX& parentMatrix, bool under3D, StrokeBounds strokes,
                     SRECT& bounds, int32_t depth) {
    // Masks add nothing to the bounds, and the depth limit ends the recursion on very deep trees.
    if (depth >= 2048 || (node->flags & DisplayNode::kIsMask))
        return;
    // Passed down to the children, since a 3D transform above also moves nodes whose own matrix is
    // 2D.
    bool in3D = under3D || drawnIn3D(node);
    // With no 3D above, at or below the node, the 2D matrix is enough and subtreeBounds settles
    // the whole branch at once.
    if (!in3D && !subtreeHas3D(node)) {
        bounds = uniteBounds(bounds, subtreeBounds(node, parentMatrix, strokes));
        return;
    }
    SMATRIX own = concatenated(node->matrix, parentMatrix);
    SRECT local = getLocalBounds(node, strokes);
    // projectRectToStage walks to the root by itself, so `own` serves the 2D case and the
    // children's content matrix.
    if (!local.isEmpty())
        bounds = uniteBounds(bounds, in3D ? projectRectToStage(node, local) : own.transformRect(local));
    SMATRIX content = contentMatrix(node, own);
    for (const DisplayNode* c = node->firstChild; c; c = c->nextSibling)
        projectedBounds(c, content, in3D, strokes, bounds, depth + 1);
}

}  // namespace

void computeProjectedBounds(const DisplayNode* node, const SMATRIX& parentMatrix, SRECT& bounds,
                            StrokeBounds strokes) {
    // A 3D ancestor already affects the starting node, so the walk must begin in the 3D state
    // then.
    projectedBounds(node, parentMatrix, find3DAncestor(node) != nullptr, strokes, bounds, 0);
}

bool involves3D(const DisplayNode* node) {
    // The global test comes first, so that neither tree walk runs when no node is drawn in 3D.
    return anyNodeDrawnIn3D() && (find3DAncestor(node) || subtreeHas3D(node));
}

namespace {

// The projection of the node or of its nearest ancestor below `stop`.
const PerspectiveProjectionRecord* ownProjection(const DisplayNode* node, const DisplayNode* stop) {
    // A record counts only while the node's `projection` is set too; otherwise the search goes on
    // upwards.
    for (const DisplayNode* n = node; n && n != stop; n = n->parent)
        if (const PerspectiveProjectionRecord* p = n->extras().projectionRecord; p && n->extras().projection)
            return p;
    return nullptr;
}

}  // namespace

PerspectiveProjectionRecord findPerspectiveProjection(const DisplayNode* node) {
    const PerspectiveProjectionRecord* p = ownProjection(node, nullptr);
    return p ? *p : createPerspectiveProjection(node);
}

bool findPerspectiveProjection(const DisplayNode* node, PerspectiveProjectionRecord& out) {
    if (const PerspectiveProjectionRecord* p = ownProjection(node, nullptr)) {
        out = *p;
        return true;
    }
    // A projection found above needs no display list; the fallback does, as its centre and focal
    // length come from the stage size.
    if (!node->getDisplayList())
        return false;
    out = createPerspectiveProjection(node);
    return true;
}

PerspectiveProjectionRecord projectionForArea(double width, double height) {
    PerspectiveProjectionRecord area;
    // Must be set before refresh, which scales by it. A width of 500 then gives 10000 twips, a
    // half width of 250 and a focal length of about 480.2 pixels.
    area.k = 1;
    area.refresh(width * 20, height * 20);
    area.centerX = float(width / 2);
    area.centerY = float(height / 2);
    return area;
}

PerspectiveProjectionRecord createPerspectiveProjection(const DisplayNode* node) {
    DisplayList* list = node->getDisplayList();
    return projectionForArea(list ? list->stageWidth : 500, list ? list->stageHeight : 500);
}

void axisScales3D(const DisplayNode* node, double& sx, double& sy) {
    if (const Transform3DRecord* r = node->extras().transform3D) {
        const float* m = r->matrix.m;
        // Lengths of the first two columns with z included, so turning does not shorten them: an x
        // axis of (0.5, 0, 0.866) still measures 1.
        sx = std::sqrt(double(m[0]) * m[0] + double(m[1]) * m[1] + double(m[2]) * m[2]);
        sy = std::sqrt(double(m[4]) * m[4] + double(m[5]) * m[5] + double(m[6]) * m[6]);
    } else {
        // Made 3D by the player: its 2D matrix is its 3D one.
        const SMATRIX& m = node->matrix;
        sx = std::hypot(m.getA(), m.getB());
        sy = std::hypot(m.getC(), m.getD());
    }
}

SMATRIX picture3DMatrix(const DisplayNode* node, const SMATRIX& parentMatrix) {
    double parent = largestScale(parentMatrix.getA(), parentMatrix.getB(), parentMatrix.getC(), parentMatrix.getD());
    double ownX = 1, ownY = 1;
    axisScales3D(node, ownX, ownY);
    // The larger axis scale serves both directions, so neither is painted too coarsely: a parent
    // scale of 2 with axes 1 and 3 gives 6.
    double s = parent * std::max(ownX, ownY);
    // A scale of nothing (or of no number) paints nothing; one beyond any
    // picture's size gains nothing.
    if (!(s > 1e-6))
        s = 1e-6;
    s = std::min(s, 1e4);
    SMATRIX out{};
    out.setFloats(float(s), 0, 0, float(s));
    out.mode = kMatrixFloat;
    out.tx = out.ty = 0;
    return out;
}

namespace {

// Picture pixels (u, v, 1) of a picture painted under `pictureMatrix` with
// its corner at (offsetX, offsetY) device pixels to homogeneous device
// pixels; the focal length of the projection in `focal`.
bool pictureToDevice(const DisplayNode* node, const SMATRIX& pictureMatrix, int32_t offsetX, int32_t offsetY,
                     int32_t aa, Matrix3& toDevice, double& focal, const View3D* view = nullptr) {
    const DisplayList* list = node->getDisplayList();
    // The last step needs the view's matrix or the display list's, so one must exist; `aa` is a
    // divisor there.
    if ((!list && !view) || aa <= 0)
        return false;
    // Picture pixels to the node's pixels: raster units of the picture
    // back through its matrix (twips), then twentieths.
    Matrix3 pictureToRaster = {{double(aa), 0, double(offsetX) * aa}, {0, double(aa), double(offsetY) * aa}, {0, 0, 1}};
    Matrix3 twipsToRaster = {{pictureMatrix.getA(), pictureMatrix.getC(), double(pictureMatrix.tx)},
                             {pictureMatrix.getB(), pictureMatrix.getD(), double(pictureMatrix.ty)},
                             {0, 0, 1}};
    Matrix3 rasterToTwips;
    if (!invert(twipsToRaster, rasterToTwips))
        return false;
    Matrix3 toLocal;
    // With aa 4, offset 3 and a picture scale of 0.2, u = 10 becomes 52 raster units, then 260
    // twips, and 13 pixels after the division below.
    multiply(rasterToTwips, pictureToRaster, toLocal);
    // The third row is the homogeneous weight and has no unit, so it is not divided.
    for (int j = 0; j < 3; ++j)
        toLocal[0][j] /= 20, toLocal[1][j] /= 20;
    // The node's plane (z = 0) to the stage, then the perspective divide
    // about the projection's centre: x' = (f x + cx z) / (f w + z).
    Matrix3DValues m = Matrix3DValues::identity();
    PerspectiveProjectionRecord projection;
    if (view) {
        // Both walks stop below the view's top: its own transform stays out, and a projection set
        // on it gives way to the view's.
        concatMatrix3DUpTo(node, view->top, m, nullptr);
        const PerspectiveProjectionRecord* own = ownProjection(node, view->top);
        projection = own ? *own : view->projection;
    } else {
        m = computeMatrix3DToRoot(node);
        projection = findPerspectiveProjection(node);
    }
    auto at = [&](int row, int col) { return double(m.m[col * 4 + row]); };
    double f = projection.focalPixels(), cx = projection.centerX, cy = projection.centerY;
    Matrix3 planeToStage;
    // Points of the plane have z = 0, which drops column 2 and leaves a 3 x 3 matrix for (x, y,
    // 1).
    const int columns[3] = {0, 1, 3};
    for (int j = 0; j < 3; ++j) {
        int c = columns[j];
        planeToStage[0][j] = f * at(0, c) + cx * at(2, c);
        planeToStage[1][j] = f * at(1, c) + cy * at(2, c);
        planeToStage[2][j] = f * at(3, c) + at(2, c);
    }
    // Stage pixels to device pixels: the stage's matrix takes twips to
    // raster units.
    const SMATRIX& s = view ? view->topToRaster : list->stageMatrix;
    // The translation is in raster units already, so it takes the division by aa but not the
    // factor 20. A scale of 0.2 with aa 4 gives one device pixel per stage pixel.
    Matrix3 stageToDevice = {{s.getA() * 20 / aa, s.getC() * 20 / aa, double(s.tx) / aa},
                             {s.getB() * 20 / aa, s.getD() * 20 / aa, double(s.ty) / aa},
                             {0, 0, 1}};
    Matrix3 h;
    // The result is still homogeneous: callers test the third coordinate and then divide by it.
    multiply(planeToStage, toLocal, h);
    multiply(stageToDevice, h, toDevice);
    focal = f;
    return true;
}

}  // namespace

bool pointOnPlane(const DisplayNode* node, const SMATRIX& pictureMatrix, int32_t aa, SPOINT device, SPOINT& out) {
    Matrix3 toDevice, fromDevice;
    double f;
    // With a zero offset, picture coordinates start at the origin of the picture's raster space. A
    // plane seen edge on has no inverse and gives false.
    if (!pictureToDevice(node, pictureMatrix, 0, 0, aa, toDevice, f) || !invert(toDevice, fromDevice))
        return false;
    double x = double(device.x) / aa, y = double(device.y) / aa;
    double q[3];
    // A third coordinate of zero means the pixel looks at the plane's horizon, where there is no
    // point to return.
    for (int k = 0; k < 3; ++k)
        q[k] = fromDevice[k][0] * x + fromDevice[k][1] * y + fromDevice[k][2];
    // The plane at that pixel must lie in front of the eye: the point
    // maps back to it with a positive depth.
    if (!(std::fabs(q[2]) > 0))
        return false;
    double pu = q[0] / q[2], pv = q[1] / q[2];
    // The third row yields the same depth f w + z that the other functions test, so the same
    // threshold applies.
    double w = toDevice[2][0] * pu + toDevice[2][1] * pv + toDevice[2][2];
    if (!(w > 1e-6 * std::fabs(f)))
        return false;
    double u = pu * aa, v = pv * aa;
    constexpr double kLimit = double(1 << 29);
    if (!(std::fabs(u) < kLimit && std::fabs(v) < kLimit))
        return false;
    out = {int32_t(std::lround(u)), int32_t(std::lround(v))};
    return true;
}

bool planePointToDevice(const DisplayNode* node, const SMATRIX& pictureMatrix, int32_t aa, SPOINT plane,
                        SPOINT& device) {
    Matrix3 toDevice;
    double f;
    // The result is not inverted here, so a plane seen edge on can still map its points, where
    // pointOnPlane gives false.
    if (!pictureToDevice(node, pictureMatrix, 0, 0, aa, toDevice, f))
        return false;
    double u = double(plane.x) / aa, v = double(plane.y) / aa;
    double q[3];
    for (int k = 0; k < 3; ++k)
        q[k] = toDevice[k][0] * u + toDevice[k][1] * v + toDevice[k][2];
    if (!(q[2] > 1e-6 * std::fabs(f)))
        return false;
    double x = q[0] / q[2] * aa, y = q[1] / q[2] * aa;
    constexpr double kLimit = double(1 << 29);
    if (!(std::fabs(x) < kLimit && std::fabs(y) < kLimit))
        return false;
    // Written on success alone; a false result leaves the caller's point as it was.
    device = {int32_t(std::lround(x)), int32_t(std::lround(y))};
    return true;
}

bool projectPicture(const DisplayNode* node, const SMATRIX& pictureMatrix, int32_t offsetX, int32_t offsetY,
                    int32_t width, int32_t height, int32_t aa, ProjectedPicture& out, const View3D* view) {
    double f;
    // The matrix goes straight into `out`, so `out` may be partly filled when a later test returns
    // false.
    if (width <= 0 || height <= 0 ||
        !pictureToDevice(node, pictureMatrix, offsetX, offsetY, aa, out.toDevice, f, view))
        return false;
    // Top left, top right, bottom right, bottom left; out.corners keeps this order.
    const double corner[4][2] = {{0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        const double* t = out.toDevice[2];
        double w = t[0] * corner[i][0] + t[1] * corner[i][1] + t[2];
        // A corner at or behind the eye has no place on the stage.
        if (!(w > 1e-6 * std::fabs(f)))
            return false;
        for (int k = 0; k < 2; ++k) {
            const double* r = out.toDevice[k];
            // The factor aa turns device pixels into raster units, the unit of the corners and
            // bounds.
            out.corners[i][k] = (r[0] * corner[i][0] + r[1] * corner[i][1] + r[2]) / w * aa;
        }
        x0 = std::min(x0, out.corners[i][0]), x1 = std::max(x1, out.corners[i][0]);
        y0 = std::min(y0, out.corners[i][1]), y1 = std::max(y1, out.corners[i][1]);
    }
    constexpr double kLimit = double(1 << 29);
    if (!(x0 > -kLimit && y0 > -kLimit && x1 < kLimit && y1 < kLimit))
        return false;
    // Fails for a picture seen edge on, whose corners fall on one line.
    if (!invert(out.toDevice, out.fromDevice))
        return false;
    // Snaps to whole device pixels with one to spare: at aa 4, a left edge of 10 gives (2 - 1) * 4
    // = 4 and a right edge of 21 gives (6 + 1) * 4 = 28.
    auto down = [&](double v) { return int32_t(std::floor(v / aa) - 1) * aa; };
    auto up = [&](double v) { return int32_t(std::ceil(v / aa) + 1) * aa; };
    out.bounds = SRECT{down(x0), up(x1), down(y0), up(y1)};
    return true;
}

}  // namespace tuvo
