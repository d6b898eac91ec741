// The 3D transform of display nodes that script gives one (a z, a rotation
// about x or y, a z scale or a Matrix3D). The record keeps the 4 x 4 matrix
// with the translation in twips; while a node has one, its 2D matrix follows
// the matrix's x/y part (what hit tests and 2D bounds read; the paint walk
// draws the node through its projection, Perspective3D.h) and a Matrix3D
// bound to the node reads the record with the translation in pixels.
#pragma once

#include <cstdint>

#include "player/display/Perspective3D.h"

namespace tuvo {

class DisplayNode;
class Matrix3DObject;
struct Matrix3DValues;
struct Transform3DRecord;

enum class Mark3D : uint8_t { Keep, Dirty };

// The node's record, or null for a 2D node.
Transform3DRecord* transform3DOf(const DisplayNode* node);
// The record, made from the node's 2D matrix when missing (the node is then
// marked as controlled by script); with Mark3D::Dirty the node is marked
// changed too.
Transform3DRecord& ensureTransform3D(DisplayNode* node, Mark3D mark);
// Back to 2D: the record and the bound Matrix3D's link go; the 2D matrix
// stays as the record left it.
void dropTransform3D(DisplayNode* node);
// After the record's matrix changed: the 2D matrix follows, the node is
// marked changed and a bound Matrix3D other than `source` takes the values.
void transform3DChanged(DisplayNode* node, const Matrix3DObject* source = nullptr);
// The cached angles (degrees) and scales, decomposed from the matrix when
// they are stale; false (nothing cached) when the matrix cannot be
// decomposed.
bool ensureAngles(Transform3DRecord& record);
// The matrix rebuilt from its translation, the cached angles and scales.
void rebuildFromAngles(Transform3DRecord& record);
// A Matrix3D's values (translation in pixels) into the record and back.
void setRecordFromPixels(Transform3DRecord& record, const Matrix3DValues& pixels);

// The Matrix3D script object bound to the node, or null.
Matrix3DObject* boundMatrix3D(const DisplayNode* node);
// Binds the matrix to the node (and nothing else): a matrix bound to
// another node and a matrix bound to this one before are released.
void bindMatrix3D(DisplayNode* node, Matrix3DObject* matrix);

}  // namespace tuvo
