// Display nodes with a 3D transform on the stage: the node's space to the
// stage's through every 3D transform above it, the perspective projection
// that looks at it, and where the flat picture of a 3D node lands on the
// device. A node with a 3D transform is painted flat into its picture at a
// pure scale and the picture is drawn through the projection; a 3D node
// inside it is left out of that picture and drawn above it through its own
// picture, projected through every 3D transform from it to the stage.
#pragma once

#include <cstdint>

#include "player/base/geom/Matrix3DMath.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"
#include "player/display/NodeBounds.h"
#include "player/display/PerspectiveProjectionRecord.h"
#include "player/render/PaintSource.h"

namespace tuvo {

class DisplayList;
class DisplayNode;
struct Transform3DRecord;

// The record's matrix with its translation in pixels (it keeps twips).
Matrix3DValues pixelsOfRecord(const Transform3DRecord& record);
// The node's space to the stage's in pixels, through every ancestor's 3D
// transform where it has one (its 2D matrix widened where not) and the
// shifts of the ancestors' scroll rectangles.
Matrix3DValues computeMatrix3DToRoot(const DisplayNode* node);
// The same as a test: false for a node without parent that is not drawn in
// 3D, or when `devicePoint` (raster units of the stage; null: none) lies
// outside the device bounds of the picture of a cached 3D node on the way.
// concatMatrix3DToRoot multiplies the node's way to the root onto `out`.
bool computeMatrix3DToRoot(const DisplayNode* node, Matrix3DValues& out, const SPOINT* devicePoint);
bool concatMatrix3DToRoot(const DisplayNode* node, Matrix3DValues& out, const SPOINT* devicePoint);
// A rectangle of the node's space (twips) as the stage shows it: its
// corners through the node's 3D way to the root and the perspective divide,
// in stage twips; empty when a corner lies at or behind the eye.
SRECT projectRectToStage(const DisplayNode* node, const SRECT& local);
// The stage bounds (twips) of the node's subtree with every node drawn in
// 3D, or inside one, projected, united into `bounds`; `parentMatrix` is the
// node's parent's content space to the stage's (2D).
void computeProjectedBounds(const DisplayNode* node, const SMATRIX& parentMatrix, SRECT& bounds,
                            StrokeBounds strokes = StrokeBounds::Include);
// Whether the node, an ancestor or a descendant is drawn in 3D: its stage
// bounds then need the projection.
bool involves3D(const DisplayNode* node);
// The projection that draws the node: its own or its nearest ancestor's;
// without one, the stage's, which looks at the stage's centre.
PerspectiveProjectionRecord findPerspectiveProjection(const DisplayNode* node);
// The projection of a node's stage: a field of view of 55 degrees looking at
// the stage's centre.
PerspectiveProjectionRecord createPerspectiveProjection(const DisplayNode* node);
// The node's own projection or its nearest ancestor's; on a stage without
// one, the stage's. False (and `out` unchanged) for a node off every stage
// that no projection looks at.
bool findPerspectiveProjection(const DisplayNode* node, PerspectiveProjectionRecord& out);
// A projection of 55 degrees looking at the centre (width / 2, height / 2)
// of an area of width x height pixels.
PerspectiveProjectionRecord projectionForArea(double width, double height);

// A subtree drawn into pixels outside the stage (a bitmap) projects its 3D
// nodes onto its own plane: its top stands for the stage (the top's own
// transform left out), `topToRaster` takes the top's twips to raster units
// of the pixels, and `projection` looks at them unless a node between has a
// projection of its own.
struct View3D {
    const DisplayNode* top = nullptr;
    SMATRIX topToRaster{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    PerspectiveProjectionRecord projection;
};

// The matrix a 3D node's picture is painted under (node twips to raster
// units): a pure scale, the largest scale of the parent's matrix times the
// largest of the node's 3D axes, so that turning the node never repaints
// its picture.
SMATRIX picture3DMatrix(const DisplayNode* node, const SMATRIX& parentMatrix);
// The lengths of the node's x and y axes under its own 3D transform: the
// scales its projection stretches its plane by.
void axisScales3D(const DisplayNode* node, double& sx, double& sy);

// Where a picture of `width` x `height` device pixels, painted under the
// pure scale `pictureMatrix` with its corner at (offsetX, offsetY) device
// pixels, lands on the device: `toDevice` takes a picture point (u, v, 1)
// (pixels from its corner) to homogeneous device pixels, `fromDevice`
// (PictureProjection) back; `bounds` is the corners' box grown by a pixel
// (raster units).
struct ProjectedPicture : PictureProjection {
    double toDevice[3][3] = {};
    SRECT bounds = SRECT::empty();
};
// False when the picture cannot be drawn: a corner at or behind the eye,
// a matrix that cannot be inverted, or no display list.
// A device point (raster units) carried back onto the node's plane, in
// raster units of the node under `pictureMatrix`; false where the plane
// there lies behind the eye (or nowhere).
bool pointOnPlane(const DisplayNode* node, const SMATRIX& pictureMatrix, int32_t aa, SPOINT device, SPOINT& out);
// The way back: a point of the node's plane (raster units of the node under
// `pictureMatrix`) to the device point that shows it; false where it lies
// at or behind the eye.
bool planePointToDevice(const DisplayNode* node, const SMATRIX& pictureMatrix, int32_t aa, SPOINT plane,
                        SPOINT& device);
// `view`: the draw into pixels the picture is drawn in; null for the stage.
bool projectPicture(const DisplayNode* node, const SMATRIX& pictureMatrix, int32_t offsetX, int32_t offsetY,
                    int32_t width, int32_t height, int32_t aa, ProjectedPicture& out, const View3D* view = nullptr);

}  // namespace tuvo
